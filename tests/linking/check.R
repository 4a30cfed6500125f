# A package that links to morvak draws what morvak's own functions draw for
# the same seed, and a library error in its routine reaches R as an error.
library(morvaklink)
expect_same <- function(got, want, what) {
  if (!identical(got, want)) {
    cat("morvaklink:", what, "differ from morvak's\n")
    print(rbind(got = head(got), want = head(want)))
    quit(status = 1)
  }
}
expect_same(tail_draws(1000, 8, 42), morvak::rtnorm(1000, lower = 8, seed = 42),
            "truncated normal draws")
expect_same(tail_draws(1000, -0.5, 7), morvak::rtnorm(1000, lower = -0.5, seed = 7),
            "truncated normal draws")
sigma <- matrix(c(2, 0.6, -0.3, 0.6, 1, 0.2, -0.3, 0.2, 0.5), 3)
seeds <- c(11, 12, 13, 14, 15, 16)
expect_same(correlated_draws(200, c(1, -1, 0), sigma, seeds),
            morvak::rmvnorm(200, c(1, -1, 0), sigma, seed = seeds, rng = "lecuyer"),
            "multivariate normal draws")
err <- tryCatch(correlated_draws(2, c(0, 0), matrix(c(1, 2, 2, 1), 2), seeds),
                error = conditionMessage)
if (!is.character(err) || !grepl("cholesky", err)) {
  cat("morvaklink: a matrix that is not positive definite gave", format(err), "\n")
  quit(status = 1)
}
cat("morvaklink: the linking package draws as morvak does\n")
