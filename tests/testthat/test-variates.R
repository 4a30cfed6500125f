# The scalar variate functions: rigamma(), richisq(), rbern(), rnchypgeom().

# Chi-square goodness of fit of whole-number draws x to probabilities prob on
# the values support; neighbouring cells are pooled until each expects 5.
chisq_gof <- function(x, support, prob) {
  expected <- prob * length(x)
  observed <- tabulate(match(x, support), nbins = length(support))
  stopifnot(sum(observed) == length(x))  # no draw outside the support
  group <- integer(length(support))
  g <- 1L
  acc <- 0
  for (i in seq_along(support)) {
    group[i] <- g
    acc <- acc + expected[i]
    if (acc >= 5) {
      g <- g + 1L
      acc <- 0
    }
  }
  group[group == g & g > 1L] <- g - 1L  # a short last group joins its neighbour
  o <- tapply(observed, group, sum)
  e <- tapply(expected, group, sum)
  stat <- sum((o - e)^2 / e)
  pchisq(stat, length(o) - 1L, lower.tail = FALSE)
}

test_that("rigamma and richisq draw reciprocals of gamma and chi-square variates", {
  for (case in list(c(0.5, 1), c(1, 3), c(4, 0.2))) {
    x <- rigamma(2000, shape = case[1], scale = case[2], seed = 11)
    expect_true(all(x > 0))
    expect_gt(ks.test(1 / x, pgamma, shape = case[1], rate = case[2])$p.value, 0.01,
              label = paste(case, collapse = ", "))
  }
  for (df in c(0.7, 2, 9)) {
    x <- richisq(2000, df = df, seed = 12)
    expect_gt(ks.test(1 / x, pchisq, df = df)$p.value, 0.01, label = df)
  }
})

test_that("rbern draws zeros and ones with the given probability", {
  x <- rbern(4000, prob = 0.3, seed = 13)
  expect_type(x, "integer")
  expect_setequal(unique(x), c(0L, 1L))
  expect_gt(binom.test(sum(x), length(x), 0.3)$p.value, 0.01)
  # probabilities recycled: positions 1, 3, 5, ... have p = 0.9
  x <- rbern(4000, prob = c(0.9, 0.1), seed = 13)
  odd <- x[c(TRUE, FALSE)]
  expect_gt(binom.test(sum(odd), length(odd), 0.9)$p.value, 0.01)
  expect_identical(rbern(6, prob = c(0, 1, 1)), rep(c(0L, 1L, 1L), 2))
})

test_that("rnchypgeom draws from Fisher's noncentral hypergeometric distribution", {
  skip_if_not_installed("BiasedUrn")
  cases <- read.table(header = TRUE, text = "
    m1 n1 n2 psi delta
    10 15 20 2   0
    10 15 20 0.3 1e-6
    30 50 40 5   1e-10
    25 30 10 0.8 0
    12 40 40 1   1e-8")
  for (i in seq_len(nrow(cases))) {
    cs <- cases[i, ]
    x <- rnchypgeom(3000, cs$m1, cs$n1, cs$n2, cs$psi, cs$delta, seed = 40 + i)
    expect_type(x, "integer")
    support <- max(0, cs$m1 - cs$n2):min(cs$n1, cs$m1)
    prob <- BiasedUrn::dFNCHypergeo(support, m1 = cs$n1, m2 = cs$n2, n = cs$m1, odds = cs$psi)
    expect_gt(chisq_gof(x, support, prob), 0.01, label = paste(cs, collapse = " "))
  }
  # psi = 1 is the central hypergeometric distribution of stats::dhyper
  x <- rnchypgeom(3000, m1 = 12, n1 = 40, n2 = 40, psi = 1, seed = 30)
  expect_gt(chisq_gof(x, 0:12, dhyper(0:12, 40, 40, 12)), 0.01)
  # a single possible value, position by position
  expect_identical(rnchypgeom(6, m1 = c(5, 7), n1 = 10, n2 = 0, psi = c(0.5, 3, 9)),
                   rep(c(5L, 7L), 3))
})

test_that("the scalar functions recycle their parameters and reproduce from seeds", {
  calls <- list(
    function(...) rigamma(9, shape = c(1, 2, 3), scale = c(1, 5), ...),
    function(...) richisq(9, df = c(1, 4), ...),
    function(...) rbern(9, prob = c(0.2, 0.7), ...),
    function(...) rnchypgeom(9, m1 = c(4, 8), n1 = c(10, 12, 14), n2 = 9, psi = c(1, 2), ...))
  expanded <- list(
    function(...) rigamma(9, shape = rep_len(1:3, 9), scale = rep_len(c(1, 5), 9), ...),
    function(...) richisq(9, df = rep_len(c(1, 4), 9), ...),
    function(...) rbern(9, prob = rep_len(c(0.2, 0.7), 9), ...),
    function(...) rnchypgeom(9, m1 = rep_len(c(4, 8), 9), n1 = rep_len(c(10, 12, 14), 9),
                             n2 = rep(9, 9), psi = rep_len(c(1, 2), 9), ...))
  for (i in seq_along(calls)) {
    expect_identical(calls[[i]](seed = 5), expanded[[i]](seed = 5))
    set.seed(17)
    a <- calls[[i]]()
    set.seed(17)
    expect_identical(calls[[i]](), a)
    expect_identical(calls[[i]](seed = 3, rng = "lecuyer", stream = 4),
                     calls[[i]](seed = 3, rng = "lecuyer", stream = 4))
    expect_length(calls[[i]](seed = 1), 9L)
  }
  expect_identical(rigamma(0, 1), double(0))
  expect_identical(rbern(0, 0.5), integer(0))
})

test_that("bad arguments of the scalar functions are refused before any seed is drawn", {
  bad <- list(
    list(quote(rigamma(3, shape = 0)), "'shape' must be positive and finite"),
    list(quote(rigamma(3, shape = 1, scale = c(1, -2))), "'scale' must be positive and finite"),
    list(quote(rigamma(3, shape = Inf)), "'shape' must be positive and finite"),
    list(quote(richisq(3, df = 0)), "'df' must be positive and finite"),
    list(quote(richisq(NA, df = 1)), "'n' must be one whole number >= 0"),
    list(quote(rbern(3, prob = 1.1)), "'prob' must lie in [0, 1]"),
    list(quote(rbern(3, prob = NA)), "'prob' must lie in [0, 1]"),
    list(quote(rbern(3, prob = "a")), "'prob' must be a numeric vector"),
    list(quote(rnchypgeom(3, m1 = 2.5, n1 = 3, n2 = 3, psi = 1)), "'m1' must be whole numbers >= 0"),
    list(quote(rnchypgeom(3, m1 = 2, n1 = -1, n2 = 3, psi = 1)), "'n1' must be whole numbers >= 0"),
    list(quote(rnchypgeom(3, m1 = 2, n1 = 3, n2 = 3, psi = 0)), "'psi' must be positive and finite"),
    list(quote(rnchypgeom(3, m1 = 2, n1 = 3, n2 = 3, psi = 1, delta = NaN)), "'delta' must be finite"),
    list(quote(rnchypgeom(3, m1 = c(2, 7), n1 = 3, n2 = 3, psi = 1)), "'m1' must not exceed 'n1' + 'n2'"),
    list(quote(rbern(3, 0.5, rng = "wichmann")), "'rng' must be \"mersenne\" or \"lecuyer\""))
  expect_refused_before_drawing(bad)
})

test_that("arguments the library could not draw with are refused in R, in the user's terms", {
  # expression, the start of its message: each is refused by the function
  # the user called, naming the user's argument, with nothing drawn
  top <- .Machine$integer.max
  cases <- list(
    list(quote(rigamma(5, shape = 1e-300)), "'shape' must be positive and finite, from 1e-15"),
    list(quote(rigamma(5, shape = 1e308)), "'shape' must be positive and finite, from 1e-15"),
    list(quote(richisq(5, 1e-300)), "'df' must be positive and finite, from 2e-15"),
    list(quote(richisq(5, 1e308)), "'df' must be positive and finite, from 2e-15"),
    list(quote(rmvt(5, diag(2), 1e-300)), "'df' must be positive and finite, from 2e-15"),
    list(quote(rmvt(5, diag(2), 1e308)), "'df' must be positive and finite, from 2e-15"),
    list(quote(rdirich(5, 1e-300)), "'alpha' must hold positive, finite numbers, from 1e-15"),
    list(quote(rdirich(5, c(1, 1e308))), "'alpha' must hold positive, finite numbers, from 1e-15"),
    list(quote(rnchypgeom(5, 10, 15, 20, psi = 1e300)), "'psi' must be positive and finite, from 1e-100"),
    list(quote(rnchypgeom(5, 10, 15, 20, psi = 1e-300)), "'psi' must be positive and finite, from 1e-100"),
    list(quote(rmvnorm(top, c(0, 0))), "'n' = 2147483647 draws of 2 values each exceed"),
    list(quote(rdirich(top, c(1, 1))), "'n' = 2147483647 draws of 2 values each exceed"),
    list(quote(rwish(top, 3, diag(2))), "'n' = 2147483647 draws of 4 matrix elements each exceed"),
    list(quote(rtnorm(5, lower = NA)), "'lower' must not be NA: give -Inf for no lower bound"),
    list(quote(rtnorm(5, upper = c(1, NA))), "'upper' must not be NA: give Inf for no upper bound"),
    list(quote(rtnorm(5, lower = 1, method = "slice", iter = top)),
         "'iter' must be whole numbers >= 1 and at most 1e6"))
  for (case in cases) {
    set.seed(3)
    before <- .Random.seed
    err <- tryCatch(eval(case[[1]]), error = identity)
    label <- deparse(case[[1]])
    expect_s3_class(err, "error")
    expect_true(startsWith(conditionMessage(err), case[[2]]), label = label)
    expect_identical(deparse(conditionCall(err)), label)
    expect_identical(.Random.seed, before, label = label)
  }
})

test_that("margins in the billions are drawn without a table over the whole support", {
  # rnchypgeom(1, 2e9, 2.1e9, 2e9, 1) once asked for a 16 GB table
  x <- rnchypgeom(20, 2e9, 2.1e9, 2e9, 1, seed = 1)
  mean <- 2e9 * 2.1e9 / 4.1e9
  sd <- sqrt(mean * 2e9 / 4.1e9 * 2.1e9 / (4.1e9 - 1))
  expect_true(all(abs(x - mean) < 6 * sd))
})

test_that("rnchypgeom draws what the entry point draws, with the table kept while parameters repeat", {
  args <- list(m1 = c(10, 10, 30), n1 = c(15, 15, 40), n2 = c(20, 20, 60, 20),
               psi = c(2, 2, 2, 0.5, 2), delta = c(0, 1e-8))
  n <- 60L
  via_r <- do.call(rnchypgeom, c(list(n), args, list(seed = 17)))
  raw <- .C(morvak:::C_rnchypgeomFromR, n = n, args$m1, args$n1, args$n2, args$psi,
            args$delta, lengths(args), out = double(n), uselecuyer = 0L,
            seedarray = rep(17L, 6L), lecuyerstream = 1L)$out
  expect_identical(via_r, as.integer(raw))
  expect_type(via_r, "integer")
})
