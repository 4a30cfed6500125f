# A chain sweeps its subjects in fixed blocks, each drawing from its own
# stream, on as many threads as it is given: the draws must be the same bits
# for any number of threads, also where chains run elsewhere. 1100 subjects
# make four blocks.
set.seed(404)
n <- 1100
Xd <- morvak:::response_design(cbind(x = rnorm(n)), 3)
Y <- morvak:::simulate_responses(Xd, c(.2, 1, -.3, .5, 0, -1), diag(3) * .6 + .4)
Y[sample(length(Y), 40)] <- NA
supported <- morvak:::threads_supported()
cores <- parallel::detectCores()
# the threads a chain gets: at most the machine's cores
granted <- function(threads) if (is.na(cores)) threads else min(threads, cores)

fit_on <- function(threads, chains = 1, ...) {
  fit <- function() morvak(Y = Y, X = Xd, burnin = 5, mcmc = 15, seed = 9, chains = chains,
                           threads = threads, verbose = FALSE, ...)
  if (threads == 1L) return(fit())
  # more threads than cores are cut to the cores, with a message
  if (supported && granted(threads) < threads) {
    expect_message(out <- fit(), "more than the")
    return(out)
  }
  if (supported) return(fit())
  # a build without OpenMP says so and runs on one thread
  expect_warning(out <- fit(), "no OpenMP support")
  out
}

test_that("threads = 1, 2 and 3 give the same draws on both links", {
  for (link in c("probit", "t")) {
    one <- fit_on(1, link = link)
    for (threads in 2:3) {
      several <- fit_on(threads, link = link)
      expect_identical(several$draws, one$draws, label = sprintf("%s on %d threads", link, threads))
      expect_identical(several$settings$threads, if (supported) granted(threads) else 1L)
    }
  }
})

test_that("'threads' is one whole number >= 1, and one thread where the build has none", {
  for (bad in list(0, 1.5, -2, NA, "2", c(2, 3), Inf))
    expect_error(morvak(Y = Y, X = Xd, burnin = 0, mcmc = 1, threads = bad, verbose = FALSE),
                 "'threads' must be one whole number >= 1", fixed = TRUE)
  expect_warning(t <- morvak:::check_threads(4, NULL, supported = FALSE),
                 "no OpenMP support, so 'threads = 4' has no effect")
  expect_identical(t, 1L)
  expect_identical(morvak:::check_threads(4, NULL, supported = TRUE, cores = 4), 4L)
  expect_identical(morvak:::check_threads(1, NULL, supported = FALSE), 1L)
})

test_that("threads beyond the machine's cores are cut to the cores, with a message", {
  expect_message(t <- morvak:::check_threads(64, NULL, supported = TRUE, cores = 4),
                 "'threads = 64' is more than the 4 cores of this machine: each chain runs on 4 threads",
                 fixed = TRUE)
  expect_identical(t, 4L)
  expect_message(t <- morvak:::check_threads(4, NULL, supported = TRUE, cores = 4), NA)
  expect_identical(t, 4L)
  # where the cores cannot be told, the number asked for
  expect_identical(morvak:::check_threads(64, NULL, supported = TRUE, cores = NA), 64L)
  # without OpenMP: one thread, and only the warning
  expect_message(expect_warning(t <- morvak:::check_threads(64, NULL, supported = FALSE, cores = 4),
                                "no OpenMP support"), NA)
  expect_identical(t, 1L)
})

test_that("a fit asking for threads under a memory limit goes on, on the threads it can have", {
  skip_on_os("windows")
  skip_on_cran()
  skip_if_not(supported, "a build without OpenMP starts no threads")
  lib <- dirname(find.package("morvak"))
  child <- function(threads) c(
    sprintf('library(morvak, lib.loc = "%s")', lib),
    'set.seed(1); n <- 20000',
    'd <- data.frame(y1 = rbinom(n, 1, .5), y2 = rbinom(n, 1, .5), x = rnorm(n))',
    sprintf(paste0('fit <- try(morvak(cbind(y1, y2) ~ x, data = d, burnin = 2, mcmc = 5, seed = 1, ',
                   'chains = 1, threads = %d, verbose = FALSE))'), threads),
    'cat("alive", inherits(fit, "morvak"), "\n")')
  # The issue's case: 64 threads once ended the session ("libgomp: Thread
  # creation failed") under this limit; now they are cut to the cores.
  out <- limited_child_output(child(64), "-v 700000")
  skip_if(is.null(out), "the shell cannot limit memory")
  expect_true("alive TRUE" %in% out, label = paste(out, collapse = "
"))
  expect_identical(out[length(out)], "exit 0")
  # Stacks of 4 GB each under 3 GB of address space: not one more thread can
  # start. The chain runs on the one it has and says so.
  out <- limited_child_output(child(2), c("-s 4194304", "-v 3000000"))
  skip_if(is.null(out), "the shell cannot set these limits")
  expect_true("alive TRUE" %in% out, label = paste(out, collapse = "
"))
  expect_true(any(grepl("only 1 of the 2 threads asked for could be started", out, fixed = TRUE)),
              label = paste(out, collapse = "
"))
  expect_false(any(grepl("libgomp", out)))
  expect_identical(out[length(out)], "exit 0")
})

test_that("chains with threads give the sequential draws on local processes and through a plan", {
  skip_on_cran()
  sequential <- fit_on(1, chains = 2)
  local <- fit_on(2, chains = 2, cores = 2)  # a socket cluster: forks cannot start threads
  expect_identical(local$draws, sequential$draws)
  skip_if_not_installed("future")
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old), add = TRUE)
  planned <- fit_on(2, chains = 2)
  expect_identical(planned$draws, sequential$draws)
})

test_that("an interrupt stops a fit on several threads within about a second", {
  skip_on_os("windows")
  skip_on_cran()
  lib <- dirname(find.package("morvak"))
  output <- interrupted_child_output(c(
    sprintf('library(morvak, lib.loc = "%s")', lib),
    'set.seed(9)',
    'X <- morvak:::response_design(cbind(x = rnorm(40000)), 3)',
    'Y <- morvak:::simulate_responses(X, c(.2, 1, -.3, .5, 0, -1), diag(3))',
    'cat("started\\n")',
    'began <- proc.time()[["elapsed"]]',
    'r <- tryCatch(morvak(Y = Y, X = X, mcmc = 1e6, threads = 3, verbose = FALSE),',
    '              interrupt = function(e) proc.time()[["elapsed"]] - began)',
    'cat(if (is.numeric(r)) r else "finished", "\\n")'))
  expect_length(output, 2L)
  expect_match(output[2], "^[0-9.]+$")
  # the signal is sent about 0.3 s after "started"
  expect_lt(as.numeric(output[2]), 0.3 + 1.2)
})
