d <- three_responses(70, 71)
d$o <- rep(c(-1, 1), 35)
quiet <- function(...) morvak(..., burnin = 10, mcmc = 20, seed = 9, verbose = FALSE)

test_that("subset selects subjects as in glm, evaluated in the data", {
  a <- quiet(cbind(y1, y2, y3) ~ x, data = d, subset = x > 0)
  b <- quiet(cbind(y1, y2, y3) ~ x, data = d[d$x > 0, ])
  expect_identical(unclass(a$draws), unclass(b$draws))
  expect_identical(nobs(a), sum(d$x > 0))
  rows <- c(3, 10:40)
  expect_identical(nobs(quiet(cbind(y1, y2, y3) ~ x, data = d, subset = rows)), 32L)
  # the matrix interface selects subjects, with their blocks of X
  X <- morvak:::response_design(cbind(x = d$x), 3)
  m <- quiet(Y = as.matrix(d[c("y1", "y2", "y3")]), X = X, subset = d$x > 0)
  expect_identical(unclass(m$draws), unclass(a$draws), ignore_attr = TRUE)
  expect_error(quiet(cbind(y1, y2, y3) ~ x, data = d, subset = x > 10), "selects no subjects")
})

test_that("na.action handles missing covariates as in glm; missing responses stay", {
  dm <- d
  dm$x[c(2, 5)] <- NA
  dm$y1[7] <- NA
  omitted <- quiet(cbind(y1, y2, y3) ~ x, data = dm)
  expect_identical(nobs(omitted), 68L)
  expect_identical(omitted$missing, 1L)
  expect_identical(as.integer(omitted$na.action), c(2L, 5L))
  expect_output(print(omitted), "2 subjects with missing covariates dropped by na.action")
  direct <- quiet(cbind(y1, y2, y3) ~ x, data = dm[-c(2, 5), ])
  expect_identical(unclass(omitted$draws), unclass(direct$draws))
  expect_s3_class(quiet(cbind(y1, y2, y3) ~ x, data = dm, na.action = na.exclude)$na.action, "exclude")
  expect_error(quiet(cbind(y1, y2, y3) ~ x, data = dm, na.action = na.fail),
               "covariates must not be missing; 2 row(s) have NA, the first is row 2", fixed = TRUE)
  expect_error(quiet(Y = as.matrix(d[c("y1", "y2")]), X = matrix(1, 140, 1), na.action = na.omit),
               "'na.action' applies to the formula interface only")
})

test_that("the Metropolis update refuses an offset it cannot add", {
  expect_error(quiet(cbind(y1, y2, y3) ~ x + offset(o), data = d, sampler = "metropolis"),
               "cannot take an offset; use sampler = \"gibbs\"", fixed = TRUE)
})

test_that("offset shapes: one for all responses, or one column per response", {
  resp <- c("y1", "y2", "y3")
  check <- morvak:::check_offset
  expect_identical(check(1:2, 2, resp, NULL), matrix(c(1, 2), 2, 3, dimnames = list(NULL, resp)))
  per <- cbind(y3 = 1:2, y1 = 3:4, y2 = 5:6)
  expect_identical(check(per, 2, resp, NULL)[, "y1"], c(3, 4))
  expect_error(check(1:3, 2, resp, NULL), "'offset' must be a vector of length 2 or a 2 x 3 matrix")
  expect_identical(check(cbind(a = 1:2, b = 3:4, c = 5:6), 2, resp, NULL)[, "y2"], c(3, 4))
  expect_error(check(c(1, NA), 2, resp, NULL), "'offset' must hold finite values only")
  design <- morvak:::formula_design(cbind(y1, y2, y3) ~ x + offset(o) + offset(cbind(o, 2 * o, 0)),
                                    d, NULL, NULL)
  expect_identical(design$offset[1:2, ], cbind(y1 = c(-2, 2), y2 = c(-3, 3), y3 = c(-1, 1)))
})

test_that("an offset moves the linear predictor of the responses it applies to", {
  # a large offset on y1 only: the intercept of y1 makes up for it
  long <- function(...) morvak(..., burnin = 200, mcmc = 400, chains = 1, seed = 3, verbose = FALSE)
  base <- long(cbind(y1, y2, y3) ~ x, data = d)
  shifted <- long(cbind(y1, y2, y3) ~ x + offset(cbind(rep(2, 70), 0, 0)), data = d)
  expect_equal(coef(shifted)[["y1:(Intercept)"]], coef(base)[["y1:(Intercept)"]] - 2, tolerance = 0.15)
  expect_equal(coef(shifted)[["y2:(Intercept)"]], coef(base)[["y2:(Intercept)"]], tolerance = 0.15)
  # predictions take the offset from newdata and give back the data's own probabilities
  expect_equal(fitted(shifted), fitted(base), tolerance = 0.05)
  both <- long(cbind(y1, y2, y3) ~ x + offset(o), data = d)
  nd <- data.frame(x = 0, o = c(0, 1))
  lp <- posterior_linpred(both, newdata = nd)
  expect_equal(lp[, 2, ] - lp[, 1, ], matrix(1, 400, 3), ignore_attr = TRUE)
  withargument <- long(cbind(y1, y2, y3) ~ x, data = d, offset = o)
  expect_error(predict(withargument, nd), "give 'offset' for 'newdata' too")
  expect_identical(dim(predict(withargument, nd, offset = c(0, 1))), c(2L, 4L, 3L))
})
