#' Sizes of the draws, credible intervals and predictive errors
#'
#' \code{ndraws}, \code{nchains}, \code{niterations} and \code{variables}
#' (the generics of \pkg{posterior}) give the number of retained draws of
#' all chains together, the number of chains, the number of retained draws
#' per chain and the parameter names (the coefficients, then the
#' correlations \code{R(y1,y2)}, ..., then the free cutpoints of ordinal
#' responses), as they are for the fit's
#' \code{\link[=as_draws_array.morvak]{as_draws_array}}.
#'
#' \code{posterior_interval} (the generic of \pkg{rstantools}, as in
#' \pkg{rstanarm}) gives central posterior intervals of probability
#' \code{prob} from the quantiles of the draws of all chains.
#'
#' \code{predictive_error} gives, per posterior draw, the observed
#' responses minus responses replicated from the joint model
#' (\code{\link[=posterior_predict.morvak]{posterior_predict}}): values -1, 0
#' or 1, and \code{NA} where a response is missing; for an ordinal response
#' the differences of the category codes, from \eqn{-(K-1)} to \eqn{K-1}.
#' The responses of \code{newdata} are coded by the fit's levels.
#'
#' @param x,object a \code{"morvak"} fit.
#' @param prob the probability of the intervals, one number in (0, 1).
#' @param pars the parameters (names or positions); default all, the
#'   coefficients and then the correlations.
#' @param newdata for \code{predictive_error} of a formula fit, a data frame
#'   with the responses and covariates of new subjects; default the data of
#'   the fit.
#' @param offset the offset for \code{newdata}, as in
#'   \code{\link[=predict.morvak]{predict}}.
#' @param draws \code{NULL} for all retained draws, or how many to use,
#'   spread evenly over the chains' draws.
#' @param seed \code{NULL}, or a seed for \code{\link{set.seed}}.
#' @param ... not used; an error when given.
#' @return \code{ndraws}, \code{nchains}, \code{niterations}: one whole
#'   number. \code{variables}: a character vector. \code{posterior_interval}:
#'   a matrix with one row per parameter and the columns of the lower and
#'   upper limits (\code{"5\%"} and \code{"95\%"} for \code{prob = 0.9}).
#'   \code{predictive_error}: an array draws x subjects x responses, as
#'   \code{posterior_predict} gives.
#' @seealso \link{morvak-draws} for the draws themselves,
#'   \code{\link{confint.morvak}} for intervals of the coefficients,
#'   \link{morvak-predict}, \code{\link{pp_check.morvak}}.
#' @examples
#' set.seed(3)
#' n <- 100
#' d <- data.frame(x = rnorm(n))
#' d$y1 <- as.numeric(d$x + rnorm(n) > 0)
#' d$y2 <- as.numeric(0.5 * d$x + rnorm(n) > 0)
#' fit <- morvak(cbind(y1, y2) ~ x, data = d, burnin = 100, mcmc = 300,
#'               chains = 2, verbose = FALSE)
#' c(ndraws(fit), nchains(fit))
#' variables(fit)
#' posterior_interval(fit, prob = 0.8)
#' err <- predictive_error(fit, draws = 50, seed = 1)
#' dim(err)
#' @name morvak-draw-sizes
NULL

#' @importFrom posterior ndraws
#' @export
posterior::ndraws

#' @importFrom posterior nchains
#' @export
posterior::nchains

#' @importFrom posterior niterations
#' @export
posterior::niterations

#' @importFrom posterior variables
#' @export
posterior::variables

#' @importFrom rstantools posterior_interval
#' @export
rstantools::posterior_interval

#' @importFrom rstantools predictive_error
#' @export
rstantools::predictive_error

#' @rdname morvak-draw-sizes
#' @export
ndraws.morvak <- function(x) {
  check_fit(x)
  sum(vapply(chain_matrices(x), nrow, integer(1)))
}

#' @rdname morvak-draw-sizes
#' @export
nchains.morvak <- function(x) {
  check_fit(x)
  length(chain_matrices(x))
}

#' @rdname morvak-draw-sizes
#' @export
niterations.morvak <- function(x) {
  check_fit(x)
  nrow(chain_matrices(x)[[1L]])
}

#' @rdname morvak-draw-sizes
#' @export
variables.morvak <- function(x, ...) {
  check_fit(x)
  check_dots_empty(...)
  coda::varnames(x$draws)
}

#' @rdname morvak-draw-sizes
#' @export
posterior_interval.morvak <- function(object, prob = 0.9, pars = NULL, ...) {
  check_fit(object)
  check_dots_empty(...)
  if (!is.numeric(prob) || length(prob) != 1L || is.na(prob) || !(prob > 0 && prob < 1))
    stop_arg("'prob' must be one number between 0 and 1")
  draws <- draws_matrix(object)
  if (!is.null(pars))
    draws <- draws[, parameter_names(pars, "pars", colnames(draws), object$ncoef,
                                     fit_ncut(object)), drop = FALSE]
  a <- (1 - prob) / 2
  out <- t(apply(draws, 2L, stats::quantile, probs = c(a, 1 - a), names = FALSE))
  if (ncol(draws) == 1L && nrow(out) != 1L) out <- t(out)
  dimnames(out) <- list(colnames(draws),
                        paste0(format(100 * c(a, 1 - a), trim = TRUE, scientific = FALSE,
                                      digits = 3L), "%"))
  out
}

#' @rdname morvak-draw-sizes
#' @export
predictive_error.morvak <- function(object, newdata = NULL, offset = NULL, draws = NULL,
                                    seed = NULL, ...) {
  check_fit(object)
  check_dots_empty(...)
  Y <- if (is.null(newdata)) object$Y else new_responses(object, newdata)
  yrep <- posterior_predict.morvak(object, newdata = newdata, offset = offset, draws = draws,
                                   seed = seed)
  out <- sweep(yrep, c(2L, 3L), Y, function(rep, y) y - rep)
  storage.mode(out) <- "double"
  out
}
