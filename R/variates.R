# Random variates drawn with the package's own generators: the shared argument
# checks and the .C call, then the scalar families (inverse gamma, inverse
# chi-square, Bernoulli, noncentral hypergeometric). The truncated normal is
# in truncnorm.R, the vector and matrix variates in multivariate.R.
#
# Every user function checks all its arguments in R, so that the compiled code
# only ever sees valid values, and passes each parameter vector unexpanded
# together with its length: the entry points recycle them (draw k uses element
# k mod length of every vector).

# The number of draws: one whole number >= 0; a longer vector stands for its
# length, as in stats::rnorm().
rv_count <- function(n, call, name = "n") {
  if (length(n) > 1L) return(length(n))
  if (!is.numeric(n) || length(n) != 1L || !is_whole(n) || n < 0 ||
      n > .Machine$integer.max)
    stop_arg(sprintf("'%s' must be one whole number >= 0", name), call)
  as.integer(n)
}

# A parameter vector: numeric, at least one element, no NA, every element
# satisfying ok(); `rule` completes the sentence "'name' must ...".
rv_param <- function(x, name, ok, rule, call) {
  if (is.logical(x) && length(x) && all(is.na(x))) x <- as.double(x)  # a bare NA
  if (!is.numeric(x) || length(x) < 1L)
    stop_arg(sprintf("'%s' must be a numeric vector with at least one element", name), call)
  x <- as.double(x)
  if (anyNA(x) || !all(ok(x)))
    stop_arg(sprintf("'%s' must %s", name, rule), call)
  x
}

is_positive_finite <- function(x) is.finite(x) & x > 0
is_whole_nonnegative <- function(x) {
  is.finite(x) & x >= 0 & x == round(x) & x <= .Machine$integer.max
}

# How many recycled positions a check between parameter vectors must cover:
# every element of every vector, and every combination the n draws use
# (the combinations repeat after the least common multiple of the lengths).
rv_span <- function(n, lens) {
  gcd <- function(a, b) if (b == 0) a else gcd(b, a %% b)
  period <- 1
  for (len in lens) {
    period <- period / gcd(period, len) * len
    if (period >= n) break
  }
  as.integer(max(lens, min(n, period)))
}

# The parameter vectors, each recycled to the positions a joint check must
# cover (see rv_span).
rv_recycle <- function(n, ...) {
  params <- list(...)
  span <- rv_span(n, lengths(params))
  lapply(params, rep_len, length.out = span)
}

# Shapes of the gamma family that the library can draw: shape + 1 must differ
# from 1 in double precision (the draw for a shape below 1 starts from a gamma
# draw with shape + 1), and Best's rejection step must stay finite (about
# 1.5e307). The limits here are round numbers inside those.
gamma_shape_min <- 1e-15
gamma_shape_max <- 1e307
is_gamma_shape <- function(x) is.finite(x) & x >= gamma_shape_min & x <= gamma_shape_max
gamma_shape_rule <- sprintf("be positive and finite, from %g to %g",
                            gamma_shape_min, gamma_shape_max)
# Degrees of freedom of the chi-square family: shape df / 2.
is_gamma_df <- function(x) is_gamma_shape(x / 2)
gamma_df_rule <- sprintf("be positive and finite, from %g to %g",
                         2 * gamma_shape_min, 2 * gamma_shape_max)

# Refuses n draws of dimension d (values per draw) when n * d values exceed
# what one compiled call can return.
rv_check_total <- function(n, d, call, what = "values") {
  if (as.double(n) * d > .Machine$integer.max)
    stop_arg(sprintf("'n' = %.0f draws of %d %s each exceed the %d values one call can return",
                     as.double(n), as.integer(d), what, .Machine$integer.max), call)
}

# Calls a variate entry point (its registered routine object, C_<name>); the
# generator arguments come last. (The formal `.entry` is not `name`: the named
# argument `n` of the callers would match a formal `name` partially. do.call,
# because R CMD check looks up the first argument of a literal .C call as a
# registered symbol.)
rv_call <- function(.entry, ..., gen) {
  do.call(.C, list(.entry, ..., uselecuyer = gen$uselecuyer, seedarray = gen$seedarray,
                   lecuyerstream = gen$lecuyerstream, NAOK = TRUE))
}

# Calls a .Call routine the same way; an error of the compiled code is
# raised again from the user's call.
rv_dotcall <- function(.routine, ..., gen, call) {
  tryCatch(do.call(.Call, list(.routine, ..., gen$uselecuyer, gen$seedarray,
                               gen$lecuyerstream)),
           error = function(e) stop_arg(conditionMessage(e), call))
}

#' Generator arguments of the random-variate functions
#'
#' Every random-variate function of the package draws from one of the
#' package's own generators, chosen and seeded by three arguments.
#'
#' @param seed `NULL` (the default), one whole number or six whole numbers in
#'   0 to 4294967295. `NULL` draws the seeds from R's own random number
#'   generator, so [set.seed()] makes the draws reproducible. One number is
#'   used for all six entries; the Mersenne twister uses the first entry only,
#'   while `"lecuyer"` needs the first three entries below 4294967087, the
#'   last three below 4294944443 and neither triple all zero.
#' @param rng `"mersenne"` (the Mersenne twister, the default) or `"lecuyer"`
#'   (L'Ecuyer's MRG32k3a generator with independent streams).
#' @param stream for `rng = "lecuyer"`, the stream to draw from, a whole
#'   number >= 1. Streams with the same seed never overlap, so parallel or
#'   repeated analyses can use streams 1, 2, ... of one seed.
#' @return Not a function: this page documents the arguments `seed`, `rng`
#'   and `stream` that every random-variate function takes.
#' @family random variates
#' @md
#' @name variate-generators
NULL

#' Inverse gamma random variates
#'
#' Draws from the inverse gamma distribution: if Y has a gamma distribution
#' with shape `shape` and rate `scale`, then 1/Y has the inverse gamma
#' distribution with shape `shape` and scale `scale`, with density
#' proportional to `x^(-shape - 1) * exp(-scale / x)`.
#'
#' @param n number of draws.
#' @param shape shape parameters (> 0, at least 1e-15 and at most 1e307: the
#'   range in which the gamma draws can be made in double precision), recycled
#'   over the draws.
#' @param scale scale parameters (> 0), recycled over the draws.
#' @inheritParams variate-generators
#' @return A numeric vector of `n` draws.
#' @seealso [stats::rgamma()]; `vignette("variates-and-cpp", package = "morvak")`.
#' @family random variates
#' @examples
#' x <- rigamma(1000, shape = 3, scale = 2, seed = 1)
#' mean(x)  # close to scale / (shape - 1) = 1
#' set.seed(4)
#' rigamma(3, shape = c(1, 5, 50))
#' @md
#' @export
rigamma <- function(n, shape, scale = 1, seed = NULL,
                    rng = c("mersenne", "lecuyer"), stream = 1L) {
  call <- sys.call()
  n <- rv_count(n, call)
  shape <- rv_param(shape, "shape", is_gamma_shape, gamma_shape_rule, call)
  scale <- rv_param(scale, "scale", is_positive_finite, "be positive and finite", call)
  gen <- generator_args(seed, rng, stream, call = call)
  rv_dotcall(C_rigamma_draws, n, shape, scale, gen = gen, call = call)
}

#' Inverse chi-square random variates
#'
#' Draws 1/X where X has a chi-square distribution with `df` degrees of
#' freedom.
#'
#' @param n number of draws.
#' @param df degrees of freedom (> 0, at least 2e-15 and at most 2e307),
#'   recycled over the draws.
#' @inheritParams variate-generators
#' @return A numeric vector of `n` draws.
#' @seealso [stats::rchisq()], [rigamma()] (`richisq(n, df)` has the law of
#'   `rigamma(n, df / 2, 1 / 2)`).
#' @family random variates
#' @examples
#' x <- richisq(1000, df = 5, seed = 2)
#' mean(x)  # close to 1 / (df - 2) = 1/3
#' richisq(4, df = c(1, 10), seed = 99, rng = "lecuyer", stream = 2)
#' @md
#' @export
richisq <- function(n, df, seed = NULL, rng = c("mersenne", "lecuyer"),
                    stream = 1L) {
  call <- sys.call()
  n <- rv_count(n, call)
  df <- rv_param(df, "df", is_gamma_df, gamma_df_rule, call)
  gen <- generator_args(seed, rng, stream, call = call)
  rv_dotcall(C_richisq_draws, n, df, gen = gen, call = call)
}

#' Bernoulli random variates
#'
#' Draws 1 with probability `prob` and 0 otherwise.
#'
#' @param n number of draws.
#' @param prob success probabilities in \[0, 1\], recycled over the draws.
#' @inheritParams variate-generators
#' @return An integer vector of `n` zeros and ones.
#' @seealso [stats::rbinom()] with `size = 1`.
#' @family random variates
#' @examples
#' rbern(10, prob = 0.3, seed = 3)
#' mean(rbern(1000, prob = c(0.1, 0.9), seed = 3))  # close to 0.5
#' @md
#' @export
rbern <- function(n, prob, seed = NULL, rng = c("mersenne", "lecuyer"),
                  stream = 1L) {
  call <- sys.call()
  n <- rv_count(n, call)
  prob <- rv_param(prob, "prob", function(p) p >= 0 & p <= 1, "lie in [0, 1]", call)
  gen <- generator_args(seed, rng, stream, call = call)
  rv_dotcall(C_rbern_draws, n, prob, gen = gen, call = call)
}

#' Noncentral hypergeometric random variates
#'
#' Draws from Fisher's noncentral hypergeometric distribution: the count X in
#' the first cell of a 2 x 2 table whose first row total is `n1`, second row
#' total `n2` and first column total `m1`, when the odds ratio of the table is
#' `psi`. Equivalently, X is the number of red balls among `m1` balls taken
#' from an urn of `n1` red and `n2` white balls, when the odds of taking a red
#' ball rather than a white one are `psi`:
#' `P(X = x)` is proportional to `choose(n1, x) * choose(n2, m1 - x) * psi^x`
#' for `max(0, m1 - n2) <= x <= min(n1, m1)`. With `psi = 1` this is the
#' ordinary hypergeometric distribution of [stats::rhyper()]. In the
#' parameterisation of the BiasedUrn package it is `dFNCHypergeo(x, m1 = n1,
#' m2 = n2, n = m1, odds = psi)`.
#'
#' @param n number of draws.
#' @param m1 first column total: the number of balls taken (whole
#'   numbers, at least 0 and at most `n1 + n2`).
#' @param n1,n2 the two row totals: the numbers of red and of white balls
#'   (whole numbers >= 0).
#' @param psi odds ratios (> 0, from 1e-100 to 1e100).
#' @param delta accuracy of the tail truncation: terms of the probability
#'   function smaller than about `delta / 10` times its largest term are left
#'   out of the far tails. `delta <= 0` (the default) uses the exact
#'   probability function.
#' @inheritParams variate-generators
#' @details All of `m1`, `n1`, `n2`, `psi` and `delta` are recycled over the
#'   draws. The probability function is tabulated once for each set of
#'   parameters and kept while they repeat, so `n` draws with the same
#'   parameters cost little more than `n` uniforms. Its terms below 2^-60 of
#'   the largest are left out of the table (they change no sum); a
#'   distribution that still needs more than 4194304 terms (for `psi = 1` a
#'   standard deviation beyond about 230000) is refused.
#' @return An integer vector of `n` draws.
#' @seealso [stats::rhyper()] for the central case.
#' @family random variates
#' @examples
#' rnchypgeom(10, m1 = 10, n1 = 15, n2 = 20, psi = 2, seed = 5)
#' # psi = 1: the central hypergeometric distribution
#' x <- rnchypgeom(2000, m1 = 10, n1 = 15, n2 = 20, psi = 1, seed = 5)
#' c(mean(x), 10 * 15 / 35)
#' @md
#' @export
rnchypgeom <- function(n, m1, n1, n2, psi, delta = 0, seed = NULL,
                       rng = c("mersenne", "lecuyer"), stream = 1L) {
  call <- sys.call()
  n <- rv_count(n, call)
  whole <- sprintf("be whole numbers >= 0 and at most %d", .Machine$integer.max)
  m1 <- rv_param(m1, "m1", is_whole_nonnegative, whole, call)
  n1 <- rv_param(n1, "n1", is_whole_nonnegative, whole, call)
  n2 <- rv_param(n2, "n2", is_whole_nonnegative, whole, call)
  psi <- rv_param(psi, "psi", function(x) is.finite(x) & x >= psi_min & x <= psi_max,
                  sprintf("be positive and finite, from %g to %g", psi_min, psi_max), call)
  delta <- rv_param(delta, "delta", is.finite, "be finite", call)
  r <- rv_recycle(n, m1, n1, n2)
  if (any(r[[1L]] > r[[2L]] + r[[3L]]))
    stop_arg("'m1' must not exceed 'n1' + 'n2' (more balls taken than the urn holds)", call)
  gen <- generator_args(seed, rng, stream, call = call)
  rv_dotcall(C_rnchypgeom_draws, n, m1, n1, n2, psi, delta, gen = gen, call = call)
}

# Odds ratios within which the mass function of every table with int margins
# can be computed without overflow; beyond them the distribution is a point
# mass at an end of the support to double precision anyway.
psi_min <- 1e-100
psi_max <- 1e100
