# Running chains. A chain is compiled state behind an external pointer; R runs
# it in pieces of about a quarter of a second, so that an interrupt is honoured
# within about a second (the pointer's state is released as the interrupt
# unwinds) and the progress line can move on between the pieces.
#
# Chain c runs on stream (stream + c - 1) of the multiple-stream generator,
# all from the same seeds, so its draws depend only on the seeds and its
# stream number: running the chains one after another, on forked processes
# (cores) or on the nodes of a cluster (cl) gives the same draws.

# Seconds of work per piece; the first piece is one iteration, so that even
# an iteration of seconds is timed before pieces grow.
piece_seconds <- 0.25
first_piece <- 1L

run_chains <- function(job, start, gen, iters, control, chains, cores, cl, verbose) {
  gens <- lapply(seq_len(chains) - 1L, function(c) {
    g <- gen
    g$lecuyerstream <- gen$lecuyerstream + c
    g
  })
  parallel_run <- chains > 1L && (!is.null(cl) || cores > 1L)
  if (!parallel_run) {
    return(lapply(seq_len(chains), function(c) {
      run <- run_chain(job, start, gens[[c]], iters, control,
                       show_progress = verbose && interactive(),
                       label = if (chains > 1L) sprintf("Chain %d of %d", c, chains) else "Sampling")
      if (verbose) report_chain(c, chains, run)
      run
    }))
  }
  if (verbose) cat(sprintf("Running %d chains in parallel ...\n", chains))
  runs <- if (!is.null(cl)) {
    parallel::parLapply(cl, gens, chain_worker, job = job, start = start,
                        iters = iters, control = control)
  } else if (.Platform$OS.type == "windows") {
    local_cl <- parallel::makePSOCKcluster(min(cores, chains))
    on.exit(parallel::stopCluster(local_cl), add = TRUE)
    parallel::parLapply(local_cl, gens, chain_worker, job = job, start = start,
                        iters = iters, control = control)
  } else {
    run_forked(gens, job, start, iters, control, min(cores, chains), verbose)
  }
  failed <- vapply(runs, function(r) inherits(r, "try-error") || is.null(r$draws), NA)
  if (any(failed)) {
    why <- runs[[which(failed)[1L]]]
    if (inherits(why, "condition")) stop(why)
    stop(sprintf("chain %d failed: %s", which(failed)[1L],
                 if (inherits(why, "try-error")) conditionMessage(attr(why, "condition"))
                 else "no result"), call. = FALSE)
  }
  reported <- is.null(cl) && .Platform$OS.type != "windows"  # as each finished
  if (verbose && !reported)
    for (c in seq_len(chains)) report_chain(c, chains, runs[[c]])
  runs
}

# One chain in a worker; a top-level function of the namespace so that cluster
# nodes load morvak when they receive it. Errors come back as conditions.
chain_worker <- function(gen, job, start, iters, control) {
  tryCatch(run_chain(job, start, gen, iters, control, show_progress = FALSE),
           error = function(e) e)
}

# Forked chains, at most `cores` at a time, each reported as it finishes.
run_forked <- function(gens, job, start, iters, control, cores, verbose) {
  chains <- length(gens)
  runs <- vector("list", chains)
  running <- list()
  on.exit(for (j in running) tools::pskill(j$pid), add = TRUE)
  next_chain <- 1L
  while (next_chain <= chains || length(running)) {
    while (next_chain <= chains && length(running) < cores) {
      running[[as.character(next_chain)]] <- parallel::mcparallel(
        chain_worker(gens[[next_chain]], job, start, iters, control),
        name = as.character(next_chain), mc.set.seed = FALSE, silent = TRUE)
      next_chain <- next_chain + 1L
    }
    # Finished jobs come back named by their chain number.
    done <- parallel::mccollect(running, wait = FALSE, timeout = 0.2)
    for (name in names(done)) {
      c <- as.integer(name)
      runs[c] <- list(done[[name]])
      running[[name]] <- NULL
      if (verbose && !inherits(runs[[c]], "condition")) report_chain(c, chains, runs[[c]])
    }
  }
  runs
}

report_chain <- function(c, chains, run) {
  cat(sprintf("%s: %d iterations in %.1f s\n",
              if (chains > 1L) sprintf("Chain %d of %d", c, chains) else "Chain",
              run$iterations, run$seconds))
}

# One chain, run in pieces. Returns the retained draws (one row per draw), the
# counts of its moves, the number of iterations and the seconds they took.
run_chain <- function(job, start, gen, iters, control, show_progress = FALSE,
                      label = "Sampling") {
  settings <- c(job$n, job$p, job$k, iters$burnin, iters$mcmc, iters$thin,
                job$tlink, job$sampler == "metropolis", gen$uselecuyer,
                gen$lecuyerstream, control$moves, control$scale)
  chain <- .Call(C_morvak_chain_new, job$Y, job$X, job$offset,
                 as.double(start$beta), start$R, job$b0, job$B0, job$r0, job$R0,
                 as.integer(settings), as.integer(gen$seedarray), as.double(control$tune))
  on.exit(.Call(C_morvak_chain_free, chain), add = TRUE)
  total <- iters$burnin + iters$mcmc
  if (show_progress)
    cli::cli_progress_bar(label, total = total, clear = TRUE,
                          format = "{cli::pb_name}{cli::pb_bar} {cli::pb_percent} | {cli::pb_eta_str}")
  began <- elapsed()
  done <- 0L
  piece <- first_piece
  while (done < total) {
    step <- min(piece, total - done)
    started <- elapsed()
    status <- .Call(C_morvak_chain_run, chain, as.integer(step))
    took <- elapsed() - started
    done <- status[1L]
    if (status[2L] > 0L) stop_non_finite(status[2L], job)
    piece <- next_piece(step, took)
    if (show_progress) cli::cli_progress_update(set = done)
  }
  list(draws = .Call(C_morvak_chain_draws, chain),
       counts = .Call(C_morvak_chain_counts, chain),
       iterations = total, seconds = elapsed() - began)
}

elapsed <- function() proc.time()[["elapsed"]]

# The size of the next piece: about piece_seconds of work, growing at most
# eightfold from one piece to the next.
next_piece <- function(step, took) {
  rate <- if (took > 0) step / took else Inf
  as.integer(max(1, min(8 * step, floor(piece_seconds * rate), .Machine$integer.max / 2)))
}

# The draws of an iteration were not finite, or its numbers broke down: with
# covariates of ordinary size the prior is to blame.
stop_non_finite <- function(iteration, job) {
  largest <- max(abs(range(job$X)))
  cause <- if (largest > 1e50) {
    sprintf(paste0("The covariates are probably too large (the largest is %s in absolute value): ",
                   "rescale them, for instance with scale(), and fit again."),
            format(largest, digits = 3))
  } else {
    "The prior ('b0', 'B0') is probably too extreme: give it values of a moderate size and fit again."
  }
  stop(sprintf("the sampler's draws became non-finite at iteration %d. %s", iteration, cause),
       call. = FALSE)
}
