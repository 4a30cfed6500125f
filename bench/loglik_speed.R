# Seconds for log_lik() of n = 1000 subjects (10% of them missing one
# response) by the number of responses p and the link, on one core, with the
# accuracy of the probabilities against mvtnorm: for probit pmvnorm, for the
# t-link (7.3 degrees of freedom, which pmvt cannot take) the mixture of
# pmvnorm over the scale variable by integrate; relative errors of
# exp(log_lik) at 'pairs' random (draw, subject) pairs. Beyond p = 3 the
# time is measured on fewer draws and given per 1000 draws (it is linear in
# the draws). Interleaved repetitions (one from p = 10 on), medians. Run
# from the repository root
# after make r-install:
#   R_LIBS=build/rlib Rscript bench/loglik_speed.R [p ...]
library(morvak)
args <- commandArgs(TRUE)
loo_mode <- length(args) && args[1L] == "loo"
study_mode <- length(args) && args[1L] == "tolerance"
if (loo_mode) args <- args[-1L]
ps <- if (length(args) && !loo_mode && !study_mode) as.integer(args) else c(3L, 4L, 6L, 8L, 10L)
n <- 1000
pairs <- 8
nu <- 7.3
latent_scale <- 2.3885344

simulate_data <- function(p, seed) {
  set.seed(seed)
  d <- data.frame(x = rnorm(n), z = rnorm(n))
  R <- 0.35 + 0.65 * diag(p)
  X <- morvak:::response_design(cbind(x = d$x, z = d$z), p)
  beta <- rep(c(.2, .8, -.3, -.4, .5, .2, .1, -.6, .4), length.out = 3 * p)
  d[paste0("y", seq_len(p))] <- as.data.frame(morvak:::simulate_responses(X, beta, R))
  d$y2[sample(n, n / 10)] <- NA
  d
}

reference <- function(fit, d, s, i) {
  p <- fit$nresp
  b <- as.matrix(fit)[s, ]
  eta <- vapply(seq_len(p), function(j) sum(b[sprintf("y%d:%s", j, c("(Intercept)", "x", "z"))] *
                                              c(1, d$x[i], d$z[i])), 0)
  R <- diag(p)
  for (j in seq_len(p - 1)) for (l in (j + 1):p) R[j, l] <- R[l, j] <- b[sprintf("R(y%d,y%d)", j, l)]
  y <- unlist(d[i, paste0("y", seq_len(p))])
  keep <- !is.na(y)
  sign <- 2 * y[keep] - 1
  corr <- (sign %o% sign) * R[keep, keep, drop = FALSE]
  normal <- function(upper) {
    set.seed(1)
    mvtnorm::pmvnorm(upper = upper, corr = corr,
                     algorithm = mvtnorm::GenzBretz(maxpts = 1e7, abseps = 0, releps = 1e-5))[1]
  }
  if (fit$link == "probit") return(normal(sign * eta[keep]))
  density <- function(v) exp(log(2) + nu / 2 * log(nu / 2) - lgamma(nu / 2) + (nu - 1) * log(v) -
                               nu * v^2 / 2)
  limits <- sign * eta[keep] / sqrt(latent_scale)
  # the scale variable's density is below 1e-300 beyond 10
  integrate(function(v) vapply(v, function(w) density(w) * normal(w * limits), 0), 0, 10,
            rel.tol = 1e-5, abs.tol = 0)$value
}

if (!loo_mode && !study_mode) {
  cat(sprintf("machine: %s cores (nproc); log_lik on one core, n = %d, 10%% missing one response\n",
              parallel::detectCores(), n))
  cat(sprintf("%3s %-7s %6s %12s %10s %10s %10s\n", "p", "link", "draws", "s/1000 draws",
              "median err", "max err", "min P"))
  for (p in ps) {
    d <- simulate_data(p, 10 + p)
    draws <- if (p <= 3) 1000 else if (p <= 6) 30 else 10
    reps <- if (p <= 8) 3 else 1
    responses <- paste0("cbind(", paste0("y", seq_len(p), collapse = ", "), ") ~ x + z")
    fits <- lapply(c(probit = "probit", t = "t"), function(link)
      morvak(as.formula(responses), data = d, link = link, burnin = 200, mcmc = draws, chains = 1,
             seed = 2, verbose = FALSE))
    times <- matrix(NA_real_, 2, reps, dimnames = list(names(fits), NULL))
    for (rep in seq_len(reps)) for (link in names(fits))
      times[link, rep] <- system.time(ll <- log_lik(fits[[link]]))[["elapsed"]]
    for (link in names(fits)) {
      ll <- log_lik(fits[[link]])
      set.seed(p)
      chosen <- cbind(sample(draws, pairs, TRUE), sample(n, pairs))
      errors <- probabilities <- numeric(pairs)
      for (k in seq_len(pairs)) {
        ref <- reference(fits[[link]], d, chosen[k, 1], chosen[k, 2])
        errors[k] <- abs(exp(ll[chosen[k, 1], chosen[k, 2]]) / ref - 1)
        probabilities[k] <- ref
      }
      cat(sprintf("%3d %-7s %6d %12.1f %10.1e %10.1e %10.1e\n", p, link, draws,
                  median(times[link, ]) * 1000 / draws, median(errors), max(errors),
                  min(probabilities)))
    }
  }
}

# loo() as users run it: n = 1000 subjects, 4 chains of 'iterations' draws
# each (1000 by default, 4000 draws in all), p = 3, 5, 8, both links, on 1
# and 8 threads; elpd_loo and its standard error at the default tolerance,
# and against a reference at tolerance = 1e-6, the difference in standard
# errors. Also whether 1 and 8 threads gave identical log-likelihoods.
# Seconds are elapsed time. Run with
#   R_LIBS=build/rlib Rscript bench/loglik_speed.R loo [iterations [p ...]]
# The reference at 1e-6 takes far longer than the runs it checks:
# MORVAK_BENCH_REFERENCE sets its tolerance (0 leaves it out).
loo_table <- function(iterations = 1000L, ps = c(3L, 5L, 8L), threads = c(1L, 8L)) {
  reference <- as.numeric(Sys.getenv("MORVAK_BENCH_REFERENCE", "1e-6"))
  cat(sprintf("loo(): n = %d, 4 chains x %d draws; %d cores (nproc)\n", n, iterations,
              parallel::detectCores()))
  cat(sprintf("%3s %-7s %8s %8s %10s %8s %12s %9s\n", "p", "link", "1 thr s", "8 thr s",
              "elpd_loo", "se", "ref diff/se", "identical"))
  for (p in ps) {
    d <- simulate_data(p, 10 + p)
    responses <- paste0("cbind(", paste0("y", seq_len(p), collapse = ", "), ") ~ x + z")
    for (link in c("probit", "t")) {
      fit <- morvak(as.formula(responses), data = d, link = link, burnin = 200,
                    mcmc = iterations, chains = 4, seed = 2, verbose = FALSE)
      times <- numeric(length(threads))
      lls <- list()
      for (k in seq_along(threads)) {
        times[k] <- system.time(lls[[k]] <- log_lik(fit, threads = threads[k],
                                                    progress = FALSE))[["elapsed"]]
        times[k] <- times[k] + system.time(l <- suppressWarnings(
          loo::loo(lls[[k]], r_eff = loo::relative_eff(exp(lls[[k]]),
                                                       chain_id = rep(1:4, each = iterations)))))[["elapsed"]]
      }
      est <- l$estimates["elpd_loo", ]
      diff <- NA_real_
      if (reference > 0) {
        ref <- suppressWarnings(loo(fit, tolerance = reference, threads = max(threads),
                                    progress = FALSE))
        diff <- (est[["Estimate"]] - ref$estimates["elpd_loo", "Estimate"]) / est[["SE"]]
      }
      cat(sprintf("%3d %-7s %8.1f %8.1f %10.2f %8.2f %12.2g %9s\n", p, link, times[1],
                  times[length(times)], est[["Estimate"]], est[["SE"]], diff,
                  identical(lls[[1]], lls[[length(lls)]])))
    }
  }
}

# How the error of elpd_loo, and of loo_compare()'s difference between the
# probit and t-link fits, grows with 'tolerance', in units of their standard
# errors, against a reference at MORVAK_BENCH_REFERENCE (default 1e-5); with
# the seconds of log_lik on 8 threads. Run with
#   R_LIBS=build/rlib Rscript bench/loglik_speed.R tolerance [iterations [p ...]]
tolerance_table <- function(iterations = 25L, ps = c(5L, 8L), threads = 8L,
                            tolerances = c(1e-1, 3e-2, 1e-2, 3e-3, 1e-3)) {
  reference <- as.numeric(Sys.getenv("MORVAK_BENCH_REFERENCE", "1e-5"))
  cat(sprintf("tolerance study: n = %d, 4 chains x %d draws, reference at %g, %d threads\n", n,
              iterations, reference, threads))
  cat(sprintf("%3s %9s %8s %14s %14s %14s\n", "p", "tolerance", "seconds", "probit err/se",
              "t err/se", "diff err/se"))
  for (p in ps) {
    d <- simulate_data(p, 10 + p)
    responses <- paste0("cbind(", paste0("y", seq_len(p), collapse = ", "), ") ~ x + z")
    fits <- lapply(c(probit = "probit", t = "t"), function(link)
      morvak(as.formula(responses), data = d, link = link, burnin = 200, mcmc = iterations,
             chains = 4, seed = 2, verbose = FALSE))
    loos <- function(tolerance) lapply(fits, function(f) suppressWarnings(
      loo(f, tolerance = tolerance, threads = threads, progress = FALSE)))
    elpd <- function(l) l$estimates["elpd_loo", "Estimate"]
    difference <- function(ls) sum(ls$t$pointwise[, "elpd_loo"] - ls$probit$pointwise[, "elpd_loo"])
    ref <- loos(reference)
    se_diff <- sqrt(nrow(ref$t$pointwise)) *
      sd(ref$t$pointwise[, "elpd_loo"] - ref$probit$pointwise[, "elpd_loo"])
    for (tolerance in tolerances) {
      took <- system.time(ls <- loos(tolerance))[["elapsed"]]
      cat(sprintf("%3d %9.0e %8.1f %14.2g %14.2g %14.2g\n", p, tolerance, took,
                  (elpd(ls$probit) - elpd(ref$probit)) / ref$probit$estimates["elpd_loo", "SE"],
                  (elpd(ls$t) - elpd(ref$t)) / ref$t$estimates["elpd_loo", "SE"],
                  (difference(ls) - difference(ref)) / se_diff))
    }
  }
}

if (length(commandArgs(TRUE)) && commandArgs(TRUE)[1L] == "tolerance") {
  iterations <- if (length(args) > 1L) as.integer(args[2L]) else 25L
  study_ps <- if (length(args) > 2L) as.integer(args[-(1:2)]) else c(5L, 8L)
  tolerance_table(iterations, study_ps)
}

if (loo_mode) {
  iterations <- if (length(args)) as.integer(args[1L]) else 1000L
  loo_ps <- if (length(args) > 1L) as.integer(args[-1L]) else c(3L, 5L, 8L)
  loo_table(iterations, loo_ps)
}
