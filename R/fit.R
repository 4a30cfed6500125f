#' Bayesian regression for correlated binary and ordinal responses
#'
#' Fits the multivariate probit model or the multivariate t-link model to
#' \eqn{p \ge 2} binary or ordinal responses per subject by Markov chain
#' Monte Carlo:
#' a Gibbs sampler for the latent variables, the t-link mixing weights and
#' the regression coefficients, and for the correlation matrix of the latent
#' variables either exact draws and parameter-expanded moves (the default) or
#' one random-walk Metropolis-Hastings step per iteration (see
#' \code{\link{morvak_tune}}).
#'
#' Subject \eqn{i} has latent vector \eqn{z_i = X_i\beta + e_i} with
#' \eqn{e_i \sim N(0, R)} (probit) or \eqn{e_i} multivariate Student t with 7.3
#' degrees of freedom and scale matrix \eqn{2.3885344\,R} (t-link, whose
#' margins have the variance \eqn{\pi^2/3} of the logistic distribution);
#' response \eqn{j} is 1 when \eqn{z_{ij} > 0}. \eqn{R} is a correlation
#' matrix. Priors: \eqn{\beta \sim N(b_0, B_0^{-1})} and the vector of
#' correlations \eqn{r \sim N(r_0, R_0^{-1})} restricted to positive definite
#' \eqn{R}.
#'
#' \strong{Ordinal responses.} A response given as an ordered factor with
#' \eqn{K \ge 3} levels has \eqn{K} ordered categories, coded \eqn{0, \dots,
#' K-1} from its lowest level: \eqn{y_{ij} = c} when \eqn{g_{j,c-1} < z_{ij}
#' \le g_{j,c}}, with \eqn{g_{j,-1} = -\infty}, \eqn{g_{j,K-1} = \infty} and
#' the first cutpoint \eqn{g_{j,0} = 0}. Fixing the first cutpoint at 0 (the
#' threshold of a binary response) identifies the model and keeps every
#' response's intercept and coefficients, so that a binary response is the
#' case \eqn{K = 2} with the same model and, for the same seed, the same
#' draws; binary and ordinal responses can be mixed in one fit. The free
#' cutpoints \eqn{0 < g_{j,1} < \dots < g_{j,K-2}} are named after the levels
#' they separate (\code{"y1:mild|severe"} for levels none < mild < severe)
#' and follow the correlations in the draws. \code{MASS::polr} and
#' \code{ordinal::clm} fit the same margins with no intercept and \eqn{K - 1}
#' free thresholds: \eqn{\theta_1 = -\beta_{j,0}} and \eqn{\theta_c =
#' g_{j,c-1} - \beta_{j,0}}, \eqn{\beta_{j,0}} the response's intercept (see
#' \code{\link{cutpoints}}). The gaps \eqn{d_{j,c} = g_{j,c} - g_{j,c-1}}
#' (\eqn{c = 1, \dots, K - 2}) have independent log-normal priors,
#' \eqn{\log d_{j,c} \sim N(g_0, 1/G_0)}{log d_{j,c} ~ N(g0, 1/G0)}, by
#' default \eqn{N(0, 1)}. A factor
#' with 2 levels, ordered or not, is a binary response (its first level 0);
#' an unordered factor with more levels is refused, as its order is unknown.
#' A level that no subject used takes is dropped with a warning (nothing in
#' the data could place its cutpoint, which only the prior would identify),
#' and a factor response observed at one level only is refused. Only
#' \code{sampler = "gibbs"} fits ordinal responses. Missing categories are
#' imputed as missing binary responses are.
#'
#' The formula interface takes data in wide form, one row per subject and one
#' column per response (0/1, logical, or a factor as above):
#' \code{cbind(y1, y2, y3) ~ x1 + x2}. Each response
#' gets its own intercept and slopes, named \code{y1:(Intercept)},
#' \code{y1:x1}, ...; covariates named in \code{shared} get one coefficient
#' for all responses, named after the covariate. The matrix interface takes
#' the responses \code{Y} (\eqn{n \times p}) and the stacked design \code{X}
#' (\eqn{np \times k}: row \eqn{(i-1)p + j} holds the covariates of response
#' \eqn{j} of subject \eqn{i}); the coefficients take the column names of
#' \code{X}.
#'
#' Missing responses (\code{NA}) are imputed by the sampler: their latent
#' variables are drawn without truncation. Subjects with missing covariates or
#' offsets go to \code{na.action}, as in \code{\link[stats]{glm}}.
#'
#' An offset enters the linear predictor with coefficient 1: \code{offset(o)}
#' in the formula or \code{offset = o} adds \code{o} to every response's
#' linear predictor; \code{offset(cbind(o1, ..., op))}, or an \eqn{n \times p}
#' matrix as \code{offset}, gives response \eqn{j} its own column.
#'
#' The chain stores \eqn{\beta}, the correlations and the free cutpoints at
#' every iteration after
#' the burn-in whose index (counted from 0) is a multiple of \code{thin}.
#'
#' @param formula a formula \code{cbind(y1, ..., yp) ~ covariates}, or
#'   \code{NULL} when \code{Y} and \code{X} are given.
#' @param data a data frame holding the variables of \code{formula}.
#' @param link \code{"probit"} or \code{"t"} (the multivariate t-link).
#' @param shared names of covariates (model-matrix columns such as
#'   \code{"x1"} or \code{"(Intercept)"}, or term labels) that get one
#'   coefficient shared by all responses. Formula interface only.
#' @param Y,X the matrix interface: responses (\eqn{n \times p}, values 0, 1
#'   or \code{NA}; or a data frame whose columns are 0/1, logical or
#'   factors, ordered factors for ordinal responses) and stacked covariates
#'   (\eqn{np \times k}).
#' @param subset an optional vector selecting the subjects to use (logical or
#'   row numbers), evaluated in \code{data} like \code{glm}'s.
#' @param na.action what to do with subjects whose covariates or offsets are
#'   missing: a function such as \code{\link[stats]{na.omit}} (the default,
#'   from \code{getOption("na.action")}), \code{na.exclude} (predictions and
#'   residuals of the fitted data are then padded with \code{NA}) or
#'   \code{na.fail}. Missing responses are never dropped: they are imputed.
#'   Formula interface only.
#' @param offset an optional offset, evaluated in \code{data}: a vector of
#'   length \eqn{n} (the same for every response) or an \eqn{n \times p}
#'   matrix (column \eqn{j} for response \eqn{j}).
#' @param burnin number of iterations before any draw is kept.
#' @param mcmc number of iterations after the burn-in; a multiple of
#'   \code{thin}.
#' @param thin keep every \code{thin}-th iteration.
#' @param sampler \code{"gibbs"} (the default) or \code{"metropolis"}, the
#'   update of the package's \code{.C} entry point (which gives exactly its
#'   draws for the same seeds and one chain); both sample the same posterior. See
#'   \code{\link{morvak_tune}}.
#' @param tune what the sampler can be tuned by: for \code{"gibbs"} the
#'   number of correlation moves per iteration (default 2), for
#'   \code{"metropolis"} the standard deviation of its step (default
#'   \eqn{2/\sqrt{n}}, capped at 0.5); \code{NULL} for the default,
#'   \code{"auto"} to choose it in short pilot runs by effective draws per
#'   second (see \code{\link{morvak_tune}}), or a value.
#' @param b0 prior mean of \eqn{\beta}: one number or a vector of length
#'   \eqn{k}, or a named vector giving the means of the coefficients it names
#'   (such as \code{c("y1:x" = 1)}), the others keeping the default 0.
#' @param B0 prior precision of \eqn{\beta}: a positive number, a positive
#'   vector (the diagonal) or a \eqn{k \times k} positive definite matrix.
#'   The default 0.01 is a vague but proper prior. A named vector gives the
#'   diagonal values of the coefficients it names. A matrix with row names,
#'   column names or both (then the same, in the same order) is the
#'   precision matrix of the coefficients it names, in its order; they are
#'   independent a priori of those it does not name, which keep the
#'   precision 0.01.
#' @param r0 prior mean of the correlations: one number, a vector in the order
#'   \code{R(1,2), R(1,3), ..., R(p-1,p)}, or a \eqn{p \times p} matrix whose
#'   upper triangle holds them. A named vector gives the means of the
#'   correlations it names, as the draws name them (\code{"R(y1,y2)"}, or
#'   \code{"R(y2,y1)"}); a matrix with row or column names, those of its
#'   responses (all or some, in any order). The others keep the default 0.
#' @param R0 prior precision of the correlations: a positive number, a
#'   positive vector or a positive definite matrix of order \eqn{p(p-1)/2}.
#'   Named by the correlations as \code{B0} is by the coefficients, the
#'   others keeping the precision 0.01.
#'
#' @param g0,G0 prior mean and precision of the logarithm of each gap
#'   between successive cutpoints of ordinal responses (the gap below a free
#'   cutpoint, the first measured from 0): one number, a vector by position
#'   in the cutpoints' order, or a vector named by cutpoint (such as
#'   \code{c("y1:mild|severe" = 0.5)}), the others keeping the defaults 0 and
#'   1. The gaps are independent a priori, so \code{G0} is a vector, not a
#'   matrix. Only for models with an ordinal response.
#'
#'   Names in \code{b0}, \code{B0}, \code{r0}, \code{R0}, \code{g0} and
#'   \code{G0} must be those of the model's parameters; a name that matches none is an error.
#'   Unnamed values are taken by position. \code{\link{prior_summary.morvak}}
#'   shows the prior a fit used.
#' @param correlation_prior \code{"normal"} (the default): the normal prior
#'   of \code{r0} and \code{R0} on the correlations, restricted to positive
#'   definite \eqn{R}. \code{"marginally_uniform"}: the prior that
#'   \eqn{\Sigma \sim IW(p + 1, I)} induces on \eqn{R} (Barnard, McCulloch and
#'   Meng, 2000), under which every correlation is uniform on \eqn{(-1, 1)};
#'   it is of the family of the prior that the inverse-Wishart of
#'   \pkg{bayesm}'s \code{rmvpGibbs} induces, and keeps \eqn{R} further
#'   from singular matrices than the nearly flat default. Under it the
#'   expanded move of the whole matrix has no prior term in its
#'   acceptance ratio at any number of responses, and is the sampler's one
#'   update of \eqn{R}: with many responses (20 and more) its correlations
#'   mix much faster than under the default. It changes the model, so
#'   compare fits under one prior; \code{\link{prior_summary.morvak}} names
#'   it. Only with \code{sampler = "gibbs"}, where every coefficient belongs
#'   to one response (no shared coefficients), without an offset, and
#'   without \code{r0} or \code{R0}.
#' @param beta.start start value of \eqn{\beta}: one number or a vector.
#' @param R.start start value of \eqn{R}: a positive definite correlation
#'   matrix; \code{NULL} for the identity.
#' @param seed \code{NULL} (seeds drawn from R's random number generator, so
#'   \code{\link{set.seed}} makes the fit reproducible), one whole number or
#'   six whole numbers in \eqn{0 \dots 2^{32}-1}.
#' @param rng the generator: \code{"mersenne"} (Mersenne twister) or
#'   \code{"lecuyer"} (L'Ecuyer's multiple-stream MRG32k3a). Several chains,
#'   as by default, always use \code{"lecuyer"}; \code{"mersenne"} runs one
#'   (\code{chains = 1}).
#' @param stream the stream of the \code{"lecuyer"} generator (from 1); chain
#'   \eqn{c} runs on stream \code{stream + c - 1}, up to
#'   \code{.Machine$integer.max}. The streams of all chains, as
#'   \code{fit$settings$stream} keeps them, are taken too.
#' @param chains number of chains, 4 by default, so that
#'   \code{\link[=summary.morvak]{summary}} can compare them (R-hat) and warn
#'   when they disagree. They run in parallel where \code{cores},
#'   \code{cl} or a future plan allow it, one after another otherwise.
#'   \code{chains = 1} for one chain (as with \code{rng = "mersenne"}).
#' @param cores number of chains run at the same time on this machine.
#' @param cl a cluster from the \pkg{parallel} package to run the chains on
#'   (each node needs \pkg{morvak} installed); overrides \code{cores}.
#'   With neither \code{cl} nor \code{cores}, several chains run through the
#'   plan chosen with \code{future::plan()} (multisession, cluster, or a
#'   scheduler through \pkg{future.batchtools}), if one other than
#'   sequential is chosen. The draws are the same wherever the chains run.
#' @param threads number of threads each chain of \code{sampler = "gibbs"}
#'   uses to sweep its subjects (the latent variables, the t-link weights and
#'   the sums the other updates need; the Metropolis update runs on one); the
#'   draws are the same for any number. Worth it for some thousands of
#'   subjects or more; needs a build with OpenMP support. More than the
#'   machine's cores (\code{parallel::detectCores()}) are cut to that
#'   number, and where the system cannot start as many threads (a memory
#'   limit, say) the chain runs on those it can start; a message says so.
#' @param verbose show progress: in an interactive session a progress line
#'   with the time left, and a line as each chain finishes. \code{FALSE}
#'   prints nothing.
#'
#' @return An object of class \code{"morvak"}: a list with
#'   \item{draws}{the retained draws, a \code{\link[coda]{mcmc.list}} of the
#'     chains (by default four), or a \code{\link[coda]{mcmc}} object for
#'     \code{chains = 1}; columns \eqn{\beta}, then \code{R(y1,y2)},
#'     \code{R(y1,y3)}, ..., then the free cutpoints of ordinal responses
#'     (in the order of the responses, increasing within one)}
#'   \item{ordinal}{\code{NULL} when every response is binary; otherwise a
#'     list with \code{categories} (the number of categories of each
#'     response, 2 for a binary one), \code{levels} (each response's levels,
#'     \code{NULL} for a 0/1 response), \code{cutpoints} (the names of the
#'     free cutpoints) and \code{cutpoint_response} (the response of each).}
#'   \item{ncut, levels}{the number of free cutpoints, and the levels of the
#'     factor responses (\code{NULL} when none is a factor).}
#'   \item{Y}{the responses as the sampler had them: 0/1 for binary
#'     responses, the category codes \eqn{0, \dots, K-1} for ordinal ones,
#'     \code{NA} where missing.}
#'   \item{acceptance}{for each chain (burn-in included) the acceptance rate
#'     of its Metropolis-Hastings moves, between 0 and 1: the random-walk
#'     step of \code{"metropolis"}, the expanded moves of \code{"gibbs"}
#'     (\code{NA} where they do not apply).}
#'   \item{moves, seconds}{the counts of each chain's moves and the seconds
#'     it ran.}
#'   \item{call, link, settings}{the call, the link and the settings used
#'     (iterations, sampler and its tuning, priors, start values, generator,
#'     seeds and threads).}
#'   \item{data}{for a formula fit, the variables of the formula and of
#'     \code{offset} for the subjects \code{subset} chose (before the
#'     \code{na.action}), which \code{\link[=update.morvak]{update}} refits to
#'     where the data given are out of its reach (\code{NULL} for the matrix
#'     interface).}
#'   and the data needed by \code{\link[=predict.morvak]{predict}}.
#'
#' @seealso \code{\link{summary.morvak}} and \code{\link{plot.morvak}} to check
#'   convergence, \link{morvak-methods} for the other methods of a fit,
#'   \code{\link{predict.morvak}}, \code{\link{pattern_probability}},
#'   \code{\link{average_marginal_effects}}, \code{\link{loo.morvak}},
#'   \code{\link{morvak_tune}} for the samplers,
#'   \code{\link{prior_summary.morvak}} for the prior, \code{\link{cutpoints}}
#'   for the cutpoints of ordinal responses;
#'   \code{vignette("morvak", package = "morvak")} for a complete analysis,
#'   \code{vignette("ordinal-responses", package = "morvak")} for ordinal
#'   responses and
#'   \code{vignette("models-and-sampler", package = "morvak")} for the models.
#' @examples
#' set.seed(1)
#' n <- 200
#' d <- data.frame(x = rnorm(n))
#' z1 <- 0.5 + d$x + rnorm(n)
#' z2 <- -0.3 + 0.6 * z1 + rnorm(n)
#' d$y1 <- as.numeric(z1 > 0)
#' d$y2 <- as.numeric(z2 > 0)
#' d$y2[1:10] <- NA
#' fit <- morvak(cbind(y1, y2) ~ x, data = d, burnin = 200, mcmc = 1000,
#'               verbose = FALSE)
#' summary(fit)
#' predict(fit, newdata = data.frame(x = c(-1, 0, 1)))
#'
#' # the matrix interface, with one slope shared by both responses
#' X <- cbind(int1 = rep(c(1, 0), n), int2 = rep(c(0, 1), n),
#'            x = rep(d$x, each = 2))
#' fit2 <- morvak(Y = cbind(d$y1, d$y2), X = X, link = "t", burnin = 200,
#'                mcmc = 1000, seed = 42, verbose = FALSE)
#' coef(fit2)
#'
#' # an ordinal response (none < mild < severe) with a binary one
#' d$severity <- cut(z1, c(-Inf, 0, 1.2, Inf), labels = c("none", "mild", "severe"),
#'                   ordered_result = TRUE)
#' fit3 <- morvak(cbind(severity, y2) ~ x, data = d, burnin = 200, mcmc = 1000,
#'                g0 = c("severity:mild|severe" = 0), verbose = FALSE)
#' summary(fit3)
#' cutpoints(fit3, type = "thresholds")
#' predict(fit3, newdata = data.frame(x = c(-1, 1)), type = "class")
#' @export
morvak <- function(formula = NULL, data = NULL, link = c("probit", "t"),
                   shared = NULL, Y = NULL, X = NULL, subset, na.action, offset,
                   burnin = 1000, mcmc = 5000, thin = 1,
                   sampler = c("gibbs", "metropolis"), tune = NULL,
                   b0 = 0, B0 = 0.01, r0 = 0, R0 = 0.01, g0 = 0, G0 = 1,
                   correlation_prior = c("normal", "marginally_uniform"),
                   beta.start = 0, R.start = NULL,
                   seed = NULL, rng = c("mersenne", "lecuyer"), stream = 1,
                   chains = 4, cores = 1, cl = NULL, threads = 1, verbose = TRUE) {
  call <- match.call()
  ecall <- sys.call()
  link <- check_link(link, ecall)
  # evaluated in data, then where the formula was made (as glm does)
  where <- if (inherits(formula, "formula")) environment(formula) else parent.frame()
  check_data(data, ecall)
  subset <- if (!missing(subset)) eval(substitute(subset), data, where)
  offset <- if (!missing(offset)) eval(substitute(offset), data, where)
  na.action <- if (!missing(na.action)) na.action
  design <- if (!is.null(formula)) {
    if (!is.null(Y) || !is.null(X))
      stop_arg("give either 'formula' (with 'data') or 'Y' and 'X', not both", ecall)
    formula_design(formula, data, shared, ecall, subset, na.action, offset)
  } else {
    if (is.null(Y) || is.null(X))
      stop_arg("give 'formula' (with 'data'), or both 'Y' and 'X'", ecall)
    if (!is.null(shared))
      stop_arg("'shared' applies to the formula interface only; share a coefficient by giving it one column of 'X'",
               ecall)
    if (!is.null(na.action))
      stop_arg("'na.action' applies to the formula interface only; 'X' must not have missing values",
               ecall)
    matrix_design(Y, X, ecall, subset, offset)
  }
  n <- nrow(design$Y); p <- ncol(design$Y); k <- ncol(design$X)
  iters <- check_iterations(burnin, mcmc, thin, ecall)
  sampler <- check_sampler(sampler, ecall)
  tune <- check_tune(tune, sampler, ecall)
  chains <- check_count(chains, "chains", 1L, ecall)
  cores <- check_count(cores, "cores", 1L, ecall)
  cl <- check_cluster(cl, ecall)
  threads <- check_threads(threads, ecall)
  verbose <- check_flag(verbose, "verbose", ecall)
  ncorr <- p * (p - 1L) / 2L
  ncut <- design$ncut
  check_storage(iters, k + ncorr + ncut, ecall)
  if (sampler == "metropolis" && !is.null(design$ordinal))
    stop_arg(sprintf(paste0("the Metropolis update (sampler = \"metropolis\") fits binary responses ",
                            "only, and %s %s more than 2 categories; use sampler = \"gibbs\""),
                     paste(colnames(design$Y)[design$ordinal$categories > 2L], collapse = ", "),
                     if (sum(design$ordinal$categories > 2L) > 1L) "have" else "has"), ecall)
  correlation_prior <- check_correlation_prior(correlation_prior, sampler, design$offset,
                                               !missing(r0) || !missing(R0), design$X, p, ecall)
  named <- prior_by_name(b0, B0, r0, R0, colnames(design$X), colnames(design$Y), ecall)
  prior <- list(b0 = check_vector(named$b0, k, "b0", ecall),
                B0 = check_precision(named$B0, k, "B0", ecall),
                r0 = check_correlation_mean(named$r0, p, ecall),
                R0 = check_precision(named$R0, ncorr, "R0", ecall))
  prior[c("g0", "G0")] <- check_cutpoint_prior(g0, G0, design$ordinal$cutpoints,
                                               c(!missing(g0), !missing(G0)), ecall)
  start <- list(beta = check_vector(beta.start, k, "beta.start", ecall),
                R = check_correlation_start(R.start, p, ecall), cutpoints = NULL)
  if (chains > 1L) {
    if (!missing(rng) && identical(rng[1L], "mersenne"))
      stop_arg(sprintf("%d chains run on the streams of rng = \"lecuyer\"; give chains = 1 (the default is 4) for rng = \"mersenne\"",
                       chains), ecall)
    if (missing(rng)) rng <- "lecuyer"
  }
  gen <- generator_args(seed, rng, stream, chains, call = ecall)
  if (sampler == "metropolis" && !is.null(design$offset))
    stop_arg("the Metropolis update (sampler = \"metropolis\") cannot take an offset; use sampler = \"gibbs\"",
             ecall)

  job <- sampler_job(design, link, prior, sampler, threads)
  job$uniform_correlations <- correlation_prior == "marginally_uniform"
  tuning <- NULL
  control <- if (identical(tune, "auto")) {
    pilots <- auto_tune(job, start, gen, chains, verbose)
    tuning <- pilots$history
    pilots$control
  } else {
    sampler_control(sampler, tune, n)
  }
  runs <- run_chains(job, start, gen, iters, control, chains, cores, cl, verbose)
  report_latent_bounds(runs)

  names_all <- c(colnames(design$X), correlation_names(colnames(design$Y)),
                 design$ordinal$cutpoints)
  first <- first_retained(iters$burnin, iters$thin)
  chain_mcmc <- lapply(runs, function(r) {
    colnames(r$draws) <- names_all
    coda::mcmc(r$draws, start = first, thin = iters$thin)
  })
  draws <- if (chains == 1L) chain_mcmc[[1L]] else coda::mcmc.list(chain_mcmc)
  settings <- c(iters, list(
    sampler = sampler, tune = control_summary(control, sampler), tuning = tuning,
    chains = chains, threads = threads,
    b0 = prior$b0, B0 = prior$B0, r0 = prior$r0, R0 = prior$R0, g0 = prior$g0, G0 = prior$G0,
    correlation_prior = correlation_prior, beta.start = start$beta, R.start = start$R,
    rng = if (gen$uselecuyer == 1L) "lecuyer" else "mersenne",
    seed = unsigned_seeds(gen$seedarray),
    stream = gen$lecuyerstream - 1L + seq_len(chains)))
  structure(list(draws = draws,
                 acceptance = vapply(runs, acceptance_rate, numeric(1)),
                 moves = do.call(rbind, lapply(runs, `[[`, "counts")),
                 seconds = vapply(runs, `[[`, numeric(1), "seconds"),
                 call = call, link = link, settings = settings,
                 nobs = n, nresp = p, ncoef = k, ncut = ncut,
                 responses = colnames(design$Y),
                 coefficients = colnames(design$X),
                 ordinal = design$ordinal, levels = design$levels,
                 missing = sum(is.na(design$Y)),
                 Y = design$Y, X = design$X, formula = design$formula,
                 offset = design$offset, terms = design$terms, model = design$model,
                 na.action = design$na.action, variables = design$variables,
                 info = design$info,
                 data = if (!is.null(design$formula))
                   kept_data(design$formula, data, call$offset, subset, where)),
            class = "morvak")
}

# The acceptance rate of a chain's Metropolis-Hastings moves: the random-walk
# step of sampler = "metropolis", the expanded move of sampler = "gibbs" (NA
# where that move does not apply).
acceptance_rate <- function(run) {
  m <- run$counts
  if ("accepted" %in% names(m)) return(unname(m["accepted"] / max(1, m["proposed"])))
  if (m["expansions proposed"] > 0)
    return(unname(m["expansions accepted"] / m["expansions proposed"]))
  NA_real_
}

# The first retained iteration, counted from 1: iterations are retained when
# their index from 0 is at least burnin and a multiple of thin.
first_retained <- function(burnin, thin) ceiling(burnin / thin) * thin + 1

# Default scale of the Metropolis step for the correlations. Given the latent
# variables, a correlation is known to within about 1/sqrt(n); a step of about
# two such units accepts roughly 25-40% of the proposals on data of a few
# hundred subjects or more. The step is also truncated to half the smallest
# eigenvalue of R times sqrt(2), at most 0.71, so larger scales change little.
default_tune <- function(n) min(0.5, 2 / sqrt(n))

# Everything the compiled fit needs besides start values, generator and
# iteration counts; `threads` is how many threads each chain sweeps on. X is
# passed on as it is (a double matrix), so no copy of the covariates is made
# here.
sampler_job <- function(design, link, prior, sampler = "gibbs", threads = 1L) {
  Y <- design$Y
  p <- ncol(Y)
  offset <- design$offset
  list(Y = as.double(t(Y)), X = design$X,
       offset = if (!is.null(offset)) as.double(t(offset)),
       b0 = prior$b0, B0 = prior$B0,
       r0 = correlation_matrix(prior$r0, p), R0 = prior$R0,
       ordinal = if (!is.null(design$ordinal))
         list(categories = as.integer(design$ordinal$categories),
              g0 = as.double(prior$g0), G0 = as.double(prior$G0)),
       n = nrow(Y), p = p, k = ncol(design$X), ncut = as.integer(design$ncut %||% 0L),
       tlink = link == "t", sampler = sampler, threads = as.integer(threads))
}

# The 'ordinal' argument of the compiled chain: NULL when every response is
# binary (the chain is then exactly the binary one), else the categories,
# the prior of the cutpoints' log gaps and their start values (NULL for the
# sampler's own).
ordinal_argument <- function(job, start) {
  if (is.null(job$ordinal)) return(NULL)
  c(job$ordinal, list(start = if (!is.null(start$cutpoints)) as.double(start$cutpoints)))
}
