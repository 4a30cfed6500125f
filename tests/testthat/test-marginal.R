d <- three_responses(80, 61)
fit <- morvak(cbind(y1, y2, y3) ~ x + g, data = d, burnin = 30, mcmc = 30, seed = 3, verbose = FALSE)

test_that("the marginal effect of a numeric covariate is the average derivative", {
  b <- as.matrix(fit)
  ame <- average_marginal_effects(fit, summary = FALSE)
  for (j in 1:3) {
    y <- paste0("y", j)
    eta <- b[, paste0(y, ":(Intercept)")] + outer(b[, paste0(y, ":x")], d$x) +
      outer(b[, paste0(y, ":gb")], d$g == "b")
    exact <- rowMeans(dnorm(eta) * b[, paste0(y, ":x")])
    expect_equal(ame[, paste0("x:dP/dx:", y)], exact, tolerance = 1e-6, ignore_attr = TRUE)
  }
})

test_that("the effect of a factor is the change from its first level, every row set to each", {
  b <- as.matrix(fit)
  ame <- average_marginal_effects(fit, variables = "g", summary = FALSE)
  expect_identical(colnames(ame), paste0("g:b - a:y", 1:3))
  eta <- b[, "y2:(Intercept)"] + outer(b[, "y2:x"], d$x)
  expect_equal(ame[, "g:b - a:y2"], rowMeans(pnorm(eta + b[, "y2:gb"]) - pnorm(eta)),
               ignore_attr = TRUE)
  s <- average_marginal_effects(fit, probs = c(0.1, 0.9))
  expect_identical(names(s), c("variable", "contrast", "type", "response", "Estimate", "Est.Error",
                               "Q10", "Q90"))
  expect_identical(s$type, rep(c("derivative", "difference"), each = 3))
  expect_identical(s$variable, rep(c("x", "g"), each = 3))
  expect_equal(s$Estimate[6], mean(ame[, "g:b - a:y3"]))
  # over new data
  nd <- d[1:10, ]
  expect_equal(average_marginal_effects(fit, variables = "g", newdata = nd, summary = FALSE)[, 1],
               rowMeans(pnorm(b[, "y1:(Intercept)"] + outer(b[, "y1:x"], nd$x) + b[, "y1:gb"]) -
                          pnorm(b[, "y1:(Intercept)"] + outer(b[, "y1:x"], nd$x))),
               ignore_attr = TRUE)
})

test_that("marginal effects need a formula fit and known covariates", {
  expect_error(average_marginal_effects(fit, variables = "z"),
               "'z' is not a covariate of the model; the covariates are x, g", fixed = TRUE)
  m <- morvak(Y = as.matrix(d[c("y1", "y2", "y3")]), X = morvak:::response_design(cbind(x = d$x), 3),
              burnin = 0, mcmc = 3, seed = 1, verbose = FALSE)
  expect_error(average_marginal_effects(m), "need a fit made with a formula")
  expect_error(average_marginal_effects(fit, step = 0), "'step' must be one positive number")
})
