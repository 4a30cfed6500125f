#' K-fold cross-validation
#'
#' Splits the subjects into \code{K} folds, refits the model to the subjects
#' of all folds but one, and computes for each subject held out the log of
#' its posterior predictive probability of the observed responses (missing
#' responses integrated out, as in \code{\link{log_lik.morvak}}): the log of
#' the average over the refit's draws. Their sum is the expected log
#' predictive density \code{elpd_kfold}, which \code{\link[loo]{loo_compare}}
#' compares with that of other models on the same folds.
#'
#' Each refit uses the fit's own settings: its link, stacked design and
#' offset (so factor levels and shared coefficients are as in the fit), the
#' priors, start values, iterations, thinning, sampler and tuning (the value
#' \code{tune = "auto"} chose), the number of chains and threads and the
#' generator, and the categories of factor responses (every refit must see
#' every category: folds that leave one without subjects are refused). The
#' refits' seeds are drawn from R's random number generator,
#' so \code{\link{set.seed}} makes the result reproducible; the refits run
#' one after another, without progress output.
#'
#' @param x a \code{"morvak"} fit.
#' @param K the number of folds, from 2 to the number of subjects.
#' @param folds \code{NULL} to split at random into folds of (nearly) equal
#'   size (\code{\link[loo]{kfold_split_random}}), or a vector with the fold
#'   (1 to \code{K}) of every subject.
#' @param save_fits keep the refits (as the element \code{fits}, a list
#'   with one fit per fold).
#' @param ... not used; an error when given.
#' @return An object of classes \code{"kfold"} and \code{"loo"} of the
#'   \pkg{loo} package: \code{estimates} (rows \code{elpd_kfold},
#'   \code{p_kfold} (the log predictive density of the data under the full
#'   fit minus \code{elpd_kfold}) and \code{kfoldic}, columns
#'   \code{Estimate} and \code{SE}), \code{pointwise} (one row per subject),
#'   \code{folds}, and with \code{save_fits = TRUE} \code{fits}; the
#'   attribute \code{K}.
#' @seealso \code{\link{loo.morvak}} for the approximate leave-one-out
#'   estimate from one fit, \code{\link[loo]{kfold}}.
#' @examples
#' \donttest{
#' set.seed(11)
#' n <- 60
#' d <- data.frame(x = rnorm(n))
#' d$y1 <- as.numeric(d$x + rnorm(n) > 0)
#' d$y2 <- as.numeric(0.5 * d$x + rnorm(n) > 0)
#' fit <- morvak(cbind(y1, y2) ~ x, data = d, burnin = 50, mcmc = 200,
#'               verbose = FALSE)
#' kfold(fit, K = 3)
#' }
#' @importFrom loo kfold
#' @export
kfold.morvak <- function(x, K = 10, folds = NULL, save_fits = FALSE, ...) {
  check_fit(x)
  check_dots_empty(...)
  save_fits <- check_flag(save_fits, "save_fits", NULL)
  n <- x$nobs
  p <- x$nresp
  if (is.null(folds)) {
    K <- check_count(K, "K", 2L, NULL)
    if (K > n) stop_arg(sprintf("'K' (%d) exceeds the %d subjects", K, n))
    folds <- loo::kfold_split_random(K, n)
  } else {
    if (!is.numeric(folds) || length(folds) != n || !all(is.finite(folds)) ||
        any(folds != round(folds)))
      stop_arg(sprintf("'folds' must give the fold (a whole number) of each of the %d subjects", n))
    folds <- as.integer(folds)
    K <- if (missing(K)) max(folds) else check_count(K, "K", 2L, NULL)
    if (min(folds) < 1L || max(folds) > K || length(unique(folds)) != K || K < 2L)
      stop_arg(sprintf("'folds' must number the folds 1 to K (%d), each with at least one subject", K))
  }
  check_fold_categories(x, folds, K)
  elpd <- numeric(n)
  fits <- if (save_fits) vector("list", K)
  for (k in seq_len(K)) {
    test <- which(folds == k)
    refit <- tryCatch(fold_refit(x, setdiff(seq_len(n), test)),
                      error = function(e) stop_arg(sprintf("the refit without fold %d failed: %s", k,
                                                           conditionMessage(e))))
    ll <- pattern_draws(refit, x$Y[test, , drop = FALSE], subject_design(x, test),
                        seq_len(ndraws.morvak(refit)), log = TRUE)
    elpd[test] <- log_mean_exp(ll)
    if (save_fits) fits[[k]] <- refit
  }
  full <- log_mean_exp(log_lik.morvak(x))
  pointwise <- cbind(elpd_kfold = elpd, p_kfold = full - elpd, kfoldic = -2 * elpd)
  estimates <- cbind(Estimate = colSums(pointwise),
                     SE = sqrt(n * apply(pointwise, 2L, stats::var)))
  out <- list(estimates = estimates, pointwise = pointwise, folds = folds)
  if (save_fits) out$fits <- fits
  structure(out, class = c("kfold", "loo"), K = K,
            dims = c(ndraws.morvak(x), n))
}

#' @export
loo::kfold

# Per column (subject), the log of the mean of the exponentials of a draws x
# subjects matrix of log-likelihoods, computed stably.
log_mean_exp <- function(ll) {
  top <- apply(ll, 2L, max)
  top[!is.finite(top)] <- 0
  top + log(colMeans(exp(sweep(ll, 2L, top))))
}

# The stacked design rows and offset of some subjects of the fit.
subject_design <- function(x, subjects) {
  p <- x$nresp
  rows <- rep((subjects - 1L) * p, each = p) + seq_len(p)
  list(X = x$X[rows, , drop = FALSE],
       offset = if (!is.null(x$offset)) x$offset[subjects, , drop = FALSE])
}

# Every refit must see every category of the fit's factor responses: a
# category missing from the subjects a refit takes would be dropped there,
# and the held-out subjects in it would have no probability.
check_fold_categories <- function(x, folds, K) {
  if (is.null(x$levels)) return(invisible())
  for (k in seq_len(K)) {
    kept <- x$Y[folds != k, , drop = FALSE]
    for (j in which(!vapply(x$levels, is.null, NA))) {
      seen <- unique(kept[!is.na(kept[, j]), j])
      absent <- setdiff(seq_along(x$levels[[j]]) - 1, seen)
      if (length(absent))
        stop_arg(sprintf(paste0("without fold %d no subject has %s = '%s', so the refit could not ",
                                "estimate that category; use fewer folds or give 'folds' that keep ",
                                "every category in every refit"),
                         k, x$responses[j], x$levels[[j]][absent[1L] + 1L]))
    }
  }
  invisible()
}

# The responses of some subjects of the fit as 'Y' for a refit: a matrix
# where no response is a factor, else a data frame with the factor responses
# rebuilt from their codes and levels (so the refit has the same categories
# and cutpoints).
subject_responses <- function(x, subjects) {
  Y <- x$Y[subjects, , drop = FALSE]
  if (is.null(x$levels)) return(Y)
  out <- as.data.frame(Y, optional = TRUE)
  for (j in which(!vapply(x$levels, is.null, NA))) {
    lev <- x$levels[[j]]
    out[[j]] <- factor(lev[Y[, j] + 1], levels = lev, ordered = length(lev) > 2L)
  }
  out
}

# The fit's model refitted to some of its subjects, with its own settings,
# through the matrix interface (the fit's stacked design).
fold_refit <- function(x, subjects) {
  s <- x$settings
  design <- subject_design(x, subjects)
  args <- list(Y = subject_responses(x, subjects), X = design$X, link = x$link,
               burnin = s$burnin, mcmc = s$mcmc, thin = s$thin, sampler = s$sampler,
               tune = s$tune, b0 = unname(s$b0), B0 = unname(s$B0), r0 = unname(s$r0),
               R0 = unname(s$R0), beta.start = unname(s$beta.start), R.start = unname(s$R.start),
               rng = s$rng, chains = s$chains, threads = s$threads, verbose = FALSE)
  if (!is.null(design$offset)) args$offset <- design$offset
  if (fit_ncut(x) > 0L) args[c("g0", "G0")] <- list(unname(s$g0), unname(s$G0))
  do.call(morvak, args)
}
