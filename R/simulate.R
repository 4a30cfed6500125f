# Simulation from the model, used by the tests and the benchmark, and by
# anyone checking the sampler. Binary responses of n subjects from the stacked
# design X (n*p x k), coefficients beta and correlation matrix R. With the
# t-link each subject's latent vector is X_i beta + e_i / sqrt(w_i) with
# e_i ~ N(0, 2.3885344 R) and w_i ~ Gamma(7.3/2, rate 7.3/2).
simulate_responses <- function(X, beta, R, link = c("probit", "t")) {
  link <- match.arg(link)
  p <- nrow(R)
  n <- nrow(X) %/% p
  eta <- matrix(X %*% beta, n, p, byrow = TRUE)
  e <- matrix(stats::rnorm(n * p), n, p) %*% chol(R)
  if (link == "t")
    e <- e * sqrt(latent_scale / stats::rgamma(n, tlink_df / 2, rate = tlink_df / 2))
  Y <- (eta + e > 0) * 1
  colnames(Y) <- paste0("y", seq_len(p))
  Y
}

# Stacked design with a response-specific intercept and response-specific
# slopes on the columns of the n x m covariate matrix Z.
response_design <- function(Z, p) {
  Z <- cbind("(Intercept)" = 1, Z)
  if (is.null(colnames(Z)) || any(colnames(Z) == ""))
    colnames(Z) <- c("(Intercept)", paste0("x", seq_len(ncol(Z) - 1L)))
  stack_design(Z, paste0("y", seq_len(p)), character())
}
