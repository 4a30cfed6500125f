#' Predictions and the posterior predictive distribution
#'
#' For new data (or the data of the fit), per posterior draw: the linear
#' predictors \eqn{\eta_j = x_j'\beta} plus the offset
#' (\code{posterior_linpred}), the probabilities \eqn{P(y_j = 1)}
#' (\code{posterior_epred}: \eqn{\Phi(\eta_j)} for the probit link,
#' \eqn{F_{7.3}(\eta_j / \sqrt{2.3885344})} for the t-link, \eqn{F_{7.3}} the
#' distribution function of Student's t with 7.3 degrees of freedom), and
#' responses replicated from the joint model, so that their correlation shows
#' (\code{posterior_predict}). \code{predict} summarises either of the first
#' two per row and response by the posterior mean, standard deviation and
#' quantiles, or returns their draws; with \code{type = "class"} it gives the
#' most probable category of every row and response (that of the highest
#' posterior mean probability).
#'
#' For a fit with ordinal responses (more than 2 categories) the
#' probabilities are those of every category, \eqn{P(y_j = c) = F(g_{j,c} -
#' \eta_j) - F(g_{j,c-1} - \eta_j)} with \eqn{F} the margin's distribution
#' function above and \eqn{g} the cutpoints (see \code{\link{morvak}}), for
#' every response, binary ones included (\eqn{P(y_j = 0)} and \eqn{P(y_j =
#' 1)}); \code{posterior_predict} and \code{simulate} give the category codes
#' \eqn{0, \dots, K_j - 1}. The output of fits whose responses are all binary
#' is as it always was.
#'
#' \code{fitted} gives the posterior mean probabilities of the data's own
#' subjects (of every category, for a fit with ordinal responses) and
#' \code{residuals} the observed responses minus them (\code{NA} where a
#' response is missing; binary responses only, so a fit with ordinal
#' responses is refused: \code{\link{predictive_error}} gives observed minus
#' replicated categories); with \code{na.action = na.exclude}
#' both are padded with \code{NA} rows for the subjects dropped. \code{simulate}
#' draws new response matrices for the data's subjects, each from one
#' posterior draw taken at random.
#'
#' @param object a \code{"morvak"} fit.
#' @param newdata for a formula fit a data frame with the covariates (and the
#'   variables of any offset); for a matrix fit a stacked covariate matrix
#'   (\eqn{mp \times k}, the columns of \code{X}). Default: the data of the
#'   fit.
#' @param type \code{"response"} for probabilities, \code{"link"} for the
#'   linear predictor, \code{"class"} for the most probable category;
#'   \code{residuals} has only \code{"response"} residuals (observed minus
#'   fitted probability).
#' @param probs the posterior quantiles to report.
#' @param summary \code{TRUE} for the summaries, \code{FALSE} for the draws
#'   (not with \code{type = "class"}).
#' @param offset the offset for \code{newdata}: a vector with one value per
#'   row or a matrix with one column per response. A fit with an
#'   \code{offset} argument needs it for new data; \code{offset()} terms of
#'   the formula are taken from \code{newdata}.
#' @param draws \code{NULL} for all retained draws, or a number of draws to
#'   use, spread evenly over the chains' draws.
#' @param transform for \code{posterior_linpred}: \code{TRUE} gives the
#'   probabilities (as \code{posterior_epred}).
#' @param seed for \code{posterior_predict} and \code{simulate}: \code{NULL},
#'   or a seed for \code{\link{set.seed}}.
#' @param nsim the number of simulated response matrices.
#' @param ... not used; an error when given.
#' @return \code{predict} with \code{summary = TRUE}: an array rows x
#'   statistics x responses, the statistics \code{Estimate} (posterior mean),
#'   \code{Est.Error} (posterior standard deviation) and one column per
#'   quantile (\code{Q2.5}, \code{Q97.5}, ...); with \code{summary = FALSE}
#'   and for \code{posterior_epred}, \code{posterior_linpred} and
#'   \code{posterior_predict}: an array draws x rows x responses.
#'   \code{fitted} and \code{residuals}: subjects x responses matrices.
#'   \code{simulate}: an array subjects x responses x \code{nsim} of 0/1 (the
#'   category codes for ordinal responses) with the attribute \code{"seed"}
#'   (the state of the generator before).
#'
#'   For a fit with ordinal responses the probabilities (\code{predict} with
#'   \code{type = "response"}, \code{posterior_epred},
#'   \code{posterior_linpred} with \code{transform = TRUE}, \code{fitted})
#'   are a list with one element per response, named by the responses: an
#'   array rows x statistics x categories for \code{predict}, draws x rows x
#'   categories for the draws, a subjects x categories matrix for
#'   \code{fitted}; the categories are named by the response's levels
#'   (\code{"0"}, \code{"1"} for a 0/1 response). Linear predictors keep the
#'   shape above.
#'
#'   \code{predict} with \code{type = "class"}: a data frame with one row per
#'   row of the data and one factor per response, whose levels are the
#'   response's (\code{"0"}, \code{"1"} for a 0/1 response; ordered for an
#'   ordinal response).
#' @seealso \code{\link{pattern_probability}} for joint and conditional
#'   probabilities of response patterns, \code{\link{average_marginal_effects}},
#'   \code{\link{missing_probability}}, \code{\link{log_lik.morvak}}.
#' @examples
#' set.seed(5)
#' n <- 150
#' d <- data.frame(x = rnorm(n))
#' d$y1 <- as.numeric(d$x + rnorm(n) > 0)
#' d$y2 <- as.numeric(0.5 * d$x + rnorm(n) > 0)
#' fit <- morvak(cbind(y1, y2) ~ x, data = d, burnin = 100, mcmc = 500,
#'               verbose = FALSE)
#' nd <- data.frame(x = c(-1, 0, 1))
#' predict(fit, newdata = nd)
#' p <- posterior_epred(fit, newdata = nd)
#' dim(p)
#' yrep <- posterior_predict(fit, newdata = nd, seed = 1)
#' cor(yrep[, 2, 1], yrep[, 2, 2])
#' head(fitted(fit))
#' @name morvak-predict
NULL

#' @rdname morvak-predict
#' @export
predict.morvak <- function(object, newdata = NULL, type = c("response", "link", "class"),
                           probs = c(0.025, 0.975), summary = TRUE, offset = NULL,
                           draws = NULL, ...) {
  check_fit(object)
  check_dots_empty(...)
  type <- check_choice(type, c("response", "link", "class"), "type", NULL)
  summary <- check_flag(summary, "summary", NULL)
  check_probs(probs)
  if (type == "class") {
    if (!summary)
      stop_arg(paste0("type = \"class\" gives one category per row and response, not draws; ",
                      "posterior_epred() gives the draws of the probabilities, posterior_predict() ",
                      "draws of the responses"))
    return(most_probable_categories(object, newdata, offset, draws))
  }
  out <- predictive_draws(object, newdata, offset, draws, type)
  if (!summary) return(out)
  if (is.list(out)) lapply(out, summarise_predictions, probs = probs)
  else summarise_predictions(out, probs)
}

#' @importFrom rstantools posterior_epred
#' @export
rstantools::posterior_epred

#' @importFrom rstantools posterior_linpred
#' @export
rstantools::posterior_linpred

#' @importFrom rstantools posterior_predict
#' @export
rstantools::posterior_predict

#' @rdname morvak-predict
#' @export
posterior_epred.morvak <- function(object, newdata = NULL, offset = NULL, draws = NULL, ...) {
  check_fit(object)
  check_dots_empty(...)
  predictive_draws(object, newdata, offset, draws, "response")
}

#' @rdname morvak-predict
#' @export
posterior_linpred.morvak <- function(object, transform = FALSE, newdata = NULL, offset = NULL,
                                     draws = NULL, ...) {
  check_fit(object)
  check_dots_empty(...)
  transform <- check_flag(transform, "transform", NULL)
  predictive_draws(object, newdata, offset, draws, if (transform) "response" else "link")
}

#' @rdname morvak-predict
#' @export
posterior_predict.morvak <- function(object, newdata = NULL, offset = NULL, draws = NULL,
                                     seed = NULL, ...) {
  check_fit(object)
  check_dots_empty(...)
  if (!is.null(check_r_seed(seed, NULL))) set.seed(seed)
  design <- new_design(object, newdata, offset)
  use <- draw_selection(object, draws)
  eta <- linear_predictors(object, design, use)
  replicate_responses(object, eta, use)
}

#' @rdname morvak-predict
#' @export
fitted.morvak <- function(object, ...) {
  check_fit(object)
  check_dots_empty(...)
  p <- predictive_draws(object, NULL, NULL, NULL, "response")
  if (is.list(p)) {
    return(lapply(p, function(pj) {
      out <- colMeans(pj)
      rownames(out) <- rownames(object$model)
      stats::naresid(object$na.action, out)
    }))
  }
  out <- colMeans(p)
  dimnames(out) <- list(rownames(object$model), object$responses)
  stats::naresid(object$na.action, out)
}

#' @rdname morvak-predict
#' @export
residuals.morvak <- function(object, type = "response", ...) {
  check_fit(object)
  check_dots_empty(...)
  if (!identical(type, "response"))
    stop_arg("only response residuals (observed minus fitted probability) exist")
  if (!is.null(object$ordinal))
    stop_arg(paste0("residuals (observed minus fitted probability) are those of binary responses, ",
                    "and this fit has responses with more than 2 categories; fitted() gives the ",
                    "probability of each category, predictive_error() observed minus replicated ",
                    "categories, pp_check() compares them"))
  p <- colMeans(predictive_draws(object, NULL, NULL, NULL, "response"))
  out <- object$Y - p
  dimnames(out) <- list(rownames(object$model), object$responses)
  stats::naresid(object$na.action, out)
}

#' @rdname morvak-predict
#' @export
simulate.morvak <- function(object, nsim = 1, seed = NULL, ...) {
  check_fit(object)
  check_dots_empty(...)
  nsim <- check_count(nsim, "nsim", 1L, NULL)
  check_r_seed(seed, NULL)
  if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) stats::runif(1)
  state <- if (is.null(seed)) get(".Random.seed", envir = globalenv()) else {
    set.seed(seed)
    seed
  }
  total <- nrow(draws_matrix(object))
  use <- sample.int(total, nsim, replace = total < nsim)
  design <- new_design(object, NULL, NULL)
  eta <- linear_predictors(object, design, use)
  y <- replicate_responses(object, eta, use)
  out <- aperm(y, c(2L, 3L, 1L))
  dimnames(out) <- list(rownames(object$model), object$responses, paste0("sim_", seq_len(nsim)))
  attr(out, "seed") <- state
  out
}

# ---- internals ----------------------------------------------------------------

check_probs <- function(probs) {
  if (!is.numeric(probs) || !length(probs) || anyNA(probs) || any(probs < 0 | probs > 1))
    stop_arg("'probs' must be probabilities between 0 and 1")
}

# The positions of the draws to use among all stacked draws.
draw_selection <- function(object, draws) {
  total <- nrow(draws_matrix(object))
  if (is.null(draws)) return(seq_len(total))
  draws <- check_count(draws, "draws", 1L, NULL)
  if (draws > total)
    stop_arg(sprintf("'draws' (%d) exceeds the %d retained draws", draws, total))
  unique(round(seq(1, total, length.out = draws)))
}

# Draws x rows x responses linear predictors of a design.
linear_predictors <- function(object, design, use) {
  beta <- coefficient_draws(object)[use, , drop = FALSE]
  p <- object$nresp
  m <- nrow(design$X) %/% p
  eta <- tcrossprod(beta, design$X)  # draws x (m p), column (i - 1) p + j
  if (!is.null(design$offset)) eta <- sweep(eta, 2L, as.vector(t(design$offset)), `+`)
  out <- aperm(array(eta, c(length(use), p, m)), c(1L, 3L, 2L))
  dimnames(out) <- list(NULL, design$rows, object$responses)
  out
}

# P(y = 1) from the linear predictor under the fit's link.
response_probability <- function(object, eta) {
  if (object$link == "probit") stats::pnorm(eta)
  else stats::pt(eta / sqrt(latent_scale), df = tlink_df)
}

# The linear predictors (type "link"), or the probabilities: P(y = 1) as a
# draws x rows x responses array where every response is binary, else a list
# of draws x rows x categories arrays, one per response.
predictive_draws <- function(object, newdata, offset, draws, type) {
  design <- new_design(object, newdata, offset)
  use <- draw_selection(object, draws)
  eta <- linear_predictors(object, design, use)
  if (type == "link") return(eta)
  if (!is.null(object$ordinal)) return(category_probabilities(object, eta, use))
  response_probability(object, eta)
}

# The category of highest posterior mean probability of every row and
# response: a data frame of factors with the responses' levels ("0", "1"
# for a 0/1 response).
most_probable_categories <- function(object, newdata, offset, draws) {
  design <- new_design(object, newdata, offset)
  use <- draw_selection(object, draws)
  eta <- linear_predictors(object, design, use)
  probs <- category_probabilities(object, eta, use)
  out <- lapply(seq_along(probs), function(j) {
    mean <- matrix(colMeans(probs[[j]]), ncol = dim(probs[[j]])[3L])
    labels <- category_labels(object, j)
    factor(labels[max.col(mean, ties.method = "first")], levels = labels,
           ordered = fit_categories(object)[j] > 2L)
  })
  names(out) <- object$responses
  out <- as.data.frame(out, optional = TRUE)
  if (!is.null(design$rows)) rownames(out) <- design$rows
  out
}

summarise_predictions <- function(draws, probs) {
  rows <- dim(draws)[2L]
  p <- dim(draws)[3L]
  stats <- c("Estimate", "Est.Error", paste0("Q", 100 * probs))
  out <- array(NA_real_, c(rows, length(stats), p),
               dimnames = list(dimnames(draws)[[2L]], stats, dimnames(draws)[[3L]]))
  for (j in seq_len(p)) {
    d <- matrix(draws[, , j], nrow = dim(draws)[1L])
    out[, 1L, j] <- colMeans(d)
    out[, 2L, j] <- if (nrow(d) > 1L) apply(d, 2L, stats::sd) else NA_real_
    out[, -(1:2), j] <- t(apply(d, 2L, stats::quantile, probs = probs, names = FALSE))
  }
  out
}

# 0/1 responses from the joint model: per draw, latent vectors with the
# draw's correlation matrix (and for the t-link a mixing weight per row).
replicate_responses <- function(object, eta, use) {
  S <- dim(eta)[1L]
  m <- dim(eta)[2L]
  p <- dim(eta)[3L]
  r <- correlation_draws(object)[use, , drop = FALSE]
  cuts <- if (fit_ncut(object)) cutpoint_draws(object)[use, , drop = FALSE]
  out <- array(0L, dim(eta), dimnames = dimnames(eta))
  for (s in seq_len(S)) {
    L <- chol(correlation_matrix(r[s, ], p))
    e <- matrix(stats::rnorm(m * p), m, p) %*% L
    if (object$link == "t")
      e <- e * sqrt(latent_scale / stats::rgamma(m, tlink_df / 2, rate = tlink_df / 2))
    z <- matrix(eta[s, , ], m, p) + e
    out[s, , ] <- if (is.null(cuts)) (z > 0) * 1L else latent_categories(object, z, cuts[s, ])
  }
  out
}
