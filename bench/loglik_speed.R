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
ps <- if (length(args)) as.integer(args) else c(3L, 4L, 6L, 8L, 10L)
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
    morvak(as.formula(responses), data = d, link = link, burnin = 200, mcmc = draws, seed = 2,
           verbose = FALSE))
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
