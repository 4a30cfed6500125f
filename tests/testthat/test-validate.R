# Every argument is checked in R before the compiled sampler runs; the message
# says what is wrong.

d <- data.frame(y1 = c(1, 0, 1, 0, 1, 1), y2 = c(0, 0, 1, 1, NA, 1),
                y3 = c(1, 1, 0, 0, 1, 0), x = c(-1, 0.5, 2, 0.1, -0.3, 1.2),
                g = factor(c("a", "b", "a", "b", "a", "b")))
Y <- as.matrix(d[, c("y1", "y2")])
X <- cbind(a1 = rep(1:0, 6), a2 = rep(0:1, 6), x = rep(d$x, each = 2))

test_that("bad arguments are refused with a message that names the fault", {
  f <- cbind(y1, y2, y3) ~ x
  bad_d <- function(col, value) { d[[col]] <- value; d }
  cases <- list(
    # data and design
    list(list(formula = f), "cannot evaluate 'formula'"),
    list(list(formula = y1 ~ x, data = d), "must bind at least 2 responses"),
    list(list(formula = ~ x, data = d), "two-sided formula"),
    list(list(formula = f, data = bad_d("y1", c(1, 0, 2, 0, 1, 1))),
         "responses must be 0, 1 or NA; found 2 in row 3, column 1"),
    list(list(formula = f, data = bad_d("y3", c(1, 1, 0, 0, 1, -0.5))),
         "found -0.5 in row 6, column 3"),
    list(list(formula = f, data = bad_d("x", c(NA, 1, 2, 3, 4, 5)), na.action = na.fail),
         "covariates must not be missing; 1 row(s) have NA, the first is row 1"),
    # responses and covariates the model cannot take, with the fix
    list(list(formula = f, data = bad_d("y2", factor(c("no", "yes", "no", "no", "yes", "maybe")))),
         "y2 is an unordered factor with 3 levels ('maybe', 'no', 'yes'): a response with more than 2 categories must be an ordered factor"),
    list(list(formula = f, data = bad_d("y3", c("a", "b", "a", "a", "b", "c"))),
         "y3 has values 'a', 'b', 'c'; code it as 0/1"),
    list(list(formula = f, data = bad_d("y1", c(1, 2, 2, 1, 1, 2))),
         "y1 is coded 1/2; code it as 0/1, e.g. y1 - 1 or as.numeric(y1 == 2)"),
    list(list(Y = Y + 1, X = X), "y1 is coded 1/2"),
    list(list(Y = data.frame(a = 0:5 %% 2, b = rep(c("u", "v"), 3)), X = X),
         "b has values 'u', 'v'; code it as 0/1"),
    list(list(formula = cbind(y1, y2) ~ x + g, data = d, subset = quote(g == "a")),
         "g has only one level ('a') among the subjects used"),
    list(list(Y = cbind(a = Y[, 1], a = Y[, 2]), X = X),
         "the columns of 'Y' must have distinct names; 'a' appears more than once"),
    list(list(formula = f, data = bad_d("x", c(Inf, 1, 2, 3, 4, 5))), "covariates must be finite"),
    list(list(formula = f, data = d, shared = "z"),
         "'shared' names \"z\", which is not a covariate of the model"),
    list(list(formula = f, data = d, Y = Y, X = X), "not both"),
    list(list(Y = Y), "give 'formula' (with 'data'), or both 'Y' and 'X'"),
    list(list(Y = Y, X = X, shared = "x"), "'shared' applies to the formula interface only"),
    list(list(Y = Y[, 1, drop = FALSE], X = X[1:6, ]), "'Y' must have at least 2 response columns, not 1"),
    list(list(Y = matrix(NA_real_, 6, 2), X = X), "every response is missing"),
    list(list(Y = matrix("1", 6, 2), X = X), "'Y' must be a numeric or logical matrix"),
    list(list(Y = Y, X = X[-1, ]), "'X' must have n*p = 12 rows (one per subject and response), not 11"),
    list(list(Y = Y, X = replace(X, 5, NaN)), "'X' must hold finite values only"),
    list(list(Y = Y, X = "X"), "'X' must be a numeric matrix"),
    # link, iterations, tuning
    list(list(Y = Y, X = X, link = "logit"), "'link' must be \"probit\" or \"t\", not \"logit\""),
    list(list(Y = Y, X = X, burnin = -1), "'burnin' must be one whole number >= 0"),
    list(list(Y = Y, X = X, mcmc = 0), "'mcmc' must be one whole number >= 1"),
    list(list(Y = Y, X = X, mcmc = 10.5), "'mcmc' must be one whole number >= 1"),
    list(list(Y = Y, X = X, thin = 0), "'thin' must be one whole number >= 1"),
    list(list(Y = Y, X = X, mcmc = 100, thin = 7), "'mcmc' (100) must be a multiple of 'thin' (7)"),
    list(list(Y = Y, X = X, burnin = 2e9, mcmc = 2e9), "'burnin' + 'mcmc' is too large"),
    list(list(Y = Y, X = X, tune = 0), "'tune' must be NULL, \"auto\" or one whole number from 1 to 20"),
    list(list(Y = Y, X = X, tune = NaN), "'tune' must be NULL"),
    list(list(Y = Y, X = X, tune = "fast"), "'tune' must be NULL"),
    # priors
    list(list(Y = Y, X = X, b0 = 1:2), "'b0' must be one number or a vector of length 3"),
    list(list(Y = Y, X = X, b0 = c(0, NA, 0)), "'b0' must hold finite values only"),
    list(list(Y = Y, X = X, B0 = -1), "'B0' must be positive definite"),
    list(list(Y = Y, X = X, B0 = c(1, 0, 1)), "'B0' must be positive definite"),
    list(list(Y = Y, X = X, B0 = diag(2)), "'B0' must be a 3 x 3 matrix"),
    list(list(Y = Y, X = X, B0 = matrix(c(1, 2, 0, 2, 1, 0, 0, 0, 1), 3)), "'B0' must be positive definite"),
    list(list(Y = Y, X = X, B0 = matrix(c(1, .5, 0, 0, 1, 0, 0, 0, 1), 3)), "'B0' must be symmetric"),
    list(list(Y = Y, X = X, r0 = 1), "'r0' must hold correlations strictly between -1 and 1"),
    list(list(Y = Y, X = X, r0 = c(0, 0)), "'r0' must be one number, a vector of 1 correlations or a 2 x 2 matrix"),
    list(list(Y = Y, X = X, R0 = 0), "'R0' must be positive definite"),
    list(list(Y = Y, X = X, R0 = diag(2)), "'R0' must be a 1 x 1 matrix"),
    # start values
    list(list(Y = Y, X = X, beta.start = c(0, Inf, 0)), "'beta.start' must hold finite values only"),
    list(list(Y = Y, X = X, R.start = matrix(c(1, 1.2, 1.2, 1), 2)), "'R.start' must be positive definite"),
    list(list(Y = Y, X = X, R.start = matrix(c(2, .2, .2, 2), 2)), "'R.start' must have a unit diagonal"),
    list(list(Y = Y, X = X, R.start = diag(3)), "'R.start' must be a 2 x 2 matrix"),
    # generator, chains, output
    list(list(Y = Y, X = X, seed = c(1, 2)), "'seed' must be one or six whole numbers"),
    list(list(Y = Y, X = X, seed = 0, rng = "lecuyer"), "'seed' entries 1 to 3 must not all be 0"),
    list(list(Y = Y, X = X, rng = "knuth"), "'rng' must be \"mersenne\" or \"lecuyer\""),
    list(list(Y = Y, X = X, stream = 0), "'stream' must be one whole number >= 1"),
    list(list(Y = Y, X = X, chains = 0), "'chains' must be one whole number >= 1"),
    list(list(Y = Y, X = X, chains = 2, rng = "mersenne"),
         "2 chains run on the streams of rng = \"lecuyer\"; give chains = 1 (the default is 4) for rng = \"mersenne\""),
    list(list(Y = Y, X = X, rng = "mersenne"), "4 chains run on the streams of rng = \"lecuyer\"; give chains = 1"),
    list(list(Y = Y, X = X, cores = 0), "'cores' must be one whole number >= 1"),
    list(list(Y = Y, X = X, cl = 2), "'cl' must be NULL or a cluster"),
    list(list(Y = Y, X = X, verbose = NA), "'verbose' must be TRUE or FALSE"))
  for (case in cases) {
    expect_error(do.call(morvak, case[[1]]), case[[2]], fixed = TRUE,
                 label = paste(deparse(names(case[[1]])), case[[2]]))
  }
})

test_that("a response that never varies gets a warning: the prior sets its intercept", {
  dc <- d
  dc$y3 <- 1
  expect_warning(morvak(cbind(y1, y2, y3) ~ x, data = dc, burnin = 0, mcmc = 2, seed = 1,
                        verbose = FALSE),
                 "y3 is 1 for every subject where it is observed; its intercept is determined by the prior alone")
})

test_that("perfectly collinear covariates get a warning that names them, as glm() reports aliased terms", {
  dx <- transform(d, x2 = 2 * x)
  expect_warning(morvak(cbind(y1, y2) ~ x + x2, data = dx, burnin = 0, mcmc = 2, seed = 1,
                        verbose = FALSE),
                 "perfectly collinear covariates: x2 is a linear combination of x. The data cannot tell",
                 fixed = TRUE)
  # a combination of several, and a constant covariate with the intercept
  dx$w <- 1 + dx$x - 3 * dx$y3
  expect_warning(morvak(cbind(y1, y2) ~ x + y3 + w, data = dx, burnin = 0, mcmc = 2, seed = 1,
                        verbose = FALSE),
                 "w is a linear combination of (Intercept), x, y3", fixed = TRUE)
  dx$k <- 5
  expect_warning(morvak(cbind(y1, y2) ~ x + k, data = dx, burnin = 0, mcmc = 2, seed = 1,
                        verbose = FALSE),
                 "k is a linear combination of (Intercept). The data", fixed = TRUE)
  # the matrix interface names the columns of X
  expect_warning(morvak(Y = Y, X = cbind(X, x2 = 2 * X[, "x"], zero = 0), burnin = 0, mcmc = 2,
                        seed = 1, verbose = FALSE),
                 "x2 is a linear combination of x; zero is 0 in every row", fixed = TRUE)
  # nearly but not exactly collinear covariates are the user's to judge
  dx$near <- dx$x + 1e-3 * dx$y3
  expect_warning(morvak(cbind(y1, y2) ~ x + near, data = dx, burnin = 0, mcmc = 2, seed = 1,
                        verbose = FALSE), NA)
})

test_that("the error names the call of morvak", {
  err <- tryCatch(morvak(Y = Y, X = X, thin = 0), error = identity)
  expect_identical(as.character(conditionCall(err)[[1]]), "morvak")
})

test_that("priors and start values accept scalars, vectors and matrices", {
  chk <- morvak:::check_precision
  expect_identical(chk(2, 3, "B0", NULL), diag(2, 3))
  expect_identical(chk(c(1, 2, 3), 3, "B0", NULL), diag(c(1, 2, 3)))
  M <- matrix(c(2, .5, .5, 1), 2)
  expect_identical(chk(M, 2, "B0", NULL), M)
  r0 <- morvak:::check_correlation_mean
  M <- matrix(c(1, 9, 9, 9, 9, 1, 9, 9, 9, 9, 1, 9, 9, 9, 9, 1), 4)
  M[upper.tri(M)] <- 0; M[1, 2:4] <- c(.1, .2, .3); M[2, 3:4] <- c(.4, .5); M[3, 4] <- .6
  # the strict upper triangle is read row by row; the lower triangle is ignored
  expect_identical(r0(M, 4, NULL), c(.1, .2, .3, .4, .5, .6))
  expect_identical(r0(0.2, 3, NULL), rep(0.2, 3))
})

test_that("correlation vectors and matrices convert in the order R(1,2), R(1,3), ..., R(p-1,p)", {
  r <- c(.1, .2, .3, .4, .5, .6)
  R <- morvak:::correlation_matrix(r, 4)
  expect_identical(R[1, 2:4], c(.1, .2, .3))
  expect_identical(R[2, 3:4], c(.4, .5))
  expect_identical(R[4, 3], .6)
  expect_true(isSymmetric(R))
  expect_identical(morvak:::upper_triangle(R), r)
  expect_identical(morvak:::correlation_names(c("a", "b", "c", "d")),
                   c("R(a,b)", "R(a,c)", "R(a,d)", "R(b,c)", "R(b,d)", "R(c,d)"))
})
