test_that("missing_probability says so when the fit has no missing responses", {
  d <- three_responses(30, 407)
  fit <- morvak(cbind(y1, y2) ~ x, data = d, burnin = 2, mcmc = 4, seed = 1, verbose = FALSE)
  expect_message(out <- withVisible(missing_probability(fit)), "the fit has no missing responses")
  expect_false(out$visible)
  expect_identical(dim(out$value), c(0L, 3L))
  expect_identical(names(out$value), c("row", "response", "probability"))
  d$y2[4] <- NA
  gap <- morvak(cbind(y1, y2) ~ x, data = d, burnin = 2, mcmc = 4, seed = 1, verbose = FALSE)
  expect_silent(one <- missing_probability(gap))
  expect_identical(one$response, "y2")
})
