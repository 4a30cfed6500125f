# bayesm::rmvpGibbs samples the unidentified model; its draws on the
# identified scale, burn-in dropped: correlations from Sigma and, where each
# response has its own intercept and slope (data$shared false), each
# coefficient over sqrt(Sigma_jj) of its response. Sourced by the
# benchmarks that run it as the peer.
bayesm_identified <- function(out, data, burnin) {
  p <- data$p
  keep <- -(seq_len(burnin))
  sig <- out$sigmadraw[keep, , drop = FALSE]
  sd <- sqrt(sig[, (seq_len(p) - 1) * p + seq_len(p), drop = FALSE])
  cors <- NULL
  for (a in 1:(p - 1)) for (b in (a + 1):p)
    cors <- cbind(cors, sig[, (b - 1) * p + a] / (sd[, a] * sd[, b]))
  coef <- if (!data$shared)
    out$betadraw[keep, , drop = FALSE] / sd[, rep(seq_len(p), each = 2), drop = FALSE]
  list(coef = coef, cors = cors)
}
