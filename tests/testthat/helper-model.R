# Fixtures and helpers shared by the tests of the fitted-model object.

# Three correlated responses of n subjects with one covariate x and a
# two-level factor g, as a wide data frame.
three_responses <- function(n, seed, R = matrix(c(1, .5, .2, .5, 1, .3, .2, .3, 1), 3)) {
  set.seed(seed)
  d <- data.frame(x = rnorm(n), g = factor(sample(c("a", "b"), n, TRUE)))
  X <- morvak:::response_design(cbind(x = d$x), 3)
  d[c("y1", "y2", "y3")] <- as.data.frame(
    morvak:::simulate_responses(X, c(.3, 1, -.2, -.5, .1, .4), R))
  d
}

# A fit whose draws are replaced by given rows (coefficients, then
# correlations), one chain: values known exactly for the checks.
with_draws <- function(fit, rows) {
  rows <- rbind(rows)
  colnames(rows) <- colnames(as.matrix(fit))
  fit$draws <- coda::mcmc(rows)
  fit$settings$chains <- 1L
  fit
}
