# n normal draws truncated to [lower, Inf) from the Mersenne twister seeded
# with seed.
tail_draws <- function(n, lower, seed) {
  .Call(C_tail_draws, as.integer(n), as.double(lower), as.integer(seed))
}

# n multivariate normal draws (an n x d matrix) from MRG32k3a stream 1 of the
# package seed 'seeds' (six whole numbers).
correlated_draws <- function(n, mean, sigma, seeds) {
  .Call(C_correlated_draws, as.integer(n), as.double(mean),
        as.double(sigma), as.integer(seeds))
}
