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

fit_on <- function(threads, ...) {
  fit <- function() morvak(Y = Y, X = Xd, burnin = 5, mcmc = 15, seed = 9,
                           threads = threads, verbose = FALSE, ...)
  if (threads == 1L || supported) return(fit())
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
      expect_identical(several$settings$threads, if (supported) threads else 1L)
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
  expect_identical(morvak:::check_threads(4, NULL, supported = TRUE), 4L)
  expect_identical(morvak:::check_threads(1, NULL, supported = FALSE), 1L)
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
