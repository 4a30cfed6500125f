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
# Ordinal responses (kind "ordinal"): response j has K_j ordered categories,
# K = (3, 5) at p = 2 and 3, 4, 5, 3, 4, 5, ... from p = 3 on, fitted through
# the formula interface with ordered factors. Besides beta and R the prior
# draws the free cutpoints g_1 < ... < g_{K-2} (g_0 = 0) through their log
# gaps, log(g_c - g_{c-1}) ~ N(log 0.5, 1/4) (g0 = log 0.5, G0 = 4: gaps
# mostly between 0.18 and 1.4, so that most data sets of n = 100 show every
# category), and every cutpoint's rank is tested as the other parameters' are.
# A data set in which some category has no subject is drawn again (with its
# parameters), which leaves the ranks uniform: the selection is on the data.
#
# Usage: Rscript bench/sbc.R [datasets] [link] [cores] [responses] [kind] [categories]
#   datasets per p (default 1000 for binary, 200 for ordinal responses), link
#   "probit" (default) or "t", the number of data sets fitted at the same
#   time (default 4), the numbers of responses (default 2,3; e.g. 12), and
#   "binary" (default) or "ordinal" responses, and for ordinal responses the
#   categories of each (recycled over the responses; 2 makes a binary
#   response of the same fit, e.g. 2,3,5).
suppressPackageStartupMessages(library(morvak))
args <- commandArgs(trailingOnly = TRUE)
kind <- if (length(args) >= 5) match.arg(args[5], c("binary", "ordinal")) else "binary"
datasets <- if (length(args) >= 1) as.integer(args[1]) else if (kind == "binary") 1000L else 200L
link <- if (length(args) >= 2) args[2] else "probit"
cores <- if (length(args) >= 3) as.integer(args[3]) else 4L
responses <- if (length(args) >= 4) as.integer(strsplit(args[4], ",")[[1]]) else c(2L, 3L)
categories <- if (length(args) >= 6) as.integer(strsplit(args[6], ",")[[1]])

n <- 100
draws_kept <- 99L
thin <- 20L
bins <- 10L
# the prior of the cutpoints' log gaps: mean and precision
gap_mean <- log(0.5)
gap_precision <- 4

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

# The number of categories of each of p ordinal responses.
ordinal_categories <- function(p) {
  if (!is.null(categories)) rep(categories, length.out = p)
  else if (p == 2) c(3L, 5L) else rep(c(3L, 4L, 5L), length.out = p)
}

# The latent vectors of n subjects: X beta plus errors N(0, R), or the
# t-link's scale mixture N(0, latent_scale R) / sqrt(w), w ~ Gamma(df/2, df/2).
latent_values <- function(X, beta, R, link) {
  p <- nrow(R)
  n <- nrow(X) %/% p
  e <- matrix(rnorm(n * p), n, p) %*% chol(R)
  if (link == "t")
    e <- e * sqrt(morvak:::latent_scale / rgamma(n, morvak:::tlink_df / 2, rate = morvak:::tlink_df / 2))
  matrix(X %*% beta, n, p, byrow = TRUE) + e
}

# Parameters from the prior and an ordinal data set from the model, both
# drawn again until every category of every response is observed (morvak
# drops a level no subject has). Selecting on the data alone leaves the
# posterior of each kept data set as it is, so its ranks stay uniform.
ordinal_dataset <- function(p) {
  tries <- 0L
  repeat {
    tries <- tries + 1L
    x <- rnorm(n)
    X <- morvak:::response_design(cbind(x = x), p)
    beta <- setNames(rnorm(ncol(X)), colnames(X))
    cor <- prior_correlations(p)
    names(cor$r) <- combn(paste0("y", seq_len(p)), 2, function(ab) sprintf("R(%s,%s)", ab[1], ab[2]))
    z <- latent_values(X, beta, cor$R, link)
    d <- data.frame(x = x)
    cuts <- NULL
    for (j in seq_len(p)) {
      K <- ordinal_categories(p)[j]
      g <- cumsum(exp(rnorm(K - 2L, gap_mean, 1 / sqrt(gap_precision))))
      lv <- paste0("c", seq_len(K) - 1L)
      d[[paste0("y", j)]] <- factor(lv[findInterval(z[, j], c(0, g), left.open = TRUE) + 1L],
                                    levels = lv, ordered = TRUE)
      if (K > 2L) cuts <- c(cuts, setNames(g, paste0("y", j, ":", lv[2:(K - 1L)], "|", lv[3:K])))
    }
    if (all(vapply(d[-1], function(y) all(table(y) > 0), logical(1))))
      return(list(data = d, truth = c(beta, cor$r, cuts), tries = tries))
  }
}

# The ranks of one data set, and the number of draws it took (last).
one_ordinal_dataset <- function(s, p) {
  set.seed(2e5 * p + s + if (link == "t") 5e4 else 0)
  sim <- ordinal_dataset(p)
  f <- stats::as.formula(sprintf("cbind(%s) ~ x", paste0("y", seq_len(p), collapse = ", ")))
  fit <- morvak(f, data = sim$data, link = link, burnin = 500, mcmc = draws_kept * thin, thin = thin,
                B0 = 1, R0 = 1 / correlation_sd(p)^2, g0 = gap_mean, G0 = gap_precision,
                chains = 1, seed = s, verbose = FALSE)
  dr <- as.matrix(fit$draws)[, names(sim$truth), drop = FALSE]
  c(colSums(dr < matrix(sim$truth, nrow(dr), ncol(dr), byrow = TRUE)), .tries = sim$tries)
}

rank_pvalue <- function(ranks) {
  counts <- tabulate(ranks %/% ((draws_kept + 1L) / bins) + 1L, bins)
  expected <- length(ranks) / bins
  stats::pchisq(sum((counts - expected)^2 / expected), bins - 1, lower.tail = FALSE)
}

cat(sprintf("%s link, %s responses, n = %d, %d data sets per p, %d draws kept (thin %d) per fit; %d cores on this machine, %d data sets fitted at a time\n\n",
            link, kind, n, datasets, draws_kept, thin, parallel::detectCores(), cores))
all_p <- c()
for (p in responses) {
  started <- proc.time()[["elapsed"]]
  ranks <- do.call(rbind, parallel::mclapply(seq_len(datasets),
                                             if (kind == "binary") one_dataset else one_ordinal_dataset,
                                             p = p, mc.cores = cores))
  if (kind == "ordinal") {
    tries <- ranks[, ".tries"]
    ranks <- ranks[, colnames(ranks) != ".tries", drop = FALSE]
    cat(sprintf("p = %d: %.2f draws of the parameters and data per data set kept (all categories observed)\n",
                p, mean(tries)))
  }
  pv <- apply(ranks, 2, rank_pvalue)
  names(pv) <- ifelse(grepl("|", names(pv), fixed = TRUE), sub("^y", "cutpoint y", names(pv)),
                      sub("^y", "beta y", names(pv)))
  cat(sprintf("p = %d%s (%.0f s): chi-square p-values of rank uniformity\n", p,
              if (kind == "ordinal") sprintf(", K = %s", paste(ordinal_categories(p), collapse = ", ")) else "",
              proc.time()[["elapsed"]] - started))
  if (length(pv) <= 30) print(round(pv, 3))
  else print(summary(pv))
  cat(sprintf("smallest %.3f of %d; Bonferroni-adjusted %.3f; fraction below 0.05: %.3f\n\n",
              min(pv), length(pv), min(1, min(pv) * length(pv)), mean(pv < 0.05)))
  all_p <- c(all_p, pv)
}
cat(sprintf("Smallest p-value %.3f over %d parameters; Bonferroni-adjusted %.3f\n",
            min(all_p), length(all_p), min(1, min(all_p) * length(all_p))))
