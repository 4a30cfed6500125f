#' Probabilities of response patterns and of missing responses
#'
#' \code{pattern_probability} gives the joint probability of a pattern of
#' responses, such as \eqn{P(y_1 = 1, y_2 = 0, y_3 = 1 \mid x)}, or with
#' \code{given} a conditional probability such as
#' \eqn{P(y_1 = 1 \mid y_2 = 1, x)}, for each row of new data (or each
#' subject of the fit): per posterior draw an orthant probability of the
#' latent normal (probit) or t (t-link) vector, summarised by the posterior
#' mean, standard deviation and quantiles. Responses named in neither
#' \code{pattern} nor \code{given} are integrated out. For a fit with
#' ordinal responses a pattern names a category of each ordinal response,
#' such as \eqn{P(y_1 = \mathrm{mild}, y_2 = 1 \mid x)}: per draw a
#' rectangle probability of the latent vector, with the draw's cutpoints
#' as the limits of each category.
#'
#' \code{missing_probability} gives, for every missing response of the data,
#' the posterior probability that it is 1 given the subject's observed
#' responses: the average over the draws of
#' \eqn{P(y_{ij} = 1 \mid y_{i,obs}, \beta, R)}. It covers the binary
#' responses; for a missing ordinal response, \code{pattern_probability}
#' with \code{given} gives each category's probability.
#'
#' @param object a \code{"morvak"} fit.
#' @param pattern the responses and their values, a named vector such as
#'   \code{c(y1 = 1, y2 = 0)} (or unnamed, one value per response in order).
#'   The value of an ordinal response is one of its level labels, as in
#'   \code{c(y1 = "mild", y2 = "1")} (a vector with labels is a character
#'   vector, so 0/1 values are then written "0" and "1"), or its category
#'   code, 0 for the lowest level to K - 1 for the highest, as in
#'   \code{c(y1 = 1, y2 = 1)}; a label is taken before a code.
#' @param given \code{NULL}, or the conditioning responses and values in the
#'   same form; none of them may also be in \code{pattern}.
#' @param newdata,offset the covariates, as in
#'   \code{\link[=predict.morvak]{predict}}; default the data of the fit.
#' @param probs the posterior quantiles to report.
#' @param summary \code{TRUE} for the summaries, \code{FALSE} for the draws.
#' @param draws \code{NULL} for all retained draws, or how many to use.
#' @param ... not used; an error when given.
#' @return \code{pattern_probability}: with \code{summary = TRUE} a matrix
#'   with one row per row of the data and the columns \code{Estimate},
#'   \code{Est.Error} and one per quantile; otherwise a draws x rows matrix.
#'   \code{missing_probability}: a data frame with one row per missing
#'   response: \code{row} (the subject), \code{response} and
#'   \code{probability}. For a fit without missing responses a message
#'   says so, and the data frame, with no rows, is returned invisibly.
#' @seealso \code{\link[=predict.morvak]{predict}} for the probability of each
#'   response alone, \code{\link{log_lik.morvak}} for the probability of each
#'   subject's observed responses, \code{\link{morvak}};
#'   \code{vignette("morvak", package = "morvak")} for a complete analysis.
#' @examples
#' set.seed(8)
#' n <- 150
#' d <- data.frame(x = rnorm(n))
#' z1 <- d$x + rnorm(n)
#' d$y1 <- as.numeric(z1 > 0)
#' d$y2 <- as.numeric(0.8 * z1 + 0.6 * rnorm(n) > 0)
#' d$y2[1:6] <- NA
#' fit <- morvak(cbind(y1, y2) ~ x, data = d, burnin = 100, mcmc = 500,
#'               verbose = FALSE)
#' nd <- data.frame(x = c(-1, 1))
#' pattern_probability(fit, c(y1 = 1, y2 = 1), newdata = nd)
#' pattern_probability(fit, c(y2 = 1), given = c(y1 = 1), newdata = nd)
#' missing_probability(fit)
#' @name morvak-patterns
NULL

#' @rdname morvak-patterns
#' @export
pattern_probability <- function(object, pattern, given = NULL, newdata = NULL, offset = NULL,
                                probs = c(0.025, 0.975), summary = TRUE, draws = NULL, ...) {
  check_fit(object)
  check_dots_empty(...)
  summary <- check_flag(summary, "summary", NULL)
  check_probs(probs)
  pattern <- response_values(object, pattern, "pattern")
  given <- if (!is.null(given)) response_values(object, given, "given")
  both <- intersect(names(pattern), names(given))
  if (length(both))
    stop_arg(sprintf("%s cannot be both in 'pattern' and in 'given'", paste(both, collapse = ", ")))
  design <- new_design(object, newdata, offset)
  use <- draw_selection(object, draws)
  m <- nrow(design$X) %/% object$nresp
  joint <- pattern_draws(object, pattern_matrix(object, c(pattern, given), m), design, use)
  out <- if (is.null(given)) joint else
    joint / pattern_draws(object, pattern_matrix(object, given, m), design, use)
  colnames(out) <- design$rows
  if (!summary) return(out)
  stats <- summarise_predictions(array(out, c(dim(out), 1L),
                                       dimnames = list(NULL, design$rows, "p")), probs)
  stats[, , 1L]
}

#' @rdname morvak-patterns
#' @export
missing_probability <- function(object, draws = NULL, ...) {
  check_fit(object)
  check_dots_empty(...)
  Y <- object$Y
  cells <- which(is.na(Y), arr.ind = TRUE)
  K <- object$ordinal$categories
  if (!is.null(K) && any(K > 2L) && nrow(cells)) {
    ordinal_cells <- K[cells[, "col"]] > 2L
    if (any(ordinal_cells))
      message(sprintf(paste0("%d missing responses of the ordinal response(s) %s are left out: ",
                             "pattern_probability() with 'given' gives their categories' ",
                             "probabilities"), sum(ordinal_cells),
                      paste(unique(object$responses[cells[ordinal_cells, "col"]]),
                            collapse = ", ")))
    cells <- cells[!ordinal_cells, , drop = FALSE]
    if (!nrow(cells))
      return(invisible(data.frame(row = character(), response = character(),
                                  probability = numeric())))
  }
  empty <- data.frame(row = character(), response = character(), probability = numeric())
  if (!nrow(cells)) {
    message("the fit has no missing responses, so there is no missing response to give a probability for")
    return(invisible(empty))
  }
  cells <- cells[order(cells[, "row"], cells[, "col"]), , drop = FALSE]
  use <- draw_selection(object, draws)
  design <- new_design(object, NULL, NULL)
  p <- object$nresp
  subjects <- cells[, "row"]
  # each missing cell: the subject's observed responses with the cell set to 1
  augmented <- Y[subjects, , drop = FALSE]
  augmented[cbind(seq_along(subjects), cells[, "col"])] <- 1
  rows <- rep((subjects - 1L) * p, each = p) + seq_len(p)
  cell_design <- list(X = design$X[rows, , drop = FALSE],
                      offset = if (!is.null(design$offset)) design$offset[subjects, , drop = FALSE])
  joint <- pattern_draws(object, augmented, cell_design, use)
  marginal <- pattern_draws(object, Y[subjects, , drop = FALSE], cell_design, use)
  labels <- rownames(object$model) %||% as.character(seq_len(nrow(Y)))
  data.frame(row = labels[subjects], response = object$responses[cells[, "col"]],
             probability = colMeans(joint / marginal), stringsAsFactors = FALSE)
}

# A named vector of responses of the fit from the user's form: 0/1 values,
# and for a fit with ordinal responses their category codes 0 .. K - 1.
response_values <- function(object, values, name) {
  resp <- object$responses
  ordinal <- !is.null(object$ordinal)
  if (is.list(values) && ordinal) values <- unlist(lapply(values, as.character))
  if (is.factor(values) && ordinal) values <- stats::setNames(as.character(values), names(values))
  if (!is.numeric(values) && !is.logical(values) && !(ordinal && is.character(values)))
    stop_arg(sprintf("'%s' must be a vector of %s named after the responses (%s)", name,
                     if (ordinal) "categories (level labels or codes)" else "0/1 values",
                     paste(resp, collapse = ", ")))
  if (!ordinal) values <- stats::setNames(as.numeric(values), names(values))
  if (is.null(names(values))) {
    if (length(values) != length(resp))
      stop_arg(sprintf("an unnamed '%s' needs one value per response (%d); or name the responses, as in c(%s = 1)",
                       name, length(resp), resp[1L]))
    names(values) <- resp
  }
  unknown <- setdiff(names(values), resp)
  if (length(unknown))
    stop_arg(sprintf("'%s' names %s, which %s not a response; the responses are %s", name,
                     paste0("'", unknown, "'", collapse = ", "),
                     if (length(unknown) > 1L) "are" else "is",
                     paste(resp, collapse = ", ")))
  if (anyDuplicated(names(values)))
    stop_arg(sprintf("'%s' names a response more than once", name))
  if (!length(values)) stop_arg(sprintf("'%s' must name at least one response", name))
  if (ordinal) {
    if (anyNA(values)) stop_arg(sprintf("the values in '%s' must not be NA", name))
    return(stats::setNames(vapply(seq_along(values), function(v)
      category_codes(object, match(names(values)[v], resp), values[[v]],
                     sprintf("'%s'", name)), 0), names(values)))
  }
  if (anyNA(values) || any(!values %in% c(0, 1)))
    stop_arg(sprintf("the values in '%s' must be 0 or 1", name))
  values
}

# m rows of the pattern: NA for the responses it leaves out.
pattern_matrix <- function(object, values, m) {
  row <- rep(NA_real_, object$nresp)
  row[match(names(values), object$responses)] <- values
  matrix(row, m, object$nresp, byrow = TRUE)
}
