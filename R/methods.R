#' Methods for morvak fits
#'
#' \code{print} shows the call, the data sizes, the sampler's acceptance
#' rate (where it has one) and the posterior means; \code{summary} gives
#' posterior means, standard deviations, quantiles, the rank-normalised
#' split R-hat and the bulk and tail effective sample sizes of the
#' \pkg{posterior} package for every parameter, and warns, naming the
#' parameters, when an R-hat exceeds 1.01 or a bulk effective sample size is
#' below 400; the free cutpoints of ordinal responses have their own table,
#' after the correlations. \code{coef} gives the posterior mean (or median)
#' of the coefficients (\code{\link{cutpoints}} that of the cutpoints);
#' \code{vcov} their posterior covariance matrix; \code{confint} central
#' posterior (credible) intervals. \code{formula}, \code{terms},
#' \code{model.frame}, \code{nobs} and \code{update} work as for
#' \code{\link[stats]{glm}} fits; where the data of a formula fit are not
#' found from where \code{update} is called (a fit made inside a function),
#' it refits to the variables the fit keeps (\code{fit$data}, those of the
#' formula and offset of the subjects \code{subset} chose). \code{as.mcmc}
#' returns the draws as a \code{\link[coda]{mcmc.list}} (the default four
#' chains) or, for \code{chains = 1}, a \code{\link[coda]{mcmc}} object.
#'
#' @param object,x,formula a \code{"morvak"} fit, or for
#'   \code{print.summary.morvak} its summary.
#' @param quantiles the posterior quantiles to report.
#' @param prob for \code{summary}, instead of \code{quantiles}: the
#'   probability of a central posterior interval, reported with the median
#'   (\code{prob = 0.9} gives the 5\%, 50\% and 95\% quantiles), as in
#'   \pkg{brms}.
#' @param probs for \code{summary}, another name of \code{quantiles}, as in
#'   \pkg{rstanarm}. Give one of \code{quantiles}, \code{prob} and
#'   \code{probs}.
#' @param digits number of significant digits to print.
#' @param summary \code{"mean"} (the default) or \code{"median"}: the
#'   posterior summary that \code{coef} reports.
#' @param correlations for \code{vcov}: also the correlations of \eqn{R}.
#' @param cutpoints for \code{vcov}: also the free cutpoints of ordinal
#'   responses (after the correlations).
#' @param parm parameters (names or positions) for \code{confint}; by
#'   default the coefficients. The cutpoints are named as in the draws
#'   (\code{"y1:mild|severe"}).
#' @param level the probability of the credible intervals.
#' @param formula. a changed formula for \code{update}, as in
#'   \code{\link[stats]{update.formula}} (for instance \code{. ~ . - x2}).
#' @param evaluate for \code{update}: fit the model (\code{TRUE}) or return
#'   the call.
#' @param ... for \code{update}, arguments of \code{\link{morvak}} to change
#'   (such as \code{mcmc = 5000}); unused elsewhere, and an error when given.
#' @return \code{summary}: an object of class \code{"summary.morvak"} whose
#'   \code{statistics} element is a matrix with one row per parameter.
#'   \code{coef}: a named vector. \code{vcov}: a matrix. \code{confint}: a
#'   matrix with one row per parameter and the lower and upper limits.
#'   \code{update}: the new fit (or its call). \code{print} and
#'   \code{print.summary.morvak}: their argument, invisibly.
#'   \code{formula}, \code{terms} and \code{model.frame}: those of the data of
#'   a formula fit (an error for a fit made with \code{Y} and \code{X}).
#'   \code{nobs}: the number of subjects. \code{as.mcmc}: the draws, an
#'   \code{\link[coda]{mcmc}} object or an \code{\link[coda]{mcmc.list}}.
#' @seealso \code{\link{morvak}} for the fit, \code{\link{plot.morvak}} for its
#'   plots, \link{morvak-draws} for its draws, \link{morvak-predict} for
#'   predictions, \link{morvak-loglik} for model comparison.
#' @examples
#' set.seed(2)
#' n <- 150
#' d <- data.frame(x = rnorm(n), z = rnorm(n))
#' d$y1 <- as.numeric(d$x + rnorm(n) > 0)
#' d$y2 <- as.numeric(0.5 * d$x + rnorm(n) > 0)
#' fit <- morvak(cbind(y1, y2) ~ x + z, data = d, burnin = 100, mcmc = 500,
#'               chains = 2, verbose = FALSE)
#' fit
#' summary(fit)
#' coef(fit, summary = "median")
#' confint(fit)
#' fit2 <- update(fit, . ~ . - z)
#' formula(fit2)
#' @name morvak-methods
NULL

# Every method of a fit starts here: the object must be a fit as morvak()
# made it, with the parts the methods read in the shapes they expect, so that
# a fit whose elements were changed or removed is refused in the user's terms
# rather than failing somewhere inside.
check_fit <- function(object) {
  if (!inherits(object, "morvak")) stop_arg("'object' must be a morvak fit")
  problem <- fit_shape_problem(object)
  if (!is.null(problem))
    stop_arg(sprintf(paste0("the object is not a valid morvak fit: %s. Fits are made by morvak() ",
                            "(or update()); their elements are not meant to be changed"), problem))
  invisible(object)
}

# What is wrong with the shape of a fit, or NULL.
fit_shape_problem <- function(x) {
  if (!is.list(x)) return("it is not a list")
  count <- function(v) is.numeric(v) && length(v) == 1L && is.finite(v) && v >= 1 && v == round(v)
  for (el in c("nobs", "nresp", "ncoef"))
    if (!count(x[[el]])) return(sprintf("its '%s' is not a count", el))
  n <- x$nobs
  p <- x$nresp
  k <- x$ncoef
  names_of <- function(v, m) is.character(v) && length(v) == m && !anyNA(v)
  if (!names_of(x$responses, p)) return(sprintf("its 'responses' are not %d names", p))
  if (!names_of(x$coefficients, k)) return(sprintf("its 'coefficients' are not %d names", k))
  if (!(is.character(x$link) && length(x$link) == 1L && x$link %in% c("probit", "t")))
    return("its 'link' is not \"probit\" or \"t\"")
  if (!is.list(x$settings) || !count(x$settings$chains))
    return("its 'settings' are missing or altered")
  if (!(is.matrix(x$Y) && is.numeric(x$Y) && identical(dim(x$Y), as.integer(c(n, p)))))
    return(sprintf("its 'Y' is not the %d x %d matrix of responses", n, p))
  if (!(is.matrix(x$X) && is.numeric(x$X) && identical(dim(x$X), as.integer(c(n * p, k)))))
    return(sprintf("its 'X' is not the %d x %d design matrix", n * p, k))
  m <- x$missing
  if (!(is.numeric(m) && length(m) == 1L && is.finite(m) && m >= 0 && m == round(m)))
    return("its 'missing' is not a count")
  if (!(is.numeric(x$acceptance) && length(x$acceptance) >= 1L))
    return("its 'acceptance' is not the chains' acceptance rates")
  o <- x$offset
  if (!is.null(o) && !(is.matrix(o) && is.numeric(o) && identical(dim(o), dim(x$Y))))
    return(sprintf("its 'offset' is not NULL or the %d x %d matrix of offsets", n, p))
  if (is.null(x$formula) && !is.null(x$info))
    return("its 'formula' is missing")
  if (!is.null(x$formula)) {
    if (!inherits(x$formula, "formula") || !inherits(x$terms, "terms") ||
        !is.data.frame(x$model) || !(is.null(x$variables) || is.data.frame(x$variables)) ||
        !is.list(x$info) ||
        !inherits(x$info$terms, "terms"))
      return(paste0("the parts of its formula ('formula', 'terms', 'model', 'variables', ",
                    "'info') are missing or altered"))
  }
  problem <- ordinal_shape_problem(x)
  if (!is.null(problem)) return(problem)
  d <- x$draws
  chains <- if (coda::is.mcmc.list(d)) unclass(d) else list(d)
  params <- c(x$coefficients, correlation_names(x$responses), x$ordinal$cutpoints)
  draws_ok <- length(chains) == x$settings$chains &&
    all(vapply(chains, function(ch) {
      coda::is.mcmc(ch) && is.matrix(ch) && is.numeric(ch) && nrow(ch) >= 1L &&
        identical(colnames(ch), params)
    }, logical(1))) &&
    length(unique(vapply(chains, nrow, integer(1)))) == 1L
  if (!draws_ok)
    return(sprintf("its 'draws' are not %d chain%s of draws of the %d parameters",
                   x$settings$chains, if (x$settings$chains == 1) "" else "s", length(params)))
  NULL
}

# What is wrong with the ordinal parts of a fit ('ordinal', 'ncut',
# 'levels' and the responses' codes), or NULL.
ordinal_shape_problem <- function(x) {
  p <- x$nresp
  ncut <- x$ncut %||% 0L
  o <- x$ordinal
  if (!(is.numeric(ncut) && length(ncut) == 1L && is.finite(ncut) && ncut >= 0 &&
        ncut == round(ncut)))
    return("its 'ncut' is not a count")
  lev <- x$levels
  if (!is.null(lev) && !(is.list(lev) && length(lev) == p &&
                         all(vapply(lev, function(l) is.null(l) || (is.character(l) && length(l) >= 2L), NA))))
    return(sprintf("its 'levels' are not NULL or a list of the %d responses' levels", p))
  if (is.null(o)) {
    if (ncut != 0) return("its 'ncut' is not 0, but it has no 'ordinal' part")
    return(NULL)
  }
  K <- o$categories
  if (!(is.list(o) && is.numeric(K) && length(K) == p && all(is.finite(K)) && all(K >= 2) &&
        all(K == round(K)) && any(K > 2)))
    return(sprintf("its 'ordinal' categories are not %d counts of 2 or more", p))
  if (ncut != sum(K - 2))
    return(sprintf("its 'ncut' is not the %d free cutpoints of its categories", sum(K - 2)))
  if (!(is.character(o$cutpoints) && length(o$cutpoints) == ncut &&
        is.numeric(o$cutpoint_response) && identical(as.integer(o$cutpoint_response),
                                                     rep(seq_len(p), pmax(K - 2L, 0L)))))
    return(sprintf("its 'ordinal' cutpoints are not the names and responses of %d cutpoints", ncut))
  if (!is.list(o$levels) || length(o$levels) != p)
    return(sprintf("its 'ordinal' levels are not a list of the %d responses' levels", p))
  y <- x$Y
  if (is.matrix(y) && is.numeric(y)) {
    top <- suppressWarnings(apply(y, 2L, max, na.rm = TRUE))
    if (any(top > K - 1L | apply(y, 2L, function(v) any(v < 0, na.rm = TRUE))))
      return("its 'Y' holds codes outside the categories of its responses")
  }
  NULL
}

#' @rdname morvak-methods
#' @export
print.morvak <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_fit(x)
  check_dots_empty(...)
  check_digits(digits, NULL)
  cat("Multivariate", if (x$link == "probit") "probit" else "t-link", "model fitted by MCMC\n")
  cat("Call: ", paste(deparse(x$call, width.cutoff = 70L), collapse = "\n"), "\n", sep = "")
  describe_fit(x)
  cat("\nPosterior means:\n")
  print(posterior_means(x), digits = digits)
  invisible(x)
}

describe_fit <- function(x) {
  s <- x$settings
  ncut <- x$ncut %||% 0L
  cat(sprintf("%d subjects, %d responses (%d missing), %d coefficients, %d correlations%s\n",
              x$nobs, x$nresp, x$missing, x$ncoef, x$nresp * (x$nresp - 1L) / 2L,
              if (ncut > 0L) sprintf(", %d cutpoint%s", ncut, if (ncut > 1L) "s" else "") else ""))
  if (length(x$na.action))
    cat(sprintf("(%d subject%s with missing covariates dropped by na.action)\n",
                length(x$na.action), if (length(x$na.action) > 1L) "s" else ""))
  cat(sprintf("%d chain%s: burn-in %d, %d iterations, thin %d, %d draws each\n",
              s$chains, if (s$chains > 1L) "s" else "", s$burnin, s$mcmc, s$thin,
              s$mcmc %/% s$thin))
  cat(sampler_description(s, x$acceptance), "\n", sep = "")
}

posterior_means <- function(x) colMeans(draws_matrix(x))

#' @rdname morvak-methods
#' @export
coef.morvak <- function(object, summary = c("mean", "median"), ...) {
  check_fit(object)
  check_dots_empty(...)
  summary <- check_choice(summary, c("mean", "median"), "summary", NULL)
  beta <- coefficient_draws(object)
  if (summary == "mean") colMeans(beta) else apply(beta, 2L, stats::median)
}

#' @rdname morvak-methods
#' @export
vcov.morvak <- function(object, correlations = FALSE, ..., cutpoints = FALSE) {
  check_fit(object)
  check_dots_empty(...)
  correlations <- check_flag(correlations, "correlations", NULL)
  cutpoints <- check_flag(cutpoints, "cutpoints", NULL)
  draws <- cbind(coefficient_draws(object), if (correlations) correlation_draws(object),
                 if (cutpoints) cutpoint_draws(object))
  if (nrow(draws) < 2L) stop_arg("a covariance needs at least 2 retained draws")
  stats::cov(draws)
}

#' @rdname morvak-methods
#' @export
confint.morvak <- function(object, parm, level = 0.95, ...) {
  check_fit(object)
  check_dots_empty(...)
  if (!is.numeric(level) || length(level) != 1L || is.na(level) || !(level > 0 && level < 1))
    stop_arg("'level' must be one number between 0 and 1")
  draws <- draws_matrix(object)
  if (missing(parm)) parm <- object$coefficients
  parm <- parameter_names(parm, "parm", colnames(draws), object$ncoef, fit_ncut(object))
  a <- (1 - level) / 2
  out <- t(apply(draws[, parm, drop = FALSE], 2L, stats::quantile, probs = c(a, 1 - a),
                 names = FALSE))
  colnames(out) <- paste(format(100 * c(a, 1 - a), trim = TRUE, scientific = FALSE,
                                digits = 3L), "%")
  out
}

# The parameters that 'arg' names or numbers (from 1, in the order of the
# draws' columns, params: the ncoef coefficients, then the correlations, then
# the ncut cutpoints).
parameter_names <- function(value, arg, params, ncoef, ncut = 0L) {
  if (!(is.numeric(value) || is.character(value)) || !length(value))
    stop_arg(sprintf("'%s' must name or number one or more parameters", arg))
  if (is.numeric(value)) {
    count <- length(params)
    bad <- !is.finite(value) | value != round(value) | value < 1 | value > count
    if (any(bad))
      stop_arg(sprintf(paste0("'%s' numbers the parameters 1 to %d (the %d coefficients, then the ",
                              "correlations%s), or names them; %s is not one of them"),
                       arg, count, ncoef, if (ncut > 0L) ", then the cutpoints" else "",
                       format(value[bad][1L])))
    value <- params[value]
  }
  unknown <- setdiff(value, params)
  if (length(unknown))
    stop_arg(sprintf("unknown parameter(s): %s; the parameters are %s", paste(unknown, collapse = ", "),
                     paste(params, collapse = ", ")))
  value
}

#' @rdname morvak-methods
#' @export
summary.morvak <- function(object, quantiles = c(0.025, 0.5, 0.975), prob = NULL, probs = NULL,
                           ...) {
  check_fit(object)
  check_dots_empty(...)
  quantiles <- summary_quantiles(quantiles, prob, probs, !missing(quantiles))
  stats <- posterior_statistics(object, quantiles)
  flags <- convergence_flags(stats)
  if (!is.null(flags)) warning(flags, call. = FALSE)
  structure(list(call = object$call, link = object$link, statistics = stats,
                 nobs = object$nobs, nresp = object$nresp, ncoef = object$ncoef,
                 ncut = fit_ncut(object), missing = object$missing, settings = object$settings,
                 acceptance = object$acceptance, na.action = object$na.action),
            class = "summary.morvak")
}

# The quantiles summary() reports: 'quantiles', or 'probs' (rstanarm's name
# for them), or the median and the central interval of probability 'prob'
# (as brms gives it); one of the three at most.
summary_quantiles <- function(quantiles, prob, probs, quantiles_given) {
  given <- c(quantiles = quantiles_given, prob = !is.null(prob), probs = !is.null(probs))
  if (sum(given) > 1L)
    stop_arg(sprintf("give only one of %s", paste0("'", names(given)[given], "'", collapse = " and ")))
  if (!is.null(probs)) {
    if (!is.numeric(probs) || !length(probs) || anyNA(probs) || any(probs < 0 | probs > 1))
      stop_arg("'probs' must be probabilities")
    return(probs)
  }
  if (is.null(prob)) return(quantiles)
  if (!is.numeric(prob) || length(prob) != 1L || is.na(prob) || !(prob > 0 && prob < 1))
    stop_arg("'prob' must be one number between 0 and 1")
  c((1 - prob) / 2, 0.5, (1 + prob) / 2)
}

# Mean, sd, quantiles, rank-normalised split R-hat and bulk and tail
# effective sample sizes of every parameter, from the chains kept apart.
posterior_statistics <- function(object, quantiles) {
  if (!is.numeric(quantiles) || !length(quantiles) || anyNA(quantiles) ||
      any(quantiles < 0 | quantiles > 1))
    stop_arg("'quantiles' must be probabilities")
  arr <- as.array.morvak(object)
  all <- draws_matrix(object)
  q <- t(apply(all, 2L, stats::quantile, probs = quantiles, names = FALSE))
  if (length(quantiles) == 1L) q <- t(q)
  colnames(q) <- paste0(100 * quantiles, "%")
  single <- nrow(all) < 2L
  per_parameter <- function(f) {
    if (single) return(rep(NA_real_, ncol(all)))
    vapply(seq_len(ncol(all)), function(v) f(matrix(arr[, , v], nrow = dim(arr)[1L])), numeric(1))
  }
  stats <- cbind(Mean = colMeans(all),
                 SD = if (single) NA_real_ else apply(all, 2L, stats::sd),
                 q,
                 Rhat = per_parameter(posterior::rhat),
                 Bulk_ESS = per_parameter(posterior::ess_bulk),
                 Tail_ESS = per_parameter(posterior::ess_tail))
  rownames(stats) <- colnames(all)
  stats
}

# The warning text naming the parameters whose R-hat exceeds 1.01 or whose
# bulk effective sample size is below 400; NULL when there are none.
convergence_flags <- function(stats) {
  name_list <- function(names) {
    shown <- utils::head(names, 8L)
    paste0(paste(shown, collapse = ", "),
           if (length(names) > length(shown)) sprintf(" and %d more", length(names) - length(shown)))
  }
  if (all(is.na(stats[, "Rhat"]))) {
    return(if (nrow(stats) && !is.na(stats[1L, "Mean"]) && is.na(stats[1L, "SD"]))
      "a single retained draw: no spread, R-hat or effective sample size; run more iterations")
  }
  high <- rownames(stats)[!is.na(stats[, "Rhat"]) & stats[, "Rhat"] > 1.01]
  low <- rownames(stats)[!is.na(stats[, "Bulk_ESS"]) & stats[, "Bulk_ESS"] < 400]
  parts <- c(if (length(high)) sprintf("R-hat above 1.01 for %s", name_list(high)),
             if (length(low)) sprintf("bulk effective sample size below 400 for %s", name_list(low)))
  if (!length(parts)) return(NULL)
  paste0(paste(parts, collapse = "; "),
         ": the chains may not have converged or mixed; run longer chains (larger 'mcmc') or more of them")
}

#' @rdname morvak-methods
#' @export
print.summary.morvak <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_dots_empty(...)
  check_digits(digits, NULL)
  cat("Multivariate", if (x$link == "probit") "probit" else "t-link", "model fitted by MCMC\n")
  cat("Call: ", paste(deparse(x$call, width.cutoff = 70L), collapse = "\n"), "\n", sep = "")
  describe_fit(x)
  st <- x$statistics
  k <- x$ncoef
  cat("\nCoefficients:\n")
  print(format_statistics(st[seq_len(k), , drop = FALSE], digits), right = TRUE)
  ncorr <- x$nresp * (x$nresp - 1L) / 2L
  ncut <- x$ncut %||% 0L
  cat("\nCorrelations:\n")
  print(format_statistics(st[k + seq_len(ncorr), , drop = FALSE], digits), right = TRUE)
  if (ncut > 0L) {
    cat("\nCutpoints (the first of every response is 0):\n")
    print(format_statistics(st[k + ncorr + seq_len(ncut), , drop = FALSE], digits), right = TRUE)
  }
  cat("\nRhat: rank-normalised split R-hat; Bulk_ESS, Tail_ESS: effective sample sizes",
      "(posterior package).\n")
  invisible(x)
}

# The statistics table as text: the estimates to 'digits' significant digits,
# column by column as print() shows a matrix; R-hat with three decimals, so
# that 1.003 does not print as 1; effective sample sizes as whole numbers.
format_statistics <- function(st, digits) {
  fixed <- function(x, decimals) ifelse(is.na(x), "NA", sprintf("%.*f", decimals, x))
  out <- matrix("", nrow(st), ncol(st), dimnames = dimnames(st))
  for (j in colnames(st)) {
    out[, j] <- switch(j, Rhat = fixed(st[, j], 3L),
                       Bulk_ESS = , Tail_ESS = fixed(st[, j], 0L),
                       format(st[, j], digits = digits))
  }
  noquote(out)
}

#' @rdname morvak-methods
#' @export
formula.morvak <- function(x, ...) {
  check_fit(x)
  check_dots_empty(...)
  if (is.null(x$formula)) stop_arg("the fit was made with the matrix interface (Y, X): it has no formula")
  x$formula
}

#' @rdname morvak-methods
#' @export
terms.morvak <- function(x, ...) {
  check_fit(x)
  check_dots_empty(...)
  if (is.null(x$terms)) stop_arg("the fit was made with the matrix interface (Y, X): it has no terms")
  x$terms
}

#' @rdname morvak-methods
#' @export
model.frame.morvak <- function(formula, ...) {
  check_fit(formula)
  check_dots_empty(...)
  if (is.null(formula$model))
    stop_arg("the fit was made with the matrix interface (Y, X): it has no model frame")
  formula$model
}

#' @rdname morvak-methods
#' @export
nobs.morvak <- function(object, ...) {
  check_fit(object)
  check_dots_empty(...)
  object$nobs
}

#' @rdname morvak-methods
#' @export
update.morvak <- function(object, formula., ..., evaluate = TRUE) {
  check_fit(object)
  evaluate <- check_flag(evaluate, "evaluate", NULL)
  call <- object$call
  if (is.null(call)) stop_arg("the fit has no call to update")
  if (!missing(formula.)) {
    if (is.null(object$formula))
      stop_arg("'formula.' needs a fit made with a formula; this one used the matrix interface (Y, X)")
    if (!inherits(formula., "formula"))
      stop_arg("'formula.' must be a formula such as . ~ . + x")
    call$formula <- stats::update.formula(object$formula, formula.)
  }
  extras <- match.call(expand.dots = FALSE)$...
  if (length(extras) && (is.null(names(extras)) || any(names(extras) == "")))
    stop_arg("the arguments to change must be named, as in update(fit, mcmc = 2000)")
  for (name in names(extras)) call[[name]] <- extras[[name]]
  target <- update_target(object, call, parent.frame(), "data" %in% names(extras))
  if (evaluate) eval(target$call, target$env) else target$call
}

#' @importFrom coda as.mcmc
#' @export
coda::as.mcmc

#' @rdname morvak-methods
#' @export
as.mcmc.morvak <- function(x, ...) {
  check_fit(x)
  check_dots_empty(...)
  x$draws
}
