# Effective samples per second at many responses: morvak's default fit
# against bayesm::rmvpGibbs on the same simulated multivariate probit data,
# in this one R process, single-threaded, one after the other. bayesm
# samples the unidentified model; its draws are put on the identified scale
# (coefficients over sqrt(Sigma_jj), correlations from Sigma). ESS are
# posterior's bulk and tail ESS, per second of the whole fit call; the table
# gives, for the correlations and the coefficients, the smallest and the
# median ESS/s over the parameters, and their ratios morvak / bayesm.
#
# Data: one covariate, an intercept and a slope per response (k = 2p);
# correlation matrices with a three-factor structure, cov2cor(A A' + I)
# with A ~ N(0, 1) of size p x 3, or random, cov2cor of a Wishart(p + 2, I)
# draw; and one design whose four coefficients all responses share (only the
# correlations are compared there: bayesm's coefficients are not identified).
# The peer may be run for fewer iterations than morvak (its `peer` column);
# ESS/s compares them all the same.
#
# Usage: Rscript bench/ess_many_responses.R [uniform] [case ...]
#   cases by number (default all): 1-3 p = 10, 20, 40 (n = 1000, factor);
#   4 p = 20 random; 5 p = 100 (n = 500, factor); 6 p = 20 shared;
#   7 four chains of 10,000 iterations at p = 40 (R-hat), morvak only.
Sys.setenv(OMP_NUM_THREADS = "1", OPENBLAS_NUM_THREADS = "1")
suppressPackageStartupMessages({
  library(morvak)
  library(bayesm)
  library(posterior)
})
args <- commandArgs(trailingOnly = TRUE)
# "uniform" first: morvak under correlation_prior = "marginally_uniform" (the
# prior bayesm's inverse-Wishart is of the family of) instead of the default.
correlation_prior <- if (length(args) && args[1L] == "uniform") "marginally_uniform" else "normal"
if (correlation_prior != "normal") args <- args[-1L]
# The folder of this script, for the files it sources.
bench_dir <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1L]))
source(file.path(bench_dir, "bayesm_identified.R"))

cases <- data.frame(
  n = c(1000, 1000, 1000, 1000, 500, 1000),
  p = c(10, 20, 40, 20, 100, 20),
  structure = c("factor", "factor", "factor", "random", "factor", "factor"),
  shared = c(FALSE, FALSE, FALSE, FALSE, FALSE, TRUE),
  iterations = c(4000, 4000, 4000, 4000, 2000, 4000),
  peer = c(4000, 4000, 2000, 4000, 300, 4000))
chosen <- if (length(args)) as.integer(args) else seq_len(nrow(cases) + 1)

simulate_case <- function(n, p, structure, shared, seed) {
  set.seed(seed)
  R <- if (structure == "factor") {
    A <- matrix(rnorm(p * 3), p, 3)
    cov2cor(A %*% t(A) + diag(p))
  } else {
    cov2cor(stats::rWishart(1, p + 2, diag(p))[, , 1])
  }
  if (shared) {
    Z <- cbind("(Intercept)" = 1, x1 = rnorm(n), x2 = rbinom(n, 1, 0.5), x3 = rnorm(n))
    X <- Z[rep(seq_len(n), each = p), , drop = FALSE]
    beta <- c(0.2, 0.6, -0.5, 0.3)
  } else {
    x <- matrix(rnorm(n), n, 1, dimnames = list(NULL, "x"))
    X <- morvak:::response_design(x, p)
    beta <- rep(c(0.3, -0.5), p)
  }
  list(X = X, Y = morvak:::simulate_responses(X, beta, R), p = p, shared = shared)
}

# min and median of bulk and tail ESS per second
ess_summary <- function(x, seconds) {
  bulk <- apply(x, 2, ess_bulk) / seconds
  tail <- apply(x, 2, ess_tail) / seconds
  c(min_bulk = min(bulk), med_bulk = median(bulk), min_tail = min(tail), med_tail = median(tail))
}

run_case <- function(cs, seed = 1) {
  data <- simulate_case(cs$n, cs$p, cs$structure, cs$shared, seed = 1000 + cs$p)
  k <- ncol(data$X)
  burnin <- as.integer(cs$iterations / 10)
  fit <- NULL
  tm <- system.time(fit <- morvak(Y = data$Y, X = data$X, burnin = burnin, mcmc = cs$iterations,
                                  chains = 1, seed = seed, verbose = FALSE,
                                  correlation_prior = correlation_prior))[["elapsed"]]
  d <- as.matrix(fit$draws)
  peer_burnin <- as.integer(cs$peer / 10)
  out <- NULL
  set.seed(seed)
  tb <- system.time(invisible(capture.output(
    out <- bayesm::rmvpGibbs(Data = list(p = data$p, y = as.vector(t(data$Y)), X = data$X),
                             Mcmc = list(R = peer_burnin + cs$peer, keep = 1, nprint = 0,
                                         beta0 = rep(0, k), sigma0 = diag(data$p))))))[["elapsed"]]
  b <- bayesm_identified(out, data, peer_burnin)
  m_cors <- ess_summary(d[, -seq_len(k), drop = FALSE], tm)
  b_cors <- ess_summary(b$cors, tb)
  row <- data.frame(n = cs$n, p = cs$p, R = cs$structure,
                    design = if (cs$shared) "shared" else "per response",
                    iterations = cs$iterations, peer = cs$peer,
                    ms_per_it = 1000 * tm / (cs$iterations + burnin),
                    peer_ms_per_it = 1000 * tb / (cs$peer + peer_burnin),
                    accepted = fit$acceptance,
                    cors_min = m_cors[["min_bulk"]] / b_cors[["min_bulk"]],
                    cors_med = m_cors[["med_bulk"]] / b_cors[["med_bulk"]],
                    cors_min_tail = m_cors[["min_tail"]] / b_cors[["min_tail"]],
                    morvak_cors_min_med = sprintf("%.1f / %.1f", m_cors[["min_bulk"]], m_cors[["med_bulk"]]),
                    bayesm_cors_min_med = sprintf("%.1f / %.1f", b_cors[["min_bulk"]], b_cors[["med_bulk"]]))
  if (!cs$shared) {
    m_coef <- ess_summary(d[, seq_len(k), drop = FALSE], tm)
    b_coef <- ess_summary(b$coef, tb)
    row$coef_min <- m_coef[["min_bulk"]] / b_coef[["min_bulk"]]
    row$coef_min_tail <- m_coef[["min_tail"]] / b_coef[["min_tail"]]
  }
  row
}

cat(sprintf("%d cores on this machine (nproc); both samplers single-threaded; morvak's prior on R: %s\n\n",
            parallel::detectCores(), correlation_prior))
rows <- list()
for (i in intersect(chosen, seq_len(nrow(cases)))) {
  if (cases$shared[i] && correlation_prior != "normal") {
    cat("case", i, "left out: the marginally uniform prior needs coefficients of each response's own\n")
    next
  }
  rows[[length(rows) + 1]] <- run_case(cases[i, ])
  print(rows[[length(rows)]], row.names = FALSE, digits = 3)
}
if (length(rows)) {
  res <- do.call(rbind, lapply(rows, function(r) {
    if (is.null(r$coef_min)) r$coef_min <- r$coef_min_tail <- NA
    r
  }))
  cat("\nRatios of ESS/s, morvak / bayesm (bulk unless 'tail'); ESS/s min / median of each:\n")
  print(res, row.names = FALSE, digits = 3)
  cat("\nTargets: correlations' min and median at least 5, coefficients' min at least 3\n")
}

if ((nrow(cases) + 1) %in% chosen) {
  # Convergence at p = 40: four chains of 10,000 iterations after 1,000.
  data <- simulate_case(1000, 40, "factor", FALSE, seed = 1040)
  tm <- system.time(fit <- morvak(Y = data$Y, X = data$X, burnin = 1000, mcmc = 10000,
                                  chains = 4, cores = 4, seed = 7, verbose = FALSE,
                                  correlation_prior = correlation_prior))[["elapsed"]]
  per_chain <- lapply(fit$draws, as.matrix)
  rows <- nrow(per_chain[[1]])
  rh <- vapply(seq_len(ncol(per_chain[[1]])), function(j)
    rhat(vapply(per_chain, function(ch) ch[, j], numeric(rows))), numeric(1))
  cat(sprintf("\np = 40, four chains of 10,000 after 1,000 (%.0f s on 4 cores): largest R-hat %.4f, %d of %d above 1.01\n",
              tm, max(rh), sum(rh > 1.01), length(rh)))
}
