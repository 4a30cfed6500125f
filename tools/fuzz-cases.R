# The calls the fuzzer makes (tools/fuzz.R runs them, tools/fuzz-child.R
# evaluates them). Case i of seed s is generated from its own random seed, so
# that any case can be made again alone: fuzz_case(s, i) returns
#   list(id, target, kind = "api" or "raw", expr, callers)
# where expr is a call evaluated in the child's fixture environment (fixture
# objects are named by symbols, everything else is embedded in the call) and
# callers the function names an ordinary R error of an API call may name.
#
# An API case takes a plausible call of an exported function and replaces 0
# to 3 of its arguments by odd values: NA, NaN, Inf, huge and tiny numbers,
# wrong types, lengths and shapes. A raw case calls a registered .C or .Call
# routine directly, with sizes that are zero, negative, NA or smaller than the
# data. For .C the caller's arrays always hold what the size arguments claim
# (.C passes bare pointers, so a routine cannot see a lie there); .Call
# routines see their arguments' lengths, so any size goes.

fuzz_targets <- list(
  api = c("morvak", "rtnorm", "rigamma", "richisq", "rbern", "rnchypgeom", "rmvnorm",
          "rmvt", "rdirich", "rwish", "methods"),
  raw = c("c_variates", "c_morvak", "call_variates", "call_chain", "call_patterns"))

# Relative frequencies of the case generators.
fuzz_weights <- c(morvak = 6, rtnorm = 3, rigamma = 1, richisq = 1, rbern = 1, rnchypgeom = 1.5,
                  rmvnorm = 1, rmvt = 1, rdirich = 1, rwish = 1, methods = 6,
                  c_variates = 5, c_morvak = 2, call_variates = 2, call_chain = 2.5,
                  call_patterns = 1)

fuzz_case <- function(seed, id, kinds = c("api", "raw")) {
  set.seed((seed * 1000003 + id) %% .Machine$integer.max)
  pool <- fuzz_weights[names(fuzz_weights) %in% unlist(fuzz_targets[kinds])]
  generator <- names(pool)[sample.int(length(pool), 1L, prob = pool)]
  case <- suppressWarnings(fuzz_generators[[generator]]())
  case$id <- id
  case$kind <- if (generator %in% fuzz_targets$raw) "raw" else "api"
  if (is.null(case$callers)) case$callers <- case$target
  case
}

# ---------------------------------------------------------------------------
# Odd values

pick <- function(x) x[[sample.int(length(x), 1L)]]
chance <- function(p) stats::runif(1L) < p

special_numbers <- c(NA, NaN, Inf, -Inf, 0, -0, -1, 0.5, 1.5, 1e308, -1e308, 5e-324, 1e-310,
                     1e-300, 1e155, -1e155, 1e10, 2^31, -2^31, 2147483647, 2^53)

odd_values <- list(
  NULL, NA, NA_real_, NA_integer_, NA_character_, NaN, Inf, -Inf, 0, -0, -1, 0.5, 1.5, 2,
  1e308, -1e308, 5e-324, 1e-310, 1e155, -1e155, 1e10, 2^31, -2^31, 2147483647, -2147483647,
  2^53, "a", "", TRUE, FALSE, character(0), numeric(0), integer(0), logical(0), list(),
  list(1, "a"), 1i, c(1, NA), c(0, 1, 2), c(-3, 3), rep(1, 300), matrix(1, 2, 2),
  matrix(0, 3, 3), matrix(numeric(0), 0, 2), diag(3), factor(c("a", "b")),
  as.Date("2020-01-01"), sin, data.frame(a = 1:2), structure(1, class = "foo"),
  c(a = 1), array(1, c(2, 2, 2)), as.raw(1), 1:3 + 0.5)

# x with some of its elements replaced by special numbers, scaled, negated,
# made fractional, or with its shape, length or type changed; or an odd value.
mutate_value <- function(x) {
  r <- stats::runif(1L)
  numeric_like <- (is.numeric(x) || is.logical(x)) && length(x) > 0L && !is.factor(x)
  if (r < 0.35 || !numeric_like) return(pick(odd_values))
  if (r < 0.7) {
    storage.mode(x) <- "double"
    at <- sample.int(length(x), 1L + stats::rbinom(1L, length(x) - 1L, 0.1))
    x[at] <- sample(special_numbers, length(at), replace = TRUE)
    return(x)
  }
  if (r < 0.8) return(x * 10^pick(c(-308, -200, -155, -20, 20, 155, 200, 300)))
  if (r < 0.85) return(-x)
  if (r < 0.9) return(x + 0.5)
  if (is.matrix(x)) {
    return(pick(list(t(x), x[-1L, , drop = FALSE], x[, -1L, drop = FALSE], cbind(x, 1),
                     as.vector(x), x[0L, , drop = FALSE], x[, 0L, drop = FALSE])))
  }
  pick(list(x[-1L], c(x, x), x[0L], matrix(x), as.character(x), as.list(x),
            suppressWarnings(as.integer(x))))
}

# Replaces `count` of the named arguments (or adds one unknown argument, or
# drops one) in args.
mutate_args <- function(args, count = pick(c(0, 0, 0, 1, 1, 1, 2, 3))) {
  for (i in seq_len(count)) {
    if (!length(args) || chance(0.06)) {
      args[[pick(c("unknown", "xyz", "n.iter"))]] <- pick(odd_values[-1L])
      next
    }
    at <- sample.int(length(args), 1L)
    if (chance(0.08)) {
      args <- args[-at]
    } else {
      value <- mutate_value(args[[at]])
      if (is.null(value)) args[at] <- list(NULL) else args[[at]] <- value
    }
  }
  args
}

as_call <- function(fun, args) as.call(c(list(if (is.character(fun)) as.name(fun) else fun), args))

api_case <- function(target, args, mutate = TRUE, callers = target) {
  if (mutate) args <- mutate_args(args)
  list(target = target, expr = as_call(target, args), callers = callers)
}

# ---------------------------------------------------------------------------
# Plausible arguments

draw_count <- function() pick(list(0, 1, 2, 5, 10, 100, 1000, 3L, c(1, 2, 3)))

generator_choice <- function(args = list()) {
  if (chance(0.6)) args$seed <- pick(list(1, 42, 2^32 - 1, c(1, 2, 3, 4, 5, 6), 123456789))
  if (chance(0.4)) args$rng <- pick(list("mersenne", "lecuyer", c("mersenne", "lecuyer")))
  if (chance(0.25)) args$stream <- pick(list(1, 2, 17, 1e6, 2147483647))
  args
}

spd_matrix <- function(d) {
  A <- matrix(stats::rnorm(d * d), d)
  S <- crossprod(A) + diag(d)
  round(S, 3) + diag(0.001, d)
}

positive <- function(k, low = 0.2, high = 5) signif(stats::runif(k, low, high), 4)
some_length <- function() pick(c(1L, 1L, 2L, 3L, 5L))

gen_rtnorm <- function() {
  n <- draw_count()
  mean <- signif(stats::rnorm(some_length(), sd = 2), 4)
  args <- list(n = n, mean = mean)
  if (chance(0.2)) args$var <- positive(some_length()) else if (chance(0.8)) args$sd <- positive(some_length())
  method <- pick(list(NULL, "auto", "inversion", "combo", "slice"))
  side <- pick(c("two", "below", "above", "none"))
  a <- signif(stats::rnorm(some_length(), sd = 3), 4)
  if (identical(method, "slice")) side <- pick(c("below", "above"))
  if (side == "two") {
    args$lower <- a
    args$upper <- a + positive(1L, 0.01, 8)
  } else if (side == "below") {
    args$lower <- if (identical(method, "slice")) max(mean) + abs(a) else a
  } else if (side == "above") {
    args$upper <- if (identical(method, "slice")) min(mean) - abs(a) else a
  }
  if (!is.null(method)) args$method <- method
  if (chance(0.3)) args$iter <- pick(list(1, 5, 10, 100, c(2, 20)))
  if (chance(0.1)) args$lower <- pick(list(8, 30, 1e5, -40))  # far tails
  api_case("rtnorm", generator_choice(args))
}

gen_rigamma <- function() {
  args <- list(n = draw_count(), shape = positive(some_length(), 0.01, 20))
  if (chance(0.7)) args$scale <- positive(some_length())
  if (chance(0.1)) args$shape <- pick(list(1e-15, 1e307, 1e-14))
  api_case("rigamma", generator_choice(args))
}

gen_richisq <- function() {
  args <- list(n = draw_count(), df = positive(some_length(), 0.01, 30))
  if (chance(0.1)) args$df <- pick(list(2e-15, 2e307))
  api_case("richisq", generator_choice(args))
}

gen_rbern <- function() {
  args <- list(n = draw_count(), prob = signif(stats::runif(some_length()), 3))
  if (chance(0.1)) args$prob <- pick(list(0, 1, c(0, 1)))
  api_case("rbern", generator_choice(args))
}

gen_rnchypgeom <- function() {
  big <- chance(0.1)
  n1 <- if (big) pick(c(1e6, 2e9)) else sample(0:40, some_length(), TRUE)
  n2 <- if (big) pick(c(1e6, 2.1e9)) else sample(0:40, some_length(), TRUE)
  m1 <- if (big) pick(c(5e5, 1e9)) else pmin(sample(0:40, 1L), min(n1) + min(n2))
  args <- list(n = draw_count(), m1 = m1, n1 = n1, n2 = n2,
               psi = signif(10^stats::runif(some_length(), -3, 3), 3))
  if (chance(0.4)) args$delta <- pick(list(0, 1e-8, 1e-3, 0.5, -1))
  if (chance(0.1)) args$psi <- pick(list(1e-100, 1e100))
  api_case("rnchypgeom", generator_choice(args))
}

gen_rmvnorm <- function() {
  d <- pick(1:4)
  args <- list(n = draw_count())
  if (chance(0.85)) args$mean <- if (chance(0.3)) matrix(round(stats::rnorm(2 * d), 3), 2) else round(stats::rnorm(d), 3)
  if (chance(0.85)) args$sigma <- spd_matrix(d)
  api_case("rmvnorm", generator_choice(args))
}

gen_rmvt <- function() {
  d <- pick(1:4)
  args <- list(n = draw_count(), sigma = spd_matrix(d), df = positive(some_length(), 0.5, 30))
  api_case("rmvt", generator_choice(args))
}

gen_rdirich <- function() {
  d <- pick(1:5)
  alpha <- positive(d, 0.05, 10)
  if (chance(0.3)) alpha <- rbind(alpha, positive(d, 0.05, 10))
  if (chance(0.05)) alpha[1L] <- pick(c(1e-15, 1e307))
  api_case("rdirich", generator_choice(list(n = draw_count(), alpha = alpha)))
}

gen_rwish <- function() {
  d <- pick(1:4)
  args <- list(n = pick(list(0, 1, 2, 5, 40)), df = d + pick(c(0, 1, 5, 30)), scale = spd_matrix(d))
  if (chance(0.04)) args$df <- 2147483647
  api_case("rwish", generator_choice(args))
}

# A model fit: the formula or the matrix interface on small random data, or
# now and then on thousands of subjects with several threads (a few
# iterations: the threads' split of the subjects is what they strain).
gen_morvak <- function() {
  big <- chance(0.08)
  n <- if (big) pick(c(1000, 2500, 5000)) else pick(c(1, 2, 3, 5, 10, 25, 40))
  p <- pick(c(2, 2, 3, 3, 4))
  if (!big && chance(0.03)) p <- pick(c(8, 20))
  Y <- matrix(stats::rbinom(n * p, 1, 0.5), n, p)
  if (chance(0.3)) Y[sample.int(n * p, max(1, floor(n * p / 6)))] <- NA
  colnames(Y) <- paste0("y", seq_len(p))
  x1 <- round(stats::rnorm(n), 3)
  x2 <- round(stats::runif(n), 3)
  args <- list()
  if (chance(0.55)) {
    data <- data.frame(Y, x1 = x1, x2 = x2,
                       f = factor(rep_len(c("a", "b", "c"), n)), o = round(stats::rnorm(n, sd = 0.2), 3))
    rhs <- pick(list(quote(x1), quote(x1 + x2), quote(x1 + f), quote(1), quote(x1 + offset(o)),
                     quote(x2 - 1), quote(log(x2 + 1) + x1)))
    lhs <- as.call(c(list(as.name("cbind")), lapply(colnames(Y), as.name)))
    args$formula <- call("~", lhs, rhs)
    args$data <- data
    if (chance(0.15)) args$shared <- pick(list("x1", "(Intercept)", "x2"))
    if (chance(0.1)) args$subset <- pick(list(quote(x1 > -1), rep_len(c(TRUE, FALSE), n), 1:2))
    if (chance(0.1)) args$na.action <- pick(list(quote(na.omit), quote(na.exclude), quote(na.fail)))
    if (chance(0.08)) args$offset <- quote(o)
  } else {
    k <- pick(1:3)
    X <- cbind(matrix(rep(diag(p), n), ncol = p, byrow = TRUE),
               matrix(round(stats::rnorm(n * p * (k - 1)), 3), n * p))[, seq_len(max(k, 1L)), drop = FALSE]
    if (chance(0.5)) X <- cbind(1, rep(x1, each = p))
    colnames(X) <- if (chance(0.8)) paste0("b", seq_len(ncol(X)))
    args$Y <- Y
    args$X <- X
  }
  if (chance(0.4)) args$link <- pick(list("probit", "t"))
  if (chance(0.4)) args$sampler <- pick(list("gibbs", "metropolis"))
  args$burnin <- pick(list(0, 1, 5, 20))
  thin <- pick(c(1, 1, 1, 2, 5))
  args$mcmc <- thin * pick(c(1, 2, 5, 10))
  if (thin > 1) args$thin <- thin
  if (chance(0.15)) {
    args$tune <- if (identical(args$sampler, "metropolis")) pick(list(1e-8, 0.05, 0.5, 100, "auto"))
                 else pick(list(1, 2, 20, "auto"))
  }
  if (chance(0.15)) args$b0 <- pick(list(0, 1, -2))
  if (chance(0.15)) args$B0 <- pick(list(0.01, 1, 100))
  if (chance(0.1)) args$r0 <- pick(list(0, 0.5, -0.3))
  if (chance(0.1)) args$R0 <- pick(list(0.01, 10))
  if (chance(0.1)) args$beta.start <- pick(list(0, 1))
  if (chance(0.1)) args$R.start <- diag(p) * 0.5 + 0.5
  if (chance(0.25)) args$chains <- pick(list(1, 2, 3))
  if (chance(0.05)) args$cores <- 2
  if (chance(0.05)) args$stream <- pick(list(2, 1e9, 2147483646))
  if (big) {
    args$burnin <- pick(list(0, 2))
    args$mcmc <- pick(list(1, 3, 5))
    args$thin <- NULL
    args$threads <- pick(list(2, 3, 4, 8, 64))
    args$tune <- NULL
  } else if (chance(0.05)) {
    args$threads <- pick(list(2, 4))
  }
  args <- generator_choice(args)
  if (!is.null(args$chains) && args$chains > 1 && chance(0.8)) args$rng <- "lecuyer"
  args$verbose <- FALSE
  if (chance(0.3)) args <- perturb_data(args)
  args <- mutate_args(args)
  list(target = "morvak", expr = as_call("morvak", args), callers = "morvak")
}

# Data that pass the checks but strain the sampler: covariates scaled far
# up or down, constant, collinear or duplicated columns, responses all 0 or
# all missing in a row, a single subject.
perturb_data <- function(args) {
  scale <- 10^pick(c(-300, -150, -20, 20, 100, 150, 154, 156, 200, 300))
  what <- pick(c("scale", "constant", "collinear", "zeros", "missing_row", "one_subject"))
  if (!is.null(args$X)) {
    X <- args$X
    Y <- args$Y
    switch(what,
      scale = X[, ncol(X)] <- X[, ncol(X)] * scale,
      constant = X[, ncol(X)] <- 1,
      collinear = X <- cbind(X, dup = X[, 1L] * 2),
      zeros = Y[] <- 0,
      missing_row = Y[1L, ] <- NA,
      one_subject = { X <- X[seq_len(ncol(Y)), , drop = FALSE]; Y <- Y[1L, , drop = FALSE] })
    args$X <- X
    args$Y <- Y
  } else {
    d <- args$data
    ys <- grep("^y", names(d))
    switch(what,
      scale = d$x1 <- d$x1 * scale,
      constant = d$x1 <- 1,
      collinear = d$x2 <- d$x1 * 3,
      zeros = d[ys] <- 0,
      missing_row = d[1L, ys] <- NA,
      one_subject = d <- d[1L, , drop = FALSE])
    args$data <- d
  }
  args
}

# ---------------------------------------------------------------------------
# The fitted-model methods on the child's fixture fits (see fuzz-child.R):
# fit_pf (formula, probit, missing responses), fit_tm (matrix interface, t,
# Metropolis), fit_off (offset and a shared coefficient), fit_ch (two
# chains), fit_one (one retained draw). nd is new data for the formula fits,
# ndm stacked covariates for fit_tm, plot_file a PNG path pattern.

fixture_fits <- c("fit_pf", "fit_tm", "fit_off", "fit_ch", "fit_one")

new_data_for <- function(fit) {
  if (fit == "fit_tm") pick(list(quote(ndm), NULL)) else pick(list(quote(nd), NULL, quote(nd[1, ])))
}

method_arguments <- function(fit) list(
  print = list(digits = pick(list(3, 7))),
  summary = list(quantiles = pick(list(c(0.1, 0.9), 0.5, c(0.025, 0.5, 0.975)))),
  coef = list(summary = pick(list("mean", "median"))),
  vcov = list(correlations = pick(list(TRUE, FALSE))),
  confint = list(parm = pick(list(1, 1:2, "R(y1,y2)")), level = pick(list(0.9, 0.5))),
  predict = list(newdata = new_data_for(fit), type = pick(list("response", "link")),
                 probs = pick(list(c(0.1, 0.9), 0.5)), summary = pick(list(TRUE, FALSE)),
                 draws = pick(list(1, 1:3, NULL))),
  fitted = list(),
  residuals = list(type = pick(list("response", "pearson"))),
  simulate = list(nsim = pick(list(1, 3)), seed = pick(list(1, NULL))),
  update = list(mcmc = pick(list(2, 4)), burnin = 0, verbose = FALSE, seed = 1),
  plot = list(file = quote(plot_file), which = pick(list("trace", "density", "autocorrelation", "correlation")),
              pars = pick(list(NULL, 1, 1:2)), per.page = pick(list(1, 4)), lag.max = pick(list(NULL, 3))),
  log_lik = list(newdata = if (fit == "fit_tm") NULL else pick(list(quote(nd), NULL))),
  loo = list(save_psis = pick(list(TRUE, FALSE)), cores = 1),
  waic = list(),
  loo_compare = list(quote(fit_one)),
  posterior_predict = list(newdata = new_data_for(fit), draws = pick(list(1, 1:2, NULL)), seed = 1),
  posterior_epred = list(newdata = new_data_for(fit), draws = pick(list(1, NULL))),
  posterior_linpred = list(transform = pick(list(TRUE, FALSE)), newdata = new_data_for(fit)),
  pattern_probability = list(pattern = pick(list(c(y1 = 1, y2 = 0), c(y1 = 1), c(a = 1, b = 1))),
                             given = pick(list(NULL, c(y3 = 1), c(y2 = 0))),
                             newdata = new_data_for(fit), summary = pick(list(TRUE, FALSE))),
  missing_probability = list(draws = pick(list(NULL, 1:3))),
  average_marginal_effects = list(variables = pick(list(NULL, "x1", "f", "x2")),
                                  newdata = pick(list(NULL, quote(nd))), step = pick(list(1e-4, 0.1))),
  as.matrix = list(), as.data.frame = list(), as.array = list(), as_draws = list(),
  as_draws_array = list(), as_draws_df = list(), as_draws_matrix = list(), as.mcmc = list(),
  formula = list(), terms = list(), model.frame = list(), nobs = list())

gen_methods <- function() {
  fit <- pick(fixture_fits)
  table <- method_arguments(fit)
  method <- names(table)[sample.int(length(table), 1L)]
  given <- table[[method]]
  unnamed <- if (is.null(names(given))) rep(TRUE, length(given)) else names(given) == ""
  keep <- given[stats::runif(length(given)) < 0.6 | unnamed]
  keep <- keep[!vapply(keep, is.null, NA)]
  args <- c(list(as.name(fit)), mutate_args(keep, pick(c(0, 1, 1, 2))))
  # the exported functions that check their first argument get odd objects too
  if (method %in% c("pattern_probability", "missing_probability", "average_marginal_effects") &&
      chance(0.1)) args[[1L]] <- pick(odd_values[-1L])
  list(target = method, expr = as_call(method, args),
       callers = c(method, paste0(method, ".morvak"), "morvak", "update.default"))
}

# ---------------------------------------------------------------------------
# Raw .C entry points

# The generator arguments of every entry point, sometimes odd.
raw_generator <- function() {
  seeds <- as.integer(sample(1:1e6, 6L))
  if (chance(0.2)) seeds[sample.int(6L, pick(1:6))] <- pick(list(0L, -1L, NA_integer_, 2147483647L, -2147483647L))
  list(uselecuyer = if (chance(0.85)) pick(list(0L, 1L)) else pick(list(2L, -1L, NA_integer_)),
       seedarray = seeds,
       lecuyerstream = if (chance(0.85)) pick(list(1L, 2L, 9L)) else pick(list(0L, -5L, NA_integer_, 2147483647L, 1000000000L)))
}

# A size claim: mostly the true size, else zero, negative, NA or smaller.
raw_size <- function(true_size, odd = 0.15) {
  if (!chance(odd)) return(as.integer(true_size))
  as.integer(pick(list(0L, -1L, NA_integer_, -2147483647L, max(0L, true_size - 1L), 1L)))
}

mutate_numbers <- function(x, p = 0.2) {
  if (!length(x) || !chance(p)) return(x)
  at <- sample.int(length(x), 1L + stats::rbinom(1L, length(x) - 1L, 0.2))
  x[at] <- sample(special_numbers, length(at), replace = TRUE)
  x
}

# A double argument passed as the wrong type now and then (the registration
# of the routine's argument types must refuse it).
maybe_retype <- function(x) {
  if (!chance(0.03)) return(x)
  pick(list(as.integer(suppressWarnings(as.integer(x))), as.character(x), as.logical(x), NULL))
}

raw_c_case <- function(entry, args, naok = chance(0.85)) {
  g <- raw_generator()
  args <- lapply(c(args, g), maybe_retype)
  routine <- call(":::", as.name("morvak"), as.name(paste0("C_", entry)))
  list(target = entry, expr = as.call(c(list(as.name(".C"), routine), args, list(NAOK = naok))))
}

raw_param_values <- function(name, len) {
  switch(name,
    mean = round(stats::rnorm(len, sd = 2), 3),
    var = positive(len, 0.1, 4),
    below = round(stats::rnorm(len), 3),
    above = round(stats::rnorm(len) + 2, 3),
    alpha = positive(len, 0.1, 5), beta = positive(len),
    nu = positive(len, 0.5, 20),
    p = signif(stats::runif(len), 3),
    m1 = as.double(sample(0:10, len, TRUE)),
    n1 = as.double(sample(5:20, len, TRUE)), n2 = as.double(sample(5:20, len, TRUE)),
    psi = signif(10^stats::runif(len, -2, 2), 3), delta = pick(list(rep(0, len), rep(1e-6, len))))
}

raw_scalar_layouts <- list(
  rtnormFromR = list(params = c("mean", "var", "below", "above"), layout = "inline"),
  rtnormcomboFromR = list(params = c("mean", "var", "below", "above"), layout = "lengths"),
  rtbnormsliceFromR = list(params = c("mean", "var", "below"), layout = "lengths", iter = TRUE),
  rtanormsliceFromR = list(params = c("mean", "var", "above"), layout = "lengths", iter = TRUE),
  rtbnormcomboFromR = list(params = c("mean", "var", "below"), layout = "lengths", iter = TRUE),
  rtanormcomboFromR = list(params = c("mean", "var", "above"), layout = "lengths", iter = TRUE),
  rigammaFromR = list(params = c("alpha", "beta"), layout = "lengths"),
  richisqFromR = list(params = "nu", layout = "single"),
  rbernFromR = list(params = "p", layout = "single"),
  rnchypgeomFromR = list(params = c("m1", "n1", "n2", "psi", "delta"), layout = "lengths"))

gen_raw_scalar <- function(entry) {
  setup <- raw_scalar_layouts[[entry]]
  n <- pick(c(0L, 1L, 5L, 40L, 3000L))
  n_claim <- if (chance(0.12)) pick(list(-1L, NA_integer_, -2147483647L, 0L)) else n
  lens <- vapply(setup$params, function(p) pick(c(1L, 1L, 2L, 3L, 7L)), 1L)
  values <- lapply(names(lens), function(p) mutate_numbers(raw_param_values(p, lens[[p]])))
  names(values) <- names(lens)
  if (entry == "rnchypgeomFromR") {  # mostly margins that fit together
    values$m1 <- pmin(values$m1, min(values$n1) + min(values$n2))
  }
  claims <- vapply(lens, raw_size, 1L)
  out <- double(n)
  if (isTRUE(setup$iter)) {
    iter_len <- pick(c(1L, 2L))
    iter <- as.integer(sample(c(1L, 2L, 10L, 50L), iter_len, TRUE))
    if (chance(0.1)) iter[1L] <- pick(list(0L, -3L, NA_integer_, 1000000L))
    claims <- c(claims, iter = raw_size(iter_len))
  }
  args <- switch(setup$layout,
    inline = c(list(out = out, n = n_claim),
               unlist(lapply(setup$params, function(p) {
                 a <- list(values[[p]], claims[[p]])
                 names(a) <- c(p, paste0(p, "_length"))
                 a
               }), recursive = FALSE)),
    lengths = c(list(n = n_claim), values, if (isTRUE(setup$iter)) list(iter = iter),
                list(lengths = unname(claims), out = out)),
    single = c(list(n = n_claim), values, list(length = unname(claims)), list(out = out)))
  raw_c_case(entry, args)
}

gen_raw_vector <- function(entry) {
  d <- pick(1:4)
  n <- pick(c(0L, 1L, 5L, 50L))
  n_claim <- if (chance(0.12)) pick(list(-1L, NA_integer_, 0L)) else n
  d_claim <- raw_size(d)
  sigma <- mutate_numbers(as.double(spd_matrix(d)), 0.15)
  if (chance(0.08)) sigma <- pick(list(-sigma, sigma * 0, sigma * 1e300))
  rows <- pick(c(1L, 2L, 3L))
  out <- double(n * d)
  switch(entry,
    rmvnormFromR = raw_c_case(entry, list(n = n_claim, mu = mutate_numbers(round(stats::rnorm(rows * d), 3)),
                                          d = d_claim, mu_rows = raw_size(rows), sigma = sigma, out = out)),
    rmvtFromR = {
      len <- pick(c(1L, 2L))
      raw_c_case(entry, list(n = n_claim, sigma = sigma, d = d_claim,
                             nu = mutate_numbers(positive(len, 0.5, 20)), nu_length = raw_size(len), out = out))
    },
    rdirichFromR = raw_c_case(entry, list(n = n_claim, alpha = mutate_numbers(positive(rows * d, 0.05, 5)),
                                          d = d_claim, alpha_rows = raw_size(rows), out = out)),
    rwishFromR = {
      v <- if (chance(0.85)) as.integer(d + pick(c(0L, 1L, 4L))) else pick(list(0L, -1L, NA_integer_, d - 1L))
      raw_c_case(entry, list(v = v, S = sigma, d = d_claim, out = double(d * d)))
    })
}

gen_c_variates <- function() {
  entry <- pick(c(names(raw_scalar_layouts), "rmvnormFromR", "rmvtFromR", "rdirichFromR",
                  "rwishFromR", "rwishrestartFromR"))
  if (entry == "rwishrestartFromR")
    return(list(target = entry, expr = quote(.C(morvak:::C_rwishrestartFromR))))
  if (entry %in% names(raw_scalar_layouts)) gen_raw_scalar(entry) else gen_raw_vector(entry)
}

# The .C model fit: every matrix argument's array holds rows x cols values of
# its claimed shape (shapes are changed within a bound on the array size).
gen_c_morvak <- function() {
  n <- pick(c(1L, 2L, 5L, 12L)); p <- pick(c(2L, 2L, 3L, 4L)); k <- pick(1:3)
  if (chance(0.05)) p <- 1L
  ncorr <- (p * (p - 1L)) %/% 2L
  burnin <- pick(c(0L, 1L, 5L)); thin <- pick(c(1L, 2L)); mcmc <- thin * pick(c(1L, 3L, 10L))
  Y <- as.double(stats::rbinom(n * p, 1, 0.5))
  if (chance(0.2)) Y[sample.int(length(Y), 1L)] <- pick(c(NA, 0.5, 2, NaN, -1))
  X <- round(stats::rnorm(n * p * k), 3)
  dims <- list(sample = c(mcmc %/% thin, ncorr + k), Y = c(n * p, 1L), X = c(n * p, k),
               beta = c(k, 1L), R = c(p, p), b0 = c(k, 1L), B0 = c(k, k), r0 = c(p, p),
               R0 = c(ncorr, ncorr))
  values <- list(Y = Y, X = X, beta = rep(0, k), R = as.double(diag(p)), b0 = rep(0, k),
                 B0 = as.double(diag(0.01, k)), r0 = as.double(diag(0, p)),
                 R0 = as.double(diag(0.01, ncorr)))
  dims0 <- dims
  scalars <- list(burnin = burnin, mcmc = mcmc, thin = thin, nsubj = n, nresp = p, ncovar = k,
                  tlink = pick(c(0L, 1L, 5L)))
  tune <- pick(c(0.1, 0.5, 2))
  # odd scalars, shapes and values
  for (i in seq_len(pick(c(0, 0, 1, 1, 2, 3)))) {
    what <- pick(c("scalar", "shape", "value", "tune"))
    if (what == "scalar") {
      s <- pick(names(scalars))
      odd <- list(0L, -1L, NA_integer_, 2147483647L, -2147483647L, 1000000L,
                  scalars[[s]] + 1L, 1073741824L)
      # The .C fit checks for an interrupt once, when its run is done, so a
      # valid run of a million iterations or more cannot be stopped by the
      # time limit: iteration counts stay odd but not long.
      if (s %in% c("burnin", "mcmc")) odd <- odd[-c(6L, 8L)]
      scalars[[s]] <- pick(odd)
    } else if (what == "shape") {
      m <- pick(names(dims))
      dims[[m]][pick(1:2)] <- pick(list(0L, -1L, NA_integer_, 1L, dims[[m]][1L] + 1L, 2147483647L))
    } else if (what == "value") {
      m <- pick(names(values))
      values[[m]] <- mutate_numbers(values[[m]], 1)
      if (chance(0.2)) values[[m]] <- values[[m]] * pick(c(1e155, 1e300, -1, 0))
    } else {
      tune <- pick(c(0, -1, NA, NaN, Inf, 1e300, 1e-310, 1e10))
    }
  }
  triple <- function(name) {
    rc <- as.integer(dims[[name]])
    # a shape whose array would be too large is not claimed (.C cannot tell)
    if (!anyNA(rc) && all(rc >= 0) && prod(as.double(rc)) > 1e5) rc <- as.integer(dims0[[name]])
    size <- if (anyNA(rc) || any(rc < 0)) 0 else prod(rc)
    v <- if (name == "sample") double(size) else rep_len(values[[name]], size)
    setNames(list(v, rc[1L], rc[2L]), paste0(name, c("data", "row", "col")))
  }
  args <- c(triple("sample"), triple("Y"), triple("X"),
            list(burnin = scalars$burnin, mcmc = scalars$mcmc, thin = scalars$thin),
            raw_generator(),
            triple("beta"), triple("R"), triple("b0"), triple("B0"), triple("r0"), triple("R0"),
            list(nsubj = scalars$nsubj, nresp = scalars$nresp, ncovar = scalars$ncovar,
                 tlink = scalars$tlink, tune = tune))
  list(target = "morvak.C",
       expr = as.call(c(list(as.name(".C"), quote(morvak:::C_morvak)), args, list(NAOK = TRUE))))
}

# ---------------------------------------------------------------------------
# Raw .Call routines: any type, length and value.

odd_sexp <- function(x) if (chance(0.05)) pick(c(list(NULL), odd_values)) else x

raw_call_case <- function(routine, args, target = routine) {
  r <- call(":::", as.name("morvak"), as.name(paste0("C_", routine)))
  list(target = target, expr = as.call(c(list(as.name(".Call"), r), unname(args))))
}

call_generator <- function() {
  g <- raw_generator()
  list(odd_sexp(g$uselecuyer), odd_sexp(g$seedarray), odd_sexp(g$lecuyerstream))
}

gen_call_variates <- function() {
  routine <- pick(c("rigamma_draws", "richisq_draws", "rbern_draws", "rtnorm_auto_draws",
                    "rnchypgeom_draws", "rwish_draws"))
  n <- if (chance(0.9)) pick(list(0L, 1L, 10L, 1000L)) else pick(list(-1L, NA_integer_, 1.5, 3, c(1L, 2L)))
  vec <- function(name) odd_sexp(mutate_numbers(raw_param_values(name, pick(c(1L, 2L, 3L)))))
  args <- switch(routine,
    rigamma_draws = list(vec("alpha"), vec("beta")),
    richisq_draws = list(vec("nu")),
    rbern_draws = list(vec("p")),
    rtnorm_auto_draws = list(vec("mean"), vec("var"), vec("below"), vec("above")),
    rnchypgeom_draws = list(vec("m1"), vec("n1"), vec("n2"), vec("psi"), vec("delta")),
    rwish_draws = {
      d <- pick(1:3)
      list(odd_sexp(as.integer(d + pick(c(0L, 2L)))),
           odd_sexp(mutate_numbers(as.double(spd_matrix(d)), 0.1)))
    })
  raw_call_case(routine, c(list(odd_sexp(n)), args, call_generator()))
}

# The chain routines: a new chain with settings that may not fit its data,
# then runs, draws, counts and frees, on the chain or on odd objects.
gen_call_chain <- function() {
  n <- pick(c(1L, 3L, 8L)); p <- pick(c(2L, 3L)); k <- pick(c(1L, 2L))
  if (chance(0.05)) { n <- 1L; p <- pick(c(46342L, 70000L)); k <- 1L }
  ncorr <- p * (p - 1) / 2
  small <- p < 100
  settings <- c(n, p, k, pick(c(0L, 2L)), 4L, pick(c(1L, 2L, 4L)), pick(c(0L, 1L)), pick(c(0L, 1L)),
                pick(c(0L, 1L)), 1L, pick(c(1L, 2L)), pick(c(0L, 1L)))
  if (chance(0.3)) settings[sample.int(12L, 1L)] <- pick(list(0L, -1L, NA_integer_, 2147483647L, -2147483647L, 100L))
  Y <- as.double(stats::rbinom(n * p, 1, 0.5))
  X <- matrix(round(stats::rnorm(n * p * k), 3), n * p)
  mat <- function(r, c, v = 0) if (small) matrix(v, r, c) else matrix(v, 1, 1)
  R <- if (small) diag(p) else matrix(1)
  new_args <- list(odd_sexp(mutate_numbers(Y, 0.1)), odd_sexp(mutate_numbers(X, 0.1)),
                   if (chance(0.1)) rep(0, n * p) else NULL,
                   odd_sexp(mat(k, 1)), odd_sexp(R), odd_sexp(mat(k, 1)), odd_sexp(diag(0.01, k)),
                   odd_sexp(mat(p, p)), odd_sexp(if (small) diag(0.01, ncorr) else matrix(1)),
                   odd_sexp(settings), odd_sexp(as.integer(sample(1:1e5, 6L))),
                   odd_sexp(pick(list(0.5, 0, -1, NaN, 1e300))))
  chain <- raw_call_case("morvak_chain_new", new_args)$expr
  steps <- pick(list(4L, 0L, 1L, -1L, NA_integer_, 2147483647L, 2.5, c(1L, 2L), "a"))
  then <- pick(c("run", "draws", "counts", "free", "all", "after_free", "odd_pointer"))
  expr <- switch(then,
    run = bquote({ ch <- .(chain); .Call(morvak:::C_morvak_chain_run, ch, .(steps)) }),
    draws = bquote({ ch <- .(chain); .Call(morvak:::C_morvak_chain_run, ch, 2L)
                     .Call(morvak:::C_morvak_chain_draws, ch) }),
    counts = bquote({ ch <- .(chain); .Call(morvak:::C_morvak_chain_counts, ch) }),
    free = bquote({ ch <- .(chain); .Call(morvak:::C_morvak_chain_free, ch)
                    .Call(morvak:::C_morvak_chain_free, ch) }),
    all = bquote({ ch <- .(chain); .Call(morvak:::C_morvak_chain_run, ch, .(steps))
                   .Call(morvak:::C_morvak_chain_draws, ch); .Call(morvak:::C_morvak_chain_counts, ch)
                   .Call(morvak:::C_morvak_chain_free, ch) }),
    after_free = bquote({ ch <- .(chain); .Call(morvak:::C_morvak_chain_free, ch)
                          .Call(morvak:::C_morvak_chain_run, ch, 1L) }),
    odd_pointer = {
      routine <- call(":::", as.name("morvak"), as.name(pick(c("C_morvak_chain_run", "C_morvak_chain_draws",
                                                               "C_morvak_chain_counts", "C_morvak_chain_free"))))
      bquote(.Call(.(routine), .(pick(odd_values[-1L])), 1L))
    })
  list(target = paste0("chain_", then), expr = expr)
}

gen_call_patterns <- function() {
  m <- pick(c(1L, 3L, 6L)); p <- pick(c(1L, 2L, 3L, 4L))
  if (chance(0.08)) p <- pick(c(19L, 20L, 21L, 25L))
  if (chance(0.03)) { m <- 1L; p <- 46342L }
  wide <- p > 30
  k <- pick(c(1L, 2L)); S <- pick(c(1L, 4L))
  patterns <- matrix(as.double(stats::rbinom(m * p, 1, 0.5)), m, p)
  if (chance(0.3)) patterns[sample.int(m * p, 1L)] <- NA
  design <- matrix(round(stats::rnorm(m * p * k), 3), m * p, k)
  beta <- matrix(round(stats::rnorm(S * k, sd = 0.5), 3), S, k)
  ncorr <- if (wide) 1L else (p * (p - 1L)) %/% 2L
  correlations <- matrix(if (p > 5) 0 else round(stats::runif(S * ncorr, -0.3, 0.3), 2), S, ncorr)
  args <- list(odd_sexp(mutate_numbers(patterns, 0.1)), odd_sexp(mutate_numbers(design, 0.1)),
               if (chance(0.2)) odd_sexp(rep(0, m * p)) else NULL,
               odd_sexp(mutate_numbers(beta, 0.1)), odd_sexp(mutate_numbers(correlations, 0.15)),
               odd_sexp(pick(list(0, 7.3, 1, -1, NaN))), odd_sexp(pick(list(1, 2.3885344, 0, -1, Inf))),
               odd_sexp(pick(list(TRUE, FALSE, NA))),
               odd_sexp(pick(list(1e-3, 1e-2, 0.1, 0, -1, NaN, 0.5))),
               odd_sexp(pick(list(1L, 2L, 3L, 0L, NA_integer_, 2.5))))
  raw_call_case("pattern_probabilities", args)
}

fuzz_generators <- list(
  morvak = gen_morvak, rtnorm = gen_rtnorm, rigamma = gen_rigamma, richisq = gen_richisq,
  rbern = gen_rbern, rnchypgeom = gen_rnchypgeom, rmvnorm = gen_rmvnorm, rmvt = gen_rmvt,
  rdirich = gen_rdirich, rwish = gen_rwish, methods = gen_methods,
  c_variates = gen_c_variates, c_morvak = gen_c_morvak, call_variates = gen_call_variates,
  call_chain = gen_call_chain, call_patterns = gen_call_patterns)
