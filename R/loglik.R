#' Log-likelihood and model comparison
#'
#' \code{log_lik} gives, for every retained draw and subject, the logarithm
#' of the probability of the subject's observed responses given the draw's
#' coefficients and correlations, with the missing responses integrated out:
#' a multivariate normal (probit) or t (t-link) orthant probability, computed
#' in compiled code. Up to three observed responses it carries about ten
#' significant digits, for four about eight. From five on it is Genz's
#' separation-of-variables integral on lattice rules that grow until three
#' estimated standard errors are below \code{tolerance} (1e-3) of the
#' probability, so that the relative error is about \code{tolerance} or less
#' (checked against \pkg{mvtnorm} at 5, 6 and 8 responses and tolerances 1e-3
#' to 1e-6, for probabilities down to 1e-15), also far in the tails, where
#' the rules need more points. The rules stop at 2^20 points on each of 8
#' shifts; a probability that falls short of its tolerance even there is
#' counted, and one warning tells how many did and their largest estimated
#' relative error. The time grows with the number of points, roughly as 1 /
#' tolerance: a larger tolerance makes \code{log_lik} and \code{loo} of fits
#' with many responses several times faster.
#' The default suits \code{loo}: for 1000 subjects with 5 and 8 responses
#' (probit and t-link fits, 40 draws in four chains, study in
#' \code{bench/loglik_speed.R}), elpd_loo at
#' \code{tolerance = 1e-3} lay within 0.004 of its standard error of the
#' value at 1e-4, and the difference \code{loo_compare} reports between the
#' two links within 0.06 of its standard error; at 1e-2 the difference moved
#' by up to 0.1 of its standard error, at 1e-1 by up to 0.7.
#' The draws are shared among \code{threads} threads (by default those of
#' the fit), subjects with the same covariates and responses are computed
#' once per draw, and the same fit always gives the same values, whatever
#' the number of threads or processes. An interrupt stops the computation
#' within a fraction of a second. A subject with no observed
#' response contributes 0.
#' For a fit with ordinal responses the probability of a subject is that of
#' the latent vector's rectangle: each observed ordinal response in category
#' \eqn{c} limits its latent value to \eqn{(g_{c-1}, g_c]} with the draw's
#' cutpoints, a binary one to one side of 0. Up to four observed responses
#' this carries about eight significant digits (orthant probabilities
#' combined, or one variable integrated out where a rectangle is small); from
#' five on the lattice rules take rectangles directly, to \code{tolerance}.
#' \code{loo} and
#' \code{waic} apply the \pkg{loo} package to it, \code{loo} with relative
#' efficiencies from the chains; \code{loo_compare} ranks fits (or their
#' \code{loo} objects) by expected log predictive density.
#'
#' @param object,x a \code{"morvak"} fit (for \code{loo_compare} also
#'   \code{"loo"} objects).
#' @param newdata for a formula fit a data frame with the responses and
#'   covariates of new subjects; default the data of the fit. An ordinal
#'   response is given as in the fit (an ordered factor with the fit's
#'   levels, or its level labels), or by its category codes 0 to K - 1.
#' @param offset the offset for \code{newdata}, as in
#'   \code{\link[=predict.morvak]{predict}}.
#' @param cores the number of processes that share the draws (forked;
#'   one process on Windows).
#' @param tolerance from five observed responses on, the relative accuracy
#'   of each probability (three standard errors of the lattice rules), a
#'   number in (0, 0.1].
#' @param threads the threads that share the draws (OpenMP; one where this
#'   build has none); the values do not depend on it. By default the fit's
#'   \code{threads}.
#' @param draws \code{NULL} for all retained draws, or how many to use: that
#'   many spread evenly over the chains, the same number from each (so a
#'   multiple of the number of chains), in their order.
#' @param progress show a progress line (after a couple of seconds).
#' @param r_eff for \code{loo}: relative efficiencies of the subjects'
#'   likelihoods; by default from the chains by \code{\link[loo]{relative_eff}}.
#' @param save_psis for \code{loo}: keep the Pareto-smoothed importance
#'   sampling object.
#' @param ... for \code{loo_compare}, more fits or \code{"loo"} objects; not
#'   used elsewhere, and an error when given.
#' @return \code{log_lik}: a draws x subjects matrix (draws of chain 1 first;
#'   with \code{draws}, the rows of the draws used).
#'   \code{loo}, \code{waic}: objects of the \pkg{loo} package.
#'   \code{loo_compare}: a \code{"compare.loo"} matrix.
#' @seealso \code{\link[loo]{loo}}, \code{\link[loo]{loo_compare}} and
#'   \code{\link[loo]{waic}} of the \pkg{loo} package; \code{\link{pattern_probability}}
#'   for the probabilities of other patterns; \code{\link{morvak}};
#'   \code{vignette("morvak", package = "morvak")} for a complete analysis.
#' @examples
#' set.seed(7)
#' n <- 100
#' d <- data.frame(x = rnorm(n), z = rnorm(n))
#' d$y1 <- as.numeric(d$x + rnorm(n) > 0)
#' d$y2 <- as.numeric(0.5 * d$x + rnorm(n) > 0)
#' d$y2[1:5] <- NA
#' fit1 <- morvak(cbind(y1, y2) ~ x, data = d, burnin = 100, mcmc = 400,
#'                chains = 2, verbose = FALSE)
#' fit2 <- update(fit1, . ~ . + z)
#' dim(log_lik(fit1))
#' loo1 <- loo(fit1)
#' loo2 <- loo(fit2)
#' loo_compare(loo1, loo2)
#' @name morvak-loglik
NULL

#' @importFrom rstantools log_lik
#' @export
rstantools::log_lik

#' @importFrom loo loo
#' @export
loo::loo

#' @importFrom loo waic
#' @export
loo::waic

#' @importFrom loo loo_compare
#' @export
loo::loo_compare

#' @rdname morvak-loglik
#' @export
log_lik.morvak <- function(object, newdata = NULL, offset = NULL, cores = 1, tolerance = 1e-3,
                           threads = object$settings$threads %||% 1L, draws = NULL,
                           progress = interactive(), ...) {
  check_fit(object)
  check_dots_empty(...)
  cores <- check_count(cores, "cores", 1L, NULL)
  tolerance <- check_tolerance(tolerance)
  threads <- check_threads(threads, NULL)
  progress <- check_flag(progress, "progress", NULL)
  use <- draw_subset(object, draws)
  if (is.null(newdata)) {
    Y <- object$Y
    design <- new_design(object, NULL, offset)
  } else {
    Y <- new_responses(object, newdata)
    design <- new_design(object, newdata, offset)
  }
  out <- pattern_draws(object, Y, design, use, log = TRUE, cores = cores,
                       tolerance = tolerance, threads = threads, progress = progress,
                       report = TRUE)
  missed <- attr(out, "missed")
  attr(out, "missed") <- NULL
  if (missed[1L] > 0)
    warning(sprintf(paste0(
      "%.0f of %.0f probabilities did not reach the relative accuracy 'tolerance' = %g even ",
      "with the largest lattice rules (2^20 points on each of 8 shifts); their estimated ",
      "relative error is up to %.2g"), missed[1L], length(out), tolerance, missed[2L]),
      call. = FALSE)
  colnames(out) <- rownames(Y) %||% design$rows
  out
}

# The stacked draws that 'draws' selects: all of them (NULL), or that many
# spread evenly over each chain, the same number from every chain (a
# thinning, so that loo's relative efficiencies still come from the chains).
draw_subset <- function(object, draws) {
  chain <- chain_index(object)
  S <- length(chain)
  if (is.null(draws)) return(seq_len(S))
  chains <- max(chain)
  if (!is.numeric(draws) || length(draws) != 1L || is.na(draws) || draws != round(draws) ||
      draws < 1 || draws > S)
    stop_arg(sprintf("'draws' must be one whole number from 1 to %d (the retained draws)", S))
  per <- draws / chains
  lengths <- tabulate(chain, chains)
  if (per != round(per) || per > min(lengths))
    stop_arg(sprintf(paste0("'draws' must be a multiple of the %d chains, at most %d: ",
                            "each chain gives the same number of draws"),
                     chains, chains * min(lengths)))
  starts <- cumsum(c(0L, lengths[-chains]))
  unlist(lapply(seq_len(chains), function(c)
    starts[c] + as.integer(ceiling(seq_len(per) * lengths[c] / per))))
}

#' @rdname morvak-loglik
#' @export
loo.morvak <- function(x, r_eff = NULL, save_psis = FALSE, cores = getOption("mc.cores", 1),
                       tolerance = 1e-3, threads = x$settings$threads %||% 1L, draws = NULL,
                       progress = interactive(), ...) {
  check_fit(x)
  check_dots_empty(...)
  save_psis <- check_flag(save_psis, "save_psis", NULL)
  cores <- check_count(cores, "cores", 1L, NULL)
  check_draws_for_loo(x, "loo", draws)
  ll <- log_lik.morvak(x, cores = cores, tolerance = tolerance, threads = threads,
                       draws = draws, progress = progress)
  if (is.null(r_eff))
    r_eff <- loo::relative_eff(exp(ll), chain_id = chain_index(x)[draw_subset(x, draws)],
                               cores = cores)
  loo::loo(ll, r_eff = r_eff, save_psis = save_psis, cores = cores)
}

#' @rdname morvak-loglik
#' @export
waic.morvak <- function(x, ...) {
  check_fit(x)
  check_dots_empty(...)
  check_draws_for_loo(x, "waic")
  loo::waic(log_lik.morvak(x))
}

# loo and waic estimate from the spread of the draws' log-likelihoods.
check_draws_for_loo <- function(x, what, use = NULL) {
  draws <- nrow(draws_matrix(x))
  if (draws < 2L)
    stop_arg(sprintf("%s needs at least 2 retained draws; this fit has %d (run more iterations)",
                     what, draws))
  if (!is.null(use) && is.numeric(use) && length(use) == 1L && !is.na(use) && use < 2)
    stop_arg(sprintf("%s needs at least 2 draws; 'draws' = %g", what, use))
}

#' @rdname morvak-loglik
#' @export
loo_compare.morvak <- function(x, ...) {
  fits <- c(list(x), list(...))
  names(fits) <- vapply(as.list(substitute(list(x, ...)))[-1L], deparse1, "")
  loos <- lapply(fits, function(f) if (inherits(f, "morvak")) loo.morvak(f) else f)
  loo::loo_compare(loos)
}

# The responses of new subjects for a formula fit, coded as the fit codes
# them: 0/1 responses as they are; where the fit has factor responses (or
# ordinal ones), each response evaluated on its own (cbind would turn a
# factor into its integer codes) and coded 0 .. K - 1 by category_codes().
new_responses <- function(object, newdata) {
  if (is.null(object$formula))
    stop_arg("'newdata' with responses needs a fit made with a formula")
  if (!is.data.frame(newdata)) stop_arg("'newdata' must be a data frame")
  if (!nrow(newdata)) stop_arg("'newdata' has no rows")
  lhs <- object$formula[[2L]]
  env <- environment(object$formula)
  if (is.null(object$ordinal) && is.null(object$levels)) {
    Y <- tryCatch(eval(lhs, newdata, env),
                  error = function(e) stop_arg(sprintf("'newdata' must hold the responses: %s",
                                                       conditionMessage(e))))
    Y <- check_responses(as.matrix(Y), NULL)
    if (ncol(Y) != object$nresp)
      stop_arg(sprintf("'newdata' must hold the %d responses", object$nresp))
    colnames(Y) <- object$responses
    return(Y)
  }
  parts <- if (is.call(lhs) && identical(lhs[[1L]], as.name("cbind"))) as.list(lhs)[-1L] else
    list(lhs)
  values <- tryCatch(lapply(parts, eval, newdata, env),
                     error = function(e) stop_arg(sprintf("'newdata' must hold the responses: %s",
                                                          conditionMessage(e))))
  if (length(values) == 1L && (is.matrix(values[[1L]]) || is.data.frame(values[[1L]])))
    values <- lapply(seq_len(ncol(values[[1L]])), function(j) values[[1L]][, j])
  if (length(values) != object$nresp || any(lengths(values) != nrow(newdata)))
    stop_arg(sprintf("'newdata' must hold the %d responses, one value per row", object$nresp))
  Y <- vapply(seq_len(object$nresp), function(j)
    category_codes(object, j, values[[j]], "'newdata'"), numeric(nrow(newdata)))
  matrix(Y, nrow(newdata), object$nresp, dimnames = list(NULL, object$responses))
}

# The levels of response j of a fit (NULL for a 0/1 response).
response_levels <- function(object, j) {
  if (!is.null(object$levels)) object$levels[[j]] else object$ordinal$levels[[j]]
}

# The category codes 0 .. K - 1 of the values v of response j: the level
# labels of a response with levels (a factor, or characters), or the codes;
# NA stays NA.
category_codes <- function(object, j, v, what) {
  K <- if (!is.null(object$ordinal)) object$ordinal$categories[j] else 2L
  levels <- response_levels(object, j)
  name <- object$responses[j]
  if (is.factor(v) || is.character(v)) {
    v <- as.character(v)
    codes <- if (is.null(levels)) rep(NA_real_, length(v)) else match(v, levels) - 1
    numeric_codes <- is.na(codes) & !is.na(v) & v %in% as.character(seq(0, K - 1))
    codes[numeric_codes] <- as.numeric(v[numeric_codes])
    bad <- !is.na(v) & is.na(codes)
    if (any(bad))
      stop_arg(sprintf("%s gives %s for %s, whose %s", what,
                       paste0("'", unique(v[bad]), "'", collapse = ", "), name,
                       if (is.null(levels)) sprintf("categories are coded 0 to %d", K - 1)
                       else sprintf("levels are %s", paste(levels, collapse = " < "))))
    return(codes)
  }
  if (is.logical(v)) v <- as.numeric(v)
  if (!is.numeric(v))
    stop_arg(sprintf("%s must give %s as %s", what, name,
                     sprintf(if (is.null(levels)) "the codes 0 to %d" else
                       "its level labels or the codes 0 to %d", K - 1)))
  bad <- !is.na(v) & !(v %in% seq(0, K - 1))
  if (any(bad))
    stop_arg(sprintf("%s gives %s for %s: its categories are coded 0 to %d%s", what,
                     paste(unique(v[bad]), collapse = ", "), name, K - 1,
                     if (is.null(levels)) ""
                     else sprintf(" (%s)", paste(levels, collapse = " < "))))
  as.numeric(v)
}

check_tolerance <- function(tolerance) {
  if (!is.numeric(tolerance) || length(tolerance) != 1L || is.na(tolerance) ||
      !(tolerance > 0 && tolerance <= 0.1))
    stop_arg("'tolerance' must be one number in (0, 0.1]")
  as.double(tolerance)
}

# Per draw (rows, the positions 'use' among the stacked draws) and subject
# (columns), the probability, or its logarithm, of the pattern of responses
# in 'patterns' (m x p of 0, 1 and NA, NA left out; for an ordinal response
# its category codes 0 .. K - 1) at the design's linear predictors, from
# five responses on to the relative 'tolerance'. Computed in
# compiled code; 'cores' processes share the draws, and in each 'threads'
# threads. With 'report', the attribute "missed" holds how many
# probabilities fell short of the tolerance and their largest estimated
# relative error.
pattern_draws <- function(object, patterns, design, use, log = FALSE, cores = 1L,
                          tolerance = 1e-3, threads = 1L, progress = FALSE,
                          report = FALSE) {
  cuts <- categories <- NULL
  K <- object$ordinal$categories
  if (!is.null(K) && any(K > 2L)) {
    # the draws' columns: coefficients, correlations, then the free cutpoints
    all <- draws_matrix(object)[use, , drop = FALSE]
    p <- object$nresp
    ncut <- sum(pmax(K - 2L, 0L))
    beta <- all[, object$coefficients, drop = FALSE]
    corr <- all[, object$ncoef + seq_len(p * (p - 1L) / 2L), drop = FALSE]
    cuts <- unname(all[, ncol(all) - ncut + seq_len(ncut), drop = FALSE])
    categories <- as.integer(K)
  } else {
    beta <- coefficient_draws(object)[use, , drop = FALSE]
    corr <- correlation_draws(object)[use, , drop = FALSE]
  }
  patterns <- unname(patterns)
  storage.mode(patterns) <- "double"
  X <- unname(design$X)
  storage.mode(X) <- "double"
  offset <- if (!is.null(design$offset)) as.double(t(design$offset))
  df <- if (object$link == "t") tlink_df else 0
  scale <- if (object$link == "t") latent_scale else 1
  run <- function(rows, threads = 1L) {
    .Call(C_pattern_probabilities, patterns, X, offset, beta[rows, , drop = FALSE],
          corr[rows, , drop = FALSE], df, scale, log, tolerance, as.integer(threads),
          if (!is.null(cuts)) cuts[rows, , drop = FALSE], categories)
  }
  S <- length(use)
  if (cores <= 1L || S < 2L || .Platform$OS.type == "windows") {
    out <- run_in_pieces(run, S, threads, progress)
  } else {
    chunks <- split(seq_len(S), cut(seq_len(S), min(cores, S), labels = FALSE))
    parts <- parallel::mclapply(chunks, run, mc.cores = length(chunks))
    failed <- vapply(parts, inherits, NA, "try-error")
    if (any(failed)) stop_arg(conditionMessage(attr(parts[[which(failed)[1L]]], "condition")))
    missed <- vapply(parts, attr, c(0, 0), "missed")
    out <- do.call(rbind, parts)
    attr(out, "missed") <- c(sum(missed[1L, ]), max(missed[2L, ]))
  }
  if (!report) attr(out, "missed") <- NULL
  out
}

# run(rows, threads) on the draws 1..S in pieces of about half a second each
# (the first of one draw per thread), so that a progress line can move on
# between them; each probability depends on its own draw only, so the pieces
# do not change the result. The rows of the pieces' results, with their
# "missed" attributes combined.
run_in_pieces <- function(run, S, threads, progress) {
  out <- NULL
  missed <- c(0, 0)
  done <- 0L
  size <- threads
  if (progress) {
    cli::cli_progress_bar("log-likelihood", total = S, clear = TRUE,
                          format = "{cli::pb_name}{cli::pb_bar} {cli::pb_percent} | {cli::pb_eta_str}")
  }
  while (done < S) {
    rows <- done + seq_len(min(size, S - done))
    started <- proc.time()[["elapsed"]]
    part <- run(rows, threads)
    took <- proc.time()[["elapsed"]] - started
    piece_missed <- attr(part, "missed")
    missed <- c(missed[1L] + piece_missed[1L], max(missed[2L], piece_missed[2L]))
    if (is.null(out)) {
      out <- matrix(0, S, ncol(part))
    }
    out[rows, ] <- part
    done <- done + length(rows)
    if (progress) cli::cli_progress_update(set = done)
    # the next piece: about half a second at the pace so far, at most four
    # times the last one
    size <- max(threads, min(4L * length(rows), floor(length(rows) * 0.5 / max(took, 1e-3))))
  }
  if (progress) cli::cli_progress_done()
  attr(out, "missed") <- missed
  out
}

`%||%` <- function(a, b) if (is.null(a)) b else a
