#' Posterior predictive checks
#'
#' Compares the observed responses with responses replicated from the
#' posterior predictive distribution (the joint model, so that their
#' correlation is reproduced; see
#' \code{\link[=posterior_predict.morvak]{posterior_predict}}), through the
#' plots of \pkg{bayesplot}:
#' \describe{
#'   \item{\code{"bars"}}{the counts of 0s and 1s of each response (of each
#'     category, for an ordinal response: its codes 0, 1, ... on the axis,
#'     or for one response its levels), observed (bars) and replicated
#'     (medians and intervals), one panel per response
#'     (\code{\link[bayesplot]{ppc_bars_grouped}}; with one response
#'     \code{\link[bayesplot]{ppc_bars}}).}
#'   \item{\code{"stat"}}{a statistic of each response (by default the mean,
#'     the proportion of 1s): its value in the data against the histogram of
#'     its values in the replicated data (for an ordinal response the
#'     statistic of its category codes), one panel per response
#'     (\code{\link[bayesplot]{ppc_stat_grouped}}, or
#'     \code{\link[bayesplot]{ppc_stat}}).}
#'   \item{\code{"patterns"}}{the number of subjects with each joint pattern
#'     of the responses (such as \code{101}: the first and third 1, the
#'     second 0; with ordinal responses their category codes, \code{21}
#'     the third category of the first and the second of the second, the
#'     codes separated by dots where a response has more than 10
#'     categories), observed and replicated
#'     (\code{\link[bayesplot]{ppc_bars}}).
#'     This checks the dependence between the responses, which the margins
#'     alone do not show. Only subjects whose selected responses are all
#'     observed take part.}
#' }
#' Missing responses are left out of the observed and the replicated data
#' alike.
#'
#' @param object a \code{"morvak"} fit.
#' @param type the kind of check: \code{"bars"}, \code{"stat"} or
#'   \code{"patterns"}.
#' @param responses the responses to check (names or positions); default
#'   all. For \code{"patterns"}, the responses that make up a pattern (at
#'   most 1024 possible patterns: 10 binary responses).
#' @param stat for \code{"stat"}: the statistic, a function or the name of
#'   one, computed from a vector of 0/1 values (category codes for an
#'   ordinal response).
#' @param draws \code{NULL} for all retained draws, or how many to use,
#'   spread evenly over the chains' draws.
#' @param seed \code{NULL}, or a seed for \code{\link{set.seed}}.
#' @param ... passed on to the \pkg{bayesplot} function (such as \code{prob}
#'   for \code{"bars"} or \code{binwidth} for \code{"stat"}).
#' @return A \pkg{ggplot2} plot, as \pkg{bayesplot} makes it.
#' @seealso \code{\link[=posterior_predict.morvak]{posterior_predict}} for the
#'   replicated data themselves, \code{\link{pattern_probability}} for the
#'   modelled probabilities of patterns, \code{\link[bayesplot]{pp_check}}.
#' @examples
#' set.seed(10)
#' n <- 120
#' d <- data.frame(x = rnorm(n))
#' z <- d$x + rnorm(n)
#' d$y1 <- as.numeric(z > 0)
#' d$y2 <- as.numeric(0.7 * z + rnorm(n) > 0)
#' fit <- morvak(cbind(y1, y2) ~ x, data = d, burnin = 100, mcmc = 300,
#'               verbose = FALSE)
#' pp_check(fit)
#' pp_check(fit, type = "stat")
#' pp_check(fit, type = "patterns")
#' @importFrom bayesplot pp_check
#' @export
pp_check.morvak <- function(object, type = c("bars", "stat", "patterns"), responses = NULL,
                            stat = "mean", draws = NULL, seed = NULL, ...) {
  check_fit(object)
  type <- check_choice(type, c("bars", "stat", "patterns"), "type", NULL)
  resp <- select_responses(object, responses)
  categories <- stats::setNames(fit_categories(object), object$responses)[resp]
  if (type == "patterns" && prod(categories) > 2^10) {
    if (all(categories == 2L))
      stop_arg(sprintf(paste0("type = \"patterns\" takes at most 10 responses (%d give %.0f patterns); ",
                              "choose some with 'responses'"), length(resp), 2^length(resp)))
    stop_arg(sprintf(paste0("type = \"patterns\" takes at most %d possible patterns, and the ",
                            "categories of %s give %.0f; choose fewer responses with 'responses'"),
                     2^10, paste(resp, collapse = ", "), prod(categories)))
  }
  if (type == "stat" && !is.function(stat) &&
      !(is.character(stat) && length(stat) == 1L && !is.na(stat)))
    stop_arg("'stat' must be a function or the name of one, such as \"mean\"")
  yrep <- posterior_predict.morvak(object, draws = draws, seed = seed)[, , resp, drop = FALSE]
  Y <- object$Y[, resp, drop = FALSE]
  if (type == "patterns") return(pattern_check(Y, yrep, categories, ...))
  observed <- which(!is.na(Y))  # cells of the subjects x responses matrix
  y <- Y[observed]
  rep_cells <- matrix(yrep, dim(yrep)[1L])[, observed, drop = FALSE]
  group <- factor(colnames(Y)[col(Y)[observed]], levels = colnames(Y))
  single <- length(resp) == 1L
  if (type == "bars") {
    args <- list(y, rep_cells, ...)
    # responses with different numbers of categories: each panel its own
    if (!single && length(unique(categories)) > 1L && is.null(args$facet_args))
      args$facet_args <- list(scales = "free_x")
    plot <- if (single) do.call(bayesplot::ppc_bars, args)
            else do.call(bayesplot::ppc_bars_grouped, c(args, list(group = group)))
    # the categories only on the axis, in place of bayesplot's own scale: the
    # codes 0, 1, ..., or for one response its levels
    codes <- seq_len(max(categories)) - 1L
    labels <- if (single && !is.null(object$levels[[resp]])) object$levels[[resp]]
              else as.character(codes)
    plot <- suppressMessages(plot + ggplot2::scale_x_continuous(breaks = codes, labels = labels))
    if (single && !is.null(object$levels[[resp]])) plot <- plot + ggplot2::labs(x = resp)
    return(plot)
  }
  args <- list(y, rep_cells, stat = stat, ...)
  # a proportion of 1s among the m observed takes the values k/m: bins of
  # that width show each value once
  if (identical(stat, "mean") && is.null(args$binwidth) && is.null(args$bins))
    args$binwidth <- 1 / max(colSums(!is.na(Y)))
  if (single) do.call(bayesplot::ppc_stat, args)
  else do.call(bayesplot::ppc_stat_grouped, c(args, list(group = group)))
}

#' @export
bayesplot::pp_check

# The responses named or numbered by the user, as names.
select_responses <- function(object, responses) {
  all <- object$responses
  if (is.null(responses)) return(all)
  if (is.numeric(responses) && length(responses) && all(is.finite(responses)) &&
      all(responses == round(responses)) && all(responses >= 1 & responses <= length(all)))
    return(all[unique(responses)])
  if (is.character(responses) && length(responses) && !anyNA(responses) &&
      all(responses %in% all))
    return(unique(responses))
  stop_arg(sprintf("'responses' must name or number responses of the fit: %s",
                   paste(all, collapse = ", ")))
}

# Observed against replicated counts of the joint patterns of the responses,
# over the subjects with every one of them observed. A pattern is coded as
# the number whose digits (in the mixed radix of the responses' categories,
# binary for binary responses) are the responses' category codes, the first
# response the leading digit, and the axis shows the patterns as strings of
# the codes (such as 0/1 strings), separated by dots where a response has
# more than 10 categories.
pattern_check <- function(Y, yrep, categories = rep(2L, ncol(Y)), ...) {
  complete <- which(stats::complete.cases(Y))
  if (!length(complete))
    stop_arg("no subject has all the chosen responses observed, so there are no patterns to check")
  p <- ncol(Y)
  weights <- rev(cumprod(c(1, rev(categories)[-p])))
  code <- function(m) drop(m %*% weights)
  y <- code(Y[complete, , drop = FALSE])
  rep_codes <- t(vapply(seq_len(dim(yrep)[1L]), function(s)
    code(matrix(yrep[s, complete, ], length(complete), p)), numeric(length(complete))))
  if (length(complete) == 1L) rep_codes <- t(rep_codes)
  sep <- if (any(categories > 10L)) "." else ""
  labels <- vapply(0:(prod(categories) - 1), function(v)
    paste((v %/% weights) %% categories, collapse = sep), "")
  shown <- sort(unique(c(y, rep_codes)))
  plot <- bayesplot::ppc_bars(y, rep_codes, ...)
  # bayesplot's own axis of the counts gives way to one labelled by pattern
  suppressMessages(plot + ggplot2::scale_x_continuous(breaks = shown, labels = labels[shown + 1L])) +
    ggplot2::labs(x = paste0("pattern of ", paste(colnames(Y), collapse = ", ")))
}
