# Posterior recovery on simulated data: every true parameter lies inside its
# central 99% posterior interval, for both links. Fixed seeds keep it exact.

truth_inside <- function(link, seed) {
  set.seed(seed)
  n <- 200
  X <- morvak:::response_design(cbind(x1 = rnorm(n), x2 = rbinom(n, 1, 0.5)), 3)
  beta <- c(0.3, 0.8, -0.5, -0.4, 0.5, 0.6, 0.1, -0.7, 0.4)
  R <- matrix(c(1, 0.6, 0.2, 0.6, 1, -0.3, 0.2, -0.3, 1), 3)
  Y <- morvak:::simulate_responses(X, beta, R, link)
  Y[sample(length(Y), 0.05 * length(Y))] <- NA
  fit <- morvak(Y = Y, X = X, link = link, burnin = 1000, mcmc = 10000, thin = 5, seed = seed,
                verbose = FALSE)
  truth <- c(beta, morvak:::upper_triangle(R))
  ci <- apply(as.matrix(fit$draws), 2, quantile, c(0.005, 0.995))
  list(inside = truth >= ci[1, ] & truth <= ci[2, ], ci = ci, truth = truth, fit = fit)
}

test_that("the probit model recovers the coefficients and correlations", {
  r <- truth_inside("probit", 2024)
  expect_true(all(r$inside), label = paste(names(which(!r$inside)), collapse = ", "))
  expect_true(r$fit$acceptance > 0.15 && r$fit$acceptance < 0.6)
})

test_that("the t-link model recovers the coefficients and correlations", {
  r <- truth_inside("t", 2025)
  expect_true(all(r$inside), label = paste(names(which(!r$inside)), collapse = ", "))
  expect_true(r$fit$acceptance > 0.15 && r$fit$acceptance < 0.6)
})
