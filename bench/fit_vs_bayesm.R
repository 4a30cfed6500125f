# Speed of the model fit against bayesm::rmvpGibbs on simulated multivariate
# probit data, both run for the same number of iterations on the same data.
# Prints iterations per second of both of morvak's samplers and of bayesm,
# the ratios, the acceptance rate of morvak's Metropolis-Hastings moves, and
# whether morvak's time grows linearly in n. (Effective samples per second:
# bench/ess_vs_bayesm.R.)
#
# Usage: Rscript bench/fit_vs_bayesm.R [iterations]
suppressPackageStartupMessages({
  library(morvak)
  library(bayesm)
})
args <- commandArgs(trailingOnly = TRUE)
iterations <- if (length(args)) as.integer(args[1]) else 2000L

simulate <- function(n, p, seed) {
  set.seed(seed)
  x <- matrix(rnorm(n), n, 1, dimnames = list(NULL, "x"))
  X <- morvak:::response_design(x, p)           # response-specific intercept and slope
  beta <- rep(c(0.3, -0.5), length.out = 2 * p) * rep(c(1, 2), p)
  R <- 0.4 ^ abs(outer(seq_len(p), seq_len(p), "-"))
  list(X = X, Y = morvak:::simulate_responses(X, beta, R), p = p)
}

time_morvak <- function(data, sampler) {
  fit <- NULL
  t <- system.time(fit <- morvak(Y = data$Y, X = data$X, burnin = 0, mcmc = iterations,
                                 chains = 1, seed = 1, sampler = sampler, verbose = FALSE))[["elapsed"]]
  list(seconds = t, acceptance = fit$acceptance)
}

time_bayesm <- function(data) {
  k <- ncol(data$X)
  t <- system.time(invisible(capture.output(
    bayesm::rmvpGibbs(Data = list(p = data$p, y = as.vector(t(data$Y)), X = data$X),
                      Mcmc = list(R = iterations, keep = 1, nprint = 0,
                                  beta0 = rep(0, k), sigma0 = diag(data$p))))))[["elapsed"]]
  list(seconds = t)
}

cases <- data.frame(n = c(1000, 10000, 1000), p = c(3, 3, 6))
cases$k <- 2 * cases$p
cat(sprintf("%d iterations per fit (morvak: burn-in 0, mcmc %d; bayesm: R = %d, keep = 1)\n\n",
            iterations, iterations, iterations))
rows <- list()
for (i in seq_len(nrow(cases))) {
  data <- simulate(cases$n[i], cases$p[i], seed = 100 + i)
  set.seed(1)
  m <- time_morvak(data, "gibbs")
  set.seed(1)
  mh <- time_morvak(data, "metropolis")
  set.seed(1)
  b <- time_bayesm(data)
  rows[[i]] <- data.frame(n = cases$n[i], p = cases$p[i], k = cases$k[i],
                          gibbs_it_per_s = iterations / m$seconds,
                          metropolis_it_per_s = iterations / mh$seconds,
                          bayesm_it_per_s = iterations / b$seconds,
                          ratio = b$seconds / m$seconds,
                          ratio_metropolis = b$seconds / mh$seconds,
                          acceptance = m$acceptance,
                          acceptance_metropolis = mh$acceptance,
                          morvak_s = m$seconds, bayesm_s = b$seconds)
}
res <- do.call(rbind, rows)
print(format(res, digits = 3), row.names = FALSE)

cat("\nTarget: morvak's default at least 3 times as fast as bayesm in every case:",
    if (all(res$ratio >= 3)) "met" else "NOT met", "\n")
growth <- res$morvak_s[2] / res$morvak_s[1]
cat(sprintf("Time growth from n = 1000 to n = 10000 (p = 3): morvak %.2fx, bayesm %.2fx (linear: 10x)\n",
            growth, res$bayesm_s[2] / res$bayesm_s[1]))
cat("morvak's time grows", if (growth > 7 && growth < 13) "linearly" else "NOT linearly",
    "in n\n")
