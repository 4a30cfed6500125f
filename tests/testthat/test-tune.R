set.seed(404)
n <- 300
Xd <- morvak:::response_design(cbind(x = rnorm(n)), 3)
R <- matrix(c(1, .6, .3, .6, 1, .5, .3, .5, 1), 3)
Y <- morvak:::simulate_responses(Xd, c(.2, 1, -.3, .5, 0, -1), R)

prior <- list(b0 = rep(0, 6), B0 = diag(.01, 6), r0 = rep(0, 3), R0 = diag(.01, 3))
start <- list(beta = rep(0, 6), R = diag(3))
gen <- morvak:::generator_args(5, "mersenne")

test_that("the pilots rank the candidates by effective draws per second", {
  # A Metropolis scale of 1e-6 hardly moves the correlations: it must rank
  # last and not be chosen.
  job <- morvak:::sampler_job(list(Y = Y, X = Xd), "probit", prior, "metropolis")
  tuned <- morvak:::auto_tune(job, start, gen, 1L, FALSE, candidates = c(1e-6, 0.1, 0.2),
                              length = 200L)
  h <- tuned$history
  expect_equal(h$tune, c(1e-6, 0.1, 0.2))
  expect_identical(which.min(h$ess_per_second), 1L)
  expect_gt(tuned$control$tune, 1e-6)
  # The Gibbs sampler's candidates are numbers of moves.
  job <- morvak:::sampler_job(list(Y = Y, X = Xd), "probit", prior, "gibbs")
  tuned <- morvak:::auto_tune(job, start, gen, 1L, FALSE, length = 100L)
  expect_equal(tuned$history$tune, c(1, 2, 4))
  expect_true(tuned$control$moves %in% c(1L, 2L, 4L))
})

test_that("tune = \"auto\" leaves the main run's draws to the seed and records the pilots", {
  # The pilots draw from seeds of their own, so the main run gives the draws
  # of a fit with the chosen value and the same seed.
  for (sampler in c("gibbs", "metropolis")) {
    a <- morvak(Y = Y, X = Xd, tune = "auto", burnin = 20, mcmc = 50, seed = 6,
                sampler = sampler, verbose = FALSE)
    b <- morvak(Y = Y, X = Xd, tune = a$settings$tune, burnin = 20, mcmc = 50, seed = 6,
                sampler = sampler, verbose = FALSE)
    expect_identical(a$draws, b$draws)
    expect_s3_class(a$settings$tuning, "data.frame")
    expect_true(a$settings$tune %in% a$settings$tuning$tune)
  }
  out <- capture.output(morvak(Y = Y, X = Xd, tune = "auto", burnin = 0, mcmc = 10, seed = 6))
  expect_match(out, "^Pilot 1: tune = 1, [0-9]+ effective draws per second$", all = FALSE)
})
