# Priors given by name (b0, B0, r0, R0 matched to the coefficients and the
# correlations, the rest from the defaults) and prior_summary().

d <- three_responses(60, 24)
coefs <- c("y1:(Intercept)", "y1:x", "y2:(Intercept)", "y2:x", "y3:(Intercept)", "y3:x")
corrs <- c("R(y1,y2)", "R(y1,y3)", "R(y2,y3)")
small <- function(..., seed = 4) {
  morvak(cbind(y1, y2, y3) ~ x, data = d, burnin = 10, mcmc = 20, seed = seed, verbose = FALSE, ...)
}
same_fit <- function(a, b) {
  expect_identical(a$draws, b$draws)
  expect_identical(a$settings, b$settings)
}

test_that("a fully named prior in another order gives the fit of the unnamed one in order", {
  b0 <- c(0.1, 0.2, -0.3, 0.4, 0.5, -0.6)
  B0 <- c(1, 2, 3, 4, 5, 6)
  r0 <- c(0.1, 0.2, 0.3)
  R0 <- c(2, 3, 4)
  shuffle <- c(4, 1, 6, 3, 5, 2)
  unnamed <- small(b0 = b0, B0 = B0, r0 = r0, R0 = R0)
  named <- small(b0 = setNames(b0, coefs)[shuffle], B0 = setNames(B0, coefs)[rev(shuffle)],
                 r0 = setNames(r0, corrs)[c(3, 1, 2)], R0 = setNames(R0, corrs)[c(2, 3, 1)])
  same_fit(named, unnamed)
  expect_identical(named$settings$b0, b0)
  expect_identical(named$settings$B0, diag(B0))
  # with several chains and the t-link too
  same_fit(small(b0 = setNames(b0, coefs)[shuffle], chains = 2, link = "t"),
           small(b0 = b0, chains = 2, link = "t"))
})

test_that("unnamed priors are used as they were, by position", {
  default <- small()
  expect_identical(default$settings$b0, rep(0, 6))
  expect_identical(default$settings$B0, diag(0.01, 6))
  expect_identical(default$settings$r0, rep(0, 3))
  expect_identical(default$settings$R0, diag(0.01, 3))
  expect_identical(small(b0 = 1:6)$settings$b0, as.double(1:6))
  # a column named as a whole (cbind(b0)) is still taken by position
  b0 <- 1:6 / 10
  expect_identical(small(b0 = cbind(b0))$settings$b0, b0)
  expect_identical(small(b0 = rbind(b0))$settings$b0, b0)
  # a matrix named by the coefficients in their own order is the same matrix
  M <- diag(1:6 / 10); M[2, 4] <- M[4, 2] <- 0.05
  same_fit(small(B0 = M), small(B0 = `dimnames<-`(M, list(coefs, coefs))))
})

test_that("a partly named b0 sets the named means and keeps exactly the default elsewhere", {
  default <- small()
  fit <- small(b0 = c("y1:x" = 1, "y3:(Intercept)" = -0.5))
  expect_identical(fit$settings$b0, c(0, 1, 0, 0, -0.5, 0))
  expect_identical(fit$settings$B0, default$settings$B0)
  expect_identical(fit$settings$r0, default$settings$r0)
  expect_identical(fit$settings$R0, default$settings$R0)
  # the issue's case: one named value no longer sets every mean
  expect_identical(small(b0 = c("y1:x" = 1))$settings$b0, c(0, 1, 0, 0, 0, 0))
  # a one-column matrix with row names is a named vector
  expect_identical(small(b0 = cbind(c("y2:x" = 2)))$settings$b0, c(0, 0, 0, 2, 0, 0))
})

test_that("a named B0 in another order puts each precision on its coefficient", {
  fit <- small(B0 = c("y2:x" = 4, "y1:(Intercept)" = 2))
  expect_identical(fit$settings$B0, diag(c(2, 0.01, 0.01, 4, 0.01, 0.01)))
  # a full matrix named in another order is reordered to the coefficients'
  M <- diag(1:6 / 10); M[1, 2] <- M[2, 1] <- 0.05
  rev_names <- rev(coefs)
  reversed <- M[6:1, 6:1]
  dimnames(reversed) <- list(rev_names, rev_names)
  same_fit(small(B0 = reversed), small(B0 = M))
  # a named block: its precision at its coefficients, independent of the rest
  block <- matrix(c(2, 0.5, 0.5, 1), 2, dimnames = list(c("y3:x", "y1:x"), c("y3:x", "y1:x")))
  expected <- diag(0.01, 6)
  expected[c(6, 2), c(6, 2)] <- unname(block)
  same_fit(small(B0 = block), small(B0 = expected))
  # the names given by the rows only, or by the columns only
  expect_identical(small(B0 = `colnames<-`(block, NULL))$settings$B0, expected)
  expect_identical(small(B0 = `rownames<-`(block, NULL))$settings$B0, expected)
})

test_that("named r0 and R0 are matched to the correlations R(a,b), in either order", {
  fit <- small(r0 = c("R(y2,y3)" = 0.3, "R(y1,y2)" = -0.2), R0 = c("R(y1,y3)" = 4))
  expect_identical(fit$settings$r0, c(-0.2, 0, 0.3))
  expect_identical(fit$settings$R0, diag(c(0.01, 4, 0.01)))
  expect_identical(small(r0 = c("R(y3,y1)" = 0.4))$settings$r0, c(0, 0.4, 0))
  same_fit(small(r0 = c("R(y3,y2)" = 0.3, "R(y2,y1)" = -0.2, "R(y1,y3)" = 0.1)),
           small(r0 = c(-0.2, 0.1, 0.3)))
  # a p x p r0 named by the responses, all of them in another order or some
  m <- matrix(0, 3, 3, dimnames = rep(list(c("y3", "y1", "y2")), 2))
  m["y3", "y1"] <- 0.1; m["y3", "y2"] <- 0.2; m["y1", "y2"] <- 0.3
  expect_identical(small(r0 = m)$settings$r0, c(0.3, 0.1, 0.2))
  expect_identical(small(r0 = m[2:3, 2:3])$settings$r0, c(0.3, 0, 0))
  # an R0 matrix named by the correlations
  R0 <- matrix(c(3, 1, 1, 2), 2, dimnames = rep(list(c("R(y2,y3)", "R(y1,y2)")), 2))
  expected <- diag(0.01, 3)
  expected[c(3, 1), c(3, 1)] <- unname(R0)
  same_fit(small(R0 = R0), small(R0 = expected))
})

test_that("names that match nothing are refused, naming what exists", {
  expect_refused_before_drawing(list(
    list(quote(small(b0 = c("y1:x" = 1, "y1:z" = 2))),
         paste0("'b0' names \"y1:z\", which is not a coefficient of the model; the coefficients are ",
                "\"y1:(Intercept)\", \"y1:x\", \"y2:(Intercept)\", \"y2:x\", \"y3:(Intercept)\", \"y3:x\"")),
    list(quote(small(B0 = c(x = 1, z = 2))),
         "'B0' names \"x\", \"z\", which are not coefficients of the model; the coefficients are \"y1:(Intercept)\""),
    list(quote(small(B0 = matrix(1, 1, 1, dimnames = list("y4:x", "y4:x")))),
         "'B0' names \"y4:x\", which is not a coefficient"),
    list(quote(small(r0 = c("R(y1,y4)" = 0.2))),
         "'r0' names \"R(y1,y4)\", which is not a correlation of the model; the correlations are \"R(y1,y2)\", \"R(y1,y3)\", \"R(y2,y3)\""),
    list(quote(small(R0 = c("R(1,2)" = 2))), "'R0' names \"R(1,2)\", which is not a correlation"),
    list(quote(small(r0 = matrix(0, 2, 2, dimnames = rep(list(c("y1", "w")), 2)))),
         "'r0' names \"w\", which is not a response of the model; the responses are \"y1\", \"y2\", \"y3\""),
    list(quote(small(r0 = c("R(y1,y2)" = 0.2, "R(y2,y1)" = 0.1))), "'r0' names \"R(y1,y2)\" more than once"),
    list(quote(small(b0 = c("y1:x" = 1, "y1:x" = 2))), "'b0' names \"y1:x\" more than once"),
    list(quote(small(b0 = c(1, "y1:x" = 2))), "every value of a named 'b0' must be named"),
    list(quote(small(B0 = matrix(c(1, 0, 0, 1), 2, dimnames = list(c("y1:x", "y2:x"), c("y2:x", "y1:x"))))),
         "the row and column names of 'B0' must be the same, in the same order"),
    # the values named are checked as unnamed ones are
    list(quote(small(B0 = c("y1:x" = -1))), "'B0' must be positive definite"),
    list(quote(small(r0 = c("R(y1,y2)" = 1))), "'r0' must hold correlations strictly between -1 and 1")))
})

test_that("a long list of existing names is shortened", {
  dd <- d
  dd$z <- rnorm(nrow(dd))
  expect_error(morvak(cbind(y1, y2, y3) ~ x + z + g, data = dd, burnin = 1, mcmc = 1,
                      b0 = c(zz = 1), verbose = FALSE),
               "\"y1:(Intercept)\", \"y1:x\", \"y1:z\", \"y1:gb\", \"y2:(Intercept)\", \"y2:x\", \"y2:z\", \"y2:gb\" and 4 more",
               fixed = TRUE)
})

test_that("names work with a shared coefficient and with the matrix interface", {
  fit <- morvak(cbind(y1, y2, y3) ~ x + g, data = d, shared = "g", burnin = 10, mcmc = 20,
                seed = 4, verbose = FALSE, b0 = c(gb = 0.5), B0 = c(gb = 1))
  expect_identical(fit$coefficients[7], "gb")
  expect_identical(fit$settings$b0, c(rep(0, 6), 0.5))
  expect_identical(diag(fit$settings$B0), c(rep(0.01, 6), 1))
  Y <- as.matrix(d[c("y1", "y2", "y3")])
  X <- morvak:::response_design(cbind(x = d$x), 3)
  colnames(X) <- NULL
  m <- morvak(Y = Y, X = X, burnin = 10, mcmc = 20, seed = 4, verbose = FALSE, b0 = c(b2 = 1))
  expect_identical(m$settings$b0, c(0, 1, 0, 0, 0, 0))
  expect_error(morvak(Y = Y, X = X, burnin = 10, mcmc = 20, verbose = FALSE, b0 = c("y1:x" = 1)),
               "the coefficients are \"b1\", \"b2\"", fixed = TRUE)
})

test_that("prior_summary gives the prior of every coefficient and correlation as the fit used it", {
  fit <- small(b0 = c("y1:x" = 1), B0 = c("y1:x" = 4), r0 = c("R(y2,y3)" = 0.3),
               R0 = c("R(y1,y3)" = 100), chains = 2)
  ps <- prior_summary(fit)
  expect_s3_class(ps, "prior_summary.morvak")
  expect_identical(rownames(ps$coefficients), coefs)
  expect_identical(rownames(ps$correlations), corrs)
  expect_identical(ps$coefficients$mean, c(0, 1, 0, 0, 0, 0))
  expect_equal(ps$coefficients$sd, c(10, 0.5, 10, 10, 10, 10))
  expect_identical(ps$correlations$mean, c(0, 0, 0.3))
  expect_equal(ps$correlations$sd, c(10, 0.1, 10))
  expect_true(ps$B0_diagonal)
  expect_true(ps$R0_diagonal)
  expect_identical(dimnames(ps$B0), list(coefs, coefs))
  out <- capture.output(print(ps))
  expect_match(out[1], "Prior of the multivariate probit model")
  expect_true(any(grepl("^y1:x +1 +0.5$", out)))
  expect_true(any(grepl("^R\\(y1,y3\\) +0.0 +0.1$", out)))
  expect_true(any(grepl("restricted to positive definite R", out)))
  expect_false(any(grepl("full precision matrix", out)))
  capture.output(value <- print(ps))
  expect_identical(value, ps)
})

test_that("the marginally uniform prior on the correlations is fitted, named and refused where it cannot run", {
  fit <- small(correlation_prior = "marginally_uniform", chains = 2)
  expect_identical(fit$settings$correlation_prior, "marginally_uniform")
  expect_identical(small(chains = 2)$settings$correlation_prior, "normal")
  # R is moved by the expanded move of the whole matrix alone
  expect_true(all(fit$moves[, "expansions proposed"] > 0))
  expect_true(all(fit$moves[, "slice points"] == 0))
  r <- as.matrix(fit)[, corrs]
  expect_true(all(abs(r) < 1))
  out <- capture.output(print(prior_summary(fit)))
  expect_true(any(grepl("marginally uniform, the prior that Sigma ~ IW\\(p \\+ 1, I\\)", out)))
  expect_false(any(grepl("restricted to positive definite R", out)))
  refused <- list(
    list(quote(small(correlation_prior = "marginally_uniform", sampler = "metropolis")),
         "needs the Gibbs sampler"),
    list(quote(small(correlation_prior = "marginally_uniform", offset = rep(0.1, 60))),
         "cannot take an offset"),
    list(quote(small(correlation_prior = "marginally_uniform", R0 = 1)), "takes neither"),
    list(quote(small(correlation_prior = "marginally_uniform", shared = "x")),
         "needs every coefficient to belong to one response; x is shared"),
    list(quote(small(correlation_prior = "uniform")),
         "'correlation_prior' must be \"normal\" or \"marginally_uniform\", not \"uniform\""))
  for (case in refused) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})

test_that("prior_summary of a full precision matrix gives marginal sds and says so", {
  M <- diag(1, 6); M[2, 4] <- M[4, 2] <- 0.5
  fit <- small(B0 = M, link = "t", chains = 2)
  ps <- prior_summary(fit)
  expect_false(ps$B0_diagonal)
  expect_equal(ps$coefficients$sd, sqrt(diag(solve(M))))
  out <- capture.output(print(ps))
  expect_match(out[1], "t-link")
  expect_true(any(grepl("B0 is a full precision matrix", out)))
  expect_true(any(grepl("degrees of freedom are fixed at 7.3", out)))
  expect_error(prior_summary(fit, 1), "unused argument")
})

test_that("summary takes prob (a central interval) and probs (quantiles)", {
  fit <- small(chains = 2)
  st <- function(...) suppressWarnings(summary(fit, ...))$statistics
  expect_equal(st(prob = 0.9), st(quantiles = c(0.05, 0.5, 0.95)))
  expect_identical(colnames(st(prob = 0.9))[3:5], c("5%", "50%", "95%"))
  expect_identical(st(probs = c(0.1, 0.9)), st(quantiles = c(0.1, 0.9)))
  expect_identical(st(), st(quantiles = c(0.025, 0.5, 0.975)))
  expect_error(summary(fit, prob = 0.9, quantiles = 0.5), "give only one of 'quantiles' and 'prob'")
  expect_error(summary(fit, prob = 0.9, probs = 0.5), "give only one of 'prob' and 'probs'")
  expect_error(summary(fit, prob = 1.5), "'prob' must be one number between 0 and 1")
  expect_error(summary(fit, probs = c(0.1, 2)), "'probs' must be probabilities")
})
