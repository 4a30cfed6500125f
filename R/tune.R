#' The samplers of morvak and their tuning
#'
#' \code{\link{morvak}} offers two samplers for the same posterior.
#'
#' \code{sampler = "gibbs"} (the default) draws the latent variables, the
#' t-link mixing weights and the coefficients from their full conditionals,
#' then updates the correlations from the sum of the latent residuals' cross
#' products (which costs nothing in the number of subjects): a
#' parameter-expanded move of the correlations, the latent variables and the
#' coefficients together, with its exact Metropolis-Hastings correction
#' (where coefficients are shared by several responses, the move rescales
#' the correlations and the latent variables with the coefficients held
#' fixed, its correction including the means it cannot rescale), an exact
#' draw of every correlation from its conditional by slice sampling, and
#' scale moves of the latent variables and the coefficients. No step size
#' needs tuning. With \code{tune = NULL} each iteration makes two expanded
#' moves and one sweep over the correlations; a whole number \code{tune}
#' sets the number of expanded moves. Where no expanded move is possible (an
#' offset) each iteration makes \code{2 * tune} sweeps over the correlations
#' instead.
#'
#' \code{sampler = "metropolis"} is the update of the package's \code{.C}
#' entry point, with exactly its draws for the same seeds: one random-walk
#' Metropolis-Hastings step per iteration for the correlation matrix, whose
#' standard deviation is \code{tune}: \code{NULL} for \eqn{\min(0.5,
#' 2/\sqrt{n})}, or a number between \code{1e-8} and \code{100}. The step is
#' truncated to \eqn{\pm m/\sqrt 2}, where \eqn{m \le 1} is the smallest
#' eigenvalue of the current correlation matrix, so scales beyond about 1
#' change little. It cannot take an offset.
#'
#' With \code{tune = "auto"}, short pilot runs before the main run try
#' several values of what the chosen sampler's \code{tune} means (scales of
#' 1/4 to 4 times the default for \code{"metropolis"}; 1, 2 and 4 moves for
#' \code{"gibbs"}) and keep the one with the most effective draws per second
#' of the slowest-mixing parameter. Each pilot continues from where the
#' previous one ended and runs on its own generator seeds, derived from those
#' of the main run. The choice rests on timings, so it may differ from run to
#' run; the main run's draws follow from the seed and the chosen value, kept
#' in \code{fit$settings$tune} (a fit with that \code{tune} and the same seed
#' gives the same draws). The pilots are kept in
#' \code{fit$settings$tuning}.
#'
#' @return This page describes the \code{sampler} and \code{tune} arguments
#'   of \code{\link{morvak}}; the fit keeps the value used in
#'   \code{fit$settings$tune} and the pilot runs of \code{tune = "auto"} in
#'   \code{fit$settings$tuning} (a data frame: \code{round}, \code{tune} and
#'   \code{ess_per_second}).
#' @seealso \code{\link{morvak}}, \code{\link{summary.morvak}} for the effective
#'   sample sizes; \code{vignette("models-and-sampler", package = "morvak")}
#'   for what each sampler does.
#' @name morvak_tune
#' @examples
#' set.seed(3)
#' n <- 300
#' x <- rnorm(n)
#' z <- cbind(x, x) + matrix(rnorm(2 * n), n) %*% chol(matrix(c(1, .7, .7, 1), 2))
#' Y <- (z > 0) * 1
#' colnames(Y) <- c("y1", "y2")
#' X <- cbind(a1 = rep(1:0, n), a2 = rep(0:1, n), x = rep(x, each = 2))
#' fit <- morvak(Y = Y, X = X, sampler = "metropolis", tune = "auto",
#'               burnin = 200, mcmc = 500, verbose = FALSE)
#' fit$settings$tuning
NULL

# The accepted range of the Metropolis step's scale: below it the step's
# variance underflows, above it the truncated step is uniform already and the
# proposal's normaliser loses its digits.
metropolis_tune_range <- c(1e-8, 100)
# The most correlation moves per iteration a whole-number tune may ask for.
max_gibbs_moves <- 20L

check_sampler <- function(sampler, call) {
  check_choice(sampler, c("gibbs", "metropolis"), "sampler", call)
}

# NULL (the default), "auto" (pilot tuning) or a value in the sampler's range.
check_tune <- function(tune, sampler, call) {
  if (is.null(tune)) return(NULL)
  if (is.character(tune) && length(tune) == 1L && identical(tune, "auto")) return(tune)
  if (sampler == "metropolis") {
    if (!is.numeric(tune) || length(tune) != 1L || !is.finite(tune) ||
        tune < metropolis_tune_range[1L] || tune > metropolis_tune_range[2L])
      stop_arg(sprintf("'tune' must be NULL, \"auto\" or one number from %g to %g (the scale of the Metropolis step)",
                       metropolis_tune_range[1L], metropolis_tune_range[2L]), call)
    return(as.double(tune))
  }
  if (!is.numeric(tune) || length(tune) != 1L || !is_whole(tune) || tune < 1 ||
      tune > max_gibbs_moves)
    stop_arg(sprintf("'tune' must be NULL, \"auto\" or one whole number from 1 to %d (the correlation moves per iteration)",
                     max_gibbs_moves), call)
  as.integer(tune)
}

# What the compiled chain takes: the Metropolis scale, the correlation moves
# per iteration and whether to make the scale moves.
sampler_control <- function(sampler, tune, n) {
  if (sampler == "metropolis")
    return(list(tune = if (is.null(tune)) default_tune(n) else tune, moves = 0L, scale = 0L))
  list(tune = 0, moves = if (is.null(tune)) 2L else as.integer(tune), scale = 1L)
}

# The value fit$settings$tune reports: the Metropolis scale, or the number of
# correlation moves per iteration.
control_summary <- function(control, sampler) {
  if (sampler == "metropolis") control$tune else control$moves
}

# The values tune = "auto" tries.
tuning_candidates <- function(job) {
  if (job$sampler == "metropolis")
    return(pmin(default_tune(job$n) * c(0.25, 0.5, 1, 2, 4), metropolis_tune_range[2L]))
  c(1L, 2L, 4L)
}

auto_tune <- function(job, start, gen, chains, verbose,
                      candidates = tuning_candidates(job), length = 300L) {
  candidates <- lapply(candidates, function(t) sampler_control(job$sampler, t, job$n))
  iters <- list(burnin = 0L, mcmc = length, thin = 1L)
  state <- start
  # The first pilot only moves away from the start values.
  warm <- run_chain(job, state, pilot_generator(gen, chains, 0L), iters, candidates[[1L]])
  state <- last_state(warm$draws, job)
  history <- data.frame(round = integer(), tune = numeric(), ess_per_second = numeric())
  for (round in seq_along(candidates)) {
    control <- candidates[[round]]
    run <- run_chain(job, state, pilot_generator(gen, chains, round), iters, control)
    state <- last_state(run$draws, job)
    rate <- min(coda::effectiveSize(coda::mcmc(run$draws))) / max(run$seconds, 1e-3)
    value <- control_summary(control, job$sampler)
    history[nrow(history) + 1L, ] <- list(round, value, rate)
    if (verbose)
      cat(sprintf("Pilot %d: tune = %.5g, %.0f effective draws per second\n", round, value, rate))
  }
  best <- which.max(history$ess_per_second)
  list(control = candidates[[best]], history = history)
}

# The state a pilot ends in, the start of the next: the coefficients, the
# correlations and the free cutpoints (columns in this order).
last_state <- function(draws, job) {
  last <- draws[nrow(draws), ]
  ncorr <- job$p * (job$p - 1L) / 2L
  ncut <- job$ncut %||% 0L
  list(beta = last[seq_len(job$k)],
       R = correlation_matrix(last[job$k + seq_len(ncorr)], job$p),
       cutpoints = if (ncut > 0L) last[job$k + ncorr + seq_len(ncut)])
}

# Pilot runs draw from their own seeds: for the twister the first seed moved
# on by a large odd constant per round, for the multiple-stream generator the
# streams after those of the chains, or, where those would pass the largest
# stream number (an R integer), the streams before them.
pilot_generator <- function(gen, chains, round) {
  g <- gen
  if (gen$uselecuyer == 1L) {
    after <- as.double(gen$lecuyerstream) + chains + round
    g$lecuyerstream <- as.integer(if (after <= .Machine$integer.max) after
                                  else gen$lecuyerstream - 1 - round)
  } else {
    s <- unsigned_seeds(gen$seedarray)
    s[1L] <- (s[1L] + 2654435761 * (round + 1)) %% 2^32
    g$seedarray <- wrap_seeds(s)
  }
  g
}

# One line on the sampler of a fit, for print and summary.
sampler_description <- function(settings, acceptance) {
  tuned <- if (is.null(settings$tuning)) "" else " (tuned)"
  rates <- paste(sprintf("%.1f%%", 100 * acceptance), collapse = ", ")
  if (identical(settings$sampler, "metropolis"))
    return(sprintf("Metropolis sampler, proposal scale %.4g%s; acceptance rate %s",
                   settings$tune, tuned, rates))
  moves <- sprintf("Gibbs sampler, %d correlation move%s per iteration%s", settings$tune,
                   if (settings$tune == 1L) "" else "s", tuned)
  if (all(is.na(acceptance))) return(moves)
  sprintf("%s; expanded moves' acceptance rate %s", moves, rates)
}
