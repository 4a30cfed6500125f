d <- three_responses(60, 11)
fit <- morvak(cbind(y1, y2, y3) ~ x, data = d, burnin = 20, mcmc = 30, chains = 3, seed = 4,
              verbose = FALSE)
names_all <- c("y1:(Intercept)", "y1:x", "y2:(Intercept)", "y2:x", "y3:(Intercept)", "y3:x",
               "R(y1,y2)", "R(y1,y3)", "R(y2,y3)")

test_that("as.matrix and as.data.frame stack the chains, chain 1 first", {
  m <- as.matrix(fit)
  expect_identical(dim(m), c(90L, 9L))
  expect_identical(colnames(m), names_all)
  expect_equal(m[31:60, ], unclass(fit$draws[[2]]), ignore_attr = TRUE)
  df <- as.data.frame(fit)
  expect_s3_class(df, "data.frame")
  expect_identical(names(df), names_all)
  expect_equal(df[["R(y1,y3)"]], m[, "R(y1,y3)"])
})

test_that("as.array and the posterior draws keep the chains apart", {
  a <- as.array(fit)
  expect_identical(dim(a), c(30L, 3L, 9L))
  expect_equal(a[, 3, "y2:x"], as.numeric(fit$draws[[3]][, "y2:x"]))
  da <- as_draws_array(fit)
  expect_s3_class(da, "draws_array")
  expect_identical(posterior::nchains(da), 3L)
  expect_identical(posterior::variables(da), names_all)
  expect_equal(unclass(da)[, 2, "R(y1,y2)"], as.numeric(fit$draws[[2]][, "R(y1,y2)"]),
               ignore_attr = TRUE)
  expect_identical(as_draws(fit), da)
  ddf <- as_draws_df(fit)
  expect_s3_class(ddf, "draws_df")
  expect_identical(ddf$.chain, rep(1:3, each = 30))
  expect_s3_class(as_draws_matrix(fit), "draws_matrix")
  single <- morvak(cbind(y1, y2, y3) ~ x, data = d, burnin = 0, mcmc = 10, chains = 1, seed = 4,
                   verbose = FALSE)
  expect_identical(posterior::nchains(as_draws_array(single)), 1L)
})

test_that("bayesplot's trace plot works on the draws", {
  skip_if_not_installed("bayesplot")
  p <- bayesplot::mcmc_trace(as_draws_array(fit), pars = c("y1:x", "R(y1,y2)"))
  expect_s3_class(p, "ggplot")
  expect_setequal(unique(as.character(p$data$parameter)), c("y1:x", "R(y1,y2)"))
})
