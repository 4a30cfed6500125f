# Posterior recovery on simulated data: every true parameter lies inside its
# central 99% posterior interval, for both links and both samplers. Fixed
# seeds keep it exact.

recovery <- function(link, seed, sampler) {
  set.seed(seed)
  n <- 200
  X <- morvak:::response_design(cbind(x1 = rnorm(n), x2 = rbinom(n, 1, 0.5)), 3)
  beta <- c(0.3, 0.8, -0.5, -0.4, 0.5, 0.6, 0.1, -0.7, 0.4)
  R <- matrix(c(1, 0.6, 0.2, 0.6, 1, -0.3, 0.2, -0.3, 1), 3)
  Y <- morvak:::simulate_responses(X, beta, R, link)
  Y[sample(length(Y), 0.05 * length(Y))] <- NA
  fit <- morvak(Y = Y, X = X, link = link, burnin = 1000, mcmc = 10000, chains = 1, seed = seed,
                sampler = sampler, verbose = FALSE)
  truth <- c(beta, morvak:::upper_triangle(R))
  ci <- apply(as.matrix(fit$draws), 2, quantile, c(0.005, 0.995))
  inside <- truth >= ci[1, ] & truth <= ci[2, ]
  list(inside = inside, fit = fit)
}

test_that("both samplers recover the coefficients and correlations of both links", {
  for (case in list(list("probit", 2024), list("t", 2025))) {
    for (sampler in c("gibbs", "metropolis")) {
      r <- recovery(case[[1]], case[[2]], sampler)
      expect_true(all(r$inside), label = paste(case[[1]], sampler, ":",
                                               paste(names(which(!r$inside)), collapse = ", ")))
    }
  }
})
