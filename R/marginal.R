#' Average marginal effects
#'
#' The effect of each covariate on each \eqn{P(y_j = 1)} (or on the
#' probability of each category of an ordinal response), averaged over the
#' rows of the data (or of \code{newdata}), per posterior draw and then
#' summarised. For a numeric covariate it is the derivative of the
#' probability with respect to the covariate (a central difference with step
#' \code{step} times its standard deviation, so transformations such as
#' \code{log(x)} or \code{poly(x, 2)} and interactions are followed); for a
#' factor, character or logical covariate the change from its first level to
#' each other level, every row set to the one and then to the other; for a
#' numeric covariate whose values in the data of the fit are only 0 and 1
#' (an indicator) the change from 0 to 1 in the same way. Offsets are kept
#' as they are. For a fit with ordinal responses the effects are those on
#' the probability of every category of an ordinal response (they sum to 0
#' over its categories) and on \eqn{P(y_j = 1)} of a binary one (its upper
#' level), with a \code{category} column.
#'
#' @param object a \code{"morvak"} fit made with a formula.
#' @param variables the covariates (variable names of the data); default all
#'   those on the right-hand side of the formula.
#' @param newdata the rows to average over; default the data of the fit.
#' @param offset the offset for \code{newdata}, as in
#'   \code{\link[=predict.morvak]{predict}}.
#' @param probs the posterior quantiles to report.
#' @param summary \code{TRUE} for the summaries, \code{FALSE} for the draws.
#' @param draws \code{NULL} for all retained draws, or how many to use.
#' @param step the step of the central difference, in standard deviations of
#'   the covariate: from 1e-8 to 1 (smaller steps lose the difference to
#'   rounding).
#' @param ... not used; an error when given.
#' @return With \code{summary = TRUE} a data frame with one row per variable,
#'   contrast and response: \code{variable}, \code{contrast} (\code{"dP/dx"}
#'   for a numeric covariate, \code{"1 - 0"} for a 0/1 one,
#'   \code{"level - first level"} otherwise), \code{type}
#'   (\code{"derivative"} or \code{"difference"}: which of the two the effect
#'   is), \code{response}, for a fit with ordinal responses \code{category},
#'   then \code{Estimate}, \code{Est.Error} and one column per quantile.
#'   Otherwise a draws x effects matrix with columns named
#'   \code{variable:contrast:response} (\code{variable:contrast:response:category}
#'   with ordinal responses).
#' @seealso \code{\link[=predict.morvak]{predict}} for the probabilities
#'   themselves, \code{\link{pattern_probability}} for joint and conditional
#'   probabilities, \code{\link{morvak}} for the fit;
#'   \code{vignette("morvak", package = "morvak")} for a complete analysis.
#' @examples
#' set.seed(9)
#' n <- 200
#' d <- data.frame(x = rnorm(n), g = factor(sample(c("a", "b"), n, TRUE)))
#' d$y1 <- as.numeric(d$x + (d$g == "b") + rnorm(n) > 0)
#' d$y2 <- as.numeric(-0.5 * d$x + rnorm(n) > 0)
#' fit <- morvak(cbind(y1, y2) ~ x + g, data = d, burnin = 100, mcmc = 400,
#'               verbose = FALSE)
#' average_marginal_effects(fit)
#' @export
average_marginal_effects <- function(object, variables = NULL, newdata = NULL, offset = NULL,
                                     probs = c(0.025, 0.975), summary = TRUE, draws = NULL,
                                     step = 1e-4, ...) {
  check_fit(object)
  check_dots_empty(...)
  summary <- check_flag(summary, "summary", NULL)
  check_probs(probs)
  if (is.null(object$info))
    stop_arg("average marginal effects need a fit made with a formula: they change covariates in the data")
  if (!is.numeric(step) || length(step) != 1L || is.na(step) || step < 1e-8 || step > 1)
    stop_arg("'step' must be one positive number from 1e-8 to 1")
  available <- setdiff(all.vars(object$info$terms), offset_variables(object))
  if (!length(available))
    stop_arg("the model has no covariates, so it has no marginal effects")
  data <- if (is.null(newdata)) object$variables else newdata
  if (!is.data.frame(data)) stop_arg("'newdata' must be a data frame")
  if (is.null(variables)) variables <- available
  if (!is.character(variables) || !length(variables) || anyNA(variables))
    stop_arg(sprintf("'variables' must name one or more covariates of the model: %s",
                     paste(available, collapse = ", ")))
  unknown <- setdiff(variables, available)
  if (length(unknown))
    stop_arg(sprintf("%s %s not a covariate of the model; the covariates are %s",
                     paste0("'", unknown, "'", collapse = ", "), if (length(unknown) > 1L) "are" else "is",
                     paste(available, collapse = ", ")))
  if (is.null(newdata) && !is.null(object$offset)) offset <- object$offset
  use <- draw_selection(object, draws)
  outcomes <- effect_outcomes(object)
  mean_probability <- function(frame) {
    eta <- linear_predictors(object, new_design(object, frame, offset), use)
    if (is.null(object$ordinal))
      return(apply(response_probability(object, eta), c(1L, 3L), mean))  # draws x responses
    # draws x outcomes: P(y = 1) of a binary response, every category of an
    # ordinal one
    probs <- category_probabilities(object, eta, use)
    do.call(cbind, lapply(seq_along(probs), function(j) {
      m <- apply(probs[[j]], c(1L, 3L), mean)
      if (ncol(m) == 2L) m[, 2L, drop = FALSE] else m
    }))
  }
  effects <- list()
  for (v in variables) {
    x <- data[[v]]
    if (is.null(x)) stop_arg(sprintf("the data lack the variable '%s'", v))
    # whether a covariate is an indicator is judged on the data of the fit
    indicator <- is.numeric(x) && !is.factor(x) && is_indicator(object$variables[[v]] %||% x)
    if (is.numeric(x) && !is.factor(x) && !indicator) {
      h <- step * (if (length(x) > 1L && stats::sd(x) > 0) stats::sd(x) else 1)
      up <- data; up[[v]] <- x + h
      down <- data; down[[v]] <- x - h
      effects[[length(effects) + 1L]] <- list(variable = v, contrast = "dP/dx", type = "derivative",
                                               draws = (mean_probability(up) - mean_probability(down)) / (2 * h))
    } else {
      levels <- if (is.numeric(x) && !is.factor(x)) c(0, 1) else factor_levels(object, v, x)
      base <- set_level(data, v, levels[1L])
      p0 <- mean_probability(base)
      for (level in levels[-1L]) {
        effects[[length(effects) + 1L]] <- list(
          variable = v, contrast = paste(level, "-", levels[1L]), type = "difference",
          draws = mean_probability(set_level(data, v, level)) - p0)
      }
    }
  }
  draw_columns <- do.call(cbind, lapply(effects, `[[`, "draws"))
  colnames(draw_columns) <- unlist(lapply(effects, function(e)
    do.call(paste, c(list(e$variable, e$contrast), outcomes, sep = ":"))))
  if (!summary) return(draw_columns)
  info <- do.call(rbind, lapply(effects, function(e)
    data.frame(variable = e$variable, contrast = e$contrast, type = e$type, outcomes,
               stringsAsFactors = FALSE)))
  stats <- summarise_predictions(array(draw_columns, c(nrow(draw_columns), ncol(draw_columns), 1L)),
                                 probs)[, , 1L, drop = FALSE]
  cbind(info, as.data.frame(matrix(stats, ncol = dim(stats)[2L],
                                   dimnames = list(NULL, dimnames(stats)[[2L]]))))
}

# What each effect is an effect on: the probability that a response is 1,
# or with ordinal responses that of each category of an ordinal response
# (and of the upper category of a binary one). A data frame: the response
# and, for a fit with ordinal responses, the category.
effect_outcomes <- function(object) {
  if (is.null(object$ordinal)) return(data.frame(response = object$responses))
  categories <- fit_categories(object)
  labels <- lapply(seq_len(object$nresp), function(j) {
    lev <- category_labels(object, j)
    if (categories[j] == 2L) lev[2L] else lev
  })
  data.frame(response = rep(object$responses, lengths(labels)), category = unlist(labels))
}

# A numeric covariate whose values are only 0 and 1 (both present, missing
# values aside): an indicator, whose effect is the change from 0 to 1.
is_indicator <- function(x) {
  values <- unique(x[!is.na(x)])
  length(values) == 2L && all(values %in% c(0, 1))
}

# Variables that only enter offset() terms.
offset_variables <- function(object) {
  tt <- object$info$terms
  offsets <- attr(tt, "offset")
  if (is.null(offsets)) return(character())
  vars <- as.list(attr(tt, "variables"))[-1L]
  in_offsets <- unique(unlist(lapply(vars[offsets], all.vars)))
  others <- unique(unlist(lapply(vars[-offsets], all.vars)))
  setdiff(in_offsets, others)
}

factor_levels <- function(object, v, x) {
  if (!is.null(object$info$xlevels[[v]])) return(object$info$xlevels[[v]])
  if (is.logical(x)) return(c("FALSE", "TRUE"))
  if (is.factor(x)) return(levels(x))
  sort(unique(as.character(x)))
}

set_level <- function(data, v, level) {
  x <- data[[v]]
  data[[v]] <- if (is.logical(x)) rep(as.logical(level), nrow(data))
               else if (is.factor(x)) factor(rep(level, nrow(data)), levels = levels(x))
               else rep(level, nrow(data))
  data
}
