# A numeric covariate coded 0/1 is an indicator: its average marginal effect
# is the change from 0 to 1, not a derivative.

d <- three_responses(60, 404)[c("x", "y1", "y2", "y3")]
set.seed(8)
d$t <- rbinom(60, 1, 0.4)
d$w <- round(runif(60, 0, 2))  # 0, 1 and 2: numeric, not an indicator
fit <- morvak(cbind(y1, y2, y3) ~ x + t + w, data = d, burnin = 10, mcmc = 20, seed = 7,
              verbose = FALSE)

test_that("a 0/1 covariate's effect is the difference between every row at 1 and at 0", {
  b <- as.matrix(fit)
  ame <- average_marginal_effects(fit, variables = "t", summary = FALSE)
  expect_identical(colnames(ame), paste0("t:1 - 0:y", 1:3))
  for (j in 1:3) {
    y <- paste0("y", j)
    eta <- b[, paste0(y, ":(Intercept)")] + outer(b[, paste0(y, ":x")], d$x) +
      outer(b[, paste0(y, ":w")], d$w)
    exact <- rowMeans(pnorm(eta + b[, paste0(y, ":t")]) - pnorm(eta))
    expect_equal(ame[, j], exact, tolerance = 1e-12, ignore_attr = TRUE)
  }
  # judged on the data of the fit: new data with t only 0 still give the contrast
  nd <- d[d$t == 0, ][1:5, ]
  expect_identical(colnames(average_marginal_effects(fit, variables = "t", newdata = nd,
                                                     summary = FALSE))[1], "t:1 - 0:y1")
})

test_that("the output says which effects are derivatives and which differences", {
  s <- average_marginal_effects(fit)
  expect_identical(unique(s[c("variable", "contrast", "type")]),
                   data.frame(variable = c("x", "t", "w"), contrast = c("dP/dx", "1 - 0", "dP/dx"),
                              type = c("derivative", "difference", "derivative")),
                   ignore_attr = TRUE)
})

test_that("is_indicator takes only numeric vectors of both 0 and 1", {
  cases <- list(list(c(0, 1, 1, NA), TRUE), list(c(1L, 0L), TRUE), list(c(0, 0), FALSE),
                list(c(0, 1, 2), FALSE), list(c(0, 0.5, 1), FALSE), list(numeric(), FALSE))
  for (case in cases) expect_identical(morvak:::is_indicator(case[[1]]), case[[2]], info = deparse(case[[1]]))
})
