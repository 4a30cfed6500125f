# One child process of the fuzzer (tools/fuzz.R starts it), or the replay of
# one case in the current session (fuzz.R --replay sources this file).
#
# A child evaluates cases first..last of a seed one after another, each under
# a time limit, and writes on standard error, where sanitizer and valgrind
# reports go too (so that a report falls between the markers of its case):
#   @@fuzz PID <pid>            at start
#   @@fuzz READY                once the fixtures are made
#   @@fuzz BEGIN <id>           before a case
#   @@fuzz END <id> <outcome> <seconds> <message>
#   @@fuzz DONE                 after the last case
# Outcomes: ok, error (an ordinary R error), timelimit (stopped by the time
# limit: long but interruptible), and the findings: interrupt (an interrupt
# condition reached the caller), library (the library's report text reached
# a user of the R API), entry (compiled code refused what R should have
# refused), unchecked (an R error from inside a helper, not in the user's
# terms), nonfinite (NaN or Inf returned where numbers were due), imbalance
# (R warned of a protection stack imbalance), state (the session draws
# differently afterwards), console (a call of the R API printed text the
# user did not ask for on either console: the library's own lines, which
# suppressWarnings() cannot silence; R's conditions do not count).
#
# Usage: R -f tools/fuzz-run.R --args child <tools dir> <seed> <first> <last>
#          <seconds per call> <kinds>

fuzz_marker <- function(...) {
  cat("@@fuzz", ..., "\n", file = stderr())
}

# Small data and fits the method cases refer to by name (fuzz-cases.R).
fuzz_fixtures <- function() {
  env <- new.env(parent = globalenv())
  set.seed(20240501)
  n <- 24
  d <- data.frame(x1 = round(stats::rnorm(n), 3), x2 = round(stats::runif(n), 3),
                  f = factor(rep(c("a", "b", "c"), length.out = n)),
                  o = round(stats::rnorm(n, sd = 0.1), 3))
  z <- cbind(d$x1, -d$x1, d$x2 - 0.5) + matrix(stats::rnorm(3 * n), n)
  d$y1 <- as.numeric(z[, 1] > 0)
  d$y2 <- as.numeric(z[, 2] > 0)
  d$y3 <- as.numeric(z[, 3] > 0)
  d$y2[c(3, 9)] <- NA
  m <- 20
  x <- round(stats::rnorm(m), 3)
  Y <- cbind(a = as.numeric(x + stats::rnorm(m) > 0), b = as.numeric(stats::rnorm(m) > 0))
  X <- cbind(a = rep(1:0, m), b = rep(0:1, m), x = rep(x, each = 2))
  env$d <- d
  env$Y <- Y
  env$X <- X
  env$nd <- data.frame(x1 = c(-1, 0, 1), x2 = c(0.2, 0.5, 0.9),
                       f = factor(c("a", "b", "c"), levels = levels(d$f)), o = 0,
                       y1 = c(1, 0, NA), y2 = c(0, 1, 1), y3 = c(1, 1, 0))
  env$ndm <- X[1:6, ]
  env$plot_file <- file.path(tempdir(), "fuzz-%02d.png")
  fit <- function(...) eval(substitute(morvak::morvak(..., verbose = FALSE)), env)
  env$fit_pf <- fit(cbind(y1, y2, y3) ~ x1 + f, data = d, burnin = 5, mcmc = 20, seed = 1)
  env$fit_tm <- fit(Y = Y, X = X, link = "t", sampler = "metropolis", burnin = 5, mcmc = 20,
                    seed = 2)
  env$fit_off <- fit(cbind(y1, y2) ~ x1 + x2 + offset(o), data = d, shared = "x2", link = "t",
                     burnin = 5, mcmc = 20, seed = 3)
  env$fit_ch <- fit(cbind(y1, y3) ~ x2, data = d, chains = 2, burnin = 5, mcmc = 10, seed = 4)
  env$fit_one <- fit(cbind(y1, y2) ~ x1, data = d, burnin = 0, mcmc = 1, seed = 5)
  env
}

variate_functions <- c("rtnorm", "rigamma", "richisq", "rbern", "rnchypgeom", "rmvnorm", "rmvt",
                       "rdirich", "rwish")
# Methods whose numbers are the package's own (loo and waic are loo's).
numeric_methods <- c("coef", "vcov", "confint", "summary", "predict", "fitted", "residuals",
                     "posterior_predict", "posterior_epred", "posterior_linpred", "log_lik",
                     "pattern_probability", "missing_probability", "average_marginal_effects")

# The first words of the compiled code's own refusals, which a user of the R
# API should never see.
entry_refusal <- paste0("^(morvak|rtnorm|rigamma|richisq|rbern|rnchypgeom|rmvnorm|rmvt|rdirich|rwish)",
                        "(FromR|[a-z]*FromR)?: |^pattern_probabilities: ")

classify_error <- function(e, case) {
  msg <- conditionMessage(e)
  if (grepl("reached (elapsed|CPU) time limit", msg)) return("timelimit")
  if (case$kind == "raw") return("error")
  if (grepl("ZEVUVU", msg, fixed = TRUE)) return("library")
  call <- conditionCall(e)
  head <- if (is.call(call)) sub("^[[:alnum:].]+:::?", "", paste(deparse(call[[1L]]), collapse = "")) else ""
  # R's own messages for an argument left out and for a variable of the
  # user's expressions that does not exist name them
  if (grepl("^argument \"[^\"]+\" is missing, with no default$|^object '[^']+' not found$", msg))
    return("error")
  # and R's own report of memory it could not get (a child short of memory)
  if (grepl("^cannot allocate (vector of size|memory block of size)", msg)) return("error")
  if (head %in% c(".C", ".Call", ".External") || grepl(entry_refusal, msg)) return("entry")
  if (is.null(call) || head %in% case$callers) return("error")
  "unchecked"
}

has_nan <- function(x) {
  if (is.numeric(x)) return(any(is.nan(x)))
  if (is.list(x)) return(any(vapply(x, has_nan, NA)))
  FALSE
}

check_value <- function(value, case) {
  if (case$kind == "raw") return("ok")
  if (case$target %in% variate_functions) {
    # Inf can be a draw beyond the largest double (a scale near 1e308);
    # NaN never is.
    if (!is.numeric(value) || anyNA(value)) return("nonfinite")
  } else if (inherits(value, "morvak")) {
    if (any(!is.finite(as.matrix(value)))) return("nonfinite")
  } else if (case$target %in% numeric_methods && has_nan(value)) {
    return("nonfinite")
  }
  "ok"
}

one_line <- function(text, width = 400L) {
  text <- gsub("[[:space:]]+", " ", paste(text, collapse = " "))
  if (nchar(text) > width) paste0(substr(text, 1L, width), "...") else text
}

# Whether the user asked case's call to print: print() itself, and a fit or
# update whose 'verbose' is not FALSE (its progress).
prints_for_the_user <- function(case) {
  if (case$target == "print") return(TRUE)
  case$target %in% c("morvak", "update") && !isFALSE(as.list(case$expr)$verbose)
}

# Evaluates one case under the time limit, with what it writes on the
# consoles (outside R's conditions) captured; returns list(outcome, seconds,
# message, value).
run_case <- function(case, fixtures, seconds) {
  set.seed(case$id)
  env <- new.env(parent = fixtures)
  warnings <- character()
  out_lines <- character()
  err_lines <- character()
  out_con <- textConnection("out_lines", "w", local = TRUE)
  err_con <- textConnection("err_lines", "w", local = TRUE)
  sink(out_con)
  sink(err_con, type = "message")
  started <- proc.time()[["elapsed"]]
  setTimeLimit(elapsed = seconds, transient = FALSE)
  result <- tryCatch(
    withCallingHandlers(list(outcome = "ok", value = eval(case$expr, env)),
                        warning = function(w) {
                          warnings <<- c(warnings, conditionMessage(w))
                          invokeRestart("muffleWarning")
                        },
                        message = function(m) invokeRestart("muffleMessage")),
    error = function(e) list(outcome = classify_error(e, case), message = conditionMessage(e)),
    interrupt = function(i) list(outcome = "interrupt", message = "an interrupt condition"),
    finally = {
      setTimeLimit(elapsed = Inf)
      sink(type = "message")
      sink()
      close(err_con)
      close(out_con)
    })
  result$seconds <- proc.time()[["elapsed"]] - started
  console <- c(out_lines, err_lines)
  console <- console[nzchar(trimws(console))]
  if (case$kind == "api" && length(console) && !prints_for_the_user(case) &&
      result$outcome %in% c("ok", "error")) {
    result$outcome <- "console"
    result$message <- sprintf("%d console line%s: %s", length(console),
                              if (length(console) == 1L) "" else "s", console[1L])
  }
  if (result$outcome == "ok") {
    result$outcome <- check_value(result$value, case)
    if (result$outcome == "nonfinite") result$message <- "NA, NaN or Inf in the result"
  }
  if (any(grepl("stack imbalance", warnings))) {
    result$outcome <- "imbalance"
    result$message <- grep("stack imbalance", warnings, value = TRUE)[1L]
  }
  if (is.null(result$message)) result$message <- if (length(warnings)) paste("warning:", warnings[1L]) else ""
  result
}

# Draws that must come out the same after every case: a call that left the
# package's state broken shows here.
sanity_draws <- function() morvak::rbern(16, 0.5, seed = 7)

child_main <- function(args) {
  tools_dir <- args[2L]
  seed <- as.numeric(args[3L])
  first <- as.integer(args[4L])
  last <- as.integer(args[5L])
  seconds <- as.numeric(args[6L])
  kinds <- strsplit(args[7L], ",", fixed = TRUE)[[1L]]
  source(file.path(tools_dir, "fuzz-cases.R"), local = globalenv())
  fuzz_marker("PID", Sys.getpid())
  suppressPackageStartupMessages(library(morvak))
  fixtures <- fuzz_fixtures()
  reference <- sanity_draws()
  fuzz_marker("READY")
  for (id in seq.int(first, last)) {
    case <- fuzz_case(seed, id, kinds)
    fuzz_marker("BEGIN", id)
    result <- run_case(case, fixtures, seconds)
    if (result$outcome %in% c("ok", "error", "timelimit") &&
        !identical(tryCatch(sanity_draws(), error = function(e) NULL), reference)) {
      result$outcome <- "state"
      result$message <- "rbern(16, 0.5, seed = 7) draws differently after this call"
    }
    fuzz_marker("END", id, result$outcome, sprintf("%.3f", result$seconds), one_line(result$message))
    if (id %% 10L == 0L) invisible(gc())
  }
  invisible(gc())
  fuzz_marker("DONE")
}

if (identical(commandArgs(trailingOnly = TRUE)[1L], "child")) {
  child_main(commandArgs(trailingOnly = TRUE))
  quit(save = "no", status = 0)
}
