#' Methods for morvak fits
#'
#' \code{print} shows the call, the data sizes, the acceptance rate and the
#' posterior means; \code{summary} gives posterior means, standard deviations,
#' quantiles and effective sample sizes of all parameters, and with several
#' chains the Gelman-Rubin potential scale reduction factor; \code{coef} gives
#' the posterior means of the coefficients; \code{as.mcmc} returns the draws
#' as a \code{\link[coda]{mcmc}} object (one chain) or
#' \code{\link[coda]{mcmc.list}} (several).
#'
#' @param object,x a \code{"morvak"} fit, or for \code{print.summary.morvak}
#'   its summary.
#' @param quantiles the posterior quantiles to report.
#' @param digits number of significant digits to print.
#' @param ... unused.
#' @return \code{summary}: an object of class \code{"summary.morvak"} whose
#'   \code{statistics} element is a matrix with one row per parameter.
#'   \code{coef}: a named vector.
#' @examples
#' set.seed(2)
#' n <- 150
#' d <- data.frame(x = rnorm(n))
#' d$y1 <- as.numeric(d$x + rnorm(n) > 0)
#' d$y2 <- as.numeric(0.5 * d$x + rnorm(n) > 0)
#' fit <- morvak(cbind(y1, y2) ~ x, data = d, burnin = 100, mcmc = 500,
#'               chains = 2, verbose = FALSE)
#' fit
#' summary(fit)
#' coef(fit)
#' draws <- as.mcmc(fit)
#' @name morvak-methods
NULL

#' @rdname morvak-methods
#' @export
print.morvak <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Multivariate", if (x$link == "probit") "probit" else "t-link", "model fitted by MCMC\n")
  cat("Call: ", paste(deparse(x$call, width.cutoff = 70L), collapse = "\n"), "\n", sep = "")
  describe_fit(x)
  cat("\nPosterior means:\n")
  print(posterior_means(x), digits = digits)
  invisible(x)
}

describe_fit <- function(x) {
  s <- x$settings
  cat(sprintf("%d subjects, %d responses (%d missing), %d coefficients, %d correlations\n",
              x$nobs, x$nresp, x$missing, x$ncoef, x$nresp * (x$nresp - 1L) / 2L))
  cat(sprintf("%d chain%s: burn-in %d, %d iterations, thin %d, %d draws each\n",
              s$chains, if (s$chains > 1L) "s" else "", s$burnin, s$mcmc, s$thin,
              s$mcmc %/% s$thin))
  cat(sampler_description(s, x$acceptance), "\n", sep = "")
}

posterior_means <- function(x) colMeans(as.matrix(x$draws))

#' @rdname morvak-methods
#' @export
coef.morvak <- function(object, ...) posterior_means(object)[object$coefficients]

#' @rdname morvak-methods
#' @export
summary.morvak <- function(object, quantiles = c(0.025, 0.5, 0.975), ...) {
  draws <- object$draws
  all <- as.matrix(draws)
  stats <- cbind(Mean = colMeans(all), SD = apply(all, 2L, stats::sd))
  q <- t(apply(all, 2L, stats::quantile, probs = quantiles, names = FALSE))
  if (length(quantiles) == 1L) q <- t(q)
  colnames(q) <- paste0(100 * quantiles, "%")
  stats <- cbind(stats, q, ESS = coda::effectiveSize(draws))
  if (coda::is.mcmc.list(draws) && coda::nchain(draws) > 1L) {
    gr <- coda::gelman.diag(draws, autoburnin = FALSE, multivariate = FALSE)
    stats <- cbind(stats, Rhat = gr$psrf[, 1L])
  }
  structure(list(call = object$call, link = object$link, statistics = stats,
                 nobs = object$nobs, nresp = object$nresp, ncoef = object$ncoef,
                 missing = object$missing, settings = object$settings,
                 acceptance = object$acceptance),
            class = "summary.morvak")
}

#' @rdname morvak-methods
#' @export
print.summary.morvak <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  cat("Multivariate", if (x$link == "probit") "probit" else "t-link", "model fitted by MCMC\n")
  cat("Call: ", paste(deparse(x$call, width.cutoff = 70L), collapse = "\n"), "\n", sep = "")
  describe_fit(x)
  st <- x$statistics
  k <- x$ncoef
  cat("\nCoefficients:\n")
  print(st[seq_len(k), , drop = FALSE], digits = digits)
  cat("\nCorrelations:\n")
  print(st[-seq_len(k), , drop = FALSE], digits = digits)
  if ("Rhat" %in% colnames(st) && any(st[, "Rhat"] > 1.1, na.rm = TRUE))
    cat("\nSome Rhat values exceed 1.1: the chains have not converged yet.\n")
  invisible(x)
}

#' @importFrom coda as.mcmc
#' @export
coda::as.mcmc

#' @rdname morvak-methods
#' @export
as.mcmc.morvak <- function(x, ...) x$draws

#' Plots of a morvak fit
#'
#' Draws, for each selected parameter, its trace and a density estimate of
#' its posterior (pooled over chains, traces overlaid), then a picture of the
#' posterior mean correlation matrix.
#'
#' @param x a \code{"morvak"} fit.
#' @param which any of \code{"trace"}, \code{"density"} and
#'   \code{"correlation"}. With \code{"correlation"} alone the picture goes
#'   into the current plot region, so it can be part of a layout.
#' @param pars names or positions of the parameters to show; default all.
#' @param per.page parameters per page for traces and densities.
#' @param ask ask before a new page (as \code{\link[graphics]{par}("ask")}).
#' @param ... unused.
#' @return \code{x}, invisibly.
#' @examples
#' set.seed(4)
#' n <- 150
#' d <- data.frame(x = rnorm(n))
#' d$y1 <- as.numeric(d$x + rnorm(n) > 0)
#' d$y2 <- as.numeric(0.5 * d$x + rnorm(n) > 0)
#' d$y3 <- as.numeric(-0.5 * d$x + rnorm(n) > 0)
#' fit <- morvak(cbind(y1, y2, y3) ~ x, data = d, burnin = 100, mcmc = 500,
#'               verbose = FALSE)
#' plot(fit, pars = c("y1:x", "R(y1,y2)"))
#' plot(fit, which = "correlation")
#' @export
plot.morvak <- function(x, which = c("trace", "density", "correlation"), pars = NULL,
                        per.page = 4L, ask = NULL, ...) {
  which <- match.arg(which, several.ok = TRUE)
  chains <- if (coda::is.mcmc.list(x$draws)) x$draws else coda::mcmc.list(x$draws)
  names_all <- coda::varnames(chains)
  if (is.null(pars)) pars <- names_all
  if (is.numeric(pars)) pars <- names_all[pars]
  unknown <- setdiff(pars, names_all)
  if (length(unknown))
    stop(sprintf("unknown parameter(s): %s", paste(unknown, collapse = ", ")), call. = FALSE)
  panels <- intersect(c("trace", "density"), which)
  if (length(panels)) {
    if (is.null(ask)) ask <- grDevices::dev.interactive() && length(pars) > per.page
    old <- graphics::par(mfrow = c(min(per.page, length(pars)), length(panels)),
                         mar = c(3.5, 3.5, 2, 1), mgp = c(2, 0.6, 0), ask = ask)
    on.exit(graphics::par(old), add = TRUE)
    cols <- grDevices::hcl.colors(max(2L, length(chains)), "Dark 3")
    for (name in pars) {
      vals <- lapply(chains, function(ch) as.numeric(ch[, name]))
      iters <- as.vector(stats::time(chains[[1L]]))
      if ("trace" %in% panels) {
        graphics::matplot(iters, do.call(cbind, vals), type = "l", lty = 1, col = cols,
                          xlab = "Iteration", ylab = "", main = paste("Trace of", name))
      }
      if ("density" %in% panels) {
        d <- stats::density(unlist(vals))
        graphics::plot(d, main = paste("Density of", name), xlab = name, ylab = "")
        graphics::rug(stats::quantile(unlist(vals), c(0.025, 0.5, 0.975)), col = cols[1L], lwd = 2)
      }
    }
  }
  if ("correlation" %in% which) {
    if (length(panels)) {
      graphics::par(mfrow = c(1L, 1L))
    }
    plot_correlation(x)
  }
  invisible(x)
}

# Image of the posterior mean correlation matrix, cells labelled with their
# values, response 1 at the top left; the unit diagonal is left white so the
# colours show the correlations only.
plot_correlation <- function(x, main = "Posterior mean correlations") {
  p <- x$nresp
  r <- posterior_means(x)[-seq_len(x$ncoef)]
  R <- correlation_matrix(r, p)
  resp <- x$responses
  shown <- R
  diag(shown) <- NA
  pal <- grDevices::hcl.colors(101L, "Blue-Red 3")
  graphics::image(seq_len(p), seq_len(p), t(shown)[, p:1, drop = FALSE], zlim = c(-1, 1),
                  col = pal, axes = FALSE, xlab = "", ylab = "", main = main)
  graphics::axis(1L, at = seq_len(p), labels = resp, tick = FALSE, las = 2)
  graphics::axis(2L, at = seq_len(p), labels = rev(resp), tick = FALSE, las = 1)
  graphics::box()
  ij <- expand.grid(row = seq_len(p), col = seq_len(p))
  ij <- ij[ij$row != ij$col, ]
  graphics::text(ij$col, p + 1L - ij$row, sprintf("%.2f", R[cbind(ij$row, ij$col)]),
                 cex = if (p > 6L) 0.6 else 0.9)
  invisible(R)
}

#' Predicted probabilities of a morvak fit
#'
#' Posterior mean of the marginal probabilities \eqn{P(y_j = 1)} for each
#' subject and response: the average over the retained draws of
#' \eqn{\Phi(\eta_j)} for the probit link and of
#' \eqn{F_{7.3}(\eta_j / \sqrt{2.3885344})} for the t-link, where
#' \eqn{\eta_j} is the linear predictor of response \eqn{j} and \eqn{F_{7.3}}
#' the distribution function of Student's t with 7.3 degrees of freedom.
#'
#' @param object a \code{"morvak"} fit.
#' @param newdata for a formula fit a data frame with the covariates; for a
#'   matrix fit a stacked covariate matrix (\eqn{mp \times k}, same columns
#'   as \code{X}). Default: the data of the fit.
#' @param type \code{"response"} for probabilities, \code{"link"} for the
#'   posterior mean of the linear predictor.
#' @param ... unused.
#' @return A matrix with one row per subject and one column per response.
#' @examples
#' set.seed(5)
#' n <- 150
#' d <- data.frame(x = rnorm(n))
#' d$y1 <- as.numeric(d$x + rnorm(n) > 0)
#' d$y2 <- as.numeric(0.5 * d$x + rnorm(n) > 0)
#' fit <- morvak(cbind(y1, y2) ~ x, data = d, burnin = 100, mcmc = 500,
#'               verbose = FALSE)
#' predict(fit, newdata = data.frame(x = c(-1, 0, 1)))
#' @export
predict.morvak <- function(object, newdata = NULL, type = c("response", "link"), ...) {
  type <- match.arg(type)
  p <- object$nresp
  X <- if (is.null(newdata)) {
    object$X
  } else if (!is.null(object$formula)) {
    if (!is.data.frame(newdata)) stop("'newdata' must be a data frame", call. = FALSE)
    new_design(object, newdata)
  } else {
    if (is.data.frame(newdata)) newdata <- as.matrix(newdata)
    if (!is.matrix(newdata) || !is.numeric(newdata) || ncol(newdata) != object$ncoef ||
        nrow(newdata) %% p != 0L)
      stop(sprintf("'newdata' must be a numeric matrix with %d columns and a multiple of %d rows",
                   object$ncoef, p), call. = FALSE)
    if (!all(is.finite(newdata))) stop("'newdata' must be finite", call. = FALSE)
    newdata
  }
  beta <- as.matrix(object$draws)[, object$coefficients, drop = FALSE]
  m <- nrow(X) %/% p
  out <- numeric(nrow(X))
  # Chunks of rows keep the rows x draws matrix of linear predictors small.
  chunk <- max(1L, floor(2e6 / nrow(beta)))
  for (start in seq(1L, nrow(X), by = chunk)) {
    rows <- start:min(nrow(X), start + chunk - 1L)
    eta <- X[rows, , drop = FALSE] %*% t(beta)
    out[rows] <- rowMeans(switch(type,
      link = eta,
      response = if (object$link == "probit") stats::pnorm(eta)
                 else stats::pt(eta / sqrt(latent_scale), df = tlink_df)))
  }
  matrix(out, nrow = m, ncol = p, byrow = TRUE,
         dimnames = list(if (is.data.frame(newdata)) rownames(newdata), object$responses))
}
