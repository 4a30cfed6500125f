# The vector and matrix variate functions: rmvnorm(), rmvt(), rdirich(),
# rwish(). Each is checked against its exact distribution through linear
# projections or marginals (exact univariate laws), plus one joint
# probability from mvtnorm for the normal and the t.

S3 <- matrix(c(2.0, 0.6, -0.4,
               0.6, 1.0, 0.3,
               -0.4, 0.3, 0.5), 3, byrow = TRUE)
directions <- list(c(1, 0, 0), c(0, 1, 0), c(0, 0, 1), c(1, 1, 1), c(1, -2, 0.5))

test_that("rmvnorm draws from the multivariate normal distribution", {
  skip_if_not_installed("mvtnorm")
  mu <- c(1, -1, 2)
  x <- rmvnorm(3000, mean = mu, sigma = S3, seed = 31)
  expect_identical(dim(x), c(3000L, 3L))
  for (a in directions) {
    expect_gt(ks.test(drop(x %*% a), pnorm, sum(a * mu), sqrt(drop(a %*% S3 %*% a)))$p.value,
              0.01, label = paste(a, collapse = " "))
  }
  # one joint probability: all three components below their means plus offsets
  upper <- mu + c(0.5, -0.2, 0.3)
  p <- mvtnorm::pmvnorm(upper = upper, mean = mu, sigma = S3, algorithm = mvtnorm::Miwa())
  hits <- sum(x[, 1] <= upper[1] & x[, 2] <= upper[2] & x[, 3] <= upper[3])
  expect_gt(binom.test(hits, nrow(x), p)$p.value, 0.01)
})

test_that("rmvnorm takes one mean per draw from the rows of a mean matrix", {
  means <- rbind(c(0, 0, 0), c(100, 200, 300))
  x <- rmvnorm(5, mean = means, sigma = S3 * 1e-12, seed = 2)
  expect_equal(x, means[c(1, 2, 1, 2, 1), ], tolerance = 1e-4, ignore_attr = TRUE)
  expect_identical(rmvnorm(5, mean = means, sigma = S3, seed = 2),
                   rmvnorm(5, mean = means[c(1, 2, 1, 2, 1), ], sigma = S3, seed = 2))
  # defaults: a mean vector alone gives unit covariance
  expect_identical(rmvnorm(4, mean = c(0, 0), seed = 3), rmvnorm(4, sigma = diag(2), seed = 3))
  expect_identical(dim(rmvnorm(0, mean = 1:3, sigma = S3)), c(0L, 3L))
})

test_that("rmvt draws from the multivariate t distribution", {
  skip_if_not_installed("mvtnorm")
  df <- 5
  x <- rmvt(3000, sigma = S3, df = df, seed = 33)
  expect_identical(dim(x), c(3000L, 3L))
  for (a in directions) {
    z <- drop(x %*% a) / sqrt(drop(a %*% S3 %*% a))
    expect_gt(ks.test(z, pt, df = df)$p.value, 0.01, label = paste(a, collapse = " "))
  }
  upper <- c(0.5, -0.2, 0.3)
  p <- mvtnorm::pmvt(upper = upper, sigma = S3, df = df, algorithm = mvtnorm::GenzBretz(abseps = 1e-5))
  hits <- sum(x[, 1] <= upper[1] & x[, 2] <= upper[2] & x[, 3] <= upper[3])
  expect_gt(binom.test(hits, nrow(x), p)$p.value, 0.01)
  # the degrees of freedom are recycled
  expect_identical(rmvt(6, sigma = S3, df = c(2, 50), seed = 4),
                   rmvt(6, sigma = S3, df = rep(c(2, 50), 3), seed = 4))
  y <- rmvt(2000, sigma = diag(2), df = c(1, 100), seed = 4)
  expect_gt(ks.test(y[c(TRUE, FALSE), 1], pt, df = 1)$p.value, 0.01)
  expect_gt(ks.test(y[c(FALSE, TRUE), 1], pt, df = 100)$p.value, 0.01)
})

test_that("rdirich draws from the Dirichlet distribution", {
  alpha <- c(0.5, 2, 3.5)
  x <- rdirich(3000, alpha = alpha, seed = 35)
  expect_identical(dim(x), c(3000L, 3L))
  expect_true(all(x > 0))
  expect_equal(rowSums(x), rep(1, 3000))
  for (j in 1:3) {
    expect_gt(ks.test(x[, j], pbeta, alpha[j], sum(alpha) - alpha[j])$p.value, 0.01, label = j)
  }
  # sums of components are beta as well (aggregation property)
  expect_gt(ks.test(x[, 1] + x[, 2], pbeta, alpha[1] + alpha[2], alpha[3])$p.value, 0.01)
  # rows of an alpha matrix are recycled over the draws
  table <- rbind(c(1, 1, 1), c(50, 1, 1))
  expect_identical(rdirich(5, table, seed = 6), rdirich(5, table[c(1, 2, 1, 2, 1), ], seed = 6))
  y <- rdirich(2000, table, seed = 6)
  expect_gt(ks.test(y[c(FALSE, TRUE), 1], pbeta, 50, 2)$p.value, 0.01)
})

test_that("rwish draws from the Wishart distribution", {
  df <- 6
  W <- rwish(1500, df = df, scale = S3, seed = 37)
  expect_identical(dim(W), c(3L, 3L, 1500L))
  # a'Wa / a'Sa is chi-square with df degrees of freedom for every a
  for (a in directions) {
    q <- apply(W, 3, function(w) drop(a %*% w %*% a)) / drop(a %*% S3 %*% a)
    expect_gt(ks.test(q, pchisq, df = df)$p.value, 0.01, label = paste(a, collapse = " "))
  }
  # mean df * S, each element within four standard errors
  se <- sqrt(df * (S3^2 + outer(diag(S3), diag(S3))) / 1500)
  expect_true(all(abs(apply(W, c(1, 2), mean) - df * S3) < 4 * se))
  expect_true(all(apply(W, 3, isSymmetric)))
})

test_that("rwish keeps successive draws different and restarts at every call", {
  S <- matrix(c(1, 0.5, 0.5, 2), 2)
  one <- rwish(1, df = 3, scale = S, seed = 8)
  expect_true(is.matrix(one))
  expect_identical(dim(one), c(2L, 2L))
  three <- rwish(3, df = 3, scale = S, seed = 8)
  expect_identical(dim(three), c(2L, 2L, 3L))
  expect_identical(three[, , 1], one)  # the same seed starts the same sequence
  expect_false(isTRUE(all.equal(three[, , 1], three[, , 2])))
  expect_false(isTRUE(all.equal(three[, , 2], three[, , 3])))
  set.seed(12)
  a <- rwish(2, df = 4, scale = S)
  set.seed(12)
  expect_identical(rwish(2, df = 4, scale = S), a)
  b <- rwish(2, df = 4, scale = S, seed = 1:6, rng = "lecuyer", stream = 3)
  expect_identical(rwish(2, df = 4, scale = S, seed = 1:6, rng = "lecuyer", stream = 3), b)
  expect_identical(dim(rwish(0, df = 4, scale = S)), c(2L, 2L, 0L))
})

test_that("the multivariate functions reproduce from set.seed()", {
  for (f in list(function() rmvnorm(3, mean = 1:3, sigma = S3),
                 function() rmvt(3, sigma = S3, df = 3),
                 function() rdirich(3, alpha = 1:3))) {
    set.seed(21)
    a <- f()
    set.seed(21)
    expect_identical(f(), a)
    expect_false(identical(f(), a))
  }
})

test_that("bad arguments of the multivariate functions are refused before any seed is drawn", {
  not_pd <- matrix(c(1, 2, 2, 1), 2)
  bad <- list(
    list(quote(rmvnorm(3, mean = 1:3, sigma = diag(2))), "'mean' must have 2 elements, not 3"),
    list(quote(rmvnorm(3, mean = matrix(0, 2, 3), sigma = diag(2))), "'mean' must have 2 columns, not 3"),
    list(quote(rmvnorm(3, mean = c(0, NA), sigma = diag(2))), "'mean' must hold finite numbers"),
    list(quote(rmvnorm(3, mean = 0:1, sigma = matrix(1:6, 2))), "'sigma' must be a square numeric matrix"),
    list(quote(rmvnorm(3, mean = 0:1, sigma = matrix(c(1, 0.5, 0, 1), 2))), "'sigma' must be symmetric"),
    list(quote(rmvnorm(3, mean = 0:1, sigma = not_pd)), "'sigma' must be positive definite"),
    list(quote(rmvnorm(3, mean = 0:1, sigma = matrix(c(1, NA, NA, 1), 2))), "'sigma' must hold finite numbers"),
    list(quote(rmvt(3, sigma = diag(2), df = 0)), "'df' must be positive and finite"),
    list(quote(rmvt(3, sigma = not_pd, df = 3)), "'sigma' must be positive definite"),
    list(quote(rdirich(3, alpha = c(1, 0, 2))), "'alpha' must hold positive, finite numbers"),
    list(quote(rdirich(3, alpha = numeric(0))), "'alpha' must be a numeric vector or matrix"),
    list(quote(rwish(2, df = 1, scale = diag(2))), "'df' must be one whole number >= the dimension of 'scale' (2)"),
    list(quote(rwish(2, df = 2.5, scale = diag(2))), "'df' must be one whole number"),
    list(quote(rwish(2, df = 3, scale = not_pd)), "'scale' must be positive definite"),
    list(quote(rwish(-1, df = 3, scale = diag(2))), "'n' must be one whole number >= 0"))
  expect_refused_before_drawing(bad)
})

test_that("rwish makes its n draws in one call, continuing the kept generator as n calls would", {
  S <- matrix(c(2, 0.5, 0.3, 0.5, 1, 0.2, 0.3, 0.2, 1.5), 3)
  n <- 4L
  W <- rwish(n, df = 5, scale = S, seed = 23, rng = "lecuyer", stream = 2)
  # the same draws from n calls of the entry point, after a restart
  morvak:::rwish_restart()
  call_once <- function() {
    out <- .C(morvak:::C_rwishFromR, v = 5L, S = as.double(t(S)), d = 3L, out = double(9),
              uselecuyer = 1L, seedarray = rep(23L, 6L), lecuyerstream = 2L)$out
    matrix(out, 3, 3, byrow = TRUE)
  }
  for (k in seq_len(n)) expect_identical(W[, , k], call_once(), label = k)
  # and the generator the batch left behind goes on with draw n + 1
  five <- rwish(n + 1L, df = 5, scale = S, seed = 23, rng = "lecuyer", stream = 2)
  W2 <- rwish(n, df = 5, scale = S, seed = 23, rng = "lecuyer", stream = 2)
  expect_identical(call_once(), five[, , n + 1L])
  expect_identical(W2, W)
})
