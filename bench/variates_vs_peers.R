# Speed of morvak's random variates from R against the function an R user
# would otherwise call, both drawing the same number of variates with the
# same parameters. Each row is timed in turn with its peer, three times, and
# the median of each is reported as nanoseconds per draw; the ratio is the
# peer's time over morvak's (above 1: morvak is faster). The uniform row
# compares morvak's two generators with each other through rbern(), whose
# cost is one uniform per draw (the pure generator figures are in
# bench/bench_rng.cpp).
#
# Usage: Rscript bench/variates_vs_peers.R [draws]   (default 1e6)
# Every function is called with its package's prefix: mvtnorm and morvak
# both export rmvnorm and rmvt.
for (pkg in c("morvak", "truncnorm", "BiasedUrn", "mvtnorm"))
  stopifnot(requireNamespace(pkg, quietly = TRUE))
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args)) as.numeric(args[1]) else 1e6
repetitions <- 3L

sigma5 <- 0.5^abs(outer(1:5, 1:5, "-"))
alpha5 <- c(0.5, 1, 2, 3, 5)

# name, morvak's call, the peer's call (peers draw from R's own generator).
rows <- list(
  list("rwish(n, 10, diag(5)) vs stats::rWishart",
       function() morvak::rwish(n, 10, diag(5), seed = 1),
       function() stats::rWishart(n, 10, diag(5))),
  list("rnchypgeom(n, 30, 40, 60, 2) vs BiasedUrn::rFNCHypergeo",
       function() morvak::rnchypgeom(n, 30, 40, 60, 2, seed = 1),
       function() BiasedUrn::rFNCHypergeo(n, 40, 60, 30, 2)),
  list("rtnorm(n, lower = 5) vs truncnorm::rtruncnorm",
       function() morvak::rtnorm(n, lower = 5, seed = 1),
       function() truncnorm::rtruncnorm(n, a = 5)),
  list("rtnorm(n, lower = -1, upper = 2) vs truncnorm",
       function() morvak::rtnorm(n, lower = -1, upper = 2, seed = 1),
       function() truncnorm::rtruncnorm(n, a = -1, b = 2)),
  list("rtnorm(n, lower = 0) vs truncnorm",
       function() morvak::rtnorm(n, lower = 0, seed = 1),
       function() truncnorm::rtruncnorm(n, a = 0)),
  list("rmvnorm(n, d = 5) vs mvtnorm::rmvnorm",
       function() morvak::rmvnorm(n, rep(0, 5), sigma5, seed = 1),
       function() mvtnorm::rmvnorm(n, rep(0, 5), sigma5)),
  list("rmvt(n, d = 5, df = 5) vs mvtnorm::rmvt",
       function() morvak::rmvt(n, sigma5, 5, seed = 1),
       function() mvtnorm::rmvt(n, sigma5, df = 5)),
  list("rdirich(n, d = 5) vs normalised rgamma",
       function() morvak::rdirich(n, alpha5, seed = 1),
       function() {
         g <- matrix(stats::rgamma(n * 5, rep(alpha5, n)), ncol = 5, byrow = TRUE)
         g / rowSums(g)
       }),
  list("rigamma(n, 3, 2) vs 1 / rgamma",
       function() morvak::rigamma(n, 3, 2, seed = 1),
       function() 1 / stats::rgamma(n, 3, rate = 2)),
  list("richisq(n, 5) vs 1 / rchisq",
       function() morvak::richisq(n, 5, seed = 1),
       function() 1 / stats::rchisq(n, 5)),
  list("rbern(n, 0.3) vs rbinom(n, 1, 0.3)",
       function() morvak::rbern(n, 0.3, seed = 1),
       function() stats::rbinom(n, 1, 0.3)),
  list("uniform: rbern lecuyer vs mersenne",
       function() morvak::rbern(n, 0.3, seed = 1, rng = "lecuyer"),
       function() morvak::rbern(n, 0.3, seed = 1))
)

seconds <- function(f) {
  gc(FALSE)
  start <- proc.time()[["elapsed"]]
  invisible(f())
  proc.time()[["elapsed"]] - start
}

set.seed(20240917)
cat(sprintf("%d draws per call, median of %d interleaved repetitions, %d cores (nproc)\n\n",
            as.integer(n), repetitions, parallel::detectCores()))
cat(sprintf("%-58s %12s %12s %7s\n", "call", "morvak ns", "peer ns", "ratio"))
for (row in rows) {
  times <- matrix(NA_real_, repetitions, 2)
  for (r in seq_len(repetitions)) {
    times[r, 1] <- seconds(row[[2]])
    times[r, 2] <- seconds(row[[3]])
  }
  med <- apply(times, 2, stats::median) / n * 1e9
  cat(sprintf("%-58s %12.1f %12.1f %7.2f\n", row[[1]], med[1], med[2], med[2] / med[1]))
}
