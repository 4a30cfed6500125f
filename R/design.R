# The stacked design of the model fit: responses Y (n x p), covariates X
# (n*p x k), where row (i-1)*p + j of X holds the covariates of response j of
# subject i, and the offset: NULL or an n x p matrix whose column j enters
# the linear predictor of response j.
#
# Missing responses are kept (the sampler imputes them); rows with missing
# covariates or offsets go to the na.action, as in glm.

# Matrix interface: Y and X as given.
matrix_design <- function(Y, X, call, subset = NULL, offset = NULL) {
  levels <- NULL
  if (is.data.frame(Y)) {
    coded <- response_frame_codes(Y, call)
    Y <- coded$Y
    levels <- coded$levels
  }
  Y <- check_responses(Y, call, levels)
  if (anyDuplicated(colnames(Y))) {
    dup <- unique(colnames(Y)[duplicated(colnames(Y))])
    stop_arg(sprintf("the columns of 'Y' must have distinct names; %s appears more than once",
                     paste0("'", dup, "'", collapse = ", ")), call)
  }
  X <- check_covariates(X, nrow(Y), ncol(Y), call)
  offset <- check_offset(offset, nrow(Y), colnames(Y), call)
  if (!is.null(subset)) {
    rows <- subset_rows(subset, nrow(Y), call)
    p <- ncol(Y)
    Y <- Y[rows, , drop = FALSE]
    X <- X[rep((rows - 1L) * p, each = p) + seq_len(p), , drop = FALSE]
    if (!is.null(offset)) offset <- offset[rows, , drop = FALSE]
    if (all(is.na(Y))) stop_arg("every response in the subset is missing", call)
  }
  check_observed_responses(Y, call)
  structure <- response_structure(Y, levels, call)
  Y <- structure$Y
  check_constant_responses(Y, call)
  check_collinear_covariates(X, call)
  list(Y = Y, X = X, offset = offset, formula = NULL, levels = structure$levels,
       ordinal = structure$ordinal, ncut = structure$ncut)
}

# NULL, a data frame or a list of variables.
check_data <- function(data, call) {
  if (!is.null(data) && !is.data.frame(data) && !is.list(data))
    stop_arg("'data' must be a data frame", call)
}

# Formula interface: wide data, cbind(y1, ..., yp) ~ covariates, with
# offset() terms, an offset argument, subset and na.action as in glm.
formula_design <- function(formula, data, shared, call, subset = NULL, na.action = NULL,
                           offset = NULL, env = environment(formula)) {
  if (!inherits(formula, "formula") || length(formula) != 3L)
    stop_arg("'formula' must be a two-sided formula such as cbind(y1, y2) ~ x", call)
  levels <- formula_response_levels(formula, data, env, call)
  # do.call hands model.frame the value of subset, not an expression to
  # evaluate in data
  frame_args <- list(formula, data = data, subset = subset, na.action = stats::na.pass,
                     drop.unused.levels = TRUE)
  if (is.null(subset)) frame_args$subset <- NULL
  mf <- tryCatch(do.call(stats::model.frame, frame_args),
                 error = function(e) stop_arg(paste("cannot evaluate 'formula':",
                                                    conditionMessage(e)), call))
  if (!nrow(mf)) stop_arg(if (is.null(subset)) "the data have no subjects" else "'subset' selects no subjects",
                          call)
  if (!is.null(offset)) {
    if (!is.null(subset)) offset <- subset_offset(offset, subset, call)
    if (NROW(offset) != nrow(mf))
      stop_arg(sprintf("'offset' must have one value (or row) per subject: %d, not %d",
                       nrow(mf), NROW(offset)), call)
  }
  mf <- apply_na_action(mf, offset, na.action, call)
  if (!is.null(offset) && !is.null(attr(mf, "na.action")))
    offset <- if (is.matrix(offset)) offset[-attr(mf, "na.action"), , drop = FALSE]
              else offset[-attr(mf, "na.action")]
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
  Y <- unclass(Y)
  if (length(levels) != ncol(Y)) levels <- NULL
  # cbind() gave the factors' codes 1 .. K
  for (j in which(!vapply(levels, is.null, NA))) Y[, j] <- Y[, j] - 1
  Y <- check_responses(Y, call, levels)
  tt <- stats::terms(mf)
  check_response_covariates(formula, tt, call)
  check_factor_levels(mf, tt, call)
  check_observed_responses(Y, call)
  structure <- response_structure(Y, levels, call)
  Y <- structure$Y
  check_constant_responses(Y, call)
  X0 <- tryCatch(stats::model.matrix(tt, mf),
                 error = function(e) stop_arg(paste("cannot build the covariates:",
                                                    conditionMessage(e)), call))
  if (!all(is.finite(X0)))
    stop_arg("covariates must be finite", call)
  if (ncol(X0) < 1L)
    stop_arg("the model has no covariates and no intercept", call)
  check_collinear_covariates(X0, call)
  shared_cols <- shared_columns(shared, X0, tt, call)
  X <- stack_design(X0, colnames(Y), shared_cols)
  total_offset <- combine_offsets(stats::model.offset(mf), offset, nrow(Y), colnames(Y), call)
  list(Y = Y, X = X, offset = total_offset, formula = formula, terms = tt, model = mf,
       levels = structure$levels, ordinal = structure$ordinal, ncut = structure$ncut,
       na.action = attr(mf, "na.action"),
       variables = variable_frame(tt, data, subset, attr(mf, "na.action"), env),
       info = list(terms = stats::delete.response(tt),
                   xlevels = stats::.getXlevels(tt, mf),
                   contrasts = attr(X0, "contrasts"),
                   columns = colnames(X0), shared = shared_cols,
                   offset_argument = !is.null(offset)))
}

# The covariates' variables (as in the data, before any transformation) of
# the subjects used: the data that marginal effects change.
variable_frame <- function(tt, data, subset, omitted, env) {
  vars <- all.vars(stats::delete.response(tt))
  if (!length(vars)) return(NULL)
  args <- list(stats::reformulate(sprintf("`%s`", vars), env = env), data = data,
               subset = subset, na.action = stats::na.pass)
  if (is.null(subset)) args$subset <- NULL
  frame <- do.call(stats::model.frame, args)
  attr(frame, "terms") <- NULL
  if (length(omitted)) frame <- frame[-omitted, , drop = FALSE]
  frame
}

response_recode_message <- function(name, values) {
  shown <- paste0("'", utils::head(values, 5L), "'", collapse = ", ")
  if (length(values) > 5L) shown <- paste0(shown, ", ...")
  sprintf(paste0("%s has values %s; code it as 0/1, e.g. as.numeric(%s == '%s'), or, if its ",
                 "values are ordered categories, as an ordered factor"),
          name, shown, name, values[length(values)])
}

# A response missing for every subject used would be fitted from the prior
# alone (its coefficients' intervals can look significant and its chain
# drifts): refused, naming it.
check_observed_responses <- function(Y, call) {
  never <- colnames(Y)[colSums(!is.na(Y)) == 0L]
  if (length(never))
    stop_arg(sprintf(paste0("%s %s missing (NA) for every subject used: a response never observed ",
                            "would be fitted from the prior alone; drop it from the responses"),
                     paste(never, collapse = ", "), if (length(never) > 1L) "are" else "is"),
             call)
}

# A response on the right-hand side of the formula: every response gets
# every covariate, so it would predict itself (cbind(y1, y2) ~ y1 fits
# y1:y1). Refused, naming it.
check_response_covariates <- function(formula, tt, call) {
  both <- intersect(all.vars(formula[[2L]]), all.vars(stats::delete.response(tt)))
  if (length(both))
    stop_arg(sprintf(paste0("%s %s a response and also a covariate of 'formula': every response gets ",
                            "every covariate, so %s would predict %s; remove %s from the right-hand side"),
                     paste(both, collapse = ", "), if (length(both) > 1L) "are" else "is",
                     if (length(both) > 1L) "they" else "it",
                     if (length(both) > 1L) "themselves" else "itself",
                     if (length(both) > 1L) "them" else "it"),
             call)
}

# Perfectly collinear covariates (x and 2 * x, a column of zeros): the data
# cannot tell their coefficients apart, which then get only the prior's
# spread along the combination. A warning naming them, found as lm() and
# glm() find aliased terms: a column is aliased when what the columns before
# it (those not aliased) leave of it is below 1e-7 of its length. X is the
# model matrix of a formula fit, the stacked design of a matrix fit; the
# check works on its k x k cross products, so X is not copied.
check_collinear_covariates <- function(X, call, tol = 1e-7) {
  C <- crossprod(X)
  if (!all(is.finite(C))) return(invisible())  # covariates too large: the sampler says so
  k <- ncol(C)
  size <- diag(C)
  # U: the Cholesky factor (U'U) of the cross products of the kept columns
  U <- matrix(0, k, k)
  kept <- integer()
  aliased <- integer()
  for (j in seq_len(k)) {
    m <- length(kept)
    r <- if (m) backsolve(U, C[kept, j], k = m, transpose = TRUE) else numeric()
    rest <- size[j] - sum(r^2)
    if (size[j] == 0 || rest <= tol^2 * size[j]) {
      # a column whose squares underflow is not known to be 0
      if (size[j] == 0 && any(X[, j] != 0)) return(invisible())
      aliased <- c(aliased, j)
      next
    }
    U[seq_len(m), m + 1L] <- r
    U[m + 1L, m + 1L] <- sqrt(rest)
    kept <- c(kept, j)
  }
  if (!length(aliased)) return(invisible())
  cols <- colnames(X)
  m <- length(kept)
  relations <- vapply(aliased, function(a) {
    if (size[a] == 0) return(sprintf("%s is 0 in every row", cols[a]))
    coefs <- backsolve(U, backsolve(U, C[kept, a], k = m, transpose = TRUE), k = m)
    with <- cols[kept][abs(coefs) * sqrt(size[kept]) > tol * sqrt(size[a])]
    sprintf("%s is a linear combination of %s", cols[a], paste(with, collapse = ", "))
  }, "")
  warning(simpleWarning(sprintf(paste0(
    "perfectly collinear covariates: %s. The data cannot tell their coefficients apart, ",
    "which get only the prior's spread there; drop %s from the model"),
    paste(relations, collapse = "; "), paste(cols[aliased], collapse = ", ")), call))
}

# A response that never varies: its intercept is determined by the prior.
check_constant_responses <- function(Y, call) {
  for (j in seq_len(ncol(Y))) {
    y <- Y[!is.na(Y[, j]), j]
    if (length(y) && all(y == y[1L]))
      warning(simpleWarning(sprintf(
        "%s is %d for every subject where it is observed; its intercept is determined by the prior alone",
        colnames(Y)[j], y[1L]), call))
  }
}

# A factor covariate with a single level has no contrasts.
check_factor_levels <- function(mf, tt, call) {
  vars <- attr(tt, "term.labels")
  for (v in intersect(vars, names(mf))) {
    x <- mf[[v]]
    if ((is.factor(x) || is.character(x)) && length(unique(x[!is.na(x)])) < 2L)
      stop_arg(sprintf("%s has only one level ('%s') among the subjects used; drop it from the formula or use data where it varies",
                       v, as.character(unique(x[!is.na(x)]))[1L]), call)
  }
}

# Rows with missing covariates or offsets go to the na.action; missing
# responses stay (they are imputed).
apply_na_action <- function(mf, offset, na.action, call) {
  covariates <- mf[-1L]
  bad <- if (length(covariates)) !stats::complete.cases(covariates) else logical(nrow(mf))
  if (!is.null(offset)) bad <- bad | !stats::complete.cases(offset)
  if (!any(bad)) return(mf)
  if (is.null(na.action)) na.action <- getOption("na.action", "na.omit")
  fun <- if (is.character(na.action)) get(na.action, mode = "function") else na.action
  if (!is.function(fun))
    stop_arg("'na.action' must be a function such as na.omit, na.exclude or na.fail", call)
  first <- which(bad)[1L]
  if (identical(fun, stats::na.fail) || identical(fun, stats::na.pass))
    stop_arg(sprintf("covariates must not be missing; %d row(s) have NA, the first is row %d (na.action = na.omit drops them)",
                     sum(bad), first), call)
  probe <- data.frame(row = seq_len(nrow(mf)))
  probe$row[bad] <- NA
  kept <- fun(probe)
  omitted <- attr(kept, "na.action")
  if (is.null(omitted) || !setequal(omitted, which(bad)))
    stop_arg("'na.action' must drop the rows with missing covariates, as na.omit and na.exclude do", call)
  out <- mf[-omitted, , drop = FALSE]
  attr(out, "terms") <- attr(mf, "terms")
  names(omitted) <- rownames(mf)[omitted]
  attr(out, "na.action") <- omitted
  out
}

# Subject rows selected by 'subset': a logical vector or positive indices.
subset_rows <- function(subset, n, call) {
  if (is.logical(subset)) {
    if (length(subset) != n)
      stop_arg(sprintf("a logical 'subset' must have one value per subject (%d), not %d",
                       n, length(subset)), call)
    rows <- which(subset & !is.na(subset))
  } else if (is.numeric(subset) && all(is.finite(subset)) && all(subset >= 1) &&
             all(subset <= n) && is_whole(subset)) {
    rows <- as.integer(subset)
  } else {
    stop_arg("'subset' must be a logical vector or row numbers of the subjects", call)
  }
  if (!length(rows)) stop_arg("'subset' selects no subjects", call)
  rows
}

subset_offset <- function(offset, subset, call) {
  rows <- subset_rows(subset, NROW(offset), call)
  if (is.matrix(offset)) offset[rows, , drop = FALSE] else offset[rows]
}

# The n x p offset matrix from a vector (the same for every response) or an
# n x p matrix (one column per response, in the responses' order or named
# after them).
check_offset <- function(offset, n, resp, call, name = "offset") {
  if (is.null(offset)) return(NULL)
  if (is.data.frame(offset)) offset <- as.matrix(offset)
  p <- length(resp)
  if (!is.numeric(offset))
    stop_arg(sprintf("'%s' must be numeric", name), call)
  if (is.matrix(offset) && ncol(offset) == 1L) offset <- offset[, 1L]
  if (is.matrix(offset)) {
    if (nrow(offset) != n || ncol(offset) != p)
      stop_arg(sprintf("'%s' must be a vector of length %d or a %d x %d matrix (one column per response)",
                       name, n, n, p), call)
    # columns named after the responses may come in any order
    if (!is.null(colnames(offset)) && setequal(colnames(offset), resp))
      offset <- offset[, resp, drop = FALSE]
  } else {
    if (length(offset) != n)
      stop_arg(sprintf("'%s' must be a vector of length %d or a %d x %d matrix (one column per response)",
                       name, n, n, p), call)
    offset <- matrix(offset, n, p)
  }
  if (!all(is.finite(offset)))
    stop_arg(sprintf("'%s' must hold finite values only", name), call)
  storage.mode(offset) <- "double"
  dimnames(offset) <- list(NULL, resp)
  offset
}

# offset() terms of the formula and the offset argument, added.
combine_offsets <- function(from_terms, from_argument, n, resp, call) {
  parts <- list(check_offset(from_terms, n, resp, call, "offset() term"),
                check_offset(from_argument, n, resp, call))
  parts <- parts[!vapply(parts, is.null, NA)]
  if (!length(parts)) return(NULL)
  Reduce(`+`, parts)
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

# The design of new data for predictions: the stacked covariates and the
# offset. A formula fit takes a data frame with the covariates (and the
# offset variables); a matrix fit a stacked covariate matrix (m*p x k). Rows
# with missing covariates are an error: predictions need every covariate.
new_design <- function(object, newdata, offset = NULL) {
  p <- object$nresp
  if (is.null(newdata)) {
    X <- object$X
    if (is.null(offset)) offset <- object$offset
    else offset <- check_offset(offset, nrow(X) %/% p, object$responses, NULL)
    return(list(X = X, offset = offset, rows = rownames(object$model)))
  }
  if (!NROW(newdata)) stop_arg("'newdata' has no rows")
  if (is.null(object$info)) return(new_matrix_design(object, newdata, offset))
  if (!is.data.frame(newdata)) stop_arg("'newdata' must be a data frame")
  info <- object$info
  absent <- setdiff(all.vars(info$terms), names(newdata))
  if (length(absent))
    stop_arg(sprintf("'newdata' lacks the variable%s %s used by the model", if (length(absent) > 1L) "s" else "",
                     paste0("'", absent, "'", collapse = ", ")))
  mf <- tryCatch(stats::model.frame(info$terms, newdata, na.action = stats::na.pass,
                                    xlev = info$xlevels),
                 error = function(e) stop_arg(sprintf("cannot use 'newdata': %s", conditionMessage(e))))
  X0 <- stats::model.matrix(info$terms, mf, contrasts.arg = info$contrasts)
  if (anyNA(X0)) {
    rows <- which(rowSums(is.na(X0)) > 0)
    stop_arg(sprintf("'newdata' has missing covariates in %d row(s), the first is row %d",
                     length(rows), rows[1L]))
  }
  if (info$offset_argument && is.null(offset))
    stop_arg("the model was fitted with an 'offset' argument; give 'offset' for 'newdata' too")
  total <- combine_offsets(stats::model.offset(mf), offset, nrow(X0), object$responses, NULL)
  list(X = stack_design(X0[, info$columns, drop = FALSE], object$responses, info$shared),
       offset = total, rows = rownames(newdata))
}

new_matrix_design <- function(object, newdata, offset) {
  p <- object$nresp
  if (is.data.frame(newdata)) newdata <- as.matrix(newdata)
  if (!is.matrix(newdata) || !is.numeric(newdata) || ncol(newdata) != object$ncoef ||
      nrow(newdata) %% p != 0L)
    stop_arg(sprintf("'newdata' must be a numeric matrix with %d columns and a multiple of %d rows",
                     object$ncoef, p))
  if (!all(is.finite(newdata))) stop_arg("'newdata' must be finite")
  storage.mode(newdata) <- "double"
  m <- nrow(newdata) %/% p
  list(X = newdata, offset = check_offset(offset, m, object$responses, NULL), rows = NULL)
}
