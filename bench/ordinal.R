# Ordinal responses: effective samples per second of morvak's default fit
# against MCMCglmm's multivariate threshold model, and the fit's posterior
# means against maximum-likelihood references.
#
# Data: p = 3 responses with K = 5, 4 and 3 ordered categories, each with its
# own intercept and the slopes of two covariates (x1 normal, x2 Bernoulli
# 0.5), residual correlations 0.4, 0.3, 0.5, and cutpoints that leave every
# category between 13% and 41% of the subjects; n = 1000 and n = 5000.
# The response with five categories comes first: MCMCglmm 2.36 never moves
# the cutpoints of a five-category response that follows a three-category
# one (acceptance exactly 0 in runs of 10000 and 20000 iterations at n = 1000
# and 5000), and a frozen peer is no yardstick.
#
# The peer: MCMCglmm(cbind(y1, y2, y3) ~ trait - 1 + trait:x1 + trait:x2,
# rcov = ~ corg(trait):units, family = "threshold" for each response): the
# multivariate probit with unit residual variances, y = c when
# g_{c-1} < z <= g_c. It fixes the first cutpoint at 0 and keeps the
# intercepts, as morvak does, so its draws are ours without a change of
# scale: its Sol columns traityj and traityj:x are the coefficients, its CP
# columns cutpoint.traityj.c the free cutpoints g_1 ... g_{K-2}, its VCV
# columns traityb:traitya.units the correlations. This reading was checked on
# n = 20000 (8000 iterations): all 18 posterior means within 2.1 posterior
# standard deviations of the truth; every run prints the truth beside the
# means and the largest |mean - truth| / sd of each fit. Priors as close to
# ours as it allows: coefficients N(0, 100) as morvak's default precision
# 0.01; for the
# correlation matrix its corg prior with V = I and nu = p + 1 (marginally
# uniform correlations, where morvak's default is a normal of precision 0.01
# restricted to positive definite R, close to uniform too); its cutpoints'
# prior cannot be set (flat), morvak's log gaps are N(0, 1). Both single-
# threaded, one chain, the same burn-in and iterations; ESS/s is
# posterior's bulk (and tail) ESS over the elapsed seconds of the whole call.
#
# References at the largest n: per-response ordinal::clm(link = "probit")
# fits, whose model P(y <= c) = Phi(theta_c - x'b) gives our intercept
# -theta_1, our cutpoints g_c = theta_{c+1} - theta_1 and the slopes b as they
# are (their standard errors from clm's covariance matrix); the posterior
# means of the cutpoints and coefficients are to lie within 3 standard errors
# (clm's and the Monte Carlo error combined). polycor::polychor's two-step
# correlations assume bivariate normal latent variables without covariates,
# so they are compared on a second data set of the same n drawn with the same
# correlations and cutpoints and no covariates (intercepts only), fitted by
# morvak with the intercept-only formula: within 0.02.
#
# Targets: every parameter's bulk ESS/s at least 20 times MCMCglmm's; the
# cutpoints' bulk ESS per iteration at the largest n no worse than at the
# smallest (the sign that the cutpoints are not pinned by the latent data).
#
# The cutpoints' ESS per iteration is compared on the mean over `replicates`
# morvak fits of each data set (seeds 1, 2, ...; the tables show the first):
# met strictly when every cutpoint's ratio (largest n over smallest) is at
# least 1, and within noise when it is at least 1 less two of its standard
# errors (from the replicates' spread). Beside it the same ratio for the
# coefficients and correlations of the first fits: a change that all
# parameters share is the data set's, not the cutpoints' pinning.
#
# Usage: Rscript bench/ordinal.R [iterations] [sizes] [fitters] [seed] [replicates]
#   iterations after a burn-in of a tenth of them (default 10000; e.g. 300
#   for a quick check), sizes (default 1000,5000), fitters "morvak,mcmcglmm"
#   (default) or one of them, seed of the simulated data (default 2027),
#   morvak fits per data set for the ESS per iteration (default 3).
Sys.setenv(OMP_NUM_THREADS = "1", OPENBLAS_NUM_THREADS = "1")
suppressPackageStartupMessages({
  library(posterior)
})
args <- commandArgs(trailingOnly = TRUE)
iterations <- if (length(args) >= 1) as.integer(args[1]) else 10000L
sizes <- if (length(args) >= 2) as.integer(strsplit(args[2], ",")[[1]]) else c(1000L, 5000L)
fitters <- if (length(args) >= 3) strsplit(args[3], ",")[[1]] else c("morvak", "mcmcglmm")
data_seed <- if (length(args) >= 4) as.integer(args[4]) else 2027L
replicates <- if (length(args) >= 5) as.integer(args[5]) else 3L
burnin <- max(as.integer(iterations / 10), 100L)
run_morvak <- "morvak" %in% fitters
run_peer <- "mcmcglmm" %in% fitters
if (run_morvak) suppressPackageStartupMessages(library(morvak))

# The model: per response its intercept and slopes of x1, x2, its levels and
# its free cutpoints g_1 < ... < g_{K-2} (g_0 = 0).
responses <- c("y1", "y2", "y3")
covariates <- c("x1", "x2")
coefficients <- rbind(y1 = c(0.5, 0.4, 0.3), y2 = c(0.2, -0.3, 0.6), y3 = c(0.5, 0.5, -0.4))
colnames(coefficients) <- c("(Intercept)", covariates)
cutpoints <- list(y1 = c(0.6, 1.2, 1.8), y2 = c(0.7, 1.4), y3 = 1.0)
correlation <- matrix(c(1, 0.4, 0.3, 0.4, 1, 0.5, 0.3, 0.5, 1), 3, 3,
                      dimnames = list(responses, responses))
level_labels <- function(K) paste0("c", seq_len(K) - 1L)
categories <- vapply(cutpoints, length, integer(1)) + 2L

cutpoint_names <- function(j) {
  lv <- level_labels(categories[[j]])
  paste0(responses[j], ":", lv[-c(1, length(lv))], "|", lv[-(1:2)])
}
correlation_names <- combn(responses, 2, function(ab) sprintf("R(%s,%s)", ab[1], ab[2]))
parameter_names <- function(covs) {
  coef <- unlist(lapply(responses, function(y) paste0(y, ":", c("(Intercept)", covs))))
  c(coef, correlation_names, unlist(lapply(seq_along(responses), cutpoint_names)))
}

truth_vector <- function(covs) {
  coef <- unlist(lapply(responses, function(y) coefficients[y, c("(Intercept)", covs)]))
  v <- c(coef, correlation[upper.tri(correlation)], unlist(cutpoints))
  names(v) <- parameter_names(covs)
  v
}

simulate_ordinal <- function(n, seed, with_covariates = TRUE) {
  set.seed(seed)
  d <- data.frame(x1 = rnorm(n), x2 = rbinom(n, 1, 0.5))
  covs <- if (with_covariates) covariates else character(0)
  mu <- cbind(1, as.matrix(d[, covs, drop = FALSE])) %*%
    t(coefficients[, c("(Intercept)", covs), drop = FALSE])
  z <- mu + matrix(rnorm(n * 3), n, 3) %*% chol(correlation)
  for (j in seq_along(responses)) {
    code <- findInterval(z[, j], c(0, cutpoints[[j]]), left.open = TRUE)
    d[[responses[j]]] <- factor(level_labels(categories[[j]])[code + 1L],
                                levels = level_labels(categories[[j]]), ordered = TRUE)
  }
  list(data = d, covariates = covs, truth = truth_vector(covs))
}

model_formula <- function(covs, peer = FALSE) {
  lhs <- sprintf("cbind(%s)", paste(responses, collapse = ", "))
  rhs <- if (peer) paste(c("trait - 1", paste0("trait:", covs)), collapse = " + ")
         else if (length(covs)) paste(covs, collapse = " + ") else "1"
  stats::as.formula(paste(lhs, "~", rhs))
}

fit_morvak <- function(sim, seed) {
  fit <- NULL
  s <- system.time(fit <- morvak(model_formula(sim$covariates), data = sim$data, burnin = burnin,
                                 mcmc = iterations, chains = 1, threads = 1, seed = seed,
                                 verbose = FALSE))[["elapsed"]]
  d <- as.matrix(fit$draws)
  stopifnot(setequal(colnames(d), names(sim$truth)))
  list(draws = d[, names(sim$truth), drop = FALSE], seconds = s)
}

# MCMCglmm's draws with our names, in our order.
fit_mcmcglmm <- function(sim, seed) {
  covs <- sim$covariates
  k <- length(responses) * (1 + length(covs))
  prior <- list(B = list(mu = rep(0, k), V = diag(k) / 0.01),
                R = list(V = diag(length(responses)), nu = length(responses) + 1))
  set.seed(seed)
  m <- NULL
  s <- system.time(m <- MCMCglmm::MCMCglmm(
    model_formula(covs, peer = TRUE), rcov = ~ corg(trait):units,
    family = rep("threshold", length(responses)), data = sim$data, prior = prior,
    nitt = burnin + iterations, burnin = burnin, thin = 1, DIC = FALSE, verbose = FALSE))[["elapsed"]]
  sol <- as.matrix(m$Sol)
  colnames(sol) <- sub("^trait(y[0-9]+)$", "\\1:(Intercept)", colnames(sol))
  colnames(sol) <- sub("^trait(y[0-9]+):(.*)$", "\\1:\\2", colnames(sol))
  vcv <- as.matrix(m$VCV)
  cors <- combn(responses, 2, function(ab) vcv[, sprintf("trait%s:trait%s.units", ab[2], ab[1])])
  colnames(cors) <- correlation_names
  cp <- as.matrix(m$CP)
  cp_names <- unlist(lapply(seq_along(responses), function(j)
    sprintf("cutpoint.trait%s.%d", responses[j], seq_along(cutpoints[[j]]))))
  cp <- cp[, cp_names, drop = FALSE]
  colnames(cp) <- unlist(lapply(seq_along(responses), cutpoint_names))
  d <- cbind(sol, cors, cp)
  list(draws = d[, names(sim$truth), drop = FALSE], seconds = s)
}

group_of <- function(nm) {
  ifelse(grepl("^R\\(", nm), "correlation", ifelse(grepl("\\|", nm), "cutpoint", "coefficient"))
}

# A chain that never moves has no ESS (posterior gives NA): 0 here.
ess_of <- function(draws, fun) {
  e <- apply(draws, 2, fun)
  e[!is.finite(e)] <- 0
  e
}

summarise_fit <- function(f, prefix) {
  out <- data.frame(mean = colMeans(f$draws), sd = apply(f$draws, 2, sd),
                    bulk = ess_of(f$draws, ess_bulk), tail = ess_of(f$draws, ess_tail))
  out$bulk_s <- out$bulk / f$seconds
  out$tail_s <- out$tail / f$seconds
  out$mcse <- apply(f$draws, 2, mcse_mean)
  names(out) <- paste0(prefix, "_", names(out))
  out
}

truth_check <- function(tab, prefix, label) {
  z <- abs(tab[[paste0(prefix, "_mean")]] - tab$truth) / tab[[paste0(prefix, "_sd")]]
  cat(sprintf("  %s against the truth: largest |mean - truth| / sd %.2f (%s)\n", label,
              max(z), rownames(tab)[which.max(z)]))
}

cat(sprintf("%d cores on this machine (parallel::detectCores()); load average %s\n",
            parallel::detectCores(), paste(scan("/proc/loadavg", what = "", n = 3, quiet = TRUE),
                                           collapse = " ")))
cat(sprintf("p = 3, K = %s, %d iterations after %d of burn-in, one chain, one thread each\n\n",
            paste(categories, collapse = ", "), iterations, burnin))

results <- list()
for (n in sizes) {
  sim <- simulate_ordinal(n, data_seed + n)
  freq <- vapply(responses, function(y) paste(sprintf("%.2f", prop.table(table(sim$data[[y]]))),
                                              collapse = " "), "")
  cat(sprintf("n = %d; category frequencies: %s\n", n,
              paste(sprintf("%s %s", responses, freq), collapse = "; ")))
  tab <- data.frame(group = group_of(names(sim$truth)), truth = sim$truth)
  if (run_morvak) {
    fm <- fit_morvak(sim, seed = 1)
    tab <- cbind(tab, summarise_fit(fm, "morvak"))
    cat(sprintf("  morvak %.1f s\n", fm$seconds))
    truth_check(tab, "morvak", "morvak")
    cuts <- tab$group == "cutpoint"
    cut_ess <- cbind(tab$morvak_bulk[cuts],
                     vapply(seq_len(replicates - 1L) + 1L, function(seed)
                       ess_of(fit_morvak(sim, seed)$draws[, cuts, drop = FALSE], ess_bulk),
                       numeric(sum(cuts)))) / iterations
    rownames(cut_ess) <- rownames(tab)[cuts]
  }
  if (run_peer) {
    fp <- fit_mcmcglmm(sim, seed = 1)
    tab <- cbind(tab, summarise_fit(fp, "peer"))
    cat(sprintf("  MCMCglmm %.1f s\n", fp$seconds))
    truth_check(tab, "peer", "MCMCglmm, converted")
    frozen <- rownames(tab)[tab$peer_bulk == 0]
    if (length(frozen)) cat("  MCMCglmm's chain never moved:", paste(frozen, collapse = ", "), "\n")
  }
  if (run_morvak && run_peer) {
    tab$ratio_bulk <- tab$morvak_bulk_s / tab$peer_bulk_s
    tab$ratio_tail <- tab$morvak_tail_s / tab$peer_tail_s
  }
  show <- intersect(c("group", "truth", "morvak_mean", "peer_mean", "morvak_bulk_s", "morvak_tail_s",
                      "peer_bulk_s", "peer_tail_s", "ratio_bulk", "ratio_tail"), names(tab))
  cat(sprintf("\n  n = %d: per parameter (ESS/s: bulk and tail ESS over the whole call's seconds)\n", n))
  print(format(tab[, show], digits = 3), quote = FALSE)
  # min and median per group
  cols <- intersect(c("morvak_bulk_s", "morvak_tail_s", "peer_bulk_s", "peer_tail_s",
                      "ratio_bulk", "ratio_tail"), names(tab))
  agg <- do.call(rbind, lapply(split(tab, tab$group), function(g) {
    data.frame(group = g$group[1], stat = c("min", "median"),
               rbind(vapply(g[cols], min, 0), vapply(g[cols], median, 0)), check.names = FALSE)
  }))
  cat(sprintf("\n  n = %d: min and median per group\n", n))
  print(agg, row.names = FALSE, digits = 3)
  cat("\n")
  results[[as.character(n)]] <- list(tab = tab, sim = sim, fit = if (run_morvak) fm,
                                     cut_ess = if (run_morvak) cut_ess)
}

verdict <- function(ok) if (isTRUE(ok)) "met" else "NOT met"
cat("Targets\n")
if (run_morvak && run_peer) {
  for (n in names(results)) {
    tab <- results[[n]]$tab
    cat(sprintf("  n = %s: every parameter's bulk ESS/s >= 20 x MCMCglmm's: %s (smallest ratio %.1f, %s); tail: %s (smallest %.1f)\n",
                n, verdict(all(tab$ratio_bulk >= 20)), min(tab$ratio_bulk),
                rownames(tab)[which.min(tab$ratio_bulk)], verdict(all(tab$ratio_tail >= 20)),
                min(tab$ratio_tail)))
  }
}
if (run_morvak && length(results) >= 2) {
  small <- results[[1]]$cut_ess
  large <- results[[length(results)]]$cut_ess
  se <- function(e) if (ncol(e) > 1) apply(e, 1, sd) / sqrt(ncol(e)) else NA_real_
  per_iteration <- data.frame(small = rowMeans(small), small_se = se(small),
                              large = rowMeans(large), large_se = se(large))
  per_iteration$ratio <- per_iteration$large / per_iteration$small
  per_iteration$ratio_se <- per_iteration$ratio *
    sqrt((per_iteration$small_se / per_iteration$small)^2 + (per_iteration$large_se / per_iteration$large)^2)
  sizes_shown <- names(results)[c(1, length(results))]
  names(per_iteration)[1:4] <- paste0(rep(paste0("n=", sizes_shown), each = 2), c("", "_se"))
  cat(sprintf("  morvak's cutpoints' bulk ESS per iteration (mean of %d fits), n = %s against n = %s:\n",
              replicates, sizes_shown[2], sizes_shown[1]))
  print(per_iteration, digits = 3)
  cat(sprintf("  no worse at n = %s: %s (smallest ratio %.2f, median %.2f)%s\n",
              sizes_shown[2], verdict(all(per_iteration$ratio >= 1)),
              min(per_iteration$ratio), median(per_iteration$ratio),
              if (replicates > 1)
                sprintf("; no worse beyond two standard errors: %s",
                        verdict(all(per_iteration$ratio + 2 * per_iteration$ratio_se >= 1)))
              else ""))
  others <- results[[1]]$tab$group != "cutpoint"
  cat(sprintf("  for comparison, the coefficients' and correlations' ESS per iteration, n = %s over n = %s (first fits): median %.2f, smallest %.2f\n",
              sizes_shown[2], sizes_shown[1],
              median(results[[length(results)]]$tab$morvak_bulk[others] / results[[1]]$tab$morvak_bulk[others]),
              min(results[[length(results)]]$tab$morvak_bulk[others] / results[[1]]$tab$morvak_bulk[others])))
}

# The references at the largest n.
n_ref <- max(sizes)
ref <- results[[as.character(n_ref)]]
if (!is.null(ref$fit) || !run_morvak) {
  cat(sprintf("\nReferences at n = %d\n", n_ref))
  # clm per response on our identification
  clm_identified <- function(d, y, covs) {
    f <- ordinal::clm(stats::as.formula(paste(y, "~", paste(covs, collapse = " + "))),
                      data = d, link = "probit")
    K <- nlevels(d[[y]])
    th <- seq_len(K - 1)
    A <- matrix(0, 1 + length(covs) + K - 2, K - 1 + length(covs))
    A[1, 1] <- -1                                       # intercept = -theta_1
    for (b in seq_along(covs)) A[1 + b, K - 1 + b] <- 1 # slopes unchanged
    for (c in seq_len(K - 2)) A[1 + length(covs) + c, c(1, c + 1)] <- c(-1, 1)
    est <- drop(A %*% coef(f))
    se <- sqrt(diag(A %*% vcov(f) %*% t(A)))
    nm <- c(paste0(y, ":", c("(Intercept)", covs)), cutpoint_names(match(y, responses)))
    data.frame(clm = est, clm_se = se, row.names = nm)
  }
  sim <- ref$sim
  cl <- do.call(rbind, lapply(responses, clm_identified, d = sim$data, covs = sim$covariates))
  cl$truth <- sim$truth[rownames(cl)]
  if (!is.null(ref$fit)) {
    cl$morvak <- ref$tab[rownames(cl), "morvak_mean"]
    cl$morvak_mcse <- ref$tab[rownames(cl), "morvak_mcse"]
    cl$z <- (cl$morvak - cl$clm) / sqrt(cl$clm_se^2 + cl$morvak_mcse^2)
  }
  cat("  posterior means of the cutpoints and coefficients against ordinal::clm(link = \"probit\"):\n")
  print(cl, digits = 3)
  if (!is.null(ref$fit))
    cat(sprintf("  within 3 standard errors: %s (largest |z| %.2f)\n", verdict(all(abs(cl$z) <= 3)),
                max(abs(cl$z))))
  # polychor on data without covariates
  sim0 <- simulate_ordinal(n_ref, data_seed + n_ref + 1, with_covariates = FALSE)
  # (its optimiser's trial points outside the correlations' range warn of
  # NaNs in log(P); the estimate is unaffected)
  pc <- t(combn(responses, 2, function(ab) {
    r <- suppressWarnings(polycor::polychor(sim0$data[[ab[1]]], sim0$data[[ab[2]]], ML = FALSE, std.err = TRUE))
    c(r$rho, sqrt(r$var[1, 1]))
  }))
  pc <- data.frame(polychor = pc[, 1], polychor_se = pc[, 2], truth = sim0$truth[correlation_names],
                   row.names = correlation_names)
  if (run_morvak) {
    f0 <- fit_morvak(sim0, seed = 2)
    pc$morvak <- colMeans(f0$draws[, correlation_names])
    pc$difference <- pc$morvak - pc$polychor
  }
  cat(sprintf("  correlations against polycor::polychor (two-step), n = %d without covariates:\n", n_ref))
  print(pc, digits = 3)
  if (run_morvak)
    cat(sprintf("  within 0.02: %s (largest |difference| %.4f)\n", verdict(all(abs(pc$difference) <= 0.02)),
                max(abs(pc$difference))))
}
