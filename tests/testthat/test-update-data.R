# update() of a fit whose data are out of reach (made inside a function)
# refits to the variables the fit keeps.

d <- three_responses(50, 405)[c("x", "g", "y1", "y2", "y3")]
d$o <- seq(-0.5, 0.5, length.out = 50)
fit_inside <- function(data) {
  dd <- data
  off <- dd$o / 2
  morvak(cbind(y1, y2, y3) ~ x + g, data = dd, subset = x > -1.5, offset = off, burnin = 5,
         mcmc = 10, seed = 2, verbose = FALSE)
}

test_that("a fit made inside a function updates with the data it keeps", {
  fit <- fit_inside(d)
  kept <- d$x > -1.5
  expect_identical(nrow(fit$data), sum(kept))
  expect_identical(sort(names(fit$data)), sort(c("y1", "y2", "y3", "x", "g", "off")))
  again <- update(fit, seed = 2)
  expect_equal(as.matrix(again), as.matrix(fit))
  expect_identical(again$call$data, as.name("dd"))
  smaller <- update(fit, . ~ . - g, mcmc = 4)
  expect_identical(smaller$coefficients, paste0("y", rep(1:3, each = 2), c(":(Intercept)", ":x")))
  expect_identical(smaller$nobs, sum(kept))
  expect_equal(smaller$offset[, 1], d$o[kept] / 2, ignore_attr = TRUE)
  # and once more from the updated fit
  expect_identical(update(smaller, mcmc = 2)$nobs, sum(kept))
})

test_that("variables the fit does not keep need the data again, and given data are used", {
  fit <- fit_inside(d)
  expect_error(update(fit, . ~ . + o), paste0("the data of the fit ('dd') are not found from here, ",
                                              "and the fit keeps only the variables"), fixed = TRUE)
  dd <- d[1:30, ]
  off <- dd$o
  given <- update(fit, data = dd, mcmc = 2)
  expect_identical(given$nobs, sum(dd$x > -1.5))
})

test_that("data found from the caller are used as before", {
  dd <- d
  fit <- morvak(cbind(y1, y2, y3) ~ x, data = dd, burnin = 5, mcmc = 4, seed = 1, verbose = FALSE)
  bigger <- update(fit, . ~ . + o)
  expect_true("y1:o" %in% bigger$coefficients)
  expect_null(morvak(Y = fit$Y, X = fit$X, burnin = 1, mcmc = 2, seed = 1, verbose = FALSE)$data)
})

test_that("data named like a function (df) inside a function are the kept data", {
  inside <- function() {
    df <- d
    morvak(cbind(y1, y2) ~ x, data = df, burnin = 2, mcmc = 3, seed = 1, verbose = FALSE)
  }
  fit <- inside()
  expect_equal(as.matrix(update(fit, seed = 1)), as.matrix(fit))
})

test_that("a formula given by name and data without a name update too", {
  inside <- function() {
    f <- cbind(y1, y2) ~ x
    local_data <- d
    morvak(f, data = local_data[local_data$x < 1, ], burnin = 2, mcmc = 3, seed = 1, verbose = FALSE)
  }
  fit <- inside()
  again <- update(fit, seed = 1)
  expect_equal(as.matrix(again), as.matrix(fit))
  expect_identical(again$nobs, sum(d$x < 1))
  expect_identical(again$call$data, as.name("data_of_fit"))
  expect_identical(update(fit, evaluate = FALSE)$formula, fit$formula)
})
