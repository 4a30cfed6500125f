#' Truncated normal random variates
#'
#' Draws from a normal distribution with mean `mean` and standard deviation
#' `sd` (or variance `var`) restricted to the interval \[`lower`, `upper`\],
#' by one of three methods.
#'
#' * `"inversion"` (the default) inverts the normal distribution function over
#'   the interval. It is exact and works for every interval, one-sided or
#'   two-sided, including `lower == upper` (which returns that point). Beyond
#'   about 8 standard deviations from the mean the tail probabilities are
#'   rounded, and the draws pile up at the bound nearest the mean.
#' * `"combo"` combines methods by the position of the interval: plain
#'   rejection sampling when the interval holds much of the normal's mass,
#'   inversion otherwise. For one-sided truncation (exactly one of `lower`
#'   and `upper` infinite in every draw) it uses the one-sided combination
#'   sampler, which switches to `iter` steps of a slice sampler when the mean
#'   lies 5 or more standard deviations beyond the truncation point. Two-sided
#'   intervals need `lower < upper`.
#' * `"slice"` takes `iter` steps of a slice sampler started next to the
#'   truncation point. It needs one-sided truncation, in the tail of the
#'   normal: either `lower >= mean` with `upper = Inf`, or `upper <= mean`
#'   with `lower = -Inf`. Its draws are approximate (the end of a short Markov
#'   chain) and improve with `iter`; it suits truncation points far out in
#'   the tail, where inversion loses accuracy.
#'
#' @param n number of draws.
#' @param mean means of the untruncated normal.
#' @param sd standard deviations (> 0) of the untruncated normal. Give either
#'   `sd` or `var`, not both.
#' @param lower,upper truncation bounds; `-Inf` and `Inf` leave a side open.
#' @param method `"inversion"`, `"combo"` or `"slice"` (see Description).
#' @param iter number of slice-sampler steps per draw (whole numbers >= 1),
#'   used by `"slice"` and by the one-sided `"combo"` sampler.
#' @param var variances (> 0) of the untruncated normal, instead of `sd`.
#' @inheritParams variate-generators
#' @details `mean`, `sd` (or `var`), `lower`, `upper` and `iter` are recycled
#'   over the draws: draw k uses element k of each, cycling through shorter
#'   vectors.
#' @return A numeric vector of `n` draws.
#' @examples
#' rtnorm(5, mean = 0, sd = 1, lower = 0, upper = 2, seed = 1)
#' # one-sided truncation far in the tail
#' rtnorm(5, mean = 0, sd = 1, lower = 6, method = "slice", iter = 20, seed = 1)
#' rtnorm(5, mean = 1, var = 4, upper = -3, method = "combo", seed = 1)
#' # parameters vary from draw to draw
#' rtnorm(4, mean = c(-1, 1), lower = c(-1, 0), upper = c(0, 2), seed = 2)
#' @md
#' @export
rtnorm <- function(n, mean = 0, sd = 1, lower = -Inf, upper = Inf,
                   method = c("inversion", "combo", "slice"), iter = 10L, var,
                   seed = NULL, rng = c("mersenne", "lecuyer"), stream = 1L) {
  call <- sys.call()
  n <- rv_count(n, call)
  method <- rtnorm_method(method, call)
  mean <- rv_param(mean, "mean", is.finite, "be finite", call)
  if (!missing(var)) {
    if (!missing(sd)) stop_arg("give either 'sd' or 'var', not both", call)
    var <- rv_param(var, "var", is_positive_finite, "be positive and finite", call)
  } else {
    sd <- rv_param(sd, "sd", is_positive_finite, "be positive and finite", call)
    var <- sd^2
    if (!all(is_positive_finite(var)))
      stop_arg("'sd' is too small or too large: its square must be positive and finite", call)
  }
  lower <- rv_param(lower, "lower", function(x) x < Inf, "be below Inf", call)
  upper <- rv_param(upper, "upper", function(x) x > -Inf, "be above -Inf", call)
  open_above <- all(upper == Inf) && all(is.finite(lower))
  open_below <- all(lower == -Inf) && all(is.finite(upper))
  one_sided <- open_above || open_below
  if (method == "inversion" || (method == "combo" && !one_sided)) {
    b <- rv_recycle(n, lower, upper)
    strict <- method == "combo"
    if (any(if (strict) b[[1L]] >= b[[2L]] else b[[1L]] > b[[2L]]))
      stop_arg(sprintf("'lower' must be %s 'upper'%s", if (strict) "below" else "at most",
                       if (strict) " for method = \"combo\"" else ""), call)
    gen <- generator_args(seed, rng, stream, call = call)
    if (method == "inversion") {
      return(rv_call("rtnormFromR", out = double(n), n = n,
                     mean = mean, mean_length = length(mean),
                     var = var, var_length = length(var),
                     below = lower, below_length = length(lower),
                     above = upper, above_length = length(upper), gen = gen)$out)
    }
    return(rv_call("rtnormcomboFromR", n = n, mean = mean, var = var,
                   below = lower, above = upper,
                   lengths = c(length(mean), length(var), length(lower), length(upper)),
                   out = double(n), gen = gen)$out)
  }
  if (!one_sided)
    stop_arg(paste0("method = \"slice\" needs one-sided truncation: ",
                    "finite 'lower' with 'upper' = Inf, or 'lower' = -Inf with finite 'upper'"),
             call)
  iter <- rv_param(iter, "iter", function(x) is_whole_nonnegative(x) & x >= 1,
                   "be whole numbers >= 1", call)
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
  entry <- paste0(if (open_above) "rtb" else "rta", "norm", method, "FromR")
  rv_call(entry, n = n, mean = mean, var = var, point = point, iter = iter,
          lengths = c(length(mean), length(var), length(point), length(iter)),
          out = double(n), gen = gen)$out
}

rtnorm_method <- function(method, call) {
  choices <- c("inversion", "combo", "slice")
  if (!is.character(method) || length(method) < 1L || anyNA(method))
    stop_arg("'method' must be \"inversion\", \"combo\" or \"slice\"", call)
  if (identical(method, choices)) return("inversion")
  if (length(method) != 1L || !method %in% choices)
    stop_arg(sprintf("'method' must be \"inversion\", \"combo\" or \"slice\", not \"%s\"",
                     paste(method, collapse = "\", \"")), call)
  method
}
