# Writes the reference table of the C++ orthant-probability tests,
# tests/cpp/reference/orthant.inc: one C++ brace initialiser per line,
#   {df, d, b_1, ..., b_5, r_12, r_13, ..., r_(d-1)d, P}
# (the strict upper triangle of R row by row in ten slots), unused limits and
# correlations 0, and every number with 17 significant
# digits. df = 0 is the normal distribution.
#
# References:
# - mvtnorm's TVPACK (Genz's bivariate and trivariate algorithms; absolute
#   error about 1e-15) for the normal and the t with integer df at random
#   limits and correlations, and for the t in the hard cases;
# - for the t with df = 7.3, E[Phi_R(s b)] over s = sqrt(W / df) by R's
#   integrate, with TVPACK's normal probabilities inside;
# - for the normal in the hard cases and far in the tails, where TVPACK's
#   absolute error can be the size of P itself, the defining integral by
#   nested integrate calls (relative tolerance 2e-14, no absolute one): the
#   density of (X_1, X_2) times the conditional probability of X_3;
# - from four dimensions on, mvtnorm's randomised lattice rule (GenzBretz)
#   with a tight tolerance and a fixed seed, written to orthant_lattice.inc.
# Run from the repository root: Rscript tools/orthant_reference.R

library(mvtnorm)
set.seed(20240611)
out_dir <- file.path("tests", "cpp", "reference")

num <- function(v) {
  stopifnot(all(is.finite(v)))
  s <- sprintf("%.17g", v)
  ifelse(grepl("[.eE]", s), s, paste0(s, ".0"))
}

corr3 <- function(r12, r13 = 0, r23 = 0) matrix(c(1, r12, r13, r12, 1, r23, r13, r23, 1), 3)

tvpack <- function(b, R, df) {
  R <- R[seq_along(b), seq_along(b), drop = FALSE]
  if (df == 0) pmvnorm(upper = b, corr = R, algorithm = TVPACK(1e-15))[1]
  else pmvt(upper = b, corr = R, df = df, algorithm = TVPACK(1e-15))[1]
}

mixture <- function(b, R, df) {
  R <- R[seq_along(b), seq_along(b), drop = FALSE]
  density <- function(s) exp(log(2) + df / 2 * log(df / 2) - lgamma(df / 2) +
                             (df - 1) * log(s) - df * s^2 / 2)
  integrate(function(s) vapply(s, function(si) density(si) * tvpack(si * b, R, 0), 0),
            0, Inf, rel.tol = 1e-12, abs.tol = 0, subdivisions = 1000L)$value
}

nested <- function(b, R) {
  if (length(b) == 2) {
    r <- R[1, 2]
    return(integrate(function(x) dnorm(x) * pnorm((b[2] - r * x) / sqrt(1 - r^2)),
                     -Inf, b[1], rel.tol = 2e-14, abs.tol = 0)$value)
  }
  r12 <- R[1, 2]; om <- 1 - r12^2
  coef <- solve(R[1:2, 1:2], R[1:2, 3]); s3 <- sqrt(1 - sum(R[3, 1:2] * coef))
  inner <- function(x1) vapply(x1, function(a) integrate(function(x2) {
    exp(-(a^2 - 2 * r12 * a * x2 + x2^2) / (2 * om)) / (2 * pi * sqrt(om)) *
      pnorm((b[3] - coef[1] * a - coef[2] * x2) / s3)
  }, -Inf, b[2], rel.tol = 2e-14, abs.tol = 0)$value, 0)
  integrate(inner, -Inf, b[1], rel.tol = 2e-14, abs.tol = 0)$value
}

lattice <- function(b, R, df) {
  algorithm <- GenzBretz(maxpts = 2e6, abseps = 1e-10, releps = 1e-7)
  if (df == 0) pmvnorm(upper = b, corr = R, algorithm = algorithm)[1]
  else pmvt(upper = b, corr = R, df = df, algorithm = algorithm)[1]
}

random_correlation <- function(d) {
  A <- matrix(rnorm(d * d), d)
  cov2cor(crossprod(A) + diag(runif(1, 0.1, 1), d))
}

rows <- list()
add <- function(df, b, R, p) {
  d <- length(b)
  upper <- if (d > 1) t(R)[lower.tri(R)] else numeric()
  r <- numeric(10); r[seq_along(upper)] <- upper
  bb <- numeric(5); bb[seq_len(d)] <- b
  rows[[length(rows) + 1L]] <<- c(df, d, bb, r, p)
}

# Random cases in two and three dimensions; df 0 and 8 through TVPACK, 7.3
# through the mixture integral.
for (d in 2:3) for (i in 1:8) {
  R <- random_correlation(d)
  b <- rnorm(d, 0, 1.5)
  for (df in c(0, 8)) add(df, b, R, tvpack(b, R, df))
  add(7.3, b, R, mixture(b, R, 7.3))
}

# Hard cases: strong and nearly singular correlations, effective
# correlations near -1, limits far in the tails.
hard <- list(
  list(c(-1, -1, -1), corr3(-0.9, -0.9, 0.95)),
  list(c(-2, -2, 0), corr3(-0.95, 0.1, 0.05)),
  list(c(-3, -3, -3), corr3(0.99, 0.98, 0.985)),
  list(c(3, -3, 1), corr3(0.5, 0.2, 0.3)),
  list(c(0.5, -0.5, 0.1), corr3(-0.45, -0.45, -0.45)),
  list(c(-2.5, -2.5, -2.5), corr3(0.2, 0.2, 0.2)),
  list(c(2, 2.5, 3), corr3(0.3, -0.2, 0.4)),
  list(c(-6, 1), corr3(0.999)),
  list(c(2, -2.001), corr3(-0.9999)),
  list(c(0.3, -0.3), corr3(-0.999)),
  list(c(1.5, 0.5), corr3(0.6)))
for (h in hard) {
  b <- h[[1]]
  R <- h[[2]][seq_along(b), seq_along(b)]
  add(0, b, R, nested(b, R))
  add(8, b, R, tvpack(b, R, 8))
}

# Normal probabilities far in the tails.
tails <- list(
  list(c(-2, -2, 0), corr3(-0.95, 0.1, 0.05)),
  list(c(-4, -3, -2), corr3(-0.3, -0.3, -0.3)),
  list(c(-5, -5, -5), corr3(0.2, 0.2, 0.2)),
  list(c(-2, -2), corr3(-0.9)),
  list(c(-8, -7), corr3(0.5)))
for (h in tails) {
  b <- h[[1]]
  R <- h[[2]][seq_along(b), seq_along(b)]
  add(0, b, R, nested(b, R))
}

# Correlations of exactly +1 and -1 in two dimensions.
add(0, c(0.7, -0.2), corr3(1)[1:2, 1:2], pnorm(-0.2))
add(0, c(0.7, -0.2), corr3(-1)[1:2, 1:2], pnorm(0.7) - pnorm(0.2))
add(7.3, c(0.7, -0.2), corr3(1)[1:2, 1:2], pt(-0.2, 7.3))
add(7.3, c(-0.4, 0.1), corr3(-1)[1:2, 1:2], 0)

n_exact <- length(rows)

# From four dimensions on: {df, d, b_1..b_8, the strict upper triangle of R
# row by row (28 slots), P}, by mvtnorm's randomised lattice rule (GenzBretz)
# with a relative tolerance of 1e-6 in four dimensions (tested to 1e-5) and
# 1e-5 from five on (tested to 1e-3): pmvnorm, and pmvt at integer df where
# its error estimate is below 10 times that tolerance. In the t's tails pmvt stops short of
# that (its error can reach 1e-3 P), and for df = 7.3 it does not apply; there
# the mixture integral over pmvnorm gives the reference. Random limits and
# correlations, weak and strong, and tail probabilities of 1e-5 to 1e-12
# (limits far below 0).
lattice_rows <- list()
add_lattice <- function(df, b, R, p) {
  d <- length(b)
  r <- numeric(28); r[seq_len(d * (d - 1) / 2)] <- t(R)[lower.tri(R)]
  bb <- numeric(8); bb[seq_len(d)] <- b
  lattice_rows[[length(lattice_rows) + 1L]] <<- c(df, d, bb, r, p)
}
precise <- function(b, R, df, releps = if (length(b) == 4) 1e-6 else 1e-5) {
  algorithm <- GenzBretz(maxpts = 5e7, abseps = 0, releps = releps)
  if (df == 0) return(pmvnorm(upper = b, corr = R, algorithm = algorithm)[1])
  if (df == round(df)) {
    p <- pmvt(upper = b, corr = R, df = df, algorithm = algorithm)
    if (attr(p, "error") < 10 * releps * p[1]) return(p[1])
  }
  precise_mixture(b, R, df, releps)
}
precise_mixture <- function(b, R, df, releps) {
  density <- function(s) exp(log(2) + df / 2 * log(df / 2) - lgamma(df / 2) +
                             (df - 1) * log(s) - df * s^2 / 2)
  integrate(function(s) vapply(s, function(si) density(si) * precise(si * b, R, 0, releps), 0),
            0, Inf, rel.tol = releps, abs.tol = 0)$value
}
for (d in c(4, 5, 6, 8)) for (i in 1:5) {
  set.seed(20240611 + 100 * d + i)  # each case on its own seed
  R <- random_correlation(d)
  if (i %% 2 == 0) R <- 0.5 * R + 0.5 * diag(d)  # weaker correlations
  b <- rnorm(d, 0.3, 1.2)
  if (i == 4) b[1:3] <- -c(3, 2.5, 2.5)
  if (i == 5) b[1:2] <- -c(4.5, 4)
  for (df in c(0, 7)) add_lattice(df, b, R, precise(b, R, df))
  if (i %in% c(1, 4) && d <= 6) add_lattice(7.3, b, R, precise(b, R, 7.3))
}

write_rows <- function(rows, file, comment) {
  body <- vapply(rows, function(r) paste0("{", paste(num(r), collapse = ", "), "},"), "")
  writeLines(c(sprintf("// Generated by tools/orthant_reference.R (%s, mvtnorm %s); do not edit.",
                       R.version.string, packageVersion("mvtnorm")),
               paste0("// ", comment), body), file.path(out_dir, file))
}
write_rows(rows[seq_len(n_exact)], "orthant.inc",
           "df, d, b_1..b_5, the strict upper triangle of R row by row (10 slots), P; one to three dimensions")
write_rows(lattice_rows, "orthant_lattice.inc",
           "df, d, b_1..b_8, the strict upper triangle of R row by row (28 slots), P; four to eight dimensions")

# The accuracy the lattice rules promise, at d = 5 and 8, tolerances 1e-3 to
# 1e-6: {df, d, b_1..b_8, the strict upper triangle of R (28 slots), P,
# mvtnorm's error estimate}, written to orthant_tolerance.inc. pmvnorm, and
# pmvt at df = 7, with a relative tolerance of 1e-7; a case is kept only
# where mvtnorm's error estimate meets it. Typical limits and tails near
# 1e-10 and 1e-23 at d = 5, near 3e-15 at d = 8: the cases mvtnorm gets to
# 1e-7 within some twenty minutes each (pmvt in the tails, and pmvnorm at
# other limits at d = 8, take far longer or stop short of it).
tolerance_rows <- list()
tolerance_cases <- list(c(5, 1, 0), c(5, 1, 7), c(5, 2, 0), c(5, 3, 0), c(8, 2, 0))
for (case in tolerance_cases) {
  d <- case[1]; i <- case[2]; df <- case[3]
  set.seed(20270105 + 100 * d + i)
  R <- random_correlation(d)
  if (i %% 2 == 0) R <- 0.5 * R + 0.5 * diag(d)
  b <- rnorm(d, 0.3, 1.2)
  if (i == 2) b[1:3] <- -c(3, 2.5, 2.5)
  if (i == 3) b[1:2] <- -c(4.5, 4)
  set.seed(20270105 + 100 * d + 10 * i + df)  # each probability on its own seed
  algorithm <- GenzBretz(maxpts = 1e9, abseps = 0, releps = 1e-7)
  p <- if (df == 0) pmvnorm(upper = b, corr = R, algorithm = algorithm)
       else pmvt(upper = b, corr = R, df = df, algorithm = algorithm)
  if (attr(p, "error") > 1e-7 * p[1]) next
  r <- numeric(28); r[seq_len(d * (d - 1) / 2)] <- t(R)[lower.tri(R)]
  bb <- numeric(8); bb[seq_len(d)] <- b
  tolerance_rows[[length(tolerance_rows) + 1L]] <- c(df, d, bb, r, p[1], attr(p, "error"))
}
write_rows(tolerance_rows, "orthant_tolerance.inc",
           "df, d, b_1..b_8, the strict upper triangle of R row by row (28 slots), P, its error; five and eight dimensions")
