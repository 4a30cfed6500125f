# Writes the reference table of the C++ rectangle-probability tests,
# tests/cpp/reference/rectangle.inc: one C++ brace initialiser per line,
#   {df, d, a_1, ..., a_8, b_1, ..., b_8, r_12, r_13, ..., r_78, P, error}
# (the strict upper triangle of R row by row in 28 slots), unused slots 0,
# infinite limits written kInf, every number with 17 significant digits.
# df = 0 is the normal distribution; 'error' bounds the reference's own
# absolute error.
#
# References (mvtnorm):
# - the normal in two and three dimensions: the defining integrals by R's
#   integrate (relative tolerances 1e-13 inside, 1e-11 outside, no absolute
#   one), the interval of the last variable given the others from the
#   tail nearer to both limits, checked against the randomised lattice rule
#   (GenzBretz) before they are written (Miwa's algorithm, which also takes
#   rectangles, loses the far tails);
# - the t with df = 7 (pmvt takes whole degrees of freedom only), and the normal from four dimensions on: the
#   randomised lattice rule (GenzBretz) with a relative target of 1e-7 and a
#   fixed seed, its error estimate written beside it.
# Limits: the two limits of an ordinal category, a_j < b_j, both finite for
# most variables, one-sided for some, with narrow intervals (the first two
# variables) and intervals far in the tails (the first two) among them.
# Run from the repository root: Rscript tools/rectangle_reference.R

library(mvtnorm)
set.seed(20270105)
out <- file.path("tests", "cpp", "reference", "rectangle.inc")
slots <- 8L

num <- function(v) {
  s <- ifelse(is.infinite(v), ifelse(v > 0, "kInf", "-kInf"), sprintf("%.17g", v))
  ifelse(grepl("[.eEk]", s), s, paste0(s, ".0"))
}

random_corr <- function(d, strength) {
  A <- matrix(rnorm(d * d), d) * strength
  S <- crossprod(A) + diag(d)
  cov2cor(S)
}

# F(hi) - F(lo) from the tail nearer to both limits.
interval <- function(lo, hi) ifelse(lo > 0, pnorm(-lo) - pnorm(-hi), pnorm(hi) - pnorm(lo))

# The normal rectangle probability in two dimensions given X_1 = x, for
# each x: the interval of X_2 given X_1.
given_first <- function(x, a, b, r) {
  s <- sqrt(1 - r^2)
  interval((a - r * x) / s, (b - r * x) / s)
}

# The defining integrals: in two dimensions over X_1 of its density times
# the interval of X_2 given it; in three over X_1 of its density times the
# two-dimensional rectangle of (X_2, X_3) given it (mean R[-1, 1] x,
# correlation of the conditional covariance).
normal_integral <- function(a, b, R) {
  tol <- 1e-13
  if (length(a) == 2L)
    return(integrate(function(x) dnorm(x) * given_first(x, a[2], b[2], R[1, 2]),
                     a[1], b[1], rel.tol = tol, abs.tol = 0, subdivisions = 1000L)$value)
  r <- R[-1, 1]
  C <- R[-1, -1] - tcrossprod(r)
  s <- sqrt(diag(C))
  rho <- C[1, 2] / (s[1] * s[2])
  inner <- function(x) vapply(x, function(x1) {
    lo <- (a[-1] - r * x1) / s
    hi <- (b[-1] - r * x1) / s
    integrate(function(y) dnorm(y) * given_first(y, lo[2], hi[2], rho), lo[1], hi[1],
              rel.tol = tol, abs.tol = 0, subdivisions = 1000L)$value
  }, 0)
  integrate(function(x) dnorm(x) * inner(x), a[1], b[1], rel.tol = 1e-11, abs.tol = 0,
            subdivisions = 1000L)$value
}

reference <- function(a, b, R, df) {
  d <- length(a)
  if (d == 1) {  # exact, from the tail nearer to both limits
    F <- if (df == 0) function(x) pnorm(x) else function(x) pt(x, df)
    p <- if (a > 0) F(-a) - F(-b) else F(b) - F(a)
    return(c(p, 1e-14 * p))
  }
  if (df == 0 && d <= 3) {
    p <- normal_integral(a, b, R)
    check <- pmvnorm(lower = a, upper = b, corr = R,
                     algorithm = GenzBretz(maxpts = 2e6, abseps = 1e-6 * p, releps = 0))
    stopifnot(abs(p - check[1]) <= 4 * attr(check, "error") + 1e-12 * p)
    return(c(p, 1e-10 * p))
  }
  p0 <- if (df == 0) pmvnorm(lower = a, upper = b, corr = R, abseps = 0, releps = 1e-3)[1]
        else pmvt(lower = a, upper = b, corr = R, df = df, abseps = 0, releps = 1e-3)[1]
  alg <- GenzBretz(maxpts = 2e7, abseps = 1e-7 * p0, releps = 0)
  r <- if (df == 0) pmvnorm(lower = a, upper = b, corr = R, algorithm = alg)
       else pmvt(lower = a, upper = b, corr = R, df = df, algorithm = alg)
  c(r[1], attr(r, "error"))
}

# The limits of d ordinal variables: the interval of a category around a
# linear predictor, with some categories at either end (one-sided).
limits <- function(d, where) {
  a <- b <- numeric(d)
  for (j in seq_len(d)) {
    kind <- sample(c("both", "both", "both", "upper", "lower"), 1)
    # far in a tail: the first two variables (P down to about 1e-12)
    far <- where == "tail" && j <= 2
    centre <- if (far) sample(c(-1, 1), 1) * runif(1, 2.5, 4) else rnorm(1)
    width <- switch(where, typical = runif(1, 0.3, 2), tail = runif(1, 0.5, 1.5),
                    narrow = if (j <= 2) runif(1, 0.02, 0.1) else runif(1, 0.3, 2))
    a[j] <- centre - width / 2
    b[j] <- centre + width / 2
    if (kind == "upper") a[j] <- -Inf
    if (kind == "lower") b[j] <- Inf
  }
  if (all(is.infinite(a) | is.infinite(b))) {  # at least one two-sided variable
    a[1] <- min(a[1], b[1] - 1, na.rm = TRUE)
    if (is.infinite(a[1])) a[1] <- b[1] - 1
    if (is.infinite(b[1])) b[1] <- a[1] + 1
  }
  list(a = a, b = b)
}

problems <- list()
for (d in 1:8) {
  for (where in c("typical", "tail", "narrow")) {
    for (strength in c(0.4, 1.2)) {
      if (d == 1 && strength > 0.4) next
      R <- if (d == 1) matrix(1) else random_corr(d, strength)
      lim <- limits(d, where)
      for (df in c(0, 7)) problems[[length(problems) + 1L]] <- list(a = lim$a, b = lim$b, R = R, df = df)
    }
  }
}
# each reference from its own seed, so that the processes sharing them do
# not change them
refs <- parallel::mclapply(seq_along(problems), function(i) {
  set.seed(1000L + i)
  with(problems[[i]], reference(a, b, R, df))
}, mc.cores = 4)
rows <- vapply(seq_along(problems), function(i) {
  q <- problems[[i]]
  d <- length(q$a)
  a <- b <- rep(0, slots)
  a[seq_len(d)] <- q$a
  b[seq_len(d)] <- q$b
  r <- rep(0, slots * (slots - 1) / 2)
  if (d > 1) r[seq_len(d * (d - 1) / 2)] <- t(q$R)[lower.tri(q$R)]
  sprintf("{%s},", paste(num(c(q$df, d, a, b, r, refs[[i]])), collapse = ", "))
}, "")
writeLines(c(sprintf("// Generated by tools/rectangle_reference.R (%s, mvtnorm %s); do not edit.",
                     R.version.string, packageVersion("mvtnorm")),
             "// df, d, a_1..a_8, b_1..b_8, the strict upper triangle of R row by row (28 slots), P, its error",
             rows), out)
