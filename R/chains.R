# Several chains. Chain c runs on stream (stream + c - 1) of the
# multiple-stream generator, all from the same seeds, so its draws depend only
# on the seeds and its stream number: running the chains one after another,
# on forked processes (cores) or on the nodes of a cluster (cl) gives the same
# draws.

run_chains <- function(job, start, gen, iters, tune, chains, cores, cl, verbose) {
  gens <- lapply(seq_len(chains) - 1L, function(c) {
    g <- gen
    g$lecuyerstream <- gen$lecuyerstream + c
    g
  })
  parallel_run <- chains > 1L && (!is.null(cl) || cores > 1L)
  if (!parallel_run) {
    return(lapply(seq_len(chains), function(c) {
      if (verbose && chains > 1L) cat(sprintf("Chain %d of %d\n", c, chains))
      chain_worker(gens[[c]], job, start, iters, tune, verbose)
    }))
  }
  if (verbose) cat(sprintf("Running %d chains in parallel ...\n", chains))
  runs <- if (!is.null(cl)) {
    parallel::parLapply(cl, gens, chain_worker, job = job, start = start,
                        iters = iters, tune = tune, verbose = FALSE)
  } else if (.Platform$OS.type == "windows") {
    local_cl <- parallel::makePSOCKcluster(min(cores, chains))
    on.exit(parallel::stopCluster(local_cl), add = TRUE)
    parallel::parLapply(local_cl, gens, chain_worker, job = job, start = start,
                        iters = iters, tune = tune, verbose = FALSE)
  } else {
    parallel::mclapply(gens, chain_worker, job = job, start = start, iters = iters,
                       tune = tune, verbose = FALSE,
                       mc.cores = min(cores, chains), mc.preschedule = FALSE)
  }
  failed <- vapply(runs, function(r) inherits(r, "try-error") || is.null(r$draws), NA)
  if (any(failed)) {
    why <- runs[[which(failed)[1L]]]
    stop(sprintf("chain %d failed: %s", which(failed)[1L],
                 if (inherits(why, "try-error")) conditionMessage(attr(why, "condition"))
                 else "no result"), call. = FALSE)
  }
  if (verbose)
    cat(sprintf("Chain %d: Metropolis acceptance rate %.1f%%\n", seq_len(chains),
                100 * vapply(runs, `[[`, numeric(1), "acceptance")), sep = "")
  runs
}

# One chain; a top-level function of the namespace so that cluster nodes load
# morvak when they receive it.
chain_worker <- function(gen, job, start, iters, tune, verbose) {
  run_sampler(job, start, gen, iters$burnin, iters$mcmc, iters$thin, tune, verbose)
}
