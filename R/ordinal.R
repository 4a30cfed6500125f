# Ordinal responses: their coding, the names of their cutpoints, the prior of
# the cutpoints and the category probabilities the methods compute.
#
# Response j has K_j ordered categories coded 0, ..., K_j - 1 (0 the lowest
# level); y_ij = c when g_{j,c-1} < z_ij <= g_{j,c}, with g_{j,-1} = -Inf,
# g_{j,0} = 0 and g_{j,K_j-1} = +Inf. The first cutpoint is fixed at 0 so
# that the response keeps its intercept, as a binary response (K = 2) does;
# the free cutpoints g_{j,1} < ... < g_{j,K_j-2} are the parameters, named
# "<response>:<level c>|<level c+1>" after the levels they separate.

# The most categories of a response the sampler takes.
max_categories <- 255L

# The levels of a factor response, or a refusal: an ordered factor has as many
# categories as levels; an unordered factor is taken only with two levels
# (binary, its first level 0), since the order of more levels is not known.
factor_response_levels <- function(name, value, call) {
  lev <- levels(value)
  if (!is.ordered(value) && length(lev) > 2L) {
    shown <- paste0("'", utils::head(lev, 5L), "'", collapse = ", ")
    if (length(lev) > 5L) shown <- paste0(shown, ", ...")
    stop_arg(sprintf(paste0(
      "%s is an unordered factor with %d levels (%s): a response with more than 2 categories ",
      "must be an ordered factor. If its levels are ordered, make it one with the levels in ",
      "their order, e.g. factor(%s, levels = c(%s), ordered = TRUE)"),
      name, length(lev), shown, name, paste0("'", lev, "'", collapse = ", ")), call)
  }
  lev
}

# The responses of a data frame given as 'Y': 0/1, logical and numeric
# columns as they are, factors as their codes 0 .. K - 1. Returns the matrix
# and the levels of each column (NULL where it is not a factor).
response_frame_codes <- function(Y, call) {
  levels <- vector("list", ncol(Y))
  names(levels) <- names(Y)
  cols <- vector("list", ncol(Y))
  for (j in seq_along(Y)) {
    v <- Y[[j]]
    name <- names(Y)[j]
    if (is.character(v))
      stop_arg(response_recode_message(name, sort(unique(v[!is.na(v)]))), call)
    if (is.factor(v)) {
      levels[j] <- list(factor_response_levels(name, v, call))
      v <- as.integer(v) - 1L
    }
    if (!(is.numeric(v) || is.logical(v)) || !is.null(dim(v)))
      stop_arg("'Y' must be a numeric or logical matrix with one column per response", call)
    cols[[j]] <- as.double(v)
  }
  out <- matrix(unlist(cols, use.names = FALSE), nrow(Y), ncol(Y),
                dimnames = list(NULL, names(Y)))
  list(Y = out, levels = levels)
}

# The levels of the responses on the left-hand side of a formula, evaluated
# one by one (cbind() keeps only a factor's codes, 1 .. K): a list with one
# element per column of the response matrix, NULL where it is not a factor.
# Character responses are refused with the recoding that fixes them. NULL
# when the left-hand side cannot be evaluated part by part (model.frame()
# then says why).
formula_response_levels <- function(formula, data, env, call) {
  lhs <- formula[[2L]]
  parts <- if (is.call(lhs) && identical(lhs[[1L]], as.name("cbind"))) as.list(lhs)[-1L] else list()
  if (!length(parts)) return(NULL)
  out <- list()
  for (part in parts) {
    value <- tryCatch(eval(part, data, env), error = function(e) NULL)
    if (is.null(value)) return(NULL)
    name <- deparse1(part)
    if (is.character(value) && !is.matrix(value)) {
      stop_arg(response_recode_message(name, sort(unique(value[!is.na(value)]))), call)
    }
    if (is.factor(value)) {
      out <- c(out, list(factor_response_levels(name, value, call)))
    } else {
      out <- c(out, rep(list(NULL), NCOL(value)))
    }
  }
  out
}

# The responses' structure among the subjects used: levels never observed
# are dropped (with a warning: a category never seen would have a cutpoint
# that only the prior identifies, and no data to predict it from), factor
# responses observed at a single level are refused, and the categories and
# the free cutpoints are named. Y holds codes 0 .. K - 1 (NA missing).
# Returns the recoded Y, the levels (NULL when no response is a factor) and
# the ordinal list of the fit (NULL when every response is binary).
response_structure <- function(Y, levels, call) {
  p <- ncol(Y)
  resp <- colnames(Y)
  if (is.null(levels)) levels <- vector("list", p)
  for (j in seq_len(p)) {
    lev <- levels[[j]]
    if (is.null(lev)) next
    y <- Y[, j]
    used <- sort(unique(y[!is.na(y)]))
    if (length(used) < 2L)
      stop_arg(sprintf(paste0(
        "%s takes only the level '%s' among the subjects used (where it is observed): a ",
        "response needs at least 2 observed categories"), resp[j], lev[used + 1L][1L]), call)
    if (length(used) < length(lev)) {
      unused <- lev[-(used + 1L)]
      warning(simpleWarning(sprintf(paste0(
        "%s: the level%s %s %s never observed among the subjects used, so %s dropped (a ",
        "category without data has no cutpoint the data can identify); its categories are %s"),
        resp[j], if (length(unused) > 1L) "s" else "",
        paste0("'", unused, "'", collapse = ", "),
        if (length(unused) > 1L) "are" else "is", if (length(unused) > 1L) "they are" else "it is",
        paste(lev[used + 1L], collapse = " < ")), call))
      Y[, j] <- match(y, used) - 1
      levels[[j]] <- lev[used + 1L]
    }
  }
  categories <- vapply(levels, function(l) if (is.null(l)) 2L else length(l), 1L)
  if (any(categories > max_categories))
    stop_arg(sprintf("%s has %d observed categories; a response can have at most %d",
                     resp[which.max(categories)], max(categories), max_categories), call)
  names(levels) <- resp
  has_levels <- !all(vapply(levels, is.null, NA))
  ordinal <- if (any(categories > 2L)) {
    cuts <- cutpoint_names(resp, levels, categories)
    list(categories = unname(categories), levels = unname(levels), cutpoints = cuts$names,
         cutpoint_response = cuts$response)
  }
  list(Y = Y, levels = if (has_levels) levels, ordinal = ordinal,
       ncut = as.integer(sum(pmax(categories - 2L, 0L))))
}

# The names of the free cutpoints, g_{j,1}, ..., g_{j,K_j-2} of every
# response in turn, and the response of each.
cutpoint_names <- function(resp, levels, categories) {
  names <- character()
  response <- integer()
  for (j in seq_along(resp)) {
    K <- categories[j]
    if (K < 3L) next
    lev <- levels[[j]]
    c <- seq_len(K - 2L)
    names <- c(names, sprintf("%s:%s|%s", resp[j], lev[c + 1L], lev[c + 2L]))
    response <- c(response, rep(j, K - 2L))
  }
  list(names = names, response = as.integer(response))
}

# The number of free cutpoints of a fit (0 for fits of binary responses,
# also those made before ordinal responses existed).
fit_ncut <- function(object) as.integer(object$ncut %||% 0L)

# The categories of each response of a fit.
fit_categories <- function(object) {
  if (is.null(object$ordinal)) rep(2L, object$nresp) else object$ordinal$categories
}

# The category labels of response j: its levels, or "0", "1".
category_labels <- function(object, j) {
  lev <- object$levels[[j]]
  if (is.null(lev)) c("0", "1") else lev
}

# The prior of the free cutpoints' log gaps, log(g_c - g_{c-1}) ~ N(g0, 1/G0):
# one number, a vector by position or a vector named by cutpoint (the others
# keeping the defaults 0 and 1). Returns the two vectors of length ncut.
check_cutpoint_prior <- function(g0, G0, cutpoints, given, call) {
  ncut <- length(cutpoints)
  if (!ncut) {
    for (name in c("g0", "G0")[given]) {
      value <- if (name == "g0") g0 else G0
      if (length(value))
        stop_arg(sprintf(paste0("'%s' sets the prior of the cutpoints of ordinal responses ",
                                "(3 or more categories), but this model has none"), name), call)
    }
    return(list(g0 = numeric(), G0 = numeric()))
  }
  if (is.matrix(G0) && min(dim(G0)) > 1L)
    stop_arg("'G0' must be one positive number or a vector: the log gaps of the cutpoints are independent a priori",
             call)
  g0 <- named_mean(g0, "g0", cutpoints, character(), "cutpoint", call)
  G0 <- named_mean(G0, "G0", cutpoints, character(), "cutpoint", call)
  g0 <- check_vector(g0, ncut, "g0", call)
  G0 <- check_vector(G0, ncut, "G0", call)
  if (any(G0 <= 0))
    stop_arg("'G0' must hold positive precisions", call)
  list(g0 = g0, G0 = G0)
}

# The draws of the free cutpoints: draws x ncut.
cutpoint_draws <- function(object) {
  k <- object$ncoef
  p <- object$nresp
  ncut <- fit_ncut(object)
  draws_matrix(object)[, k + p * (p - 1L) / 2L + seq_len(ncut), drop = FALSE]
}

# The distribution function of a latent variable's error: the standard
# normal (probit) or the t-link's margin, Student's t with 7.3 degrees of
# freedom scaled by sqrt(2.3885344).
latent_cdf <- function(object, x, lower = TRUE) {
  if (object$link == "probit") stats::pnorm(x, lower.tail = lower)
  else stats::pt(x / sqrt(latent_scale), df = tlink_df, lower.tail = lower)
}

# Per response, the draws x rows x K_j array of category probabilities at the
# linear predictors eta (draws x rows x responses) and the cutpoints of the
# draws 'use'. P(y = c) = F(g_c - eta) - F(g_{c-1} - eta), computed from the
# smaller tail at each cutpoint, t = F(-|g - eta|), so that no probability
# loses its digits to a difference of two numbers near 1: a category wholly
# above the linear predictor is t_{c-1} - t_c, one wholly below it
# t_c - t_{c-1}, one around it 1 - t_{c-1} - t_c.
category_probabilities <- function(object, eta, use) {
  S <- dim(eta)[1L]
  m <- dim(eta)[2L]
  categories <- fit_categories(object)
  cuts <- if (fit_ncut(object)) cutpoint_draws(object)[use, , drop = FALSE]
  which_response <- object$ordinal$cutpoint_response
  out <- vector("list", object$nresp)
  names(out) <- object$responses
  for (j in seq_len(object$nresp)) {
    K <- categories[j]
    mu <- matrix(eta[, , j], S, m)
    g <- cbind(0, if (K > 2L) cuts[, which_response == j, drop = FALSE])  # S x (K - 1)
    x <- lapply(seq_len(K - 1L), function(b) g[, b] - mu)  # recycled by draw
    tail <- lapply(x, function(xb) latent_cdf(object, -abs(xb)))
    probs <- array(0, c(S, m, K), dimnames = list(NULL, dimnames(eta)[[2L]],
                                                  category_labels(object, j)))
    probs[, , 1L] <- ifelse(x[[1L]] <= 0, tail[[1L]], 1 - tail[[1L]])
    probs[, , K] <- ifelse(x[[K - 1L]] > 0, tail[[K - 1L]], 1 - tail[[K - 1L]])
    for (c in seq_len(K - 2L) + 1L) {
      below <- x[[c - 1L]]
      above <- x[[c]]
      p <- 1 - tail[[c - 1L]] - tail[[c]]
      up <- below > 0
      p[up] <- (tail[[c - 1L]] - tail[[c]])[up]
      down <- above <= 0
      p[down] <- (tail[[c]] - tail[[c - 1L]])[down]
      probs[, , c] <- p
    }
    out[[j]] <- probs
  }
  out
}

# The category of each latent value: the number of the response's cutpoints
# (0 and its free ones, per draw) below it. z is rows x responses, cuts the
# free cutpoints of one draw.
latent_categories <- function(object, z, cuts) {
  categories <- fit_categories(object)
  which_response <- object$ordinal$cutpoint_response
  out <- (z > 0) * 1L
  for (j in which(categories > 2L)) {
    for (g in cuts[which_response == j]) out[, j] <- out[, j] + (z[, j] > g)
  }
  out
}

#' Cutpoints of ordinal responses
#'
#' The posterior mean (or median) of the free cutpoints of a fit with ordinal
#' responses, or of the thresholds of the responses as \code{MASS::polr} and
#' \code{ordinal::clm} define them.
#'
#' \code{\link{morvak}} fixes the first cutpoint of every response at 0, so
#' that the response keeps its intercept, and estimates the others: response
#' \eqn{j} with \eqn{K_j} categories has the free cutpoints
#' \eqn{0 < g_{j,1} < \dots < g_{j,K_j-2}}, named after the levels they
#' separate (\code{"y1:mild|severe"}). Models without an intercept and with
#' \eqn{K - 1} free thresholds, as \code{polr} and \code{clm} fit them, write
#' \eqn{P(y \le c) = F(\theta_c - x'\beta_{-1})}; the two are the same model
#' with \eqn{\theta_1 = -\beta_0} and \eqn{\theta_c = g_{c-1} - \beta_0}
#' (\eqn{\beta_0} the response's intercept), which \code{type = "thresholds"}
#' computes draw by draw.
#'
#' @param object a \code{"morvak"} fit.
#' @param type \code{"cutpoints"} for the free cutpoints, \code{"thresholds"}
#'   for the \eqn{K_j - 1} thresholds of every response (binary ones
#'   included, named \code{"y2:0|1"} for a 0/1 response), which need each
#'   response's own intercept (\code{"y1:(Intercept)"}).
#' @param summary \code{"mean"} or \code{"median"}: the posterior summary.
#' @param draws \code{FALSE} for the summary, \code{TRUE} for the draws
#'   (draws x parameters).
#' @param ... not used; an error when given.
#' @return A named vector (or with \code{draws = TRUE} a matrix); of length 0
#'   for \code{type = "cutpoints"} when no response has more than 2
#'   categories.
#' @seealso \code{\link{morvak}} for the model, \code{\link{summary.morvak}},
#'   \code{\link{prior_summary.morvak}} for the prior of the cutpoints.
#' @examples
#' set.seed(12)
#' n <- 200
#' d <- data.frame(x = rnorm(n))
#' z <- 0.3 + d$x + rnorm(n)
#' d$severity <- cut(z, c(-Inf, 0, 1, Inf), labels = c("none", "mild", "severe"),
#'                   ordered_result = TRUE)
#' d$y2 <- as.numeric(0.5 * z + rnorm(n) > 0)
#' fit <- morvak(cbind(severity, y2) ~ x, data = d, burnin = 100, mcmc = 400,
#'               verbose = FALSE)
#' cutpoints(fit)
#' cutpoints(fit, type = "thresholds")
#' @export
cutpoints <- function(object, type = c("cutpoints", "thresholds"), summary = c("mean", "median"),
                      draws = FALSE, ...) {
  check_fit(object)
  check_dots_empty(...)
  type <- check_choice(type, c("cutpoints", "thresholds"), "type", NULL)
  summary <- check_choice(summary, c("mean", "median"), "summary", NULL)
  draws <- check_flag(draws, "draws", NULL)
  out <- if (type == "cutpoints") cutpoint_draws(object) else threshold_draws(object)
  if (draws) return(out)
  if (summary == "mean") colMeans(out) else apply(out, 2L, stats::median)
}

# Draws of the thresholds theta_1 = -intercept, theta_c = g_{c-1} - intercept
# of every response.
threshold_draws <- function(object) {
  intercepts <- paste0(object$responses, ":(Intercept)")
  absent <- setdiff(intercepts, object$coefficients)
  if (length(absent))
    stop_arg(sprintf(paste0("thresholds need every response's own intercept, and the fit has no ",
                            "coefficient %s; type = \"cutpoints\" gives the cutpoints themselves"),
                     paste0("'", absent, "'", collapse = ", ")))
  beta <- coefficient_draws(object)[, intercepts, drop = FALSE]
  cuts <- if (fit_ncut(object)) cutpoint_draws(object)
  categories <- fit_categories(object)
  which_response <- object$ordinal$cutpoint_response
  columns <- list()
  for (j in seq_len(object$nresp)) {
    lev <- category_labels(object, j)
    g <- cbind(matrix(0, nrow(beta), 1L),
               if (categories[j] > 2L) cuts[, which_response == j, drop = FALSE])
    theta <- g - beta[, j]
    colnames(theta) <- sprintf("%s:%s|%s", object$responses[j], lev[-length(lev)], lev[-1L])
    columns[[j]] <- theta
  }
  do.call(cbind, columns)
}
