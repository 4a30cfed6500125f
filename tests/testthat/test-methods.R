set.seed(202)
n <- 80
d <- data.frame(x = rnorm(n), g = factor(sample(c("a", "b"), n, TRUE)))
Xd <- morvak:::response_design(cbind(x = d$x), 2)
d[c("y1", "y2")] <- as.data.frame(
  morvak:::simulate_responses(Xd, c(.3, 1, -.2, -.5), matrix(c(1, .4, .4, 1), 2)))
fit <- morvak(cbind(y1, y2) ~ x + g, data = d, shared = "g", burnin = 50, mcmc = 200,
              seed = 8, verbose = FALSE)

test_that("summary gives mean, sd, quantiles and effective sample size of every parameter", {
  s <- summary(fit)
  expect_s3_class(s, "summary.morvak")
  st <- s$statistics
  draws <- as.matrix(fit$draws)
  expect_identical(rownames(st), colnames(draws))
  expect_identical(colnames(st), c("Mean", "SD", "2.5%", "50%", "97.5%", "ESS"))
  expect_equal(st[, "Mean"], colMeans(draws))
  expect_equal(st[, "SD"], apply(draws, 2, sd))
  expect_equal(st[, "97.5%"], apply(draws, 2, quantile, 0.975, names = FALSE))
  expect_equal(st[, "ESS"], coda::effectiveSize(fit$draws))
  expect_identical(colnames(summary(fit, quantiles = 0.9)$statistics)[3], "90%")
  out <- capture.output(print(s))
  expect_true(any(grepl("^Coefficients:", out)))
  expect_true(any(grepl("^Correlations:", out)))
  expect_true(any(grepl("R(y1,y2)", out, fixed = TRUE)))
  expect_true(any(grepl("Gibbs sampler, 2 correlation moves per iteration", out)))
})

test_that("print, coef and as.mcmc", {
  out <- capture.output(print(fit))
  expect_true(any(grepl("Multivariate probit model", out)))
  expect_true(any(grepl("80 subjects, 2 responses (0 missing), 5 coefficients, 1 correlations",
                        out, fixed = TRUE)))
  cf <- coef(fit)
  expect_identical(names(cf), c("y1:(Intercept)", "y1:x", "y2:(Intercept)", "y2:x", "gb"))
  expect_equal(cf, colMeans(as.matrix(fit$draws))[1:5])
  expect_identical(as.mcmc(fit), fit$draws)
})

test_that("plot draws traces, densities and the correlation picture", {
  pdf(NULL)
  on.exit(dev.off())
  expect_invisible(plot(fit))
  expect_invisible(plot(fit, pars = c("y1:x", "R(y1,y2)"), which = "trace"))
  R <- morvak:::plot_correlation(fit)
  expect_equal(R[1, 2], mean(as.matrix(fit$draws)[, "R(y1,y2)"]))
  expect_error(plot(fit, pars = "nope"), "unknown parameter(s): nope", fixed = TRUE)
})

test_that("predict gives the posterior mean of P(y = 1) for new data", {
  nd <- data.frame(x = c(-1, 0, 2), g = factor(c("b", "b", "a"), levels = c("a", "b")))
  pr <- predict(fit, newdata = nd)
  expect_identical(dim(pr), c(3L, 2L))
  expect_identical(colnames(pr), c("y1", "y2"))
  b <- as.matrix(fit$draws)
  by_hand <- mean(pnorm(b[, "y2:(Intercept)"] + 2 * b[, "y2:x"]))       # row 3, response 2
  expect_equal(pr[3, 2], by_hand)
  expect_equal(pr[1, 1], mean(pnorm(b[, "y1:(Intercept)"] - b[, "y1:x"] + b[, "gb"])))
  # the fitted data by default, the same as passing it as new data
  expect_equal(predict(fit), predict(fit, newdata = d), ignore_attr = TRUE)
  lp <- predict(fit, newdata = nd, type = "link")
  expect_equal(lp[2, 1], mean(b[, "y1:(Intercept)"] + b[, "gb"]))
})

test_that("t-link probabilities match the scale mixture the model defines", {
  # a fit whose draws are replaced by one chosen coefficient vector
  tfit <- morvak(Y = as.matrix(d[c("y1", "y2")]), X = Xd, link = "t", burnin = 0, mcmc = 1,
                 seed = 1, verbose = FALSE)
  beta <- c(0.8, -1.5, -0.4, 0.3)
  tfit$draws <- coda::mcmc(matrix(c(beta, 0.2), 1, dimnames = list(NULL, colnames(tfit$draws))))
  X1 <- Xd[1:2, ]
  eta <- drop(X1 %*% beta)
  set.seed(9)
  m <- 4e5
  w <- rgamma(m, 7.3 / 2, rate = 7.3 / 2)
  z <- sqrt(2.3885344 / w) * matrix(rnorm(2 * m), m)  # latent errors, one column per response
  mc <- colMeans(sweep(z, 2, eta, "+") > 0)
  pr <- predict(tfit, newdata = X1)
  expect_equal(unname(drop(pr)), mc, tolerance = 3e-3)
  # probit for contrast: the normal distribution function
  tfit$link <- "probit"
  expect_equal(unname(drop(predict(tfit, newdata = X1))), pnorm(eta))
  expect_error(predict(tfit, newdata = X1[, 1:3]), "'newdata' must be a numeric matrix with 4 columns")
})
