# Effective samples per second of morvak's default fit against
# bayesm::rmvpGibbs, same simulated multivariate probit data, both in this one
# R process, single-threaded, in turn (morvak, bayesm, morvak, bayesm, ...).
# bayesm samples the unidentified model; its draws are put on the identified
# scale (each coefficient divided by sqrt(Sigma_jj) of its response,
# correlations from Sigma). Bulk and tail ESS are posterior's; ESS/s is the
# ESS over the elapsed seconds of the whole fit call. For every parameter the
# ratio morvak / bayesm of ESS/s is taken in each repetition; the table shows
# the median over the repetitions of the smallest ratio over the coefficients
# and over the correlations (bulk and tail), after each repetition's own.
#
# Cases: response-specific intercept and slope (k = 2p) at n = 1000, 10000
# (p = 3) and 1000, 5000 (p = 6); and four coefficients shared by p = 4
# responses at n = 500 and at n = 2500, correlations only (bayesm's
# coefficients are not identified there; its correlations are).
#
# Usage: Rscript bench/ess_vs_bayesm.R [repetitions] [scale] [cases]
#   scale multiplies the iterations of every case (default 1); cases picks
#   some of the six, e.g. 1,5 (default all).
Sys.setenv(OMP_NUM_THREADS = "1", OPENBLAS_NUM_THREADS = "1")
suppressPackageStartupMessages({
  library(morvak)
  library(bayesm)
  library(posterior)
})
args <- commandArgs(trailingOnly = TRUE)
# The folder of this script, for the files it sources.
bench_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1L]))
source(file.path(bench_dir, "bayesm_identified.R"))
reps <- if (length(args) >= 1) as.integer(args[1]) else 2L
scale <- if (length(args) >= 2) as.numeric(args[2]) else 1

simulate_case <- function(n, p, shared, seed) {
  set.seed(seed)
  R <- 0.5 ^ abs(outer(seq_len(p), seq_len(p), "-"))
  if (shared) {
    # one outcome measured at p times: intercept and three covariates shared
    Z <- cbind("(Intercept)" = 1, x1 = rnorm(n), x2 = rbinom(n, 1, 0.5), x3 = rnorm(n))
    X <- Z[rep(seq_len(n), each = p), , drop = FALSE]
    beta <- c(0.2, 0.6, -0.5, 0.3)
  } else {
    x <- matrix(rnorm(n), n, 1, dimnames = list(NULL, "x"))
    X <- morvak:::response_design(x, p)
    beta <- rep(c(0.3, -0.5), length.out = 2 * p) * rep(c(1, 2), p)
  }
  list(X = X, Y = morvak:::simulate_responses(X, beta, R), p = p, shared = shared)
}

ess_both <- function(x) {
  cbind(bulk = apply(x, 2, ess_bulk), tail = apply(x, 2, ess_tail))
}

one_repetition <- function(data, iterations, burnin, seed) {
  k <- ncol(data$X)
  fit <- NULL
  tm <- system.time(fit <- morvak(Y = data$Y, X = data$X, burnin = burnin, mcmc = iterations,
                                  chains = 1, seed = seed, verbose = FALSE))[["elapsed"]]
  d <- as.matrix(fit$draws)
  m_coef <- ess_both(d[, seq_len(k), drop = FALSE]) / tm
  m_cors <- ess_both(d[, -seq_len(k), drop = FALSE]) / tm
  out <- NULL
  set.seed(seed)
  tb <- system.time(invisible(capture.output(
    out <- bayesm::rmvpGibbs(Data = list(p = data$p, y = as.vector(t(data$Y)), X = data$X),
                             Mcmc = list(R = burnin + iterations, keep = 1, nprint = 0,
                                         beta0 = rep(0, k), sigma0 = diag(data$p))))))[["elapsed"]]
  b <- bayesm_identified(out, data, burnin)
  b_cors <- ess_both(b$cors) / tb
  res <- list(morvak_s = tm, bayesm_s = tb,
              cors = apply(m_cors / b_cors, 2, min),
              morvak_cors = apply(m_cors, 2, min), bayesm_cors = apply(b_cors, 2, min))
  if (!data$shared) {
    b_coef <- ess_both(b$coef) / tb
    res$coef <- apply(m_coef / b_coef, 2, min)
    res$morvak_coef <- apply(m_coef, 2, min)
    res$bayesm_coef <- apply(b_coef, 2, min)
  }
  res
}

cases <- data.frame(n = c(1000, 10000, 1000, 5000, 500, 2500), p = c(3, 3, 6, 6, 4, 4),
                    shared = c(FALSE, FALSE, FALSE, FALSE, TRUE, TRUE),
                    iterations = c(20000, 5000, 20000, 5000, 20000, 10000))
cases$iterations <- as.integer(cases$iterations * scale)
if (length(args) >= 3) cases <- cases[as.integer(strsplit(args[3], ",")[[1]]), ]
cat(sprintf("%d cores on this machine (nproc); both samplers single-threaded; %d repetitions\n\n",
            parallel::detectCores(), reps))
rows <- list()
for (i in seq_len(nrow(cases))) {
  cs <- cases[i, ]
  data <- simulate_case(cs$n, cs$p, cs$shared, seed = 100 + i)
  burnin <- as.integer(cs$iterations / 10)
  runs <- lapply(seq_len(reps), function(r) one_repetition(data, cs$iterations, burnin, seed = r))
  # each repetition's smallest ratios, to show their spread
  for (r in seq_along(runs))
    cat(sprintf("  repetition %d: correlations %.2f / %.2f%s\n", r, runs[[r]]$cors[["bulk"]],
                runs[[r]]$cors[["tail"]],
                if (is.null(runs[[r]]$coef)) ""
                else sprintf(", coefficients %.2f / %.2f", runs[[r]]$coef[["bulk"]],
                             runs[[r]]$coef[["tail"]])))
  med <- function(name, which) median(vapply(runs, function(r) {
    v <- r[[name]]; if (is.null(v)) NA_real_ else v[[which]]
  }, numeric(1)))
  rows[[i]] <- data.frame(
    n = cs$n, p = cs$p, k = ncol(data$X), design = if (cs$shared) "shared" else "per-response",
    iterations = cs$iterations,
    morvak_s = med("morvak_s", 1), bayesm_s = med("bayesm_s", 1),
    coef_bulk = med("coef", "bulk"), coef_tail = med("coef", "tail"),
    cors_bulk = med("cors", "bulk"), cors_tail = med("cors", "tail"),
    morvak_cors_ess_s = med("morvak_cors", "bulk"), bayesm_cors_ess_s = med("bayesm_cors", "bulk"))
  print(rows[[i]], row.names = FALSE, digits = 3)
}
res <- do.call(rbind, rows)
cat("\nSmallest ratio of ESS/s (morvak / bayesm) over the parameters, median of the repetitions:\n")
print(res, row.names = FALSE, digits = 3)
cat("\nTargets: every correlation at least 5 times, every coefficient at least 3 times the peer's ESS/s\n")
met_c <- all(pmin(res$cors_bulk, res$cors_tail) >= 5)
met_b <- all(pmin(res$coef_bulk, res$coef_tail) >= 3, na.rm = TRUE)
cat("correlations:", if (met_c) "met" else "NOT met", "; coefficients:", if (met_b) "met" else "NOT met", "\n")
