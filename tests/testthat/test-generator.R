generator_args <- morvak:::generator_args
unsigned_seeds <- morvak:::unsigned_seeds

test_that("explicit seeds are passed on, values of 2^31 and more wrapped to negative ints", {
  g <- generator_args(c(1, 2^31 - 1, 4294967086, 2^31 + 1, 4294944442, 0), "lecuyer", 3)
  expect_identical(g$uselecuyer, 1L)
  expect_identical(g$lecuyerstream, 3L)
  expect_identical(g$seedarray, c(1L, .Machine$integer.max, -210L,
                                  -.Machine$integer.max, -22854L, 0L))
  expect_equal(unsigned_seeds(g$seedarray), c(1, 2^31 - 1, 4294967086, 2^31 + 1, 4294944442, 0))
})

test_that("one seed is recycled to all six entries; the twister is the default", {
  g <- generator_args(4294967295)
  expect_identical(g$uselecuyer, 0L)
  expect_identical(g$seedarray, rep(-1L, 6))
  expect_identical(generator_args(12345, "lecuyer")$seedarray, rep(12345L, 6))
})

test_that("seeds drawn from R's generator follow set.seed and are valid", {
  set.seed(11); a <- generator_args(NULL, "lecuyer")
  set.seed(11); b <- generator_args(NULL, "lecuyer")
  expect_identical(a, b)
  expect_false(identical(a$seedarray, generator_args(NULL, "lecuyer")$seedarray))
  set.seed(12)
  s <- t(replicate(200, unsigned_seeds(generator_args(NULL, "lecuyer")$seedarray)))
  expect_true(all(s[, 1:3] < 4294967087) && all(s[, 4:6] < 4294944443) && all(s >= 0))
  expect_true(all(s == round(s)))
  # the draws cover the whole 32-bit range, not just the positive ints
  expect_true(any(s[, 1] >= 2^31) && any(s[, 1] < 2^31))
  set.seed(13); m1 <- generator_args(NULL, "mersenne")
  set.seed(13); m2 <- generator_args(NULL, "mersenne")
  expect_identical(m1, m2)
})

test_that("bad generator arguments are refused with a message naming the fault", {
  cases <- list(
    list(list(seed = 1:2), "'seed' must be one or six whole numbers"),
    list(list(seed = "1"), "'seed' must be one or six whole numbers"),
    list(list(seed = 1.5), "'seed' must hold whole, finite numbers"),
    list(list(seed = NA_real_), "'seed' must hold whole, finite numbers"),
    list(list(seed = -1), "'seed' entries must lie in 0 ... 4294967295"),
    list(list(seed = 2^32), "'seed' entries must lie in 0 ... 4294967295"),
    list(list(seed = 2^31), "'seed' entries cannot be 2147483648"),
    list(list(seed = c(4294967087, 1, 1, 1, 1, 1), rng = "lecuyer"),
         "'seed' entries 1 to 3 must be below 4294967087"),
    list(list(seed = c(1, 1, 1, 1, 4294944443, 1), rng = "lecuyer"),
         "'seed' entries 4 to 6 must be below 4294944443"),
    list(list(seed = c(0, 0, 0, 0, 0, 0), rng = "lecuyer"),
         "'seed' entries 1 to 3 must not all be 0"),
    list(list(seed = c(1, 0, 0, 0, 0, 0), rng = "lecuyer"),
         "'seed' entries 4 to 6 must not all be 0"),
    list(list(rng = "knuth"), "'rng' must be \"mersenne\" or \"lecuyer\", not \"knuth\""),
    list(list(stream = 0), "'stream' must be one whole number >= 1"),
    list(list(stream = 1.5), "'stream' must be one whole number >= 1"),
    list(list(stream = c(1, 2)), "'stream' must be one whole number >= 1"))
  for (case in cases)
    expect_error(do.call(generator_args, case[[1]]), case[[2]], fixed = TRUE,
                 label = deparse(case[[1]]))
  # the twister accepts any 32-bit seed, also ones the multiple-stream generator refuses
  expect_silent(generator_args(c(0, 0, 0, 0, 0, 0)))
  expect_silent(generator_args(4294967295))
})

test_that("the streams of all chains must be R integers", {
  top <- .Machine$integer.max
  expect_identical(generator_args(1, "lecuyer", top)$lecuyerstream, top)
  expect_identical(generator_args(1, "lecuyer", top - 3, chains = 4)$lecuyerstream, top - 3L)
  expect_error(generator_args(1, "lecuyer", top - 2, chains = 4),
               "'stream' + 'chains' - 1 must be at most 2147483647", fixed = TRUE)
  expect_error(generator_args(1, "lecuyer", top - 2, chains = 4),
               "with 4 chains 'stream' can be at most 2147483644", fixed = TRUE)
})

test_that("a fit refuses chains whose streams leave the int range, before sampling", {
  Y <- matrix(c(0, 1, 1, 0, 1, 0), 3)
  X <- diag(6)[, 1:2]
  expect_error(morvak(Y = Y, X = X, burnin = 1, mcmc = 1, seed = 1, verbose = FALSE,
                      stream = .Machine$integer.max, chains = 2),
               "'stream' + 'chains' - 1 must be at most 2147483647", fixed = TRUE)
})
