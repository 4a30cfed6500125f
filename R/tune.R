#' Automatic choice of the proposal scale
#'
#' With \code{tune = "auto"}, \code{\link{morvak}} adjusts the standard
#' deviation of the Metropolis step for the correlation matrix in short pilot
#' runs before the main run. Each pilot continues from the coefficients and
#' correlations the previous one ended with; after a pilot with acceptance rate
#' \eqn{a} the scale is multiplied by \eqn{\Phi^{-1}(0.15)/\Phi^{-1}(a/2)}
#' (the rule that makes a random-walk step on a normal target accept 30\% of
#' proposals), until a pilot accepts between 20\% and 45\% of its proposals or
#' the rounds are used up. The pilots run on their own generator seeds,
#' derived from those of the main run, so a fit with a given seed is
#' reproducible. The pilot history is kept in \code{fit$settings$tuning}.
#'
#' The step is truncated to \eqn{\pm m/\sqrt 2}, where \eqn{m \le 1} is the
#' smallest eigenvalue of the current correlation matrix, so scales beyond
#' about 0.75 make no difference; the scale is capped there. On small data
#' sets the truncated steps can be accepted more often than 45\% whatever
#' the scale; the tuning then stops at the cap.
#'
#' @name morvak_tune
#' @examples
#' set.seed(3)
#' n <- 300
#' x <- rnorm(n)
#' z <- cbind(x, x) + matrix(rnorm(2 * n), n) %*% chol(matrix(c(1, .7, .7, 1), 2))
#' Y <- (z > 0) * 1
#' colnames(Y) <- c("y1", "y2")
#' X <- cbind(a1 = rep(1:0, n), a2 = rep(0:1, n), x = rep(x, each = 2))
#' fit <- morvak(Y = Y, X = X, tune = "auto", burnin = 200, mcmc = 500,
#'               verbose = FALSE)
#' fit$settings$tuning
NULL

auto_tune <- function(job, start, gen, chains, verbose, tune = default_tune(job$n),
                      length = 250L, rounds = 10L, target = c(0.20, 0.45),
                      cap = 0.75) {
  history <- data.frame(round = integer(), tune = numeric(), acceptance = numeric())
  state <- start
  for (round in 0:rounds) {
    pilot <- pilot_generator(gen, chains, round)
    # burnin = length - 1, mcmc = 1 keeps exactly the pilot's last iteration.
    run <- run_sampler(job, state, pilot, length - 1L, 1L, 1L, tune, FALSE)
    last <- run$draws[1L, ]
    state <- list(beta = last[seq_len(job$k)],
                  R = correlation_matrix(last[-seq_len(job$k)], job$p))
    if (round == 0L) next  # the first pilot only moves away from the start values
    a <- run$acceptance
    history[nrow(history) + 1L, ] <- list(round, tune, a)
    if (verbose)
      cat(sprintf("Pilot %d: tune = %.5g, acceptance rate %.1f%%\n", round, tune, 100 * a))
    if (a >= target[1L] && a <= target[2L]) break
    if (a > target[2L] && tune >= cap) break  # larger steps are not possible
    a <- min(max(a, 0.01), 0.99)
    tune <- min(cap, tune * stats::qnorm(0.15) / stats::qnorm(a / 2))
  }
  list(tune = tune, history = history)
}

# Pilot runs draw from their own seeds: for the twister the first seed moved
# on by a large odd constant per round, for the multiple-stream generator the
# streams after those of the chains.
pilot_generator <- function(gen, chains, round) {
  g <- gen
  if (gen$uselecuyer == 1L) {
    g$lecuyerstream <- gen$lecuyerstream + chains + round
  } else {
    s <- unsigned_seeds(gen$seedarray)
    s[1L] <- (s[1L] + 2654435761 * (round + 1)) %% 2^32
    g$seedarray <- wrap_seeds(s)
  }
  g
}
