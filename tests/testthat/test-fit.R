# A small three-response data set in wide form.
set.seed(101)
n <- 60
d <- data.frame(x = rnorm(n), g = factor(sample(c("a", "b", "c"), n, TRUE)))
Xd <- morvak:::response_design(cbind(x = d$x), 3)
Rtrue <- matrix(c(1, .5, .2, .5, 1, .3, .2, .3, 1), 3)
Ysim <- morvak:::simulate_responses(Xd, c(.2, 1, -.3, .5, 0, -1), Rtrue)
d[c("y1", "y2", "y3")] <- as.data.frame(Ysim)

# One chain: these tests look at a chain's layout, its generator and its
# moves, and compare with the entry point's single chain.
quiet <- function(..., chains = 1) morvak(..., chains = chains, verbose = FALSE)

test_that("draws are named and laid out: coefficients, then R(1,2), R(1,3), R(2,3)", {
  fit <- quiet(cbind(y1, y2, y3) ~ x, data = d, burnin = 3, mcmc = 10, thin = 5, seed = 1)
  expect_s3_class(fit, "morvak")
  expect_true(coda::is.mcmc(fit$draws))
  expect_identical(colnames(fit$draws),
                   c("y1:(Intercept)", "y1:x", "y2:(Intercept)", "y2:x", "y3:(Intercept)", "y3:x",
                     "R(y1,y2)", "R(y1,y3)", "R(y2,y3)"))
  # iterations are kept when their index from 0 is a multiple of thin: 5 and 10,
  # that is iterations 6 and 11 counted from 1
  expect_identical(dim(fit$draws), c(2L, 9L))
  expect_identical(coda::mcpar(fit$draws), c(6, 11, 5))
  r <- as.matrix(fit$draws)[, 7:9]
  expect_true(all(abs(r) < 1))
  expect_identical(fit$link, "probit")
  expect_identical(fit$settings[c("burnin", "mcmc", "thin")], list(burnin = 3L, mcmc = 10L, thin = 5L))

  s <- quiet(cbind(y1, y2, y3) ~ x + g, data = d, shared = c("x", "g"), burnin = 0, mcmc = 5, seed = 1)
  expect_identical(colnames(s$draws),
                   c("y1:(Intercept)", "y2:(Intercept)", "y3:(Intercept)", "x", "gb", "gc",
                     "R(y1,y2)", "R(y1,y3)", "R(y2,y3)"))
  expect_identical(coda::mcpar(s$draws), c(1, 5, 1))
})

test_that("the formula interface stacks the design the matrix interface takes", {
  f <- quiet(cbind(y1, y2, y3) ~ x, data = d, burnin = 10, mcmc = 20, seed = 7)
  m <- quiet(Y = Ysim, X = Xd, burnin = 10, mcmc = 20, seed = 7)
  expect_identical(unclass(f$draws), unclass(m$draws))
  # one shared slope: the covariate in every response's row
  Xs <- cbind(Xd[, c(1, 3, 5)], x = rep(d$x, each = 3))
  fs <- quiet(cbind(y1, y2, y3) ~ x, data = d, shared = "x", burnin = 10, mcmc = 20, seed = 7)
  ms <- quiet(Y = Ysim, X = Xs, burnin = 10, mcmc = 20, seed = 7)
  expect_identical(unname(unclass(fs$draws)), unname(unclass(ms$draws)))
  expect_identical(colnames(m$draws)[1:2], c("y1:(Intercept)", "y1:x"))
  # unnamed matrix columns get generic names
  u <- quiet(Y = unname(Ysim), X = unname(Xd), burnin = 0, mcmc = 2, seed = 7)
  expect_identical(colnames(u$draws), c(paste0("b", 1:6), "R(y1,y2)", "R(y1,y3)", "R(y2,y3)"))
})

test_that("the same seed gives identical draws, set.seed makes a fit reproducible", {
  a <- quiet(cbind(y1, y2, y3) ~ x, data = d, burnin = 20, mcmc = 50, seed = 99)
  b <- quiet(cbind(y1, y2, y3) ~ x, data = d, burnin = 20, mcmc = 50, seed = 99)
  expect_identical(a$draws, b$draws)
  c <- quiet(cbind(y1, y2, y3) ~ x, data = d, burnin = 20, mcmc = 50, seed = 100)
  expect_false(identical(a$draws, c$draws))
  for (link in c("probit", "t")) {
    set.seed(5); s1 <- quiet(cbind(y1, y2, y3) ~ x, data = d, link = link, burnin = 20, mcmc = 50)
    set.seed(5); s2 <- quiet(cbind(y1, y2, y3) ~ x, data = d, link = link, burnin = 20, mcmc = 50)
    expect_identical(s1$draws, s2$draws)
    # the recorded seeds reproduce the fit
    s3 <- quiet(cbind(y1, y2, y3) ~ x, data = d, link = link, burnin = 20, mcmc = 50,
                seed = s1$settings$seed)
    expect_identical(s1$draws, s3$draws)
  }
  l1 <- quiet(Y = Ysim, X = Xd, burnin = 0, mcmc = 20, seed = 3, rng = "lecuyer")
  l2 <- quiet(Y = Ysim, X = Xd, burnin = 0, mcmc = 20, seed = 3, rng = "lecuyer", stream = 2)
  expect_identical(l1$settings$rng, "lecuyer")
  expect_false(identical(l1$draws, l2$draws))
  expect_identical(l2$settings$stream, 2L)
})

test_that("the two links give different chains from the same seed", {
  p <- quiet(Y = Ysim, X = Xd, burnin = 0, mcmc = 20, seed = 3)
  t <- quiet(Y = Ysim, X = Xd, link = "t", burnin = 0, mcmc = 20, seed = 3)
  expect_identical(t$link, "t")
  expect_false(identical(p$draws, t$draws))
})

test_that("missing responses are imputed, not read as 0 or 1", {
  # y2 is 1 wherever it is observed; the other half of it is missing. Read as
  # missing, the intercept of y2 stays large; read as 0 it would fall near 0.
  dm <- d
  dm$y2 <- ifelse(seq_len(n) %% 2 == 0, 1, NA)
  constant <- "y2 is 1 for every subject where it is observed"
  expect_warning(fit <- quiet(cbind(y1, y2, y3) ~ 1, data = dm, burnin = 200, mcmc = 400, seed = 11),
                 constant)
  expect_equal(fit$missing, n / 2)
  expect_gt(quantile(as.matrix(fit$draws)[, "y2:(Intercept)"], 0.05), 1)
  # NaN counts as missing too, and logical responses work as 0/1
  Yn <- as.matrix(dm[c("y1", "y2", "y3")])
  Yl <- Yn == 1
  Yn[is.na(Yn)] <- NaN
  X1 <- morvak:::response_design(matrix(0, n, 0), 3)
  expect_warning(a <- quiet(cbind(y1, y2, y3) ~ 1, data = dm, burnin = 0, mcmc = 30, seed = 4), constant)
  expect_warning(b <- quiet(Y = Yn, X = X1, burnin = 0, mcmc = 30, seed = 4), constant)
  expect_warning(e <- quiet(Y = Yl, X = X1, burnin = 0, mcmc = 30, seed = 4), constant)
  expect_identical(unclass(a$draws), unclass(b$draws))
  expect_identical(unclass(a$draws), unclass(e$draws))
})

test_that("the acceptance rate counts the Metropolis-Hastings moves of each sampler", {
  R0 <- diag(3)
  fit <- quiet(Y = Ysim, X = Xd, burnin = 0, mcmc = 300, seed = 21, R.start = R0,
               sampler = "metropolis")
  r <- rbind(morvak:::upper_triangle(R0), as.matrix(fit$draws)[, 7:9])
  moved <- rowSums(abs(diff(r))) > 0
  expect_equal(fit$acceptance, mean(moved), tolerance = 1e-6)
  expect_gt(fit$acceptance, 0.15)
  expect_lt(fit$acceptance, 0.6)
  # the Gibbs sampler's expanded moves, two per iteration by default
  g <- quiet(Y = Ysim, X = Xd, burnin = 0, mcmc = 300, seed = 21)
  expect_equal(unname(g$moves[1, "expansions proposed"]), 600)
  expect_equal(g$acceptance, unname(g$moves[1, "expansions accepted"] / 600))
  expect_gt(g$acceptance, 0.5)
  # with a coefficient shared by all responses the expanded move holds beta
  # fixed, as often; with an offset there is none
  Xs <- cbind(Xd[, c(1, 3, 5)], x = rep(d$x, each = 3))
  s <- quiet(Y = Ysim, X = Xs, burnin = 0, mcmc = 20, seed = 21)
  expect_equal(unname(s$moves[1, "expansions proposed"]), 40)
  expect_equal(s$acceptance, unname(s$moves[1, "expansions accepted"] / 40))
  o <- quiet(Y = Ysim, X = Xd, burnin = 0, mcmc = 20, seed = 21, offset = rep(0.1, nrow(Ysim)))
  expect_equal(unname(o$moves[1, "expansions proposed"]), 0)
  expect_identical(o$acceptance, NA_real_)
})

test_that("from 12 responses on, the expanded moves are one response's each, on both designs", {
  # 12 responses from a common latent factor: each pass makes one move per
  # response, two passes per iteration, with coefficients per response and
  # shared; no correlation sweeps are left (no slice points)
  set.seed(12)
  n <- 80
  x <- rnorm(n)
  latent <- 0.2 + 0.5 * x + 0.7 * rnorm(n) + matrix(rnorm(12 * n), n)
  Y <- (latent > 0) * 1
  colnames(Y) <- paste0("y", 1:12)
  X <- morvak:::response_design(cbind(x = x), 12)
  own <- quiet(Y = Y, X = X, burnin = 10, mcmc = 30, seed = 3)
  expect_equal(unname(own$moves[1, "expansions proposed"]), 40 * 2 * 12)
  expect_equal(unname(own$moves[1, "slice points"]), 0)
  expect_gt(own$acceptance, 0.7)
  shared <- quiet(Y = Y, X = cbind(1, rep(x, each = 12)), burnin = 10, mcmc = 30, seed = 3)
  expect_equal(unname(shared$moves[1, "expansions proposed"]), 40 * 2 * 12)
  expect_gt(shared$acceptance, 0.3)
  # eleven responses keep the moves of the whole matrix and the sweeps
  eleven <- quiet(Y = Y[, 1:11], X = morvak:::response_design(cbind(x = x), 11),
                  burnin = 10, mcmc = 30, seed = 3)
  expect_equal(unname(eleven$moves[1, "expansions proposed"]), 40 * 2)
  expect_gt(unname(eleven$moves[1, "slice points"]), 0)
  # as do fewer subjects than responses, whose latent sums are singular
  few <- quiet(Y = Y[1:10, ], X = morvak:::response_design(cbind(x = x[1:10]), 12),
               burnin = 10, mcmc = 30, seed = 3)
  expect_equal(unname(few$moves[1, "expansions proposed"]), 40 * 2)
  expect_gt(unname(few$moves[1, "slice points"]), 0)
})

test_that("start values and priors reach both samplers", {
  # with a very strong prior the coefficients stay at its mean
  b0 <- c(2, -1, 0.5, 0, 1, -2)
  for (sampler in c("gibbs", "metropolis")) {
    fit <- quiet(Y = Ysim, X = Xd, burnin = 50, mcmc = 100, seed = 2, b0 = b0, B0 = 1e8,
                 sampler = sampler)
    expect_equal(unname(colMeans(as.matrix(fit$draws))[1:6]), b0, tolerance = 1e-3,
                 label = sampler)
    # and a strong prior on the correlations holds them at its mean
    fit <- quiet(Y = Ysim, X = Xd, burnin = 20, mcmc = 50, seed = 2, r0 = c(.5, .2, .3),
                 R0 = 1e8, R.start = Rtrue, sampler = sampler)
    expect_equal(unname(colMeans(as.matrix(fit$draws))[7:9]), c(.5, .2, .3),
                 tolerance = 1e-3, label = sampler)
    expect_equal(fit$settings$R.start, Rtrue)
  }
  # with a tiny proposal scale the correlations stay at their start values
  fit <- quiet(Y = Ysim, X = Xd, burnin = 0, mcmc = 5, seed = 2, R.start = Rtrue, tune = 1e-7,
               sampler = "metropolis")
  expect_equal(unname(as.matrix(fit$draws)[5, 7:9]), c(.5, .2, .3), tolerance = 1e-5)
})

test_that("sampler = \"metropolis\" gives the .C entry point's draws for the same seeds", {
  for (link in c("probit", "t")) {
    for (rng in c("mersenne", "lecuyer")) {
      fit <- quiet(Y = Ysim, X = Xd, link = link, burnin = 7, mcmc = 30, thin = 3, seed = 17,
                   rng = rng, sampler = "metropolis", R.start = Rtrue, beta.start = 0.1)
      k <- 6L; ncol <- 9L; nstore <- 10L
      g <- morvak:::generator_args(17, rng)
      out <- NULL
      capture.output(out <- .C(morvak:::C_morvak, sampledata = double(nstore * ncol), nstore, ncol,
                as.double(t(Ysim)), length(Ysim), 1L, as.double(Xd), nrow(Xd), ncol(Xd),
                7L, 30L, 3L, g$uselecuyer, g$seedarray, g$lecuyerstream,
                rep(0.1, k), k, 1L, Rtrue, 3L, 3L, double(k), k, 1L, diag(0.01, k), k, k,
                matrix(0, 3, 3), 3L, 3L, diag(0.01, 3), 3L, 3L, as.integer(n), 3L, k,
                as.integer(link == "t"), fit$settings$tune, NAOK = TRUE))
      expect_identical(unname(as.matrix(fit$draws)),
                       matrix(out$sampledata, nstore, ncol, byrow = TRUE))
    }
  }
})

test_that("draws that become non-finite end the fit with an error that says what to do", {
  for (sampler in c("gibbs", "metropolis")) {
    expect_error(quiet(Y = Ysim, X = Xd * 1e155, burnin = 0, mcmc = 20, seed = 1,
                       sampler = sampler),
                 "non-finite at iteration 1.*largest is [0-9.]+e\\+155 .*rescale them")
  }
})

test_that("tune is checked against the chosen sampler's range", {
  bad <- list(list("gibbs", 0), list("gibbs", 2.5), list("gibbs", 21), list("gibbs", "fast"),
              list("metropolis", 0), list("metropolis", 1e-9), list("metropolis", 1e3),
              list("metropolis", NA_real_), list("metropolis", c(0.1, 0.2)))
  for (case in bad) {
    expect_error(quiet(Y = Ysim, X = Xd, mcmc = 5, sampler = case[[1]], tune = case[[2]]),
                 "'tune' must be NULL, \"auto\" or one", label = paste(case, collapse = " "))
  }
  expect_error(quiet(Y = Ysim, X = Xd, mcmc = 5, sampler = "slice"),
               "'sampler' must be \"gibbs\" or \"metropolis\", not \"slice\"")
  fit <- quiet(Y = Ysim, X = Xd, burnin = 0, mcmc = 10, seed = 3, tune = 3)
  expect_equal(unname(fit$moves[1, "expansions proposed"]), 30)
  expect_identical(fit$settings$tune, 3L)
  fit <- quiet(Y = Ysim, X = Xd, burnin = 0, mcmc = 10, seed = 3, sampler = "metropolis",
               tune = 100)
  expect_true(all(is.finite(as.matrix(fit$draws))))
})

test_that("verbose = FALSE prints nothing; TRUE reports each chain", {
  expect_silent(quiet(Y = Ysim, X = Xd, burnin = 0, mcmc = 10, seed = 1))
  expect_silent(quiet(Y = Ysim, X = Xd, burnin = 0, mcmc = 10, seed = 1, sampler = "metropolis"))
  expect_silent(morvak(Y = Ysim, X = Xd, burnin = 0, mcmc = 10, seed = 1, verbose = FALSE))
  out <- capture.output(fit <- morvak(Y = Ysim, X = Xd, burnin = 0, mcmc = 10, seed = 1,
                                      chains = 1))
  expect_match(out, "^Chain: 10 iterations in [0-9.]+ s$", all = FALSE)
  # the default four chains, one after another without a plan, one line each
  out <- capture.output(fit <- morvak(Y = Ysim, X = Xd, burnin = 0, mcmc = 10, seed = 1))
  expect_identical(grepl("^Chain [1-4] of 4: 10 iterations in [0-9.]+ s$", out), rep(TRUE, 4))
})

test_that("an interrupt stops a fit within about a second and the session goes on", {
  skip_on_os("windows")  # the fit runs in a forked process sent SIGINT
  set.seed(9)
  nb <- 20000
  Xb <- morvak:::response_design(cbind(x = rnorm(nb)), 3)
  Yb <- morvak:::simulate_responses(Xb, c(.2, 1, -.3, .5, 0, -1), Rtrue)
  job <- parallel::mcparallel({
    caught <- tryCatch(quiet(Y = Yb, X = Xb, burnin = 0, mcmc = 1e6),
                       interrupt = function(e) Sys.time())
    after <- quiet(Y = Ysim, X = Xd, burnin = 0, mcmc = 20, seed = 1)
    list(caught = caught, after = as.matrix(after$draws))
  }, silent = TRUE)
  Sys.sleep(1.5)
  sent <- Sys.time()
  tools::pskill(job$pid, tools::SIGINT)
  res <- parallel::mccollect(job, wait = TRUE, timeout = 20)[[1]]
  expect_s3_class(res$caught, "POSIXct")
  expect_lt(as.numeric(difftime(res$caught, sent, units = "secs")), 1.5)
  expect_identical(res$after, as.matrix(quiet(Y = Ysim, X = Xd, burnin = 0, mcmc = 20,
                                              seed = 1)$draws))
})
