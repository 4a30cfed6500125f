#' Truncated normal random variates
#'
#' Draws from a normal distribution with mean `mean` and standard deviation
#' `sd` (or variance `var`) restricted to the interval \[`lower`, `upper`\],
#' by one of four methods.
#'
#' * `"auto"` (the default) picks for every draw the cheapest exact method
#'   for its interval: rejection from the normal when the interval holds
#'   much of the normal's mass, from the half-normal or from the uniform on
#'   short intervals, and in the tails from the exponential distribution
#'   with the optimal rate of Robert (1995). It is exact for every interval,
#'   however far out in a tail: 8 or 30 standard deviations beyond the mean
#'   the draws still follow the truncated normal law. `lower == upper`
#'   returns that point.
#' * `"inversion"` inverts the normal distribution function over the
#'   interval, with a normal quantile accurate to about 1.5e-8 (Odeh and
#'   Evans' algorithm AS 70), so its draws are that close to exact. Beyond
#'   about 8 standard deviations from the mean the tail probabilities are
#'   rounded, and the draws pile up on a few values at the bound nearest the
#'   mean: it is only approximate there. It works for every interval,
#'   one-sided or two-sided, including `lower == upper` (which returns that
#'   point).
#' * `"combo"` combines methods by the position of the interval: plain
#'   rejection sampling when the interval holds much of the normal's mass,
#'   inversion otherwise (as close to exact as inversion is). For one-sided
#'   truncation (exactly one of `lower` and `upper` infinite in every draw)
#'   it uses the one-sided combination sampler, which switches to `iter`
#'   steps of the slice sampler (approximate) when the mean lies 5 or more
#'   standard deviations beyond the truncation point. Two-sided intervals
#'   need `lower < upper`.
#' * `"slice"` takes `iter` steps of a slice sampler started next to the
#'   truncation point. It needs one-sided truncation, in the tail of the
#'   normal: either `lower >= mean` with `upper = Inf`, or `upper <= mean`
#'   with `lower = -Inf`. Its draws are approximate (the end of a short Markov
#'   chain) and improve with `iter`. About 38 or more standard deviations
#'   beyond the mean (where the normal density underflows) it returns the
#'   truncation point itself, as does the one-sided `"combo"` sampler, with
#'   one warning per call that counts those draws.
#'
#' @param n number of draws.
#' @param mean means of the untruncated normal.
#' @param sd standard deviations (> 0) of the untruncated normal. Give either
#'   `sd` or `var`, not both.
#' @param lower,upper truncation bounds; `-Inf` and `Inf` leave a side open.
#' @param method `"auto"`, `"inversion"`, `"combo"` or `"slice"` (see
#'   Description).
#' @param iter number of slice-sampler steps per draw (whole numbers from 1
#'   to 1e6), used by `"slice"` and by the one-sided `"combo"` sampler.
#' @param var variances (> 0) of the untruncated normal, instead of `sd`.
#' @inheritParams variate-generators
#' @details `mean`, `sd` (or `var`), `lower`, `upper` and `iter` are recycled
#'   over the draws: draw k uses element k of each, cycling through shorter
#'   vectors.
#' @references Robert, C. P. (1995). Simulation of truncated normal variables.
#'   Statistics and Computing 5, 121-125.
#' @return A numeric vector of `n` draws.
#' @seealso `vignette("variates-and-cpp", package = "morvak")` for the
#'   methods compared in the tails.
#' @family random variates
#' @examples
#' rtnorm(5, mean = 0, sd = 1, lower = 0, upper = 2, seed = 1)
#' # one-sided truncation far in the tail: exact by default
#' rtnorm(5, mean = 0, sd = 1, lower = 8, seed = 1)
#' rtnorm(5, mean = 0, sd = 1, lower = 6, method = "slice", iter = 20, seed = 1)
#' rtnorm(5, mean = 1, var = 4, upper = -3, method = "combo", seed = 1)
#' # parameters vary from draw to draw
#' rtnorm(4, mean = c(-1, 1), lower = c(-1, 0), upper = c(0, 2), seed = 2)
#' @md
#' @export
rtnorm <- function(n, mean = 0, sd = 1, lower = -Inf, upper = Inf,
                   method = c("auto", "inversion", "combo", "slice"), iter = 10L, var,
                   seed = NULL, rng = c("mersenne", "lecuyer"), stream = 1L) {
  call <- sys.call()
  n <- rv_count(n, call)
  method <- rtnorm_method(method, call)
  mean <- rv_param(mean, "mean", is.finite, "be finite", call)
  by_var <- !missing(var)
  if (by_var) {
    if (!missing(sd)) stop_arg("give either 'sd' or 'var', not both", call)
    var <- rv_param(var, "var", is_positive_finite, "be positive and finite", call)
  } else {
    sd <- rv_param(sd, "sd", is_positive_finite, "be positive and finite", call)
    var <- sd^2
    if (!all(is_positive_finite(var)))
      stop_arg("'sd' is too small or too large: its square must be positive and finite", call)
  }
  lower <- rv_bound(lower, "lower", function(x) x < Inf, "be below Inf", "-Inf", call)
  upper <- rv_bound(upper, "upper", function(x) x > -Inf, "be above -Inf", "Inf", call)
  if (method == "auto") {
    b <- rv_recycle(n, lower, upper)
    if (any(b[[1L]] > b[[2L]])) stop_arg("'lower' must be at most 'upper'", call)
    gen <- generator_args(seed, rng, stream, call = call)
    return(rv_dotcall(C_rtnorm_auto_draws, n, mean, if (by_var) sqrt(var) else sd,
                      lower, upper, gen = gen, call = call))
  }
  open_above <- all(upper == Inf) && all(is.finite(lower))
  open_below <- all(lower == -Inf) && all(is.finite(upper))
  one_sided <- open_above || open_below
  if (method == "inversion" || (method == "combo" && !one_sided)) {
    b <- rv_recycle(n, lower, upper)
    strict <- method == "combo"
    if (any(if (strict) b[[1L]] >= b[[2L]] else b[[1L]] > b[[2L]]))
      stop_arg(sprintf("'lower' must be %s 'upper'%s", if (strict) "below" else "at most",
                       if (strict) " for method = \"combo\"" else ""), call)
    # both methods standardise the bounds: (bound - mean) / sd must be a number
    r <- rv_recycle(n, lower, upper, mean, var)
    sd_r <- sqrt(r[[4L]])
    far <- (is.finite(r[[1L]]) & !is.finite((r[[1L]] - r[[3L]]) / sd_r)) |
      (is.finite(r[[2L]]) & !is.finite((r[[2L]] - r[[3L]]) / sd_r))
    if (any(far))
      stop_arg(sprintf(paste0("'mean' lies too far from 'lower' or 'upper' for method = \"%s\": ",
                              "(bound - mean) / sd overflows in draw %d; method = \"auto\" draws there"),
                       method, which(far)[1L]), call)
    gen <- generator_args(seed, rng, stream, call = call)
    if (method == "inversion") {
      return(rv_call(C_rtnormFromR, out = double(n), n = n,
                     mean = mean, mean_length = length(mean),
                     var = var, var_length = length(var),
                     below = lower, below_length = length(lower),
                     above = upper, above_length = length(upper), gen = gen)$out)
    }
    return(rv_call(C_rtnormcomboFromR, n = n, mean = mean, var = var,
                   below = lower, above = upper,
                   lengths = c(length(mean), length(var), length(lower), length(upper)),
                   out = double(n), gen = gen)$out)
  }
  if (!one_sided)
    stop_arg(paste0("method = \"slice\" needs one-sided truncation: ",
                    "finite 'lower' with 'upper' = Inf, or 'lower' = -Inf with finite 'upper'"),
             call)
  iter <- rv_param(iter, "iter", function(x) is_whole_nonnegative(x) & x >= 1 & x <= 1e6,
                   "be whole numbers >= 1 and at most 1e6 (slice steps per draw)", call)
  iter <- as.integer(iter)
  point <- if (open_above) lower else upper
  if (method == "slice") {
    r <- rv_recycle(n, mean, point)
    if (open_above && any(r[[2L]] < r[[1L]]))
      stop_arg("method = \"slice\" needs 'lower' >= 'mean' (truncation in the upper tail)", call)
    if (open_below && any(r[[2L]] > r[[1L]]))
      stop_arg("method = \"slice\" needs 'upper' <= 'mean' (truncation in the lower tail)", call)
  }
  gen <- generator_args(seed, rng, stream, call = call)
  entry <- if (method == "slice") {
    if (open_above) C_rtbnormsliceFromR else C_rtanormsliceFromR
  } else {
    if (open_above) C_rtbnormcomboFromR else C_rtanormcomboFromR
  }
  # The slice sampler returns the truncation point itself where the density
  # underflows (the point some 38 or more standard deviations beyond the
  # mean), and the library says so once per draw on the error console: those
  # lines become one warning of the call.
  .Call(C_morvak_console_hold)
  held <- NULL
  on.exit(if (is.null(held)) .Call(C_morvak_console_release), add = TRUE)
  out <- rv_call(entry, n = n, mean = mean, var = var, point = point, iter = iter,
                 lengths = c(length(mean), length(var), length(point), length(iter)),
                 out = double(n), gen = gen)$out
  held <- .Call(C_morvak_console_release)
  report_slice_bounds(held, n, method, if (open_above) "lower" else "upper", call)
  out
}

# Turns the library's held slice-sampler lines into one warning that counts
# the draws returned as the bound; any other line is printed as it came.
report_slice_bounds <- function(held, n, method, side, call) {
  times <- attr(held, "times")
  at_bound <- grepl("Returning truncation point", held, fixed = TRUE)
  other <- rep(held[!at_bound], times[!at_bound])
  if (length(other)) cat(other, file = stderr(), sep = "\n")
  k <- sum(times[at_bound])
  if (k > 0)
    warning(simpleWarning(sprintf(paste0(
      "%s of %s draws are the bound '%s' itself: method = \"%s\" returns the bound where ",
      "it lies about 38 or more standard deviations beyond the mean; method = \"auto\" ",
      "is exact there"),
      format(k, big.mark = ","), format(n, big.mark = ","), side, method), call))
  invisible(k)
}

rtnorm_method <- function(method, call) {
  choices <- c("auto", "inversion", "combo", "slice")
  rule <- "'method' must be \"inversion\", \"combo\" or \"slice\" (or \"auto\", the default)"
  if (!is.character(method) || length(method) < 1L || anyNA(method))
    stop_arg(rule, call)
  if (identical(method, choices)) return("auto")
  if (length(method) != 1L || !method %in% choices)
    stop_arg(sprintf("%s, not \"%s\"", rule, paste(method, collapse = "\", \"")), call)
  method
}

# A truncation bound: like rv_param, but NA gets a message of its own (an
# open side is -Inf or Inf, not NA).
rv_bound <- function(x, name, ok, rule, open, call) {
  if (is.numeric(x) || is.logical(x)) {
    if (anyNA(x))
      stop_arg(sprintf("'%s' must not be NA: give %s for no %s bound", name, open, name), call)
  }
  rv_param(x, name, ok, rule, call)
}
