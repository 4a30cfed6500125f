set.seed(404)
n <- 300
Xd <- morvak:::response_design(cbind(x = rnorm(n)), 3)
R <- matrix(c(1, .6, .3, .6, 1, .5, .3, .5, 1), 3)
Y <- morvak:::simulate_responses(Xd, c(.2, 1, -.3, .5, 0, -1), R)

job <- morvak:::sampler_job(list(Y = Y, X = Xd), "probit",
                            list(b0 = rep(0, 6), B0 = diag(.01, 6), r0 = rep(0, 3), R0 = diag(.01, 3)))
start <- list(beta = rep(0, 6), R = diag(3))
gen <- morvak:::generator_args(5, "mersenne")

test_that("pilot runs move a poor proposal scale into the target range", {
  for (bad in c(2, 1e-4)) {  # far too large (almost no move accepted), far too small
    tuned <- morvak:::auto_tune(job, start, gen, 1L, FALSE, tune = bad)
    h <- tuned$history
    expect_identical(h$tune[1], bad)
    last <- h$acceptance[nrow(h)]
    expect_true(last >= 0.2 && last <= 0.45, label = sprintf("final pilot acceptance %.3f", last))
    expect_identical(tuned$tune, h$tune[nrow(h)])
    expect_lt(nrow(h), 10)
  }
})

test_that("tune = \"auto\" is reproducible and gives a main run in range", {
  a <- morvak(Y = Y, X = Xd, tune = "auto", burnin = 100, mcmc = 300, seed = 6, verbose = FALSE)
  b <- morvak(Y = Y, X = Xd, tune = "auto", burnin = 100, mcmc = 300, seed = 6, verbose = FALSE)
  expect_identical(a$draws, b$draws)
  expect_identical(a$settings$tune, a$settings$tuning$tune)
  expect_s3_class(a$settings$tuning$history, "data.frame")
  expect_true(a$acceptance > 0.15 && a$acceptance < 0.6)
  out <- capture.output(morvak(Y = Y, X = Xd, tune = "auto", burnin = 0, mcmc = 10, seed = 6))
  expect_true(any(grepl("^Pilot 1: tune = ", out)))
})

test_that("the default scale gives acceptance rates between 15% and 60%", {
  for (link in c("probit", "t")) {
    fit <- morvak(Y = Y, X = Xd, link = link, burnin = 100, mcmc = 400, seed = 3, verbose = FALSE)
    expect_true(fit$acceptance > 0.15 && fit$acceptance < 0.6,
                label = sprintf("%s acceptance %.3f", link, fit$acceptance))
  }
})
