#' Posterior draws of a morvak fit
#'
#' The retained draws of the coefficients, the correlations and the free
#' cutpoints of ordinal responses (in this order) in the forms the R
#' ecosystem expects: \code{as.matrix} and \code{as.data.frame} stack the
#' chains (draws of chain 1 first), \code{as.array} keeps them apart
#' (iterations x chains x parameters), and the \pkg{posterior} methods give
#' \code{draws_array}, \code{draws_df} and \code{draws_matrix} objects with
#' the chains kept apart, so that \pkg{posterior}'s summaries and
#' \pkg{bayesplot}'s plots (for instance
#' \code{bayesplot::mcmc_trace(as_draws_array(fit))}) work on a fit.
#'
#' @param x a \code{"morvak"} fit.
#' @param row.names,optional,... not used; \code{...} must be empty.
#' @return \code{as.matrix}: a draws x parameters matrix; \code{as.data.frame}:
#'   the same as a data frame; \code{as.array}: an iterations x chains x
#'   parameters array; \code{as_draws}, \code{as_draws_array}: a
#'   \code{\link[posterior]{draws_array}}; \code{as_draws_df}: a
#'   \code{\link[posterior]{draws_df}}; \code{as_draws_matrix}: a
#'   \code{\link[posterior]{draws_matrix}}.
#' @seealso \code{\link{summary.morvak}} and \code{\link{plot.morvak}} for the
#'   package's own summaries and plots, \code{\link[coda]{as.mcmc}} for the
#'   \pkg{coda} form, \code{\link[posterior]{summarise_draws}},
#'   \code{\link{morvak}}.
#' @examples
#' set.seed(6)
#' n <- 120
#' d <- data.frame(x = rnorm(n))
#' d$y1 <- as.numeric(d$x + rnorm(n) > 0)
#' d$y2 <- as.numeric(0.5 * d$x + rnorm(n) > 0)
#' fit <- morvak(cbind(y1, y2) ~ x, data = d, burnin = 100, mcmc = 300,
#'               chains = 2, verbose = FALSE)
#' dim(as.matrix(fit))
#' dim(as.array(fit))
#' posterior::summarise_draws(as_draws_df(fit))
#' @name morvak-draws
NULL

# The chains as a list of iterations x parameters matrices.
chain_matrices <- function(object) {
  d <- object$draws
  chains <- if (coda::is.mcmc.list(d)) as.list(d) else list(d)
  lapply(chains, function(ch) {
    m <- as.matrix(ch)
    dimnames(m) <- list(NULL, coda::varnames(d))
    m
  })
}

# All draws stacked, chain 1 first: draws x parameters.
draws_matrix <- function(object) do.call(rbind, chain_matrices(object))

# The chain of each stacked draw.
chain_index <- function(object) {
  chains <- chain_matrices(object)
  rep(seq_along(chains), vapply(chains, nrow, integer(1)))
}

coefficient_draws <- function(object) draws_matrix(object)[, object$coefficients, drop = FALSE]

correlation_draws <- function(object) {
  p <- object$nresp
  draws_matrix(object)[, object$ncoef + seq_len(p * (p - 1L) / 2L), drop = FALSE]
}

# Refuses anything passed through '...'.
check_dots_empty <- function(...) {
  dots <- list(...)
  if (length(dots)) {
    names <- names(dots)
    shown <- if (is.null(names)) rep("", length(dots)) else names
    shown[shown == ""] <- "(unnamed)"
    stop_arg(sprintf("unused argument%s: %s", if (length(dots) > 1L) "s" else "",
                     paste(shown, collapse = ", ")))
  }
  invisible()
}

#' @rdname morvak-draws
#' @export
as.matrix.morvak <- function(x, ...) {
  check_fit(x)
  check_dots_empty(...)
  draws_matrix(x)
}

#' @rdname morvak-draws
#' @export
as.data.frame.morvak <- function(x, row.names = NULL, optional = FALSE, ...) {
  check_fit(x)
  check_dots_empty(...)
  out <- as.data.frame(draws_matrix(x), optional = TRUE)
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}

#' @rdname morvak-draws
#' @export
as.array.morvak <- function(x, ...) {
  check_fit(x)
  check_dots_empty(...)
  chains <- chain_matrices(x)
  out <- array(unlist(chains, use.names = FALSE),
               dim = c(nrow(chains[[1L]]), ncol(chains[[1L]]), length(chains)))
  out <- aperm(out, c(1L, 3L, 2L))
  dimnames(out) <- list(iteration = NULL, chain = NULL, parameter = colnames(chains[[1L]]))
  out
}

#' @importFrom posterior as_draws
#' @export
posterior::as_draws

#' @importFrom posterior as_draws_array
#' @export
posterior::as_draws_array

#' @importFrom posterior as_draws_df
#' @export
posterior::as_draws_df

#' @importFrom posterior as_draws_matrix
#' @export
posterior::as_draws_matrix

#' @rdname morvak-draws
#' @export
as_draws.morvak <- function(x, ...) as_draws_array.morvak(x, ...)

#' @rdname morvak-draws
#' @export
as_draws_array.morvak <- function(x, ...) {
  check_fit(x)
  check_dots_empty(...)
  a <- as.array.morvak(x)
  dimnames(a) <- list(iteration = NULL, chain = NULL, variable = dimnames(a)[[3L]])
  posterior::as_draws_array(a)
}

#' @rdname morvak-draws
#' @export
as_draws_df.morvak <- function(x, ...) posterior::as_draws_df(as_draws_array.morvak(x, ...))

#' @rdname morvak-draws
#' @export
as_draws_matrix.morvak <- function(x, ...) posterior::as_draws_matrix(as_draws_array.morvak(x, ...))
