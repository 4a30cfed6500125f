# The stacked design of the model fit: responses Y (n x p) and covariates X
# (n*p x k), where row (i-1)*p + j of X holds the covariates of response j of
# subject i.

# Matrix interface: Y and X as given.
matrix_design <- function(Y, X, call) {
  Y <- check_responses(Y, call)
  X <- check_covariates(X, nrow(Y), ncol(Y), call)
  list(Y = Y, X = X, formula = NULL)
}

# Formula interface: wide data, cbind(y1, ..., yp) ~ covariates.
formula_design <- function(formula, data, shared, call) {
  if (!inherits(formula, "formula") || length(formula) != 3L)
    stop_arg("'formula' must be a two-sided formula such as cbind(y1, y2) ~ x", call)
  if (!is.null(data) && !is.data.frame(data) && !is.list(data))
    stop_arg("'data' must be a data frame", call)
  mf <- tryCatch(stats::model.frame(formula, data = data, na.action = stats::na.pass,
                                    drop.unused.levels = TRUE),
                 error = function(e) stop_arg(paste("cannot evaluate 'formula':",
                                                    conditionMessage(e)), call))
  Y <- stats::model.response(mf)
  if (!is.matrix(Y) || ncol(Y) < 2L)
    stop_arg("the left-hand side of 'formula' must bind at least 2 responses, as in cbind(y1, y2) ~ x",
             call)
  resp <- colnames(Y)
  if (is.null(resp) || any(resp == "") || anyDuplicated(resp)) {
    lhs <- as.list(formula[[2L]])[-1L]
    resp <- if (length(lhs) == ncol(Y)) vapply(lhs, deparse1, "") else paste0("y", seq_len(ncol(Y)))
    colnames(Y) <- make.unique(resp)
  }
  Y <- check_responses(unclass(Y), call)
  tt <- stats::terms(mf)
  X0 <- stats::model.matrix(tt, mf)
  if (anyNA(X0)) {
    rows <- which(rowSums(is.na(X0)) > 0)
    stop_arg(sprintf("covariates must not be missing; %d row(s) have NA, the first is row %d",
                     length(rows), rows[1L]), call)
  }
  if (!all(is.finite(X0)))
    stop_arg("covariates must be finite", call)
  if (ncol(X0) < 1L)
    stop_arg("the model has no covariates and no intercept", call)
  shared_cols <- shared_columns(shared, X0, tt, call)
  X <- stack_design(X0, colnames(Y), shared_cols)
  list(Y = Y, X = X,
       formula = list(terms = stats::delete.response(tt),
                      xlevels = stats::.getXlevels(tt, mf),
                      contrasts = attr(X0, "contrasts"),
                      columns = colnames(X0), shared = shared_cols))
}

# Model-matrix columns named by 'shared': column names or term labels.
shared_columns <- function(shared, X0, tt, call) {
  if (is.null(shared)) return(character())
  if (!is.character(shared) || anyNA(shared))
    stop_arg("'shared' must be a character vector of covariate names", call)
  cols <- colnames(X0)
  labels <- attr(tt, "term.labels")
  assign <- attr(X0, "assign")
  out <- character()
  for (s in shared) {
    if (s %in% cols) {
      out <- c(out, s)
    } else if (s %in% labels) {
      out <- c(out, cols[assign == match(s, labels)])
    } else {
      stop_arg(sprintf("'shared' names \"%s\", which is not a covariate of the model; the covariates are %s",
                       s, paste0("\"", cols, "\"", collapse = ", ")), call)
    }
  }
  cols[cols %in% out]
}

# Stacks the n x m model matrix into the n*p x k design: each response gets
# its own copy of the columns not shared (names "resp:column"), followed by one
# column per shared covariate.
stack_design <- function(X0, resp, shared) {
  n <- nrow(X0); p <- length(resp)
  own <- setdiff(colnames(X0), shared)
  m <- length(own)
  k <- p * m + length(shared)
  X <- matrix(0, n * p, k)
  for (j in seq_len(p)) {
    rows <- (seq_len(n) - 1L) * p + j
    if (m) X[rows, (j - 1L) * m + seq_len(m)] <- X0[, own, drop = FALSE]
    if (length(shared)) X[rows, p * m + seq_along(shared)] <- X0[, shared, drop = FALSE]
  }
  colnames(X) <- c(if (m) paste0(rep(resp, each = m), ":", own), shared)
  X
}

# The stacked design of new data for a formula fit.
new_design <- function(object, newdata) {
  f <- object$formula
  mf <- stats::model.frame(f$terms, newdata, na.action = stats::na.pass,
                           xlev = f$xlevels)
  X0 <- stats::model.matrix(f$terms, mf, contrasts.arg = f$contrasts)
  if (anyNA(X0)) stop("'newdata' has missing covariates", call. = FALSE)
  stack_design(X0[, f$columns, drop = FALSE], object$responses, f$shared)
}
