d <- three_responses(60, 41)
d$y3[2] <- NA             # one missing response: a bivariate probability
d[4, c("y1", "y3")] <- NA  # two missing: a univariate one
fit <- morvak(cbind(y1, y2, y3) ~ x, data = d, burnin = 30, mcmc = 40, chains = 2, seed = 6,
              verbose = FALSE)
tfit <- update(fit, link = "t")

# The probability of subject i's observed responses at draw s, from mvtnorm:
# the normal orthant probability, or for the t-link (7.3 degrees of freedom,
# which pmvt cannot take) its mixture over the scale variable, by integrate.
reference <- function(fit, i, s) {
  b <- as.matrix(fit)[s, ]
  eta <- c(b["y1:(Intercept)"] + b["y1:x"] * d$x[i], b["y2:(Intercept)"] + b["y2:x"] * d$x[i],
           b["y3:(Intercept)"] + b["y3:x"] * d$x[i])
  R <- diag(3)
  R[upper.tri(R)] <- b[c("R(y1,y2)", "R(y1,y3)", "R(y2,y3)")]
  R <- R + t(R) - diag(3)
  y <- unlist(d[i, c("y1", "y2", "y3")])
  keep <- !is.na(y)
  sign <- 2 * y[keep] - 1
  corr <- (sign %o% sign) * R[keep, keep, drop = FALSE]
  normal <- function(upper) {
    if (length(upper) == 1) return(pnorm(upper))
    mvtnorm::pmvnorm(upper = upper, corr = corr, algorithm = mvtnorm::TVPACK(1e-15))[1]
  }
  if (fit$link == "probit") return(normal(sign * eta[keep]))
  nu <- 7.3
  density <- function(s) exp(log(2) + nu / 2 * log(nu / 2) - lgamma(nu / 2) + (nu - 1) * log(s) -
                               nu * s^2 / 2)
  limits <- sign * eta[keep] / sqrt(2.3885344)
  integrate(function(s) vapply(s, function(v) density(v) * normal(v * limits), 0), 0, Inf,
            rel.tol = 1e-10, abs.tol = 0)$value
}

test_that("log_lik is the log probability of each subject's observed responses", {
  skip_if_not_installed("mvtnorm")
  for (f in list(fit, tfit)) {
    ll <- log_lik(f)
    expect_identical(dim(ll), c(80L, 60L))
    for (i in c(1, 2, 4)) for (s in c(3, 77)) {
      expect_equal(ll[s, i], log(reference(f, i, s)), tolerance = 1e-8, ignore_attr = TRUE,
                   label = sprintf("%s link, subject %d, draw %d", f$link, i, s))
    }
  }
})

test_that("log_lik: integer-df t references from pmvt, and several processes agree", {
  skip_if_not_installed("mvtnorm")
  # the orthant probability behind the t-link, at an integer df for pmvt
  R <- matrix(c(1, -.4, .3, -.4, 1, .5, .3, .5, 1), 3)
  b <- c(0.4, -1.2, 0.8)
  for (df in c(3, 8)) {
    p <- .Call(morvak:::C_pattern_probabilities, matrix(1, 1, 3), diag(3), b,
               matrix(0, 1, 3), matrix(R[upper.tri(R)][c(1, 2, 3)], 1), df, 1, FALSE, 1e-3, 1L, NULL, NULL)
    expect_equal(p[1, 1], mvtnorm::pmvt(upper = b, corr = R, df = df,
                                        algorithm = mvtnorm::TVPACK(1e-15))[1], tolerance = 1e-9)
  }
  if (.Platform$OS.type != "windows") expect_identical(log_lik(fit, cores = 2), log_lik(fit))
})

test_that("a subject with no observed response contributes 0", {
  dm <- d
  dm[5, c("y1", "y2", "y3")] <- NA
  f <- update(fit, data = dm, mcmc = 4, chains = 1)
  expect_identical(log_lik(f)[, 5], rep(0, 4))
})

test_that("loo and waic use the log-likelihood and the chains' relative efficiencies", {
  ll <- log_lik(fit)
  r_eff <- loo::relative_eff(exp(ll), chain_id = rep(1:2, each = 40))
  l <- suppressWarnings(loo(fit))
  expect_s3_class(l, "psis_loo")
  expect_identical(dim(l$pointwise)[1], 60L)
  expect_equal(l$estimates, suppressWarnings(loo::loo(ll, r_eff = r_eff))$estimates)
  w <- suppressWarnings(waic(fit))
  expect_equal(w$estimates, suppressWarnings(loo::waic(ll))$estimates)
  cmp <- suppressWarnings(loo_compare(fit, tfit))
  expect_s3_class(cmp, "compare.loo")
  expect_setequal(rownames(cmp), c("fit", "tfit"))
  expect_identical(unname(suppressWarnings(loo_compare(l, loo(tfit)))[, "elpd_diff"]),
                   unname(cmp[, "elpd_diff"]))
})

test_that("log_lik of new subjects takes their responses from newdata", {
  new <- d[1:3, ]
  expect_equal(log_lik(fit, newdata = new), log_lik(fit)[, 1:3], ignore_attr = TRUE)
  expect_error(log_lik(fit, newdata = d[1:3, "x", drop = FALSE]), "'newdata' must hold the responses")
  expect_error(log_lik(fit, cores = 0), "'cores' must be one whole number >= 1")
})

test_that("rows of many responses are grouped by their own patterns", {
  # With 21 responses, all 0 and the pattern below once had the same base-3
  # code modulo 2^32 (its digits, less one, are 2^32 in balanced ternary), so
  # the second row was given the first row's probability. With identity
  # correlations and zero means each row's probability is 2^-(observed).
  p <- 21
  digits <- integer(p)
  x <- 2^32
  for (j in p:1) {
    r <- x %% 3
    x <- x %/% 3
    if (r == 2) {
      r <- -1
      x <- x + 1
    }
    digits[j] <- r
  }
  second <- c(NA, 0, 1)[digits + 2]
  patterns <- rbind(rep(0, p), second)
  prob <- .Call(morvak:::C_pattern_probabilities, patterns, matrix(0, 2 * p, 1), NULL,
                matrix(0, 1, 1), matrix(0, 1, p * (p - 1) / 2), 0, 1, FALSE, 1e-3, 1L, NULL, NULL)
  expect_equal(prob[1, ], 2^-c(p, sum(!is.na(second))), tolerance = 1e-12)
})

# Six responses: from four observed responses on the probabilities come from
# the lattice rules, to 1e-3 relative.
six_responses <- function(n, seed) {
  set.seed(seed)
  d <- data.frame(x = rnorm(n))
  R <- 0.4 + 0.6 * diag(6)
  R[1, 2] <- R[2, 1] <- -0.3
  X <- morvak:::response_design(cbind(x = d$x), 6)
  y <- morvak:::simulate_responses(X, rep(c(.3, -.6), 6) * rep(c(1, -1, 1), each = 4), R)
  d[paste0("y", 1:6)] <- as.data.frame(y)
  d
}

test_that("from four responses on, log_lik is the orthant probability to 1e-3", {
  skip_if_not_installed("mvtnorm")
  d6 <- six_responses(30, 17)
  d6$y4[3] <- NA  # five observed responses
  f <- morvak(cbind(y1, y2, y3, y4, y5, y6) ~ x, data = d6, burnin = 20, mcmc = 10, chains = 1,
              seed = 3, verbose = FALSE)
  ll <- log_lik(f)
  b <- as.matrix(f)
  R <- diag(6)
  for (s in c(2, 9)) for (i in c(1, 3)) {
    eta <- vapply(1:6, function(j) b[s, sprintf("y%d:(Intercept)", j)] +
                    b[s, sprintf("y%d:x", j)] * d6$x[i], 0)
    for (j in 1:5) for (l in (j + 1):6) R[j, l] <- R[l, j] <- b[s, sprintf("R(y%d,y%d)", j, l)]
    y <- unlist(d6[i, paste0("y", 1:6)])
    keep <- !is.na(y)
    sign <- 2 * y[keep] - 1
    set.seed(1)
    p <- mvtnorm::pmvnorm(upper = sign * eta[keep], corr = (sign %o% sign) * R[keep, keep],
                          algorithm = mvtnorm::GenzBretz(maxpts = 1e6, abseps = 0, releps = 1e-5))
    expect_equal(exp(ll[s, i]), p[1], tolerance = 1e-3, ignore_attr = TRUE,
                 label = sprintf("subject %d, draw %d", i, s))
  }
  expect_identical(log_lik(f), ll)  # the same fit gives the same log_lik
  # a looser tolerance: the same probabilities to that accuracy
  expect_equal(exp(log_lik(f, tolerance = 0.03)), exp(ll), tolerance = 0.03)
  expect_error(log_lik(f, tolerance = 0), "'tolerance' must be one number in \\(0, 0.1\\]")
  expect_error(log_lik(f, tolerance = c(1e-3, 1e-2)), "'tolerance' must be one number")
})

test_that("normal and t orthant probabilities in 4, 6 and 8 dimensions agree with mvtnorm", {
  skip_if_not_installed("mvtnorm")
  set.seed(5)
  cases <- list(list(d = 4, b = c(0.2, -0.4, 1, 0.5)),
                list(d = 6, b = c(0.8, 0.1, -0.3, 1.2, 0.4, 0.6)),
                list(d = 8, b = c(-1, 0.5, 0.2, 1.5, -0.2, 0.9, 0.3, 0.7)),
                list(d = 6, b = c(-3.2, -2.8, -2, 0.5, 0.3, 1)))  # near 1e-6 (probit)
  for (case in cases) {
    d <- case$d
    A <- matrix(rnorm(d * d), d)
    R <- cov2cor(crossprod(A) + diag(d))
    for (df in c(0, 7)) {
      p <- .Call(morvak:::C_pattern_probabilities, matrix(1, 1, d), diag(d), case$b,
                 matrix(0, 1, d), matrix(t(R)[lower.tri(R)], 1), df, 1, FALSE, 1e-3, 1L, NULL, NULL)[1, 1]
      algorithm <- mvtnorm::GenzBretz(maxpts = 5e5, abseps = 0, releps = 1e-4)
      set.seed(2)
      ref <- if (df == 0) mvtnorm::pmvnorm(upper = case$b, corr = R, algorithm = algorithm)
             else mvtnorm::pmvt(upper = case$b, corr = R, df = df, algorithm = algorithm)
      expect_equal(p, ref[1], tolerance = 1e-3 + 3 * attr(ref, "error") / ref[1],
                   label = sprintf("d = %d, df = %g, P = %.2g", d, df, ref[1]))
    }
  }
})

test_that("log_lik gives the same values on any number of threads", {
  d6 <- six_responses(40, 23)
  d6$y5[1:6] <- NA  # five observed responses: the lattice rules
  f <- morvak(cbind(y1, y2, y3, y4, y5, y6) ~ x, data = d6, burnin = 10, mcmc = 12,
              chains = 2, seed = 4, verbose = FALSE)
  threads <- if (morvak:::threads_supported()) 3L else 1L
  ll <- log_lik(f, threads = 1)
  expect_identical(log_lik(f, threads = threads), ll)
  expect_identical(log_lik(f, threads = threads, progress = TRUE), ll)
  expect_identical(suppressWarnings(loo(f, threads = threads))$estimates,
                   suppressWarnings(loo(f, threads = 1))$estimates)
  expect_error(log_lik(f, threads = 0), "'threads' must be one whole number >= 1")
  # by default the threads the fit was made with
  f$settings$threads <- 0L
  expect_error(log_lik(f), "'threads' must be one whole number >= 1")
  expect_error(loo(f), "'threads' must be one whole number >= 1")
})

test_that("rows with the same responses and covariates share a value, and only those", {
  # Each row against the same row computed alone: a repeat of row 1, rows
  # that differ from it only in one covariate or one offset of a single
  # response, or in its pattern, each at three and five responses.
  for (p in c(3, 5)) {
    base <- c(0.3, -0.2, 0.5, 0.1, -0.4)[seq_len(p)]
    rows <- list(list(y = rep(1, p), x = base, off = 0),
                 list(y = rep(1, p), x = base, off = 0),
                 list(y = rep(1, p), x = replace(base, p, base[p] + 0.25), off = 0),
                 list(y = rep(1, p), x = base, off = c(rep(0, p - 1), 0.3)),
                 list(y = c(0, rep(1, p - 1)), x = base, off = 0),
                 list(y = rep(1, p), x = base, off = 0))
    R <- matrix(0.3, p, p) + 0.7 * diag(p)
    corr <- matrix(t(R)[lower.tri(R)], 2, p * (p - 1) / 2, byrow = TRUE)
    beta <- rbind(c(1, 0.4), c(0.7, -0.2))
    one <- function(r) {
      X <- cbind(r$x, rep(1, p))
      .Call(morvak:::C_pattern_probabilities, matrix(r$y, 1), X, rep_len(r$off, p), beta, corr,
            0, 1, TRUE, 1e-3, 1L, NULL, NULL)
    }
    alone <- vapply(rows, function(r) one(r)[, 1], numeric(2))
    all <- .Call(morvak:::C_pattern_probabilities, do.call(rbind, lapply(rows, `[[`, "y")),
                 do.call(rbind, lapply(rows, function(r) cbind(r$x, 1))),
                 unlist(lapply(rows, function(r) rep_len(r$off, p))), beta, corr, 0, 1, TRUE,
                 1e-3, 1L, NULL, NULL)
    expect_identical(all[, ], alone, label = sprintf("%d responses", p))
    expect_identical(all[, 2], all[, 1])
    expect_true(all(all[, 3:5] != all[, 1]))
  }
})

test_that("draws = uses that many draws, evenly over the chains", {
  ll <- log_lik(fit)
  thinned <- c(seq(4, 40, 4), 40 + seq(4, 40, 4))
  expect_identical(log_lik(fit, draws = 20), ll[thinned, ])
  expect_identical(log_lik(fit, draws = 80), ll)
  expect_identical(log_lik(fit, draws = 2), ll[c(40, 80), , drop = FALSE])
  l <- suppressWarnings(loo(fit, draws = 20))
  r_eff <- loo::relative_eff(exp(ll[thinned, ]), chain_id = rep(1:2, each = 10))
  expect_equal(l$estimates, suppressWarnings(loo::loo(ll[thinned, ], r_eff = r_eff))$estimates)
  for (bad in list(21, 0, 82, 2.5, "a", c(2, 4), NA))
    expect_error(log_lik(fit, draws = bad), "'draws' must be", label = format(bad))
  expect_error(log_lik(fit, draws = 21), "a multiple of the 2 chains, at most 80")
  single <- update(fit, mcmc = 5, chains = 1)
  expect_error(loo(single, draws = 1), "loo needs at least 2 draws")
  expect_identical(dim(log_lik(single, draws = 3)), c(3L, 60L))
})

test_that("probabilities that miss their tolerance at the largest rules are reported once", {
  # Nearly singular correlations far in the tail: at a tolerance of 1e-6
  # the largest lattice rule leaves an estimated relative error near 1e-3
  # (mvtnorm: 2.968e-20).
  R <- matrix(c(1, -0.316, 0.32, 0.664, 0.822, -0.316, 1, 0.463, -0.234, -0.77, 0.32, 0.463,
                1, 0.502, -0.031, 0.664, -0.234, 0.502, 1, 0.619, 0.822, -0.77, -0.031, 0.619,
                1), 5)
  b <- c(-4.5, -4, -3, 0.207, -1.898)
  set.seed(2)
  d5 <- data.frame(matrix(rbinom(100, 1, 0.5), 20, 5, dimnames = list(NULL, paste0("y", 1:5))))
  f <- morvak(cbind(y1, y2, y3, y4, y5) ~ 1, data = d5, burnin = 2, mcmc = 1, chains = 1, seed = 1,
              verbose = FALSE)
  draw <- matrix(c(b, t(R)[lower.tri(R)]), 1, dimnames = list(NULL, coda::varnames(f$draws)))
  f$draws <- coda::mcmc(draw)
  new <- data.frame(y1 = c(1, 1, 1, 0), y2 = 1, y3 = 1, y4 = 1, y5 = 1)
  expect_warning(ll <- log_lik(f, newdata = new, tolerance = 1e-6),
                 paste("^3 of 4 probabilities did not reach the relative accuracy",
                       "'tolerance' = 1e-06 .*relative error is up to 0.00098$"))
  expect_equal(exp(ll[1, 1:3]), rep(2.968e-20, 3), tolerance = 1e-3, ignore_attr = TRUE)
  expect_no_warning(log_lik(f, newdata = new, tolerance = 1e-3))
})

test_that("an interrupt stops a long log-likelihood within about a second", {
  skip_on_os("windows")
  skip_on_cran()
  # One probability in 30 dimensions at a tolerance of 1e-7 takes the
  # largest rules, many seconds: the lattice sum itself must hear of the
  # interrupt.
  lib <- dirname(find.package("morvak"))
  output <- interrupted_child_output(c(
    sprintf('library(morvak, lib.loc = "%s")', lib),
    'd <- 30',
    'R <- matrix(0.5, d, d) + 0.5 * diag(d)',
    'patterns <- matrix(1, 4, d)',
    'threads <- if (morvak:::threads_supported()) 2L else 1L',
    'cat("started\\n")',
    'began <- proc.time()[["elapsed"]]',
    'r <- tryCatch(.Call(morvak:::C_pattern_probabilities, patterns, matrix(1, 4 * d, 1),',
    '                    NULL, matrix(c(-1, -2), 2), matrix(R[upper.tri(R)], 2, d * (d - 1) / 2,',
    '                    byrow = TRUE), 0, 1, TRUE, 1e-7, threads, NULL, NULL),',
    '              interrupt = function(e) proc.time()[["elapsed"]] - began)',
    'cat(if (is.numeric(r) && length(r) == 1) r else "finished", "\\n")'))
  expect_length(output, 2L)
  expect_match(output[2], "^[0-9.]+$")
  expect_lt(as.numeric(output[2]), 0.3 + 1.2)
})
