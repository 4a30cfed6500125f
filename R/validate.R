# Argument checks of the model fit. Every check runs in R before any compiled
# code, and each failure names the argument and what is wrong with it. The
# checkers return the argument in the form the fit passes on (double
# matrices, integers), so the fit never sees a value it has not checked.

check_flag <- function(x, name, call) {
  if (!is.logical(x) || length(x) != 1L || is.na(x))
    stop_arg(sprintf("'%s' must be TRUE or FALSE", name), call)
  x
}

check_count <- function(x, name, min, call) {
  if (!is.numeric(x) || length(x) != 1L || !is_whole(x) || x < min ||
      x > .Machine$integer.max)
    stop_arg(sprintf("'%s' must be one whole number >= %d", name, min), call)
  as.integer(x)
}

# One of the strings `choices` (the first element of x, as match.arg takes
# a default vector).
check_choice <- function(x, choices, name, call) {
  allowed <- paste0("\"", choices, "\"", collapse = " or ")
  if (!is.character(x) || length(x) < 1L || anyNA(x))
    stop_arg(sprintf("'%s' must be %s", name, allowed), call)
  x <- x[1L]
  if (!x %in% choices)
    stop_arg(sprintf("'%s' must be %s, not \"%s\"", name, allowed, x), call)
  x
}

check_link <- function(link, call) check_choice(link, c("probit", "t"), "link", call)

# One or more of the strings `choices` (as match.arg with several.ok).
check_choices <- function(x, choices, name, call) {
  if (!is.character(x) || length(x) < 1L || anyNA(x) || !all(x %in% choices))
    stop_arg(sprintf("'%s' must be one or more of %s", name,
                     paste0("\"", choices, "\"", collapse = ", ")), call)
  unique(x)
}

# NULL or one whole number that set.seed() takes.
check_r_seed <- function(seed, call) {
  if (!is.null(seed) && !(is.numeric(seed) && length(seed) == 1L && is_whole(seed) &&
                          abs(seed) <= .Machine$integer.max))
    stop_arg("'seed' must be NULL or one whole number (a seed for set.seed)", call)
  seed
}

# The digits of a printed table: NULL or 1 to 22, as print() takes.
check_digits <- function(digits, call) {
  if (!is.null(digits) && !(is.numeric(digits) && length(digits) == 1L && is_whole(digits) &&
                            digits >= 1 && digits <= 22))
    stop_arg("'digits' must be one whole number from 1 to 22", call)
  digits
}

check_iterations <- function(burnin, mcmc, thin, call) {
  burnin <- check_count(burnin, "burnin", 0L, call)
  mcmc <- check_count(mcmc, "mcmc", 1L, call)
  thin <- check_count(thin, "thin", 1L, call)
  if (mcmc %% thin != 0L)
    stop_arg(sprintf("'mcmc' (%d) must be a multiple of 'thin' (%d)", mcmc, thin), call)
  if (as.double(burnin) + mcmc > .Machine$integer.max)
    stop_arg("'burnin' + 'mcmc' is too large", call)
  list(burnin = burnin, mcmc = mcmc, thin = thin)
}

# The most values one compiled matrix holds (2^30): the retained draws of a
# chain must fit in one.
max_matrix_values <- 2^30

check_storage <- function(iters, values, call) {
  kept <- as.double(iters$mcmc %/% iters$thin)
  if (kept * values > max_matrix_values)
    stop_arg(sprintf(paste0("%.0f retained draws of %d values each exceed the %.0f values a chain ",
                            "can keep: use a larger 'thin' or a smaller 'mcmc'"),
                     kept, as.integer(values), max_matrix_values), call)
}

# Responses: an n x p matrix (or data frame) of 0, 1 and NA (logical allowed).
# Character and 1/2-coded responses are refused with the recoding that fixes
# them. The columns with 'levels' (factor responses, already coded 0 .. K - 1)
# are taken as they are.
check_responses <- function(Y, call, levels = NULL) {
  # a data frame's factor columns are coded by response_frame_codes() first
  if (is.data.frame(Y)) Y <- as.matrix(Y)
  if (!is.matrix(Y) || !(is.numeric(Y) || is.logical(Y)))
    stop_arg("'Y' must be a numeric or logical matrix with one column per response", call)
  if (ncol(Y) < 2L)
    stop_arg(sprintf("'Y' must have at least 2 response columns, not %d", ncol(Y)), call)
  if (nrow(Y) < 1L)
    stop_arg("'Y' must have at least one row", call)
  storage.mode(Y) <- "double"
  if (is.null(colnames(Y))) colnames(Y) <- paste0("y", seq_len(ncol(Y)))
  coded <- if (is.null(levels)) logical(ncol(Y)) else !vapply(levels, is.null, NA)
  for (j in which(!coded)) {
    values <- unique(Y[!is.na(Y[, j]), j])
    if (length(values) && all(values %in% c(1, 2)) && any(values == 2)) {
      name <- colnames(Y)[j]
      stop_arg(sprintf("%s is coded 1/2; code it as 0/1, e.g. %s - 1 or as.numeric(%s == 2)",
                       name, name, name), call)
    }
  }
  bad <- !is.na(Y) & Y != 0 & Y != 1
  bad[, coded] <- FALSE
  if (any(bad)) {
    first <- which(bad, arr.ind = TRUE)[1L, ]
    stop_arg(sprintf(paste0("responses must be 0, 1 or NA; found %s in row %d, column %d ",
                            "(a response with more than 2 ordered categories is given as an ",
                            "ordered factor)"),
                     format(Y[first[1L], first[2L]]), first[1L], first[2L]), call)
  }
  if (any(is.nan(Y))) Y[is.nan(Y)] <- NA
  if (all(is.na(Y)))
    stop_arg("every response is missing", call)
  Y
}

# Whether every value of X is finite, from its smallest and largest values
# (NA and NaN make them NA), so that no temporary as large as X is made.
all_finite <- function(X) is.finite(min(X)) && is.finite(max(X))

# Stacked covariates: n*p x k, finite.
check_covariates <- function(X, n, p, call) {
  if (is.data.frame(X)) X <- as.matrix(X)
  if (!is.matrix(X) || !(is.numeric(X) || is.logical(X)))
    stop_arg("'X' must be a numeric matrix", call)
  if (nrow(X) != n * p)
    stop_arg(sprintf("'X' must have n*p = %d rows (one per subject and response), not %d",
                     n * p, nrow(X)), call)
  if (ncol(X) < 1L)
    stop_arg("'X' must have at least one column", call)
  if (!all_finite(X))
    stop_arg("'X' must hold finite values only (no NA, NaN or Inf)", call)
  storage.mode(X) <- "double"
  if (is.null(colnames(X))) colnames(X) <- paste0("b", seq_len(ncol(X)))
  if (anyDuplicated(colnames(X)))
    stop_arg("the columns of 'X' must have distinct names", call)
  X
}

# A vector of length len from a scalar or a vector of that length.
check_vector <- function(x, len, name, call) {
  if (is.matrix(x) && min(dim(x)) == 1L) x <- as.vector(x)
  if (!is.numeric(x) || !length(x) %in% c(1L, len))
    stop_arg(sprintf("'%s' must be one number or a vector of length %d", name, len), call)
  if (!all(is.finite(x)))
    stop_arg(sprintf("'%s' must hold finite values only", name), call)
  rep_len(as.double(x), len)
}

is_pd <- function(M) {
  ok <- tryCatch({ chol(M); TRUE }, error = function(e) FALSE)
  ok && min(eigen(M, symmetric = TRUE, only.values = TRUE)$values) > 0
}

# A symmetric positive definite d x d matrix from a positive scalar, a
# positive vector of length d (the diagonal) or a d x d matrix.
check_precision <- function(x, d, name, call) {
  if (is.numeric(x) && !is.matrix(x) && length(x) %in% c(1L, d)) {
    if (!all(is.finite(x)) || any(x <= 0))
      stop_arg(sprintf("'%s' must be positive definite: its diagonal values must be positive and finite",
                       name), call)
    # a diagonal precision's inverse is finite where each reciprocal is (no
    # factorisation: at 100 responses the correlations' is 4950 x 4950)
    if (!all(is.finite(1 / x))) stop_not_invertible(name, call)
    return(diag(rep_len(as.double(x), d), d))
  }
  check_symmetric_pd(x, d, name, call)
}

# The compiled code inverts the matrix: its inverse must be finite (a
# precision of 1e-320 is positive, but its inverse is not a double).
check_invertible <- function(x, name, call) {
  if (!all(is.finite(chol2inv(chol(x))))) stop_not_invertible(name, call)
  x
}

stop_not_invertible <- function(name, call) {
  stop_arg(sprintf("'%s' is too close to singular: its inverse is not finite in double precision",
                   name), call)
}

check_symmetric_pd <- function(x, d, name, call) {
  if (!is.numeric(x) || !is.matrix(x) || !all(dim(x) == d))
    stop_arg(sprintf("'%s' must be a %d x %d matrix", name, d, d), call)
  if (!all(is.finite(x)))
    stop_arg(sprintf("'%s' must hold finite values only", name), call)
  storage.mode(x) <- "double"
  if (!isSymmetric(unname(x)))
    stop_arg(sprintf("'%s' must be symmetric", name), call)
  x <- (x + t(x)) / 2
  if (!is_pd(x))
    stop_arg(sprintf("'%s' must be positive definite", name), call)
  dimnames(x) <- NULL
  check_invertible(x, name, call)
}

check_correlation_start <- function(R, p, call) {
  if (is.null(R)) return(diag(p))
  R <- check_symmetric_pd(R, p, "R.start", call)
  if (any(abs(diag(R) - 1) > 1e-12))
    stop_arg("'R.start' must have a unit diagonal", call)
  diag(R) <- 1
  R
}

# Prior means of the correlations: one number, a vector of the p(p-1)/2
# correlations (order R(1,2), R(1,3), ..., R(p-1,p)) or a p x p matrix whose
# strict upper triangle holds them. Returned as the vector.
check_correlation_mean <- function(r0, p, call) {
  ncorr <- p * (p - 1L) / 2L
  if (is.matrix(r0) && all(dim(r0) == p)) {
    r0 <- upper_triangle(r0)
  } else if (!is.numeric(r0) || !length(r0) %in% c(1L, ncorr)) {
    stop_arg(sprintf("'r0' must be one number, a vector of %d correlations or a %d x %d matrix",
                     ncorr, p, p), call)
  }
  if (!is.numeric(r0) || !all(is.finite(r0)))
    stop_arg("'r0' must hold finite values only", call)
  if (any(abs(r0) >= 1))
    stop_arg("'r0' must hold correlations strictly between -1 and 1", call)
  rep_len(as.double(r0), ncorr)
}

check_cluster <- function(cl, call) {
  if (!is.null(cl) && !inherits(cl, "cluster"))
    stop_arg("'cl' must be NULL or a cluster made by the parallel package", call)
  cl
}

# Strict upper triangle of a square matrix, row by row: M[1,2], M[1,3], ...,
# M[1,p], M[2,3], ..., M[p-1,p].
upper_triangle <- function(M) {
  Mt <- t(M)
  Mt[lower.tri(Mt)]
}

# The p x p matrix with unit diagonal whose strict upper triangle, row by row,
# is r (and symmetric).
correlation_matrix <- function(r, p) {
  M <- diag(p)
  Mt <- matrix(0, p, p)
  Mt[lower.tri(Mt)] <- r
  M <- M + Mt + t(Mt)
  M
}

correlation_names <- function(resp) {
  p <- length(resp)
  idx <- which(lower.tri(diag(p)), arr.ind = TRUE)
  sprintf("R(%s,%s)", resp[idx[, "col"]], resp[idx[, "row"]])
}
