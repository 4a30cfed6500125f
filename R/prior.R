# Priors given by name, and the summary of the prior a fit used.
#
# b0, B0, r0 and R0 may name what they set. A named vector sets, by name, the
# prior means (b0, r0) or the diagonal precisions (B0, R0) of the parameters
# it names; a precision matrix with dimnames is the precision of the
# parameters it names, which are then independent a priori of the others;
# every parameter not named keeps the default of morvak(). The coefficients
# are named as colnames(design$X) ("y1:(Intercept)", "y2:x", a shared "x"),
# the correlations "R(y1,y2)" (or "R(y2,y1)"), and an r0 given as a p x p
# matrix is named by the responses. Names that match nothing are refused.
# Unnamed values pass through untouched, so they are checked and used
# exactly as before; named ones come back unnamed, in the fit's order, for
# the same checks (check_vector, check_precision, check_correlation_mean).
# g0 and G0, the prior of the cutpoints' log gaps, are named by cutpoint
# ("y1:mild|severe") through named_mean() too (see check_cutpoint_prior()).

# The prior on the correlations: the normal of r0 and R0 ("normal"), or the
# one that Sigma ~ IW(p + 1, I) induces on R ("marginally_uniform"), which
# the Gibbs sampler alone fits, where every coefficient belongs to one
# response and without an offset (its one update of R expands each
# response's latent data with its coefficients), and which r0 and R0 do not
# set. X: the stacked covariates (n p rows, subject by subject).
check_correlation_prior <- function(correlation_prior, sampler, offset, normal_given, X, p,
                                    call) {
  choice <- check_choice(correlation_prior, c("normal", "marginally_uniform"),
                         "correlation_prior", call)
  if (choice == "normal") return(choice)
  if (sampler == "metropolis")
    stop_arg(paste0("correlation_prior = \"marginally_uniform\" needs the Gibbs sampler ",
                    "(sampler = \"gibbs\")"), call)
  if (!is.null(offset))
    stop_arg(paste0("correlation_prior = \"marginally_uniform\" cannot take an offset: its ",
                    "moves rescale the latent data, which an offset does not follow"), call)
  if (normal_given)
    stop_arg(paste0("'r0' and 'R0' set the normal prior on the correlations; ",
                    "correlation_prior = \"marginally_uniform\" takes neither"), call)
  shared <- Filter(function(c) length(unique((which(X[, c] != 0) - 1L) %% p)) > 1L,
                   seq_len(ncol(X)))
  if (length(shared))
    stop_arg(sprintf(paste0("correlation_prior = \"marginally_uniform\" needs every coefficient ",
                            "to belong to one response; %s %s shared"),
                     paste(colnames(X)[shared], collapse = ", "),
                     if (length(shared) > 1L) "are" else "is"), call)
  choice
}

# b0, B0, r0 and R0 with any names resolved: a list of the four, for the
# checks of validate.R.
prior_by_name <- function(b0, B0, r0, R0, coefficients, responses, call) {
  corr <- correlation_names(responses)
  # a correlation may be named with its responses in either order
  pairs <- which(lower.tri(diag(length(responses))), arr.ind = TRUE)
  reversed <- sprintf("R(%s,%s)", responses[pairs[, "row"]], responses[pairs[, "col"]])
  list(b0 = named_mean(b0, "b0", coefficients, coefficients, "coefficient", call),
       B0 = named_precision(B0, "B0", coefficients, coefficients, "coefficient", call),
       r0 = named_mean(named_correlation_matrix(r0, responses, corr, reversed, call),
                       "r0", corr, reversed, "correlation", call),
       R0 = named_precision(R0, "R0", corr, reversed, "correlation", call))
}

# The default of morvak()'s argument `name` (b0 = 0, B0 = 0.01, ...): the
# value every parameter not named keeps.
prior_default <- function(name) eval(formals(morvak)[[name]])

# The names of x, a vector or a one-row or one-column matrix (the names
# along its length: a column's row names, a row's column names); NULL when it
# has none (or only empty ones).
vector_names <- function(x) {
  nm <- if (is.matrix(x)) {
    if (nrow(x) == 1L && ncol(x) == 1L) rownames(x) %||% colnames(x)
    else if (ncol(x) == 1L) rownames(x) else if (nrow(x) == 1L) colnames(x)
  } else names(x)
  if (is.null(nm) || all(nm == "")) NULL else nm
}

# Positions of the names `given` among the parameters `known` (or their
# aliases), refusing empty, unknown and repeated names.
match_names <- function(given, name, known, aliases, what, call) {
  if (anyNA(given) || any(given == ""))
    stop_arg(sprintf("every value of a named '%s' must be named", name), call)
  at <- match(given, known)
  at[is.na(at)] <- match(given[is.na(at)], aliases)
  if (anyNA(at)) {
    unknown <- given[is.na(at)]
    stop_arg(sprintf("'%s' names %s, which %s not %s of the model; the %ss are %s",
                     name, quoted_list(unknown), if (length(unknown) > 1L) "are" else "is",
                     if (length(unknown) > 1L) sprintf("%ss", what) else paste("a", what),
                     what, quoted_list(known)), call)
  }
  if (anyDuplicated(at)) {
    dup <- known[at[duplicated(at)]]
    stop_arg(sprintf("'%s' names %s more than once", name, quoted_list(unique(dup))), call)
  }
  at
}

# "a", "b", "c" and 5 more: at most 8 names shown.
quoted_list <- function(x, most = 8L) {
  shown <- paste0("\"", utils::head(x, most), "\"", collapse = ", ")
  if (length(x) > most) shown <- sprintf("%s and %d more", shown, length(x) - most)
  shown
}

# A prior mean: a named numeric vector gives the means it names, the others
# keep the default; anything else is returned as it is.
named_mean <- function(x, name, known, aliases, what, call) {
  given <- if (is.numeric(x) && (!is.matrix(x) || min(dim(x)) == 1L)) vector_names(x)
  if (is.null(given)) return(x)
  out <- rep_len(as.double(prior_default(name)), length(known))
  out[match_names(given, name, known, aliases, what, call)] <- as.double(x)
  out
}

# A prior precision: a named numeric vector gives the diagonal values it
# names (returned as the whole diagonal, as an unnamed vector would be
# given); a matrix with dimnames the precision of the parameters it names,
# placed at their positions with zero precision entries between them and the
# others (independent a priori). Every other parameter keeps the default
# diagonal. Anything else is returned as it is.
named_precision <- function(x, name, known, aliases, what, call) {
  if (!is.numeric(x)) return(x)
  d <- length(known)
  if (!is.matrix(x)) {
    given <- vector_names(x)
    if (is.null(given)) return(x)
    out <- rep_len(as.double(prior_default(name)), d)
    out[match_names(given, name, known, aliases, what, call)] <- as.double(x)
    return(out)
  }
  given <- matrix_names(x, name, call)
  if (is.null(given)) return(x)
  at <- match_names(given, name, known, aliases, what, call)
  out <- diag(rep_len(as.double(prior_default(name)), d), d)
  out[at, at] <- x
  out
}

# The names of a square matrix's rows and columns: its row names, its column
# names, or both, which must then be the same in the same order; NULL when
# it has none (or only empty ones).
matrix_names <- function(x, name, call) {
  unnamed <- function(nm) is.null(nm) || all(nm == "")
  rn <- if (!unnamed(rownames(x))) rownames(x)
  cn <- if (!unnamed(colnames(x))) colnames(x)
  if (is.null(rn) && is.null(cn)) return(NULL)
  if (nrow(x) != ncol(x))
    stop_arg(sprintf("a named '%s' matrix must be square, not %d x %d", name, nrow(x), ncol(x)),
             call)
  if (!is.null(rn) && !is.null(cn) && !identical(rn, cn))
    stop_arg(sprintf("the row and column names of '%s' must be the same, in the same order", name),
             call)
  rn %||% cn
}

# r0 as a matrix with dimnames (the responses, all or some, in any order):
# the named correlations its strict upper triangle holds, a named vector for
# named_mean(). Anything else is returned as it is.
named_correlation_matrix <- function(r0, responses, corr, reversed, call) {
  if (!is.numeric(r0) || !is.matrix(r0) || min(dim(r0)) == 1L) return(r0)
  given <- matrix_names(r0, "r0", call)
  if (is.null(given)) return(r0)
  match_names(given, "r0", responses, character(), "response", call)
  idx <- which(upper.tri(r0), arr.ind = TRUE)
  stats::setNames(r0[idx], sprintf("R(%s,%s)", given[idx[, "row"]], given[idx[, "col"]]))
}

#' The prior of a morvak fit
#'
#' The prior the fit used, parameter by parameter: for every coefficient its
#' normal prior mean and standard deviation, for every correlation the mean
#' and standard deviation of its normal prior, which is restricted to the
#' values that make the correlation matrix positive definite.
#'
#' The coefficients have the prior \eqn{\beta \sim N(b_0, B_0^{-1})}, the
#' correlations \eqn{r \sim N(r_0, R_0^{-1})} restricted to positive definite
#' \eqn{R} (see \code{\link{morvak}}). Where the precision \eqn{B_0} (or
#' \eqn{R_0}) is diagonal the standard deviation is \eqn{1/\sqrt{B_{0,jj}}};
#' where it is a full matrix it is the marginal one, the square root of the
#' diagonal of \eqn{B_0^{-1}}, the print says so and the precision matrix is
#' in the result. The t-link has no further prior: its degrees of freedom
#' are fixed at 7.3.
#'
#' For ordinal responses the first cutpoint of every response is 0 and the
#' gap below each free cutpoint, \eqn{d_c = g_c - g_{c-1}}, has an independent
#' log-normal prior, \eqn{\log d_c \sim N(g_0, 1/G_0)}{log d_c ~ N(g0, 1/G0)} (arguments \code{g0}
#' and \code{G0} of \code{\link{morvak}}); the table of the cutpoints gives,
#' for each free cutpoint, the mean and standard deviation of the log of the
#' gap below it.
#'
#' @param object a \code{"morvak"} fit.
#' @param x the result of \code{prior_summary}.
#' @param digits number of significant digits to print.
#' @param ... unused; an error when given.
#' @return An object of class \code{"prior_summary.morvak"}, which prints as
#'   tables: a list with \code{coefficients}, \code{correlations} and
#'   \code{cutpoints} (\code{NULL} without ordinal responses), data frames
#'   with one row per parameter (named as in the draws) and the columns
#'   \code{mean} and \code{sd} (for the cutpoints those of the log gaps); the precision matrices \code{B0} and
#'   \code{R0} with the parameters' names; \code{B0_diagonal} and
#'   \code{R0_diagonal}, whether each is diagonal; and the \code{link}.
#'   \code{print} returns its argument invisibly.
#' @seealso \code{\link{morvak}}, whose arguments \code{b0}, \code{B0},
#'   \code{r0}, \code{R0}, \code{g0} and \code{G0} set the prior (by position
#'   or by name).
#' @examples
#' set.seed(3)
#' n <- 100
#' d <- data.frame(x = rnorm(n))
#' d$y1 <- as.numeric(0.5 + d$x + rnorm(n) > 0)
#' d$y2 <- as.numeric(-0.3 + 0.5 * d$x + rnorm(n) > 0)
#' fit <- morvak(cbind(y1, y2) ~ x, data = d, burnin = 50, mcmc = 200,
#'               b0 = c("y1:x" = 1, "y2:x" = 0.5), B0 = c("y1:x" = 4),
#'               R0 = c("R(y1,y2)" = 1), verbose = FALSE)
#' prior_summary(fit)
#' @name prior_summary.morvak
NULL

#' @importFrom rstantools prior_summary
#' @export
rstantools::prior_summary

#' @rdname prior_summary.morvak
#' @export
prior_summary.morvak <- function(object, ...) {
  check_fit(object)
  check_dots_empty(...)
  s <- object$settings
  corr <- correlation_names(object$responses)
  diagonal <- function(M) all(M[upper.tri(M)] == 0)
  # the marginal standard deviations: 1/sqrt(precision) where it is diagonal
  table <- function(mean, precision, names) {
    sd <- if (diagonal(precision)) 1 / sqrt(diag(precision))
          else sqrt(diag(chol2inv(chol(precision))))
    data.frame(mean = as.double(mean), sd = sd, row.names = names)
  }
  named <- function(M, names) { dimnames(M) <- list(names, names); M }
  ncut <- fit_ncut(object)
  cutpoints <- if (ncut > 0L)
    data.frame(mean = as.double(s$g0), sd = 1 / sqrt(as.double(s$G0)),
               row.names = object$ordinal$cutpoints)
  structure(list(coefficients = table(s$b0, s$B0, object$coefficients),
                 correlations = table(s$r0, s$R0, corr), cutpoints = cutpoints,
                 B0 = named(s$B0, object$coefficients), R0 = named(s$R0, corr),
                 B0_diagonal = diagonal(s$B0), R0_diagonal = diagonal(s$R0),
                 correlation_prior = s$correlation_prior %||% "normal",
                 link = object$link),
            class = "prior_summary.morvak")
}

#' @rdname prior_summary.morvak
#' @export
print.prior_summary.morvak <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  check_dots_empty(...)
  check_digits(digits, NULL)
  show <- function(tab) {
    out <- cbind(Mean = format(tab$mean, digits = digits), SD = format(tab$sd, digits = digits))
    rownames(out) <- rownames(tab)
    print(noquote(out), right = TRUE)
  }
  full <- function(what, sym) {
    sprintf("%s is a full precision matrix: SD is the marginal prior standard deviation, the square root of the diagonal of %s^-1; the %s are correlated a priori (the matrix is $%s)\n",
            sym, sym, what, sym)
  }
  cat("Prior of the multivariate", if (x$link == "probit") "probit" else "t-link", "model\n")
  cat("\nCoefficients: beta ~ N(b0, B0^-1)\n")
  show(x$coefficients)
  if (!x$B0_diagonal) cat(strwrap(full("coefficients", "B0"), exdent = 2L), sep = "\n")
  if (identical(x$correlation_prior, "marginally_uniform")) {
    cat("\nCorrelations: marginally uniform, the prior that Sigma ~ IW(p + 1, I) induces on R",
        "(Barnard, McCulloch and Meng, 2000): every correlation uniform on (-1, 1)", sep = "\n")
  } else {
    cat("\nCorrelations: r ~ N(r0, R0^-1) restricted to positive definite R",
        "(Mean and SD of the normal before the restriction)", sep = "\n")
    show(x$correlations)
    if (!x$R0_diagonal) cat(strwrap(full("correlations", "R0"), exdent = 2L), sep = "\n")
  }
  if (!is.null(x$cutpoints)) {
    cat("\nCutpoints: log(g_c - g_(c-1)) ~ N(g0, 1/G0), independent, with g_0 = 0",
        "(Mean and SD of the log of the gap below each free cutpoint)", sep = "\n")
    show(x$cutpoints)
  }
  if (x$link == "t") cat("\nThe t-link's degrees of freedom are fixed at 7.3.\n")
  invisible(x)
}
