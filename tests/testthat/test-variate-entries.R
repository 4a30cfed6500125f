# The random-variate entry points called directly through .C, as other
# packages' code could call them: recycling, output layout, the kept
# generator of rwishFromR and the error paths.

# Calls an entry point with its generator arguments and returns `out`.
raw_call <- function(entry, ..., use = 0L, seed = 7L, stream = 1L) {
  .C(entry, ..., uselecuyer = as.integer(use),
     seedarray = as.integer(rep_len(seed, 6L)), lecuyerstream = as.integer(stream),
     NAOK = TRUE, PACKAGE = "morvak")$out
}

# Every scalar entry point, called with parameter vectors `p` (a named list in
# the order of the entry point's parameters); the lengths are passed as each
# entry point expects them.
scalar_entries <- list(
  rtnormFromR = function(n, p, ...) raw_call("rtnormFromR", out = double(n), n = n,
    p$mean, length(p$mean), p$var, length(p$var), p$below, length(p$below),
    p$above, length(p$above), ...),
  rtnormcomboFromR = function(n, p, ...) raw_call("rtnormcomboFromR", n = n,
    p$mean, p$var, p$below, p$above, lengths(p[c("mean", "var", "below", "above")]),
    out = double(n), ...),
  rtbnormsliceFromR = function(n, p, ...) raw_call("rtbnormsliceFromR", n = n,
    p$mean, p$var, p$below, p$iter, lengths(p[c("mean", "var", "below", "iter")]),
    out = double(n), ...),
  rtanormsliceFromR = function(n, p, ...) raw_call("rtanormsliceFromR", n = n,
    p$mean, p$var, p$above, p$iter, lengths(p[c("mean", "var", "above", "iter")]),
    out = double(n), ...),
  rtbnormcomboFromR = function(n, p, ...) raw_call("rtbnormcomboFromR", n = n,
    p$mean, p$var, p$below, p$iter, lengths(p[c("mean", "var", "below", "iter")]),
    out = double(n), ...),
  rtanormcomboFromR = function(n, p, ...) raw_call("rtanormcomboFromR", n = n,
    p$mean, p$var, p$above, p$iter, lengths(p[c("mean", "var", "above", "iter")]),
    out = double(n), ...),
  rigammaFromR = function(n, p, ...) raw_call("rigammaFromR", n = n,
    p$alpha, p$beta, lengths(p[c("alpha", "beta")]), out = double(n), ...),
  richisqFromR = function(n, p, ...) raw_call("richisqFromR", n = n,
    p$nu, length(p$nu), out = double(n), ...),
  rbernFromR = function(n, p, ...) raw_call("rbernFromR", n = n,
    p$p, length(p$p), out = double(n), ...),
  rnchypgeomFromR = function(n, p, ...) raw_call("rnchypgeomFromR", n = n,
    p$m1, p$n1, p$n2, p$psi, p$delta, lengths(p[c("m1", "n1", "n2", "psi", "delta")]),
    out = double(n), ...)
)

# Valid parameters of different, partly coprime lengths for each of them;
# every combination the draws meet is valid. The one-sided combination forms
# get truncation points that reach all three of their methods.
scalar_params <- list(
  rtnormFromR = list(mean = c(0, 1), var = c(1, 4, 0.25), below = c(-1, 0, 0.5, -Inf),
                     above = c(2, 3, Inf)),
  rtnormcomboFromR = list(mean = c(0, 1), var = c(1, 4, 0.25), below = c(-1, 0, 0.5, -Inf),
                          above = c(2, 3, Inf)),
  rtbnormsliceFromR = list(mean = c(0, 1), var = c(1, 2, 0.5), below = c(3, 4, 5),
                           iter = c(5L, 10L, 15L, 20L)),
  rtanormsliceFromR = list(mean = c(0, 1), var = c(1, 2, 0.5), above = c(-3, -4, -5),
                           iter = c(5L, 10L, 15L, 20L)),
  rtbnormcomboFromR = list(mean = c(0, 1), var = c(1, 2, 0.5), below = c(-1, 1, 8),
                           iter = c(5L, 10L)),
  rtanormcomboFromR = list(mean = c(0, 1), var = c(1, 2, 0.5), above = c(1, -1, -8),
                           iter = c(5L, 10L)),
  rigammaFromR = list(alpha = c(0.5, 2, 5), beta = c(1, 3)),
  richisqFromR = list(nu = c(1, 3, 10)),
  rbernFromR = list(p = c(0.2, 0.5, 0.9)),
  rnchypgeomFromR = list(m1 = c(5, 10), n1 = c(10, 12, 15), n2 = c(8, 20),
                         psi = c(0.5, 1, 3), delta = c(0, 1e-8))
)

test_that("each scalar entry point recycles every parameter vector on its own", {
  n <- 37L
  for (entry in names(scalar_entries)) {
    p <- scalar_params[[entry]]
    recycled <- scalar_entries[[entry]](n, p)
    expanded <- scalar_entries[[entry]](n, lapply(p, rep_len, length.out = n))
    expect_identical(recycled, expanded, label = entry)
    # the parameters reach the draws: other parameters give other draws
    if (entry != "rbernFromR")
      expect_false(identical(recycled, scalar_entries[[entry]](n, lapply(p, rev))),
                   label = entry)
    # the same arguments give the same draws on every call
    expect_identical(scalar_entries[[entry]](n, p), recycled, label = entry)
  }
})

test_that("draw k uses element k mod L of each vector", {
  # Equal bounds pin every draw to the bound of its position; the mean and
  # variance vectors have other lengths and must not disturb that.
  out <- scalar_entries$rtnormFromR(7L, list(mean = c(0, 5), var = c(1, 2, 3),
                                               below = c(1, 2, 3), above = c(1, 2, 3)))
  expect_identical(out, rep_len(c(1, 2, 3), 7L))
  # Bernoulli with p 0 or 1 is certain, and the results are exactly 0 and 1.
  out <- scalar_entries$rbernFromR(8L, list(p = c(0, 1, 1)))
  expect_identical(out, rep_len(c(0, 1, 1), 8L))
  # A tiny variance puts each draw at its mean or at the bound nearest to it.
  # With n = 5 and vectors of lengths 2 and 3, draw 4 uses elements 0 and 1.
  out <- scalar_entries$rtnormFromR(5L, list(mean = c(0, 5), var = 1e-20,
                                               below = c(-100, -100, 1), above = c(100, 2, 100)))
  expect_equal(out, c(0, 2, 1, 5, 0), tolerance = 1e-8)
  # No white balls: all m1 balls taken are red, whatever n1 and psi.
  out <- scalar_entries$rnchypgeomFromR(7L, list(m1 = c(1, 2, 3), n1 = c(5, 6), n2 = 0,
                                                 psi = c(0.5, 2), delta = 0))
  expect_identical(out, rep_len(c(1, 2, 3), 7L))
})

test_that("the truncated forms stay inside their bounds", {
  p <- scalar_params$rtnormFromR
  n <- 60L
  for (entry in c("rtnormFromR", "rtnormcomboFromR")) {
    out <- scalar_entries[[entry]](n, p)
    expect_true(all(out >= rep_len(p$below, n) & out <= rep_len(p$above, n)), label = entry)
  }
  for (entry in c("rtbnormsliceFromR", "rtbnormcomboFromR")) {
    p <- scalar_params[[entry]]
    expect_true(all(scalar_entries[[entry]](n, p) >= rep_len(p$below, n)), label = entry)
  }
  for (entry in c("rtanormsliceFromR", "rtanormcomboFromR")) {
    p <- scalar_params[[entry]]
    expect_true(all(scalar_entries[[entry]](n, p) <= rep_len(p$above, n)), label = entry)
  }
})

mvnorm_call <- function(n, mu, sigma, ...) {
  raw_call("rmvnormFromR", n = as.integer(n), as.double(t(mu)), d = ncol(mu),
           nrow(mu), as.double(t(sigma)), out = double(n * ncol(mu)), ...)
}

test_that("rmvnormFromR writes draw k to out[k*d .. k*d + d - 1] from mean row k mod rows", {
  tiny <- diag(1e-24, 3)
  mu <- rbind(c(1, 2, 3), c(4, 5, 6))
  out <- mvnorm_call(3L, mu, tiny)
  expect_equal(out, c(1, 2, 3, 4, 5, 6, 1, 2, 3), tolerance = 1e-9)
  # one mean row serves every draw
  expect_equal(mvnorm_call(4L, mu[2, , drop = FALSE], tiny), rep(c(4, 5, 6), 4L),
               tolerance = 1e-9)
  # recycling the rows is the same as passing them expanded
  S <- matrix(c(2, 0.3, 0.1, 0.3, 1, 0.2, 0.1, 0.2, 1.5), 3)
  expect_identical(mvnorm_call(5L, mu, S), mvnorm_call(5L, mu[c(1, 2, 1, 2, 1), ], S))
})

test_that("rdirichFromR recycles the rows of its table and rmvtFromR its nu vector", {
  alpha <- rbind(c(1, 2, 3), c(0.5, 0.5, 4))
  dirich <- function(a, n = 5L) {
    raw_call("rdirichFromR", n = n, as.double(t(a)), d = ncol(a), nrow(a),
             out = double(n * ncol(a)))
  }
  out <- dirich(alpha)
  expect_identical(out, dirich(alpha[c(1, 2, 1, 2, 1), ]))
  expect_equal(rowSums(matrix(out, ncol = 3, byrow = TRUE)), rep(1, 5))
  mvt <- function(nu, n = 6L) {
    raw_call("rmvtFromR", n = n, as.double(diag(2)), d = 2L, as.double(nu),
             length(nu), out = double(2 * n))
  }
  expect_identical(mvt(c(3, 30)), mvt(rep(c(3, 30), 3)))
  expect_false(identical(mvt(c(3, 30)), mvt(c(30, 3))))
})

wish_call <- function(seed, use = 0L, stream = 1L, v = 4L, S = diag(2)) {
  raw_call("rwishFromR", v = as.integer(v), as.double(t(S)), d = nrow(S),
           out = double(length(S)), use = use, seed = seed, stream = stream)
}

test_that("rwishFromR continues its generator while the generator arguments stay", {
  first <- wish_call(c(11, 0, 0, 0, 0, 0))
  second <- wish_call(c(11, 0, 0, 0, 0, 0))
  expect_false(isTRUE(all.equal(first, second)))
  # The twister reads only seed entry 1, so a change of entry 6 or of the
  # stream rebuilds the generator from the same seed: the sequence restarts.
  expect_identical(wish_call(c(11, 0, 0, 0, 0, 1)), first)
  expect_identical(wish_call(c(11, 0, 0, 0, 0, 1)), second)
  expect_identical(wish_call(c(11, 0, 0, 0, 0, 1), stream = 2L), first)
  # With the multiple-stream generator every entry is a seed: changing one
  # starts another sequence, changing it back restarts the first one.
  a <- wish_call(1:6, use = 1L)
  b <- wish_call(c(1:5, 7), use = 1L)
  expect_false(isTRUE(all.equal(a, b)))
  expect_identical(wish_call(1:6, use = 1L), a)
  # each draw is a symmetric positive definite matrix, written row by row
  W <- matrix(a, 2, byrow = TRUE)
  expect_equal(W, t(W))
  expect_true(all(eigen(W, symmetric = TRUE)$values > 0))
})

test_that("library errors become R errors with the library's report", {
  err <- tryCatch(scalar_entries$rtnormcomboFromR(3L, list(mean = 0, var = 1, below = 1, above = 1)),
                  error = identity)
  expect_s3_class(err, "error")
  expect_match(conditionMessage(err), paste0(
    "^ZEVUVU_INVALID ARGUMENT in rng, double ZEVUVU::rng::rtnorm_combo\\(const double&, ",
    "const double&, const double&, const double&\\), [0-9]+: ",
    "Truncation bound not logically consistent!$"))
  expect_error(scalar_entries$rtbnormsliceFromR(3L, list(mean = 2, var = 1, below = 1, iter = 5L)),
               "Truncation point < mean!")
  expect_error(scalar_entries$rigammaFromR(3L, list(alpha = 1, beta = c(1, -1))), "beta <= 0!")
  expect_error(scalar_entries$rbernFromR(3L, list(p = 1.5)), "p parameter not in\\[0,1\\]!")
  expect_error(mvnorm_call(2L, matrix(0, 1, 2), matrix(c(1, 2, 2, 1), 2)),
               "ZEVUVU", class = "error")
  expect_error(wish_call(5L, v = 1L), "v < S.rows\\(\\)!")
  expect_error(raw_call("rdirichFromR", n = 2L, c(1, 0), d = 2L, 1L, out = double(4)),
               "alpha has elements < 0!")
  # R carries on, and the next call works
  expect_length(scalar_entries$richisqFromR(4L, list(nu = 3)), 4L)
})

test_that("invalid seeds are refused even when nothing is drawn", {
  bad_seeds <- list(c(0, 0, 0, 1, 1, 1), c(1, 1, 1, 0, 0, 0), c(-1, 1, 1, 1, 1, 1))
  messages <- c("First 3 seeds = 0", "Last 3 seeds = 0", "Seed\\[0\\] >= 4294967087")
  for (entry in names(scalar_entries)) {
    for (i in seq_along(bad_seeds)) {
      expect_error(scalar_entries[[entry]](0L, scalar_params[[entry]], use = 1L,
                                           seed = bad_seeds[[i]]),
                   paste0("ZEVUVU RANDOM SEED ERROR in lecuyer.*", messages[i]),
                   label = entry)
    }
  }
  S <- diag(2)
  expect_error(mvnorm_call(0L, matrix(0, 1, 2), S, use = 1L, seed = 0L), "First 3 seeds = 0")
  expect_error(raw_call("rmvtFromR", n = 0L, as.double(S), d = 2L, 3, 1L, out = double(0),
                        use = 1L, seed = 0L), "First 3 seeds = 0")
  expect_error(raw_call("rdirichFromR", n = 0L, c(1, 1), d = 2L, 1L, out = double(0),
                        use = 1L, seed = 0L), "First 3 seeds = 0")
  expect_error(wish_call(0L, use = 1L), "First 3 seeds = 0")
  # the twister accepts every seed, -1 included
  expect_length(scalar_entries$richisqFromR(2L, list(nu = 3), seed = -1L), 2L)
})

test_that("a parameter length below 1 is refused before anything is drawn", {
  for (entry in names(scalar_entries)) {
    p <- scalar_params[[entry]]
    for (name in names(p)) {
      empty <- p
      empty[[name]] <- empty[[name]][0]
      expect_error(scalar_entries[[entry]](3L, empty),
                   sprintf("%s: the length of %s must be at least 1, not 0",
                           entry, c(below = "below", above = "above", alpha = "alpha",
                                    beta = "beta", nu = "nu", p = "p", mean = "mean",
                                    var = "var", iter = "iter", m1 = "m1", n1 = "n1",
                                    n2 = "n2", psi = "psi", delta = "delta")[[name]]),
                   fixed = TRUE, label = paste(entry, name))
    }
  }
  # a negative length too, and for the rtnormFromR layout of lengths
  expect_error(raw_call("rtnormFromR", out = double(2), n = 2L, 0, 1L, 1, -3L, 0, 1L, 1, 1L),
               "rtnormFromR: the length of var must be at least 1, not -3", fixed = TRUE)
  expect_error(raw_call("rmvtFromR", n = 2L, as.double(diag(2)), d = 2L, 3, 0L, out = double(4)),
               "rmvtFromR: the length of nu must be at least 1", fixed = TRUE)
  expect_error(mvnorm_call(2L, matrix(0, 0, 2), diag(2)),
               "rmvnormFromR: the number of mu rows must be at least 1", fixed = TRUE)
  expect_error(raw_call("rdirichFromR", n = 2L, c(1, 1), d = 2L, 0L, out = double(4)),
               "rdirichFromR: the number of alpha rows must be at least 1", fixed = TRUE)
})

test_that("a dimension below 1 is refused before anything is drawn", {
  for (d in c(0L, -2L)) {
    msg <- sprintf("the dimension d must be at least 1, not %d", d)
    expect_error(raw_call("rmvnormFromR", n = 2L, 0, d = d, 1L, 1, out = double(4)),
                 paste("rmvnormFromR:", msg), fixed = TRUE)
    expect_error(raw_call("rmvtFromR", n = 2L, 1, d = d, 3, 1L, out = double(4)),
                 paste("rmvtFromR:", msg), fixed = TRUE)
    expect_error(raw_call("rdirichFromR", n = 2L, 1, d = d, 1L, out = double(4)),
                 paste("rdirichFromR:", msg), fixed = TRUE)
    expect_error(raw_call("rwishFromR", v = 3L, 1, d = d, out = double(4)),
                 paste("rwishFromR:", msg), fixed = TRUE)
  }
  # a refused call leaves the kept Wishart generator alone
  first <- wish_call(21L)
  expect_error(raw_call("rwishFromR", v = 3L, 1, d = 0L, out = double(1), seed = 21L),
               "dimension")
  expect_false(isTRUE(all.equal(wish_call(21L), first)))
})
