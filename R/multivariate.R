# Vector and matrix random variates: multivariate normal and t, Dirichlet and
# Wishart. The entry points read matrices in row-major order, so R's
# column-major matrices are passed transposed; their vector draws come back
# one draw after another and become the rows of an n x d matrix.

# A d x d symmetric positive definite matrix (d >= 1), returned as double.
rv_spd <- function(x, name, call) {
  if (is.numeric(x) && is.null(dim(x)) && length(x) == 1L) x <- matrix(x)
  if (!is.matrix(x) || !is.numeric(x) || nrow(x) != ncol(x) || nrow(x) < 1L)
    stop_arg(sprintf("'%s' must be a square numeric matrix", name), call)
  storage.mode(x) <- "double"
  if (!all(is.finite(x)))
    stop_arg(sprintf("'%s' must hold finite numbers", name), call)
  if (!isSymmetric(unname(x)))
    stop_arg(sprintf("'%s' must be symmetric", name), call)
  if (inherits(try(chol(x), silent = TRUE), "try-error"))
    stop_arg(sprintf("'%s' must be positive definite", name), call)
  x
}

# A parameter table for vector draws: a vector of length d (one row) or a
# matrix with d columns whose rows are recycled over the draws. Returns the
# matrix; ok() must hold for every element.
rv_table <- function(x, name, d, ok, rule, call) {
  if (!is.numeric(x) || length(x) < 1L)
    stop_arg(sprintf("'%s' must be a numeric vector or matrix", name), call)
  if (!is.matrix(x)) x <- matrix(x, nrow = 1L)
  if (!is.null(d) && ncol(x) != d)
    stop_arg(sprintf("'%s' must have %d %s, not %d", name, d,
                     if (nrow(x) == 1L) "elements" else "columns", ncol(x)), call)
  if (nrow(x) < 1L)
    stop_arg(sprintf("'%s' must have at least one row", name), call)
  storage.mode(x) <- "double"
  if (anyNA(x) || !all(ok(x)))
    stop_arg(sprintf("'%s' must %s", name, rule), call)
  x
}

# n vector draws of dimension d, given one after another, as an n x d matrix.
rv_rows <- function(out, n, d) matrix(out, nrow = n, ncol = d, byrow = TRUE)

#' Multivariate normal random variates
#'
#' Draws from the multivariate normal distribution with mean vector `mean`
#' and covariance matrix `sigma`.
#'
#' @param n number of draws.
#' @param mean the mean: a vector of length d, or a matrix with d columns
#'   whose rows are the means of successive draws (recycled: draw k uses row
#'   k, cycling through the rows).
#' @param sigma the d x d covariance matrix, symmetric and positive definite.
#' @inheritParams variate-generators
#' @return An `n` x d matrix with one draw per row.
#' @seealso [rmvt()] for heavier tails, [rwish()] for covariance matrices.
#' @family random variates
#' @examples
#' S <- matrix(c(1, 0.8, 0.8, 1), 2)
#' x <- rmvnorm(500, mean = c(1, -1), sigma = S, seed = 1)
#' colMeans(x)
#' cor(x)
#' # a different mean for each draw
#' rmvnorm(3, mean = rbind(c(0, 0), c(10, 10), c(-10, -10)), sigma = S, seed = 1)
#' @md
#' @export
rmvnorm <- function(n, mean = rep(0, nrow(sigma)),
                    sigma = diag(if (is.matrix(mean)) ncol(mean) else length(mean)),
                    seed = NULL, rng = c("mersenne", "lecuyer"), stream = 1L) {
  call <- sys.call()
  n <- rv_count(n, call)
  if (missing(mean) && missing(sigma))
    stop_arg("give 'mean' or 'sigma' (or both): they set the dimension", call)
  sigma <- rv_spd(sigma, "sigma", call)
  d <- nrow(sigma)
  mean <- rv_table(mean, "mean", d, is.finite, "hold finite numbers", call)
  rv_check_total(n, d, call)
  gen <- generator_args(seed, rng, stream, call = call)
  out <- rv_call(C_rmvnormFromR, n = n, mu = as.double(t(mean)), d = d,
                 mu_rows = nrow(mean), sigma = as.double(t(sigma)),
                 out = double(n * d), gen = gen)$out
  rv_rows(out, n, d)
}

#' Multivariate t random variates
#'
#' Draws from the central multivariate t distribution with scale matrix
#' `sigma` and `df` degrees of freedom: a multivariate normal draw with
#' covariance `sigma` divided by `sqrt(C / df)` for an independent chi-square
#' draw C with `df` degrees of freedom. Each component j then has a Student t
#' distribution with `df` degrees of freedom scaled by `sqrt(sigma[j, j])`;
#' the covariance matrix is `sigma * df / (df - 2)` for `df > 2`.
#'
#' @param n number of draws.
#' @param sigma the d x d scale matrix, symmetric and positive definite.
#' @param df degrees of freedom (> 0, at least 2e-15 and at most 2e307),
#'   recycled over the draws.
#' @inheritParams variate-generators
#' @return An `n` x d matrix with one draw per row.
#' @seealso [rmvnorm()]; the t-link of [morvak()] uses this distribution
#'   with 7.3 degrees of freedom.
#' @family random variates
#' @examples
#' S <- diag(2)
#' x <- rmvt(500, sigma = S, df = 5, seed = 2)
#' apply(x, 2, var)  # close to 5 / 3
#' @md
#' @export
rmvt <- function(n, sigma, df, seed = NULL, rng = c("mersenne", "lecuyer"),
                 stream = 1L) {
  call <- sys.call()
  n <- rv_count(n, call)
  sigma <- rv_spd(sigma, "sigma", call)
  d <- nrow(sigma)
  df <- rv_param(df, "df", is_gamma_df, gamma_df_rule, call)
  rv_check_total(n, d, call)
  gen <- generator_args(seed, rng, stream, call = call)
  out <- rv_call(C_rmvtFromR, n = n, sigma = as.double(t(sigma)), d = d,
                 nu = df, nu_length = length(df), out = double(n * d), gen = gen)$out
  rv_rows(out, n, d)
}

#' Dirichlet random variates
#'
#' Draws probability vectors from the Dirichlet distribution with
#' concentration parameters `alpha`.
#'
#' @param n number of draws.
#' @param alpha the concentration parameters (> 0, at least 1e-15 and at most
#'   1e307): a vector of length d, or
#'   a matrix with d columns whose rows are the parameters of successive
#'   draws (recycled: draw k uses row k, cycling through the rows).
#' @inheritParams variate-generators
#' @return An `n` x d matrix with one draw per row; each row is positive and
#'   sums to 1.
#' @seealso [rbern()] and [rnchypgeom()] for other discrete models.
#' @family random variates
#' @examples
#' x <- rdirich(1000, alpha = c(1, 2, 3), seed = 3)
#' colMeans(x)  # close to alpha / sum(alpha)
#' rdirich(2, alpha = rbind(c(1, 1), c(100, 1)), seed = 3)
#' @md
#' @export
rdirich <- function(n, alpha, seed = NULL, rng = c("mersenne", "lecuyer"),
                    stream = 1L) {
  call <- sys.call()
  n <- rv_count(n, call)
  alpha <- rv_table(alpha, "alpha", NULL, is_gamma_shape,
                    sprintf("hold positive, finite numbers, from %g to %g",
                            gamma_shape_min, gamma_shape_max), call)
  d <- ncol(alpha)
  rv_check_total(n, d, call)
  gen <- generator_args(seed, rng, stream, call = call)
  out <- rv_call(C_rdirichFromR, n = n, alpha = as.double(t(alpha)), d = d,
                 alpha_rows = nrow(alpha), out = double(n * d), gen = gen)$out
  rv_rows(out, n, d)
}

#' Wishart random variates
#'
#' Draws from the Wishart distribution with `df` degrees of freedom and scale
#' matrix `scale`: the sum of `df` outer products `x %*% t(x)` of independent
#' normal vectors with covariance `scale`. The mean is `df * scale`.
#'
#' @param n number of draws.
#' @param df degrees of freedom: one whole number at least the dimension d.
#' @param scale the d x d scale matrix, symmetric and positive definite.
#' @inheritParams variate-generators
#' @details Successive draws of one call continue one generator sequence, so
#'   they are different draws; each call starts afresh from its seeds, so the
#'   same seeds (or the same [set.seed()]) give the same draws. A draw takes
#'   `df` times d normals; a long one can be interrupted.
#' @return For `n = 1` a d x d matrix; otherwise a d x d x `n` array whose
#'   `[, , k]` slice is draw k.
#' @seealso [rmvnorm()] for the normal vectors behind a draw.
#' @family random variates
#' @examples
#' S <- matrix(c(2, 0.5, 0.5, 1), 2)
#' rwish(1, df = 5, scale = S, seed = 4)
#' W <- rwish(200, df = 5, scale = S, seed = 4)
#' apply(W, c(1, 2), mean)  # close to 5 * S
#' @md
#' @export
rwish <- function(n, df, scale, seed = NULL, rng = c("mersenne", "lecuyer"),
                  stream = 1L) {
  call <- sys.call()
  n <- rv_count(n, call)
  scale <- rv_spd(scale, "scale", call)
  d <- nrow(scale)
  if (!is.numeric(df) || length(df) != 1L || !is_whole_nonnegative(df) || df < d)
    stop_arg(sprintf("'df' must be one whole number >= the dimension of 'scale' (%d)", d),
             call)
  df <- as.integer(df)
  rv_check_total(n, d * d, call, "matrix elements")
  gen <- generator_args(seed, rng, stream, call = call)
  if (n == 0L) return(array(0, c(d, d, 0L)))
  rwish_restart()
  draws <- rv_dotcall(C_rwish_draws, n, df, as.double(t(scale)), gen = gen, call = call)
  dim(draws) <- c(d, d, n)
  if (n == 1L) draws[, , 1L] else draws
}

# The Wishart entry point keeps its generator between calls and rebuilds it
# only when the generator arguments change; so that every rwish() call starts
# from its own seeds, the kept generator is dropped first.
rwish_restart <- function() {
  .C(C_rwishrestartFromR)
  invisible(NULL)
}
