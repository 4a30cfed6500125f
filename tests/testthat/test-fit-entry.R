# Raw .C calls of the model-fit entry point `morvak`: the argument list, the
# column-major unpacking, the layout of the retained draws, the refused
# arguments and the host boundary.

# Builds the 38 arguments of one call and makes it. Matrices are R matrices;
# `overrides` replaces any argument by name after the defaults are built.
fit_entry <- function(Y, X, n, p, k, burnin = 0L, mcmc = 20L, thin = 1L,
                      betastart = matrix(0, k, 1), Rstart = diag(p),
                      b0 = matrix(0, k, 1), B0 = diag(0.01, k),
                      r0 = matrix(0, p, p), R0 = diag(1, p * (p - 1) / 2),
                      tlink = 0L, tune = 0.2, seed = 4357L, uselecuyer = 0L,
                      overrides = list(), naok = FALSE) {
  ncol <- p * (p - 1) / 2 + k
  nstore <- if (thin > 0) max(0L, mcmc %/% thin) else 0L  # refused cases too
  args <- list(
    sampledata = double(nstore * ncol),
    samplerow = as.integer(nstore), samplecol = as.integer(ncol),
    Ydata = as.double(Y), Yrow = nrow(Y), Ycol = ncol(Y),
    Xdata = as.double(X), Xrow = nrow(X), Xcol = ncol(X),
    burnin = as.integer(burnin), mcmc = as.integer(mcmc), thin = as.integer(thin),
    uselecuyer = as.integer(uselecuyer), seedarray = rep(as.integer(seed), 6L),
    lecuyerstream = 1L,
    betastartdata = as.double(betastart), betastartrow = nrow(betastart),
    betastartcol = ncol(betastart),
    Rstartdata = as.double(Rstart), Rstartrow = nrow(Rstart), Rstartcol = ncol(Rstart),
    b0data = as.double(b0), b0row = nrow(b0), b0col = ncol(b0),
    B0data = as.double(B0), B0row = nrow(B0), B0col = ncol(B0),
    r0data = as.double(r0), r0row = nrow(r0), r0col = ncol(r0),
    R0data = as.double(R0), R0row = nrow(R0), R0col = ncol(R0),
    nsubj = as.integer(n), nresp = as.integer(p), ncovar = as.integer(k),
    tlink = as.integer(tlink), tune = as.double(tune))
  args[names(overrides)] <- overrides
  for (name in names(args)) {
    if (!is.double(args[[name]])) storage.mode(args[[name]]) <- "integer"
  }
  stopifnot(length(args) == 38L)
  out <- NULL
  printed <- utils::capture.output(
    out <- do.call(.C, c(list("morvak"), args, list(NAOK = naok, PACKAGE = "morvak"))))
  list(draws = matrix(out$sampledata, nrow = ncol), printed = printed, out = out)
}

# n subjects with p = 2 responses: response 1 always 1, response 2 always 0,
# each response with its own intercept (X rows (1, 0) and (0, 1)).
two_intercepts <- function(n) {
  Y <- matrix(rep(c(1, 0), n), ncol = 1)
  X <- matrix(rep(c(1, 0, 0, 1), n), ncol = 2, byrow = TRUE)
  list(Y = Y, X = X)
}

test_that("the entry point is registered with its 38 arguments", {
  routines <- getDLLRegisteredRoutines("morvak")$.C
  expect_true("morvak" %in% names(routines))
  expect_equal(routines[["morvak"]]$numParameters, 38L)
})

test_that("responses and covariates are read column-major, stacked by subject", {
  d <- two_intercepts(30)
  fit <- fit_entry(d$Y, d$X, n = 30, p = 2, k = 2, burnin = 20, mcmc = 100)
  # Draws are the columns: beta_1, beta_2, R(1,2).
  expect_equal(dim(fit$draws), c(3L, 100L))
  expect_gt(mean(fit$draws[1, ]), 0.5)
  expect_lt(mean(fit$draws[2, ]), -0.5)

  # Only column 0 of Y, columns 0 .. k-1 of X and rows 0 .. n*p - 1 are read:
  # padding the arrays with extra rows and columns changes nothing.
  Ywide <- rbind(cbind(d$Y, 0.5, NaN), matrix(7, 3, 3))
  Xwide <- rbind(cbind(d$X, 99), matrix(-5, 3, 3))
  wide <- fit_entry(Ywide, Xwide, n = 30, p = 2, k = 2, burnin = 20, mcmc = 100,
                    naok = TRUE)
  expect_identical(wide$draws, fit$draws)
})

test_that("each retained draw is beta followed by the upper triangle of R row by row", {
  set.seed(1)
  n <- 20; p <- 3; k <- 2
  Y <- matrix(rbinom(n * p, 1, 0.5), ncol = 1)
  X <- cbind(1, rnorm(n * p))
  # Strong priors pin the draws: beta at b0, the correlations at the strict
  # upper triangle of r0, whose lower triangle (9s) must never be read.
  r0 <- matrix(9, p, p); diag(r0) <- 0
  r0[1, 2] <- 0.1; r0[1, 3] <- 0.2; r0[2, 3] <- 0.3
  Rstart <- diag(p)
  Rstart[1, 2] <- Rstart[2, 1] <- 0.1
  Rstart[1, 3] <- Rstart[3, 1] <- 0.2
  Rstart[2, 3] <- Rstart[3, 2] <- 0.3
  fit <- fit_entry(Y, X, n, p, k, burnin = 0, mcmc = 40, thin = 4,
                   b0 = matrix(c(1.5, -2), k, 1), B0 = diag(1e10, k),
                   Rstart = Rstart, r0 = r0, R0 = diag(1e6, 3), tune = 0.05)
  expect_equal(dim(fit$draws), c(5L, 10L))
  expect_equal(rowMeans(fit$draws), c(1.5, -2, 0.1, 0.2, 0.3), tolerance = 0.01)
})

test_that("progress lines and the report reach the console", {
  d <- two_intercepts(10)
  fit <- fit_entry(d$Y, d$X, n = 10, p = 2, k = 2, burnin = 5, mcmc = 20)
  progress <- grep("MCMC sampling", fit$printed, value = TRUE)
  expect_length(progress, 10L)
  expect_match(progress[1], "^\tMCMC sampling  12 percent complete \\.\\.\\. \\[MH-rate = [0-9.]+\\]$")
  expect_match(progress[10], "^\tMCMC sampling 100 percent complete")
  expect_true("... Posterior draws from multivariate probit model ..." %in% fit$printed)
  expect_true(any(grepl("^\\.\\.\\. The Metropolis acceptance rate was [0-9]+\\.[0-9]{5}    \\.\\.\\.$",
                        fit$printed)))

  tl <- fit_entry(d$Y, d$X, n = 10, p = 2, k = 2, mcmc = 0, tlink = 1)
  expect_true("... Posterior draws from multivariate t-link model ..." %in% tl$printed)
  expect_true("... The Metropolis acceptance rate was 0.00000    ..." %in% tl$printed)
  expect_length(grep("MCMC sampling", tl$printed), 0L)
})

test_that("the same seeds give the same draws; any non-zero link is the t-link", {
  d <- two_intercepts(15)
  a <- fit_entry(d$Y, d$X, n = 15, p = 2, k = 2, tlink = 1)
  b <- fit_entry(d$Y, d$X, n = 15, p = 2, k = 2, tlink = 5)
  c <- fit_entry(d$Y, d$X, n = 15, p = 2, k = 2, tlink = 1, seed = 99L)
  probit <- fit_entry(d$Y, d$X, n = 15, p = 2, k = 2, tlink = 0)
  expect_identical(a$draws, b$draws)
  expect_false(identical(a$draws, c$draws))
  expect_false(identical(a$draws, probit$draws))
  l1 <- fit_entry(d$Y, d$X, n = 15, p = 2, k = 2, uselecuyer = 1L, seed = 12345L)
  l2 <- fit_entry(d$Y, d$X, n = 15, p = 2, k = 2, uselecuyer = 1L, seed = 12345L)
  expect_identical(l1$draws, l2$draws)
})

test_that("a missing response is drawn without truncation", {
  d <- two_intercepts(12)
  d$Y[c(3, 8)] <- NA
  d$Y[5] <- 0.5
  fit <- fit_entry(d$Y, d$X, n = 12, p = 2, k = 2, naok = TRUE)
  expect_true(all(is.finite(fit$draws)))
})

test_that("arguments the fit cannot use are refused before anything is drawn", {
  d <- two_intercepts(4)
  call <- function(...) fit_entry(d$Y, d$X, n = 4, p = 2, k = 2, ...)
  cases <- list(
    list(list(overrides = list(Yrow = 7L)), "Y must have at least n \\* p = 8 rows"),
    list(list(overrides = list(Ycol = 0L)), "Y must have at least"),
    list(list(overrides = list(Xrow = 7L)), "X must have at least n \\* p = 8 rows and k = 2 columns"),
    list(list(overrides = list(Xcol = 1L)), "X must have at least"),
    list(list(betastart = matrix(0, 1, 2)), "start value of beta must be 2 x 1, not 1 x 2"),
    list(list(b0 = matrix(0, 3, 1)), "b0 must be 2 x 1"),
    list(list(B0 = diag(2)[, 1, drop = FALSE]), "B0 must be 2 x 2"),
    list(list(Rstart = diag(3)), "start value of R must be 2 x 2, not 3 x 3"),
    list(list(r0 = matrix(0, 2, 1)), "r0 must be 2 x 2"),
    list(list(R0 = diag(2)), "R0 must be 1 x 1, not 2 x 2"),
    list(list(thin = 0L), "thin must be at least 1"),
    list(list(mcmc = 10L, thin = 3L), "mcmc \\(10\\) must be a multiple of thin \\(3\\)"),
    list(list(overrides = list(samplerow = 21L)), "draws array is 21 x 3 but the fit retains 20 draws of 3 values"),
    list(list(burnin = -1L), "burnin must not be negative"),
    list(list(mcmc = -5L), "mcmc must not be negative"),
    list(list(tune = 0), "tune must be a finite positive number"),
    list(list(tune = -0.1), "tune must be a finite positive number"),
    list(list(tune = NaN), "tune must be a finite positive number"),
    list(list(tune = Inf), "tune must be a finite positive number"),
    list(list(overrides = list(nsubj = 0L)), "number of subjects must be at least 1"),
    list(list(overrides = list(ncovar = 0L)), "number of coefficients must be at least 1"))
  for (case in cases) {
    expect_error(do.call(call, c(case[[1]], list(naok = TRUE))), case[[2]])
  }
  # One response per subject has no correlation to draw.
  expect_error(fit_entry(matrix(1, 4, 1), matrix(1, 4, 1), n = 4, p = 1, k = 1),
               "responses per subject must be at least 2")
})

test_that("a library error becomes an R error and the session goes on", {
  d <- two_intercepts(6)
  bad <- matrix(c(1, 1.5, 1.5, 1), 2, 2)  # not positive definite
  expect_error(fit_entry(d$Y, d$X, n = 6, p = 2, k = 2, Rstart = bad),
               "Matrix not positive definite")
  for (i in 1:3) {
    expect_error(fit_entry(d$Y, d$X, n = 6, p = 2, k = 2, Rstart = bad),
                 "ZEVUVU TYPE ERROR in ide")
  }
  ok <- fit_entry(d$Y, d$X, n = 6, p = 2, k = 2)
  expect_true(all(is.finite(ok$draws)))
})
