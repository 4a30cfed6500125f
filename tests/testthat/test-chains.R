set.seed(303)
n <- 60
Xd <- morvak:::response_design(cbind(x = rnorm(n)), 3)
Y <- morvak:::simulate_responses(Xd, c(.2, 1, -.3, .5, 0, -1), diag(3) * .6 + .4)
run <- function(...) morvak(Y = Y, X = Xd, burnin = 20, mcmc = 60, seed = 77, verbose = FALSE, ...)

test_that("chain c runs on stream c of the multiple-stream generator", {
  fit <- run(chains = 3)
  expect_true(coda::is.mcmc.list(fit$draws))
  expect_identical(coda::nchain(fit$draws), 3L)
  expect_identical(fit$settings$rng, "lecuyer")
  expect_identical(fit$settings$stream, 1:3)
  expect_length(fit$acceptance, 3)
  for (c in 1:3) {
    single <- run(rng = "lecuyer", stream = c, chains = 1)
    expect_identical(fit$draws[[c]], single$draws)
    expect_identical(fit$acceptance[c], single$acceptance)
  }
  expect_false(identical(fit$draws[[1]], fit$draws[[2]]))
  s <- suppressWarnings(summary(fit))$statistics
  expect_true("Rhat" %in% colnames(s))
  expect_equal(s["y1:x", "Rhat"], posterior::rhat(sapply(fit$draws, function(ch) ch[, "y1:x"])))
})

test_that("by default four chains run, on streams 1 to 4, and summary compares them", {
  fit <- run()
  expect_identical(coda::nchain(fit$draws), 4L)
  expect_identical(fit$settings$chains, 4L)
  expect_identical(fit$settings$rng, "lecuyer")
  expect_identical(fit$settings$stream, 1:4)
  expect_identical(fit$draws, run(chains = 4)$draws)
  expect_identical(fit$draws[[4]], run(chains = 1, rng = "lecuyer", stream = 4)$draws)
  for (a in 1:3) for (b in (a + 1):4)
    expect_false(identical(unclass(fit$draws[[a]]), unclass(fit$draws[[b]])))
  # R-hat over the four chains; 4 x 60 draws are too few, and summary says so
  expect_warning(s <- summary(fit), "bulk effective sample size below 400")
  rhat <- vapply(colnames(as.matrix(fit)), function(v)
    posterior::rhat(sapply(fit$draws, function(ch) ch[, v])), numeric(1))
  expect_equal(s$statistics[, "Rhat"], rhat)
  # rng = "mersenne" runs one chain, and says so for the default
  expect_error(run(rng = "mersenne"), "4 chains run on the streams of rng = \"lecuyer\"; give chains = 1",
               fixed = TRUE)
  expect_identical(run(rng = "mersenne", chains = 1)$settings$rng, "mersenne")
})

test_that("the last streams are kept exactly, and the fit's settings refit its chains", {
  top <- .Machine$integer.max
  for (chains in 1:2) {
    first <- top - chains + 1L
    fit <- expect_warning(run(rng = "lecuyer", stream = first, chains = chains), NA)
    s <- fit$settings
    expect_identical(s$stream, first - 1L + seq_len(chains))
    again <- morvak(Y = Y, X = Xd, burnin = s$burnin, mcmc = s$mcmc, thin = s$thin,
                    seed = s$seed, rng = s$rng, stream = s$stream, chains = s$chains,
                    verbose = FALSE)
    expect_identical(again$draws, fit$draws)
    # the first chain's stream alone says the same
    expect_identical(morvak(Y = Y, X = Xd, burnin = s$burnin, mcmc = s$mcmc, seed = s$seed,
                            rng = s$rng, stream = s$stream[1L], chains = s$chains,
                            verbose = FALSE)$draws, fit$draws)
  }
  # tune = "auto" runs its pilots on streams below the last one
  tuned <- expect_warning(run(rng = "lecuyer", stream = top, tune = "auto", chains = 1), NA)
  expect_identical(tuned$settings$stream, top)
})

test_that("chains give the same draws one after another, forked and on a cluster", {
  sequential <- run(chains = 2)
  if (.Platform$OS.type != "windows") {
    forked <- run(chains = 2, cores = 2)
    expect_identical(forked$draws, sequential$draws)
  }
  cl <- parallel::makePSOCKcluster(2)
  on.exit(parallel::stopCluster(cl))
  parallel::clusterCall(cl, function(paths) .libPaths(paths), .libPaths())
  clustered <- run(chains = 2, cl = cl)
  expect_identical(clustered$draws, sequential$draws)
  expect_identical(clustered$acceptance, sequential$acceptance)
})

test_that("set.seed makes a multi-chain fit reproducible", {
  set.seed(1); a <- morvak(Y = Y, X = Xd, burnin = 0, mcmc = 20, chains = 2, verbose = FALSE)
  set.seed(1); b <- morvak(Y = Y, X = Xd, burnin = 0, mcmc = 20, chains = 2, cores = 2,
                           verbose = FALSE)
  expect_identical(a$draws, b$draws)
})

test_that("chains give the same draws through future plans, each reported as it finishes", {
  skip_on_cran()
  skip_if_not_installed("future")
  sequential <- run(chains = 2)
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old), add = TRUE)
  report <- capture.output(
    planned <- morvak(Y = Y, X = Xd, burnin = 20, mcmc = 60, seed = 77, chains = 2))
  expect_identical(planned$draws, sequential$draws)
  expect_identical(planned$acceptance, sequential$acceptance)
  expect_match(report[1], "^Running 2 chains in parallel")
  for (c in 1:2) expect_match(report, sprintf("^Chain %d of 2: 80 iterations", c), all = FALSE)
  # the default four chains take the plan too, two at a time here
  report <- capture.output(planned <- morvak(Y = Y, X = Xd, burnin = 20, mcmc = 60, seed = 77))
  expect_match(report[1], "^Running 4 chains in parallel")
  expect_identical(planned$draws, run()$draws)
  # a chain that fails remotely fails the fit with its own message
  expect_error(morvak(Y = Y, X = Xd * 1e155, mcmc = 5, chains = 2, verbose = FALSE),
               "draws became non-finite at iteration 1")
  # batchtools keeps its registries in a temporary folder
  options_before <- options(future.cache.path = file.path(tempdir(), ".future"))
  on.exit(options(options_before), add = TRUE)
  skip_if_not_installed("future.batchtools")
  future::plan(future.batchtools::batchtools_local)
  report <- capture.output(
    scheduled <- morvak(Y = Y, X = Xd, burnin = 20, mcmc = 60, seed = 77, chains = 2))
  expect_match(report[1], "^Running 2 chains in parallel")
  expect_identical(scheduled$draws, sequential$draws)
})
