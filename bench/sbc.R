# Simulation-based calibration of morvak's default fit (Talts, Betancourt,
# Simpson, Vehtari and Gelman, 2018). For each of `datasets` simulated data
# sets the parameters are drawn from the fit's own prior (beta ~ N(0, I), the
# correlations ~ N(0, 0.25 I) restricted to positive definite R), the
# responses from the model, and the fit keeps L = 99 draws thinned from a
# longer run; the rank of each true parameter among its L draws is uniform on
# 0 ... L exactly when the fit samples the posterior. The ranks are pooled
# into 10 bins of 10 and tested for uniformity by Pearson's chi-square (9
# degrees of freedom); the p-values are printed for every parameter, p = 2
# and p = 3 by default, with the smallest over all parameters and a
# Bonferroni bound. From p = 4 on the correlations' prior is N(0, 0.01 I)
# restricted to positive definite R (with a standard deviation of 0.5 few
# draws at many responses are positive definite); at p = 12 and more the
# fit makes the expanded moves of one response at a time.
#
# Usage: Rscript bench/sbc.R [datasets] [link] [cores] [responses]
#   datasets per p (default 1000), link "probit" (default) or "t", the
#   number of data sets fitted at the same time (default 4), and the
#   numbers of responses (default 2,3; e.g. 12).
suppressPackageStartupMessages(library(morvak))
args <- commandArgs(trailingOnly = TRUE)
datasets <- if (length(args) >= 1) as.integer(args[1]) else 1000L
link <- if (length(args) >= 2) args[2] else "probit"
cores <- if (length(args) >= 3) as.integer(args[3]) else 4L
responses <- if (length(args) >= 4) as.integer(strsplit(args[4], ",")[[1]]) else c(2L, 3L)

n <- 100
draws_kept <- 99L
thin <- 20L
bins <- 10L

# The correlations' prior standard deviation.
correlation_sd <- function(p) if (p <= 3) 0.5 else 0.1

# The correlations from their prior, restricted to positive definite R.
prior_correlations <- function(p) {
  repeat {
    r <- rnorm(p * (p - 1) / 2, 0, correlation_sd(p))
    R <- morvak:::correlation_matrix(r, p)
    if (all(eigen(R, symmetric = TRUE, only.values = TRUE)$values > 0)) return(list(r = r, R = R))
  }
}

one_dataset <- function(s, p) {
  set.seed(1e5 * p + s + if (link == "t") 5e4 else 0)
  X <- morvak:::response_design(cbind(x = rnorm(n)), p)
  beta <- rnorm(ncol(X))
  cor <- prior_correlations(p)
  Y <- morvak:::simulate_responses(X, beta, cor$R, link)
  fit <- morvak(Y = Y, X = X, link = link, burnin = 500, mcmc = draws_kept * thin, thin = thin,
                B0 = 1, R0 = 1 / correlation_sd(p)^2, chains = 1, seed = s, verbose = FALSE)
  d <- as.matrix(fit$draws)
  colSums(d < matrix(c(beta, cor$r), nrow(d), ncol(d), byrow = TRUE))
}

rank_pvalue <- function(ranks) {
  counts <- tabulate(ranks %/% ((draws_kept + 1L) / bins) + 1L, bins)
  expected <- length(ranks) / bins
  stats::pchisq(sum((counts - expected)^2 / expected), bins - 1, lower.tail = FALSE)
}

cat(sprintf("%s link, n = %d, %d data sets per p, %d draws kept (thin %d) per fit; %d cores on this machine\n\n",
            link, n, datasets, draws_kept, thin, parallel::detectCores()))
all_p <- c()
for (p in responses) {
  started <- proc.time()[["elapsed"]]
  ranks <- do.call(rbind, parallel::mclapply(seq_len(datasets), one_dataset, p = p,
                                             mc.cores = cores))
  pv <- apply(ranks, 2, rank_pvalue)
  names(pv) <- sub("^y", "beta y", names(pv))
  cat(sprintf("p = %d (%.0f s): chi-square p-values of rank uniformity\n", p,
              proc.time()[["elapsed"]] - started))
  if (length(pv) <= 30) print(round(pv, 3))
  else print(summary(pv))
  cat(sprintf("smallest %.3f of %d; Bonferroni-adjusted %.3f; fraction below 0.05: %.3f\n\n",
              min(pv), length(pv), min(1, min(pv) * length(pv)), mean(pv < 0.05)))
  all_p <- c(all_p, pv)
}
cat(sprintf("Smallest p-value %.3f over %d parameters; Bonferroni-adjusted %.3f\n",
            min(all_p), length(all_p), min(1, min(all_p) * length(all_p))))
