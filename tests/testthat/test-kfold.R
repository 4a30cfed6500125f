# K-fold cross-validation: each fold's subjects scored by a refit to the
# others with the fit's own settings.

d <- three_responses(45, 403)[c("x", "y1", "y2", "y3")]
d$y2[c(3, 20)] <- NA
fit <- morvak(cbind(y1, y2, y3) ~ x, data = d, link = "t", burnin = 10, mcmc = 20, thin = 2,
              B0 = 0.05, seed = 6, verbose = FALSE)
folds <- rep(1:3, length.out = 45)

test_that("each subject's elpd is its log predictive density under the refit without its fold", {
  set.seed(21)
  kf <- kfold(fit, folds = folds, save_fits = TRUE)
  expect_s3_class(kf, c("kfold", "loo"))
  expect_identical(attr(kf, "K"), 3L)
  expect_identical(kf$folds, folds)
  # the same refits by hand, through the formula interface, seeds drawn in turn
  set.seed(21)
  for (k in 1:3) {
    train <- d[folds != k, ]
    refit <- morvak(cbind(y1, y2, y3) ~ x, data = train, link = "t", burnin = 10, mcmc = 20,
                    thin = 2, B0 = 0.05, verbose = FALSE)
    expect_equal(as.matrix(kf$fits[[k]]), as.matrix(refit), ignore_attr = TRUE)
    ll <- log_lik(refit, newdata = d[folds == k, ])
    expect_equal(kf$pointwise[folds == k, "elpd_kfold"], log(colMeans(exp(ll))), ignore_attr = TRUE)
  }
  expect_equal(kf$estimates["elpd_kfold", "Estimate"], sum(kf$pointwise[, "elpd_kfold"]))
  expect_equal(kf$estimates["kfoldic", "Estimate"], -2 * sum(kf$pointwise[, "elpd_kfold"]))
  expect_equal(kf$estimates["elpd_kfold", "SE"], sqrt(45 * var(kf$pointwise[, "elpd_kfold"])))
  full <- log(colMeans(exp(log_lik(fit))))
  expect_equal(kf$pointwise[, "p_kfold"], full - kf$pointwise[, "elpd_kfold"], ignore_attr = TRUE)
  s <- kf$fits[[2]]$settings
  expect_identical(c(kf$fits[[2]]$link, s$burnin, s$mcmc, s$thin, kf$fits[[2]]$nobs),
                   c("t", "10", "20", "2", "30"))
  expect_equal(s$B0, fit$settings$B0)
  expect_output(print(kf), "Based on 3-fold cross-validation")
})

test_that("kfold results compare with loo_compare, and random folds are balanced", {
  set.seed(3)
  a <- kfold(fit, K = 3)
  expect_identical(sort(as.vector(table(a$folds))), c(15L, 15L, 15L))
  expect_null(a$fits)
  b <- kfold(update(fit, . ~ 1), K = 3)
  cmp <- loo_compare(a, b)
  expect_s3_class(cmp, "compare.loo")
  expect_identical(nrow(cmp), 2L)
})

test_that("kfold refuses folds it cannot use", {
  cases <- list(
    list(quote(kfold(fit, K = 1)), "'K' must be one whole number >= 2"),
    list(quote(kfold(fit, K = 46)), "'K' (46) exceeds the 45 subjects"),
    list(quote(kfold(fit, folds = 1:3)), "'folds' must give the fold (a whole number) of each of the 45 subjects"),
    list(quote(kfold(fit, folds = rep(c(1, 3), length.out = 45))), "'folds' must number the folds 1 to K (3)"),
    list(quote(kfold(fit, K = 3, folds = rep(1, 45))), "'folds' must number the folds 1 to K (3)"),
    list(quote(kfold(fit, K = 3, extra = 1)), "unused argument: extra"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
  # a training set in which a response is never observed
  gap <- d
  gap$y2[folds != 1] <- NA
  gapfit <- morvak(cbind(y1, y2, y3) ~ x, data = gap, burnin = 2, mcmc = 4, seed = 1, verbose = FALSE)
  expect_error(kfold(gapfit, folds = folds), "the refit without fold 1 failed: y2 is missing (NA) for every subject",
               fixed = TRUE)
})
