# ndraws, nchains, niterations, variables, posterior_interval and
# predictive_error against the draws and replicated data they describe.

d <- three_responses(60, 402)
d$y3[c(2, 7)] <- NA
fit <- morvak(cbind(y1, y2, y3) ~ x, data = d, burnin = 10, mcmc = 40, thin = 2, chains = 2,
              seed = 5, verbose = FALSE)

test_that("the sizes and names of the draws are those of posterior's draws object", {
  a <- as_draws_array(fit)
  expect_identical(ndraws(fit), 40L)
  expect_identical(nchains(fit), 2L)
  expect_identical(niterations(fit), 20L)
  expect_identical(c(ndraws(fit), nchains(fit), niterations(fit)),
                   c(posterior::ndraws(a), posterior::nchains(a), posterior::niterations(a)))
  expect_identical(variables(fit), posterior::variables(a))
  expect_identical(variables(fit)[c(1, 7)], c("y1:(Intercept)", "R(y1,y2)"))
  one <- morvak(cbind(y1, y2, y3) ~ x, data = d, burnin = 0, mcmc = 3, chains = 1, seed = 1,
                verbose = FALSE)
  expect_identical(c(ndraws(one), nchains(one), niterations(one)), c(3L, 1L, 3L))
})

test_that("posterior intervals are central quantiles of the stacked draws", {
  m <- as.matrix(fit)
  pi <- posterior_interval(fit)
  expect_identical(dimnames(pi), list(colnames(m), c("5%", "95%")))
  expect_equal(pi[, 1], apply(m, 2, quantile, 0.05, names = FALSE))
  expect_equal(pi[, 2], apply(m, 2, quantile, 0.95, names = FALSE))
  some <- posterior_interval(fit, prob = 0.5, pars = c("R(y2,y3)", "y1:x"))
  expect_identical(dimnames(some), list(c("R(y2,y3)", "y1:x"), c("25%", "75%")))
  expect_equal(some["y1:x", "75%"], quantile(m[, "y1:x"], 0.75, names = FALSE))
  expect_equal(posterior_interval(fit, pars = 7), pi[7, , drop = FALSE])
  expect_error(posterior_interval(fit, prob = 1), "'prob' must be one number between 0 and 1")
  expect_error(posterior_interval(fit, pars = "beta"), "unknown parameter(s): beta; the parameters are",
               fixed = TRUE)
  expect_error(posterior_interval(fit, pars = 10),
               "'pars' numbers the parameters 1 to 9 (the 6 coefficients, then the correlations), or names them; 10 is not one of them",
               fixed = TRUE)
})

test_that("predictive errors are the observed responses minus the replicated ones", {
  yrep <- posterior_predict(fit, draws = 10, seed = 3)
  err <- predictive_error(fit, draws = 10, seed = 3)
  expect_identical(dim(err), c(10L, 60L, 3L))
  for (s in c(1, 10)) expect_equal(err[s, , ], fit$Y - yrep[s, , ], ignore_attr = TRUE)
  expect_true(all(is.na(err[, c(2, 7), "y3"])))
  expect_true(all(err[!is.na(err)] %in% c(-1, 0, 1)))
  # new subjects, with their responses
  nd <- d[1:4, ]
  new <- predictive_error(fit, newdata = nd, seed = 3)
  rep_new <- posterior_predict(fit, newdata = nd, seed = 3)
  expect_equal(new[5, , ], as.matrix(nd[c("y1", "y2", "y3")]) - rep_new[5, , ], ignore_attr = TRUE)
  expect_error(predictive_error(fit, newdata = nd["x"]), "'newdata' must hold the responses")
})
