# Scaling of the R interface's fit on large data, in one run:
#   1. seconds per iteration and peak memory of one chain at threads = 1, 2,
#      4 and 8 (those the machine has cores for), for n = 100,000 and
#      1,000,000 subjects, p = 5 responses and k = 20 coefficients (an
#      intercept and three slopes per response), both links, and the
#      speed-up over one thread;
#   2. whether the time per iteration grows linearly in n;
#   3. four chains through plan(multisession, workers = 4) against the same
#      four chains one after another (and, where the cores suffice, with
#      threads in each chain as well).
# The thread counts of a case run in turn, round after round, and each
# figure is the median over the rounds, so that a change in the machine's
# load touches all of them alike. Seconds per iteration are the chain's own
# (fit$seconds, the building of the chain left out); peak memory is the
# resident set's high-water mark during the fit (Linux), given in multiples
# of the size of X twice: the whole process, and above the session before
# the data were made (the data and everything the fit builds).
#
# Usage: Rscript bench/scale.R [rounds] [iterations at n = 100,000]
#          [iterations of each of the four chains]
# The defaults (300 and 2000) make runs of seconds and chains of about a
# minute: shorter runs measure mostly the machine's noise, and the four
# chains' time includes the data's trip to each worker (80 MB of covariates
# here, about two and a half seconds for the four).
suppressPackageStartupMessages({
  library(morvak)
  library(future)
})
args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) >= 1L) as.integer(args[1]) else 3L
iterations_1e5 <- if (length(args) >= 2L) as.integer(args[2]) else 300L
chain_iterations_1e5 <- if (length(args) >= 3L) as.integer(args[3]) else 2000L

cores <- parallel::detectCores(logical = TRUE)
usable <- tryCatch(as.integer(system2("nproc", stdout = TRUE)), error = function(e) cores)
load_average <- function() {
  if (!file.exists("/proc/loadavg")) return("unknown")
  paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3], collapse = " ")
}
cat(sprintf("Cores: %d (nproc %d); load average at the start: %s\n", cores, usable, load_average()))
threads <- c(1L, 2L, 4L, 8L)
threads <- threads[threads <= usable]
if (!morvak:::threads_supported()) {
  cat("This build of morvak has no OpenMP support: one thread only\n")
  threads <- 1L
}

# The resident set (VmRSS) and its high-water mark (VmHWM) in MB; writing 5
# to clear_refs resets the mark (Linux 4.0 and later).
status_mb <- function(field) {
  if (!file.exists("/proc/self/status")) return(NA_real_)
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) / 1024
}
reset_peak <- function() {
  tryCatch(writeLines("5", "/proc/self/clear_refs"), error = function(e) NULL)
}

invisible(gc())
session_mb <- status_mb("VmRSS")

simulate <- function(n, p = 5L, slopes = 3L, seed = 1L) {
  set.seed(seed)
  X <- morvak:::response_design(matrix(rnorm(n * slopes), n, slopes), p)
  beta <- rep(c(0.3, -0.5, 0.2, 0.1), p)
  R <- 0.4 ^ abs(outer(seq_len(p), seq_len(p), "-"))
  list(X = X, Y = morvak:::simulate_responses(X, beta, R))
}

one_fit <- function(data, link, threads, iterations, chains = 1L) {
  invisible(gc())
  before <- status_mb("VmRSS")
  reset_peak()
  wall <- system.time(fit <- morvak(Y = data$Y, X = data$X, link = link, burnin = 0,
                                    mcmc = iterations, seed = 1, threads = threads,
                                    chains = chains, verbose = FALSE))[["elapsed"]]
  peak <- status_mb("VmHWM")
  list(fit = fit, wall = wall, seconds = sum(fit$seconds), before = before, peak = peak)
}

# 1. Threads.
rows <- list()
for (n in c(1e5, 1e6)) {
  data <- simulate(n)
  x_mb <- as.numeric(object.size(data$X)) / 2^20
  iterations <- max(10L, as.integer(iterations_1e5 * 1e5 / n))
  for (link in c("probit", "t")) {
    for (round in seq_len(rounds)) {
      for (t in threads) {
        r <- one_fit(data, link, t, iterations)
        rows[[length(rows) + 1L]] <- data.frame(
          link = link, n = n, threads = t, round = round, iterations = iterations,
          s_per_iteration = r$seconds / iterations, wall_s = r$wall, x_mb = x_mb,
          peak_mb = r$peak, peak_x = r$peak / x_mb, added_x = (r$peak - session_mb) / x_mb)
      }
    }
  }
  rm(data)
  invisible(gc())
}
runs <- do.call(rbind, rows)
table <- aggregate(cbind(s_per_iteration, wall_s, peak_mb, peak_x, added_x) ~ link + n + threads,
                   data = runs, FUN = stats::median)
table <- table[order(table$link, table$n, table$threads), ]
one_thread <- table$s_per_iteration[match(paste(table$link, table$n, 1L),
                                          paste(table$link, table$n, table$threads))]
table$speedup <- one_thread / table$s_per_iteration
cat(sprintf("\nOne chain, p = 5, k = 20; medians of %d rounds (s_per_iteration: the chain's own time;",
            rounds),
    "wall_s: the whole call; peak_x: the process's peak over the size of X;",
    "added_x: the peak above the session before the data, over the size of X)\n")
print(format(table, digits = 3), row.names = FALSE)

speedup_at <- function(t) {
  s <- table$speedup[table$n == 1e5 & table$threads == t]
  if (length(s)) min(s) else NA
}
verdict <- function(ok) if (is.na(ok)) "not measured" else if (ok) "met" else "NOT met"
cat(sprintf("\nAt n = 100,000, 4 threads >= 3.2x one thread (both links): %.2fx, %s\n",
            speedup_at(4L), verdict(speedup_at(4L) >= 3.2)))
cat(sprintf("At n = 100,000, 8 threads >= 5.5x one thread (both links): %.2fx, %s\n",
            speedup_at(8L), verdict(speedup_at(8L) >= 5.5)))

# 2. Linear in n: the time per iteration at n = 1e6 over that at 1e5.
growth <- merge(table[table$n == 1e5, c("link", "threads", "s_per_iteration")],
                table[table$n == 1e6, c("link", "threads", "s_per_iteration")],
                by = c("link", "threads"), suffixes = c("_1e5", "_1e6"))
growth$ratio <- growth$s_per_iteration_1e6 / growth$s_per_iteration_1e5
cat("\nTime per iteration from n = 100,000 to 1,000,000 (linear: 10x)\n")
print(format(growth, digits = 3), row.names = FALSE)
cat(sprintf("Linear in n (every ratio from 8 to 12.5): %s\n",
            verdict(all(growth$ratio > 8 & growth$ratio < 12.5))))
cat(sprintf("Peak memory above the session at most 3 times the size of X: largest %.2f, %s\n",
            max(table$added_x), verdict(max(table$added_x) <= 3)))

# 3. Chains through plan(multisession, workers = 4) against one after
# another, at n = 100,000 (probit), in turn. The workers start and load
# morvak before the timing (as they do once in a session), the data go to
# them within it.
start_workers <- function() {
  plan(multisession, workers = 4L)
  loads <- lapply(1:4, function(w) future(TRUE, packages = "morvak"))
  invisible(value(loads))
}
data <- simulate(1e5, seed = 2L)
chain_iterations <- chain_iterations_1e5
chain_cases <- list(list(label = "4 chains one after another", plan = "sequential", threads = 1L),
                    list(label = "4 chains, multisession", plan = "multisession", threads = 1L))
if (length(threads) && usable >= 12L && morvak:::threads_supported())
  chain_cases[[3L]] <- list(label = "4 chains x 3 threads, multisession",
                            plan = "multisession", threads = 3L)
chain_rows <- list()
for (round in seq_len(rounds)) {
  for (case in chain_cases) {
    startup <- system.time(
      if (case$plan == "multisession") start_workers() else plan(sequential))[["elapsed"]]
    t <- system.time(fit <- morvak(Y = data$Y, X = data$X, burnin = 0, mcmc = chain_iterations,
                                   seed = 1, chains = 4L, threads = case$threads,
                                   verbose = FALSE))[["elapsed"]]
    chain_rows[[length(chain_rows) + 1L]] <- data.frame(case = case$label, round = round,
                                                        seconds = t, startup = startup)
    if (case$plan == "sequential") reference <- fit$draws
    else if (!identical(fit$draws, reference)) stop("the chains' draws differ by plan")
  }
}
plan(sequential)
chain_table <- aggregate(cbind(seconds, startup) ~ case, data = do.call(rbind, chain_rows),
                         FUN = stats::median)
chain_table <- chain_table[match(vapply(chain_cases, `[[`, "", "label"), chain_table$case), ]
chain_table$speedup <- chain_table$seconds[1L] / chain_table$seconds
cat(sprintf("\nFour chains of %d iterations at n = 100,000 (probit), medians of %d rounds;",
            chain_iterations, rounds), "the draws are the same in every case;",
    "startup: the workers' start and morvak's loading, not in seconds\n")
print(format(chain_table, digits = 3), row.names = FALSE)
cat(sprintf("multisession with 4 workers >= 3.5x one after another: %.2fx, %s\n",
            chain_table$speedup[2L], verdict(chain_table$speedup[2L] >= 3.5)))
cat(sprintf("\nLoad average at the end: %s\n", load_average()))
