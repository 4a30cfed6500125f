# rtnorm(): every method against the exact truncated normal distribution,
# recycling, reproducibility and argument errors.

# Exact distribution function of the normal(mean, sd) truncated to
# [lower, upper], computed in log space on the side of the mean away from the
# interval, so that it stays accurate far out in a tail (where
# truncnorm::ptruncnorm loses its digits).
ptnorm <- function(q, mean, sd, lower, upper) {
  q <- pmin(pmax(q, lower), upper)
  upper_tail <- lower > mean
  lp <- function(x) pnorm(x, mean, sd, lower.tail = !upper_tail, log.p = TRUE)
  if (upper_tail) {
    (1 - exp(lp(q) - lp(lower))) / (1 - exp(lp(upper) - lp(lower)))
  } else {
    (exp(lp(q) - lp(upper)) - exp(lp(lower) - lp(upper))) / (1 - exp(lp(lower) - lp(upper)))
  }
}

test_that("the exact-distribution helper agrees with truncnorm where both are accurate", {
  skip_if_not_installed("truncnorm")
  q <- c(-0.5, 0, 1.2, 3.9)
  expect_equal(ptnorm(q, 1, 2, -1, 4), truncnorm::ptruncnorm(q, -1, 4, 1, 2), tolerance = 1e-10)
  expect_equal(ptnorm(q + 3, 0, 1, 2.5, Inf), truncnorm::ptruncnorm(q + 3, 2.5, Inf, 0, 1),
               tolerance = 1e-8)
})

test_that("every method draws from the truncated normal distribution", {
  # method, mean, sd, lower, upper, iter: each row reaches another sampler
  cases <- read.table(header = TRUE, stringsAsFactors = FALSE, text = "
    method     mean  sd  lower upper iter
    inversion  1     2   -1    4     10
    inversion  0     1   1.5   Inf   10
    inversion  -1    0.5 -Inf  -1.2  10
    combo      0     1   -1    1.5   10
    combo      0     1   1     4     10
    combo      0     1   0.3   Inf   10
    combo      0     1   2     Inf   10
    combo      0     1   6     Inf   10
    combo      0     1   -Inf  0.2   10
    combo      2     1   -Inf  0     10
    combo      0     1   -Inf  -8    10
    slice      0     1   0     Inf   10
    slice      0     1   1     Inf   10
    slice      0     1   12    Inf   10
    slice      2     3   -Inf  -1    10
    slice      0     1   -Inf  -30   10")
  for (i in seq_len(nrow(cases))) {
    cs <- cases[i, ]
    x <- rtnorm(2000, mean = cs$mean, sd = cs$sd, lower = cs$lower, upper = cs$upper,
                method = cs$method, iter = cs$iter, seed = 101 + i)
    label <- paste(cs, collapse = " ")
    expect_true(all(x >= cs$lower & x <= cs$upper), label = label)
    expect_gt(ks.test(x, ptnorm, cs$mean, cs$sd, cs$lower, cs$upper)$p.value, 0.01,
              label = label)
  }
})

test_that("parameters are recycled over the draws", {
  args <- list(mean = c(-1, 0, 2), sd = c(1, 0.5), lower = c(-2, -1, 0, 1), upper = 3)
  for (method in c("inversion", "combo")) {
    short <- do.call(rtnorm, c(list(12, method = method, seed = 3), args))
    long <- do.call(rtnorm, c(list(12, method = method, seed = 3),
                              lapply(args, rep_len, length.out = 12)))
    expect_identical(short, long, label = method)
    expect_true(all(short >= rep_len(args$lower, 12) & short <= 3))
  }
  x <- rtnorm(10, mean = c(0, 1), lower = c(3, 4, 5), method = "slice", iter = c(5, 20), seed = 3)
  expect_identical(x, rtnorm(10, mean = rep_len(c(0, 1), 10), lower = rep_len(3:5, 10),
                             method = "slice", iter = rep_len(c(5, 20), 10), seed = 3))
  # equal bounds pin the draws, position by position
  expect_identical(rtnorm(5, lower = 1:5, upper = 1:5), as.double(1:5))
  # sd and var describe the same normal
  expect_identical(rtnorm(6, sd = 2, lower = -1, upper = 1, method = "combo", seed = 9),
                   rtnorm(6, var = 4, lower = -1, upper = 1, method = "combo", seed = 9))
})

test_that("draws are reproducible from set.seed() or from a given seed", {
  for (method in c("inversion", "combo", "slice")) {
    set.seed(42)
    a <- rtnorm(7, lower = 0.5, method = method)
    set.seed(42)
    b <- rtnorm(7, lower = 0.5, method = method)
    expect_identical(a, b, label = method)
    expect_false(identical(a, rtnorm(7, lower = 0.5, method = method)), label = method)
  }
  expect_identical(rtnorm(5, lower = -1, upper = 1, seed = 8, rng = "lecuyer", stream = 2),
                   rtnorm(5, lower = -1, upper = 1, seed = 8, rng = "lecuyer", stream = 2))
  expect_false(identical(rtnorm(5, lower = -1, upper = 1, seed = 8, rng = "lecuyer", stream = 2),
                         rtnorm(5, lower = -1, upper = 1, seed = 8, rng = "lecuyer", stream = 3)))
  expect_identical(rtnorm(0, seed = 1), double(0))
  expect_length(rtnorm(1:4), 4L)
})

test_that("bad arguments are refused in R, before any seed is drawn", {
  bad <- list(
    list(quote(rtnorm(-1)), "'n' must be one whole number >= 0"),
    list(quote(rtnorm(2.5)), "'n' must be one whole number >= 0"),
    list(quote(rtnorm(3, mean = NA)), "'mean' must be finite"),
    list(quote(rtnorm(3, mean = numeric(0))), "'mean' must be a numeric vector"),
    list(quote(rtnorm(3, sd = 0)), "'sd' must be positive and finite"),
    list(quote(rtnorm(3, var = -1)), "'var' must be positive and finite"),
    list(quote(rtnorm(3, sd = 1, var = 1)), "give either 'sd' or 'var', not both"),
    list(quote(rtnorm(3, lower = 2, upper = 1)), "'lower' must be at most 'upper'"),
    list(quote(rtnorm(3, lower = c(0, 2), upper = c(1, 1))), "'lower' must be at most 'upper'"),
    list(quote(rtnorm(3, lower = Inf)), "'lower' must be below Inf"),
    list(quote(rtnorm(3, upper = -Inf)), "'upper' must be above -Inf"),
    list(quote(rtnorm(3, lower = 1, upper = 1, method = "combo")),
         "'lower' must be below 'upper' for method = \"combo\""),
    list(quote(rtnorm(3, lower = 1, upper = 2, method = "slice")), "needs one-sided truncation"),
    list(quote(rtnorm(3, lower = c(1, -Inf), method = "slice")), "needs one-sided truncation"),
    list(quote(rtnorm(3, mean = c(0, 2), lower = 1, method = "slice")),
         "needs 'lower' >= 'mean'"),
    list(quote(rtnorm(3, mean = 0, upper = 1, method = "slice")), "needs 'upper' <= 'mean'"),
    list(quote(rtnorm(3, lower = 1, method = "slice", iter = 0)), "'iter' must be whole numbers >= 1"),
    list(quote(rtnorm(3, lower = 1, method = "combo", iter = 2.5)), "'iter' must be whole numbers >= 1"),
    list(quote(rtnorm(3, method = "gibbs")), "'method' must be \"inversion\", \"combo\" or \"slice\""),
    list(quote(rtnorm(3, seed = -1)), "'seed' entries must lie in"),
    list(quote(rtnorm(3, rng = "lecuyer", seed = 0)), "must not all be 0"),
    list(quote(rtnorm(3, rng = "lecuyer", stream = 0)), "'stream' must be one whole number >= 1"))
  expect_refused_before_drawing(bad)
})

test_that("the default method is exact in every region, far tails included", {
  cases <- read.table(header = TRUE, text = "
    mean  sd   lower  upper
    0     1    -Inf   Inf
    0     1    -1     2
    0     1    -0.4   0.5
    0     1    0      Inf
    0     1    0.3    Inf
    0     1    1.5    1.8
    0     1    2      5
    0     1    8      Inf
    0     1    30     Inf
    0     1    8      8.05
    3     2    -Inf   -13
    -1.2  0.7  -Inf   0
    5     0.1  -Inf   4.9")
  for (i in seq_len(nrow(cases))) {
    cs <- cases[i, ]
    x <- rtnorm(4000, mean = cs$mean, sd = cs$sd, lower = cs$lower, upper = cs$upper,
                seed = 700 + i)
    label <- paste(cs, collapse = " ")
    expect_true(all(x >= cs$lower & x <= cs$upper), label = label)
    expect_gt(ks.test(x, ptnorm, cs$mean, cs$sd, cs$lower, cs$upper)$p.value, 1e-3,
              label = label)
  }
  # The same check tells the inversion draws 8 standard deviations out,
  # which pile up on a few values, from the law.
  x <- rtnorm(4000, lower = 8, method = "inversion", seed = 701)
  expect_lt(suppressWarnings(ks.test(x, ptnorm, 0, 1, 8, Inf))$p.value, 1e-6)
  expect_gt(length(unique(rtnorm(100, lower = 30, seed = 2))), 99)
})

test_that("the default method recycles, reproduces and takes sd or var", {
  args <- list(mean = c(-1, 0, 2), sd = c(1, 0.5), lower = c(-2, 0, 1, -Inf), upper = c(3, Inf))
  short <- do.call(rtnorm, c(list(24, seed = 4), args))
  long <- do.call(rtnorm, c(list(24, seed = 4), lapply(args, rep_len, length.out = 24)))
  expect_identical(short, long)
  expect_identical(short, do.call(rtnorm, c(list(24, method = "auto", seed = 4), args)))
  expect_identical(rtnorm(6, sd = 2, lower = 1, seed = 9), rtnorm(6, var = 4, lower = 1, seed = 9))
  expect_identical(rtnorm(4, lower = c(1, 2), upper = c(1, 2), seed = 1), c(1, 2, 1, 2))
  expect_false(identical(rtnorm(5, lower = 1, seed = 1), rtnorm(5, lower = 1, seed = 2)))
  expect_error(rtnorm(3, lower = c(0, 2), upper = 1), "'lower' must be at most 'upper'",
               fixed = TRUE)
})
