# Running chains. A chain is compiled state behind an external pointer; R runs
# it in pieces of about a quarter of a second, so that an interrupt is honoured
# within about a second (the pointer's state is released as the interrupt
# unwinds) and the progress line can move on between the pieces. Within a
# piece a chain sweeps its subjects on job$threads threads.
#
# Chain c runs on stream (stream + c - 1) of the multiple-stream generator,
# all from the same seeds, so its draws depend only on the seeds and its
# stream number, never on the threads: running the chains one after another,
# on forked processes (cores), on the nodes of a cluster (cl) or through the
# futures of the plan the user chose (future::plan()) gives the same draws.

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
  how <- chain_runner(chains, cores, cl, job$threads)
  if (how == "sequential") {
    return(lapply(seq_len(chains), function(c) {
      run <- run_chain(job, start, gens[[c]], iters, control,
                       show_progress = verbose && interactive(),
                       label = if (chains > 1L) sprintf("Chain %d of %d", c, chains) else "Sampling")
      if (verbose) report_chain(c, chains, run)
      run
    }))
  }
  if (verbose) cat(sprintf("Running %d chains in parallel ...\n", chains))
  runs <- switch(how,
    cluster = parallel::parLapply(cl, gens, chain_worker, job = job, start = start,
                                  iters = iters, control = control),
    local_cluster = run_on_local_cluster(gens, job, start, iters, control,
                                         min(cores, chains)),
    fork = run_forked(gens, job, start, iters, control, min(cores, chains), verbose),
    future = run_futures(gens, job, start, iters, control, verbose))
  failed <- vapply(runs, function(r) inherits(r, "try-error") || is.null(r$draws), NA)
  if (any(failed)) {
    why <- runs[[which(failed)[1L]]]
    if (inherits(why, "condition")) stop(why)
    stop_arg(sprintf("chain %d failed: %s", which(failed)[1L],
                     if (inherits(why, "try-error")) conditionMessage(attr(why, "condition"))
                     else "no result"))
  }
  # forked chains and futures were reported as each finished
  if (verbose && how %in% c("cluster", "local_cluster"))
    for (c in seq_len(chains)) report_chain(c, chains, runs[[c]])
  runs
}

# Where several chains run: on the cluster `cl`; on `cores` processes of this
# machine (forked, or a socket cluster where forks cannot be made or where
# the chains run threads, which a forked child cannot start once its parent
# has); through the future plan the user chose; else one after another.
chain_runner <- function(chains, cores, cl, threads) {
  if (chains == 1L) return("sequential")
  if (!is.null(cl)) return("cluster")
  if (cores > 1L)
    return(if (.Platform$OS.type == "windows" || threads > 1L) "local_cluster" else "fork")
  if (future_plan_chosen()) return("future")
  "sequential"
}

# Whether the user chose a future plan other than the default sequential
# one (the future package is then loaded: plan() was called).
future_plan_chosen <- function() {
  isNamespaceLoaded("future") && !inherits(future::plan(), "sequential")
}

# One chain in a worker; a top-level function of the namespace so that cluster
# nodes load morvak when they receive it. Errors come back as conditions.
chain_worker <- function(gen, job, start, iters, control) {
  tryCatch(run_chain(job, start, gen, iters, control, show_progress = FALSE),
           error = function(e) e)
}

# A socket cluster of `cores` R processes on this machine, for the chains
# only; the workers find morvak where this session does.
run_on_local_cluster <- function(gens, job, start, iters, control, cores) {
  local_cl <- parallel::makePSOCKcluster(cores)
  on.exit(parallel::stopCluster(local_cl), add = TRUE)
  parallel::clusterCall(local_cl, function(paths) invisible(.libPaths(paths)), .libPaths())
  parallel::parLapply(local_cl, gens, chain_worker, job = job, start = start,
                      iters = iters, control = control)
}

# The chains as futures of the current plan (multisession, cluster, a
# batchtools scheduler, ...), each launched when the plan has a free worker
# and reported as it finishes. The data go to every worker: the globals'
# size limit of the future package is lifted for them unless the user set
# it.
run_futures <- function(gens, job, start, iters, control, verbose) {
  if (is.null(getOption("future.globals.maxSize"))) {
    old <- options(future.globals.maxSize = Inf)
    on.exit(options(old), add = TRUE)
  }
  chains <- length(gens)
  futures <- vector("list", chains)
  runs <- vector("list", chains)
  running <- integer()
  next_chain <- 1L
  while (next_chain <= chains || length(running)) {
    while (next_chain <= chains && (!length(running) || future::nbrOfFreeWorkers() > 0L)) {
      futures[[next_chain]] <- launch_chain(gens[[next_chain]], job, start, iters, control)
      running <- c(running, next_chain)
      next_chain <- next_chain + 1L
    }
    done <- running[vapply(futures[running], future::resolved, NA)]
    for (c in done) {
      runs[c] <- list(tryCatch(future::value(futures[[c]]), error = function(e) e))
      futures[c] <- list(NULL)
      if (verbose && !inherits(runs[[c]], "condition")) report_chain(c, chains, runs[[c]])
    }
    running <- setdiff(running, done)
    if (!length(done)) Sys.sleep(0.1)
  }
  runs
}

launch_chain <- function(gen, job, start, iters, control) {
  future::future(chain_worker(gen, job, start, iters, control),
                 globals = list(chain_worker = chain_worker, gen = gen, job = job,
                                start = start, iters = iters, control = control),
                 packages = "morvak", seed = FALSE)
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
  # named, and each name checked by the compiled code
  settings <- c(n = job$n, p = job$p, k = job$k, burnin = iters$burnin, mcmc = iters$mcmc,
                thin = iters$thin, tlink = job$tlink, metropolis = job$sampler == "metropolis",
                uselecuyer = gen$uselecuyer, stream = gen$lecuyerstream,
                correlation_moves = control$moves, scale_moves = control$scale,
                uniform_correlations = isTRUE(job$uniform_correlations))
  storage.mode(settings) <- "integer"
  # its refusals (not enough memory, say) are the fit's, not run_chain's
  chain <- tryCatch(
    .Call(C_morvak_chain_new, job$Y, job$X, job$offset,
          as.double(start$beta), start$R, job$b0, job$B0, job$r0, job$R0,
          settings, as.integer(gen$seedarray), as.double(control$tune),
          ordinal_argument(job, start)),
    error = function(e) stop_arg(conditionMessage(e)))
  on.exit(.Call(C_morvak_chain_free, chain), add = TRUE)
  # The library's lines for latent draws returned as the truncation point are
  # held back and counted (fit_warnings() reports them once per fit).
  .Call(C_morvak_console_hold)
  held <- NULL
  on.exit(if (is.null(held)) .Call(C_morvak_console_release), add = TRUE)
  total <- iters$burnin + iters$mcmc
  if (show_progress)
    cli::cli_progress_bar(label, total = total, clear = TRUE,
                          format = "{cli::pb_name}{cli::pb_bar} {cli::pb_percent} | {cli::pb_eta_str}")
  began <- elapsed()
  done <- 0L
  piece <- first_piece
  threads <- job$threads
  while (done < total) {
    step <- min(piece, total - done)
    started <- elapsed()
    status <- .Call(C_morvak_chain_run, chain, as.integer(step), threads)
    took <- elapsed() - started
    done <- status[1L]
    if (status[3L] < threads) {
      message(sprintf(paste0("only %d of the %d threads asked for could be started (the system ",
                             "refused more: too little memory for their stacks?); the chain ",
                             "runs on %d, with the same draws"),
                      status[3L], threads, status[3L]))
      threads <- status[3L]
    }
    if (status[2L] > 0L) stop_non_finite(status[2L], job)
    piece <- next_piece(step, took)
    if (show_progress) cli::cli_progress_update(set = done)
  }
  held <- .Call(C_morvak_console_release)
  list(draws = .Call(C_morvak_chain_draws, chain),
       counts = .Call(C_morvak_chain_counts, chain),
       iterations = total, seconds = elapsed() - began,
       library_lines = held)
}

# One warning for the latent draws the chains' truncated normal sampler
# returned as the truncation point 0 (their means some 38 or more standard
# deviations beyond it, where the density underflows); other library lines
# are printed as they came.
report_latent_bounds <- function(runs) {
  held <- lapply(runs, `[[`, "library_lines")
  lines <- unlist(held)
  times <- unlist(lapply(held, attr, "times"))
  if (!length(lines)) return(invisible(0))
  at_bound <- grepl("Returning truncation point", lines, fixed = TRUE)
  other <- rep(lines[!at_bound], times[!at_bound])
  if (length(other)) cat(other, file = stderr(), sep = "\n")
  k <- sum(times[at_bound])
  if (k > 0)
    warning(sprintf(paste0(
      "%s latent draws were set to 0, the truncation point, because their conditional means lay ",
      "about 38 or more standard deviations beyond it: the linear predictor is extreme (a prior ",
      "mean 'b0' or coefficients far from 0, or a huge covariate or offset?)"),
      format(k, big.mark = ",")), call. = FALSE)
  invisible(k)
}

elapsed <- function() proc.time()[["elapsed"]]

# The size of the next piece: about piece_seconds of work, growing at most
# eightfold from one piece to the next.
next_piece <- function(step, took) {
  rate <- if (took > 0) step / took else Inf
  as.integer(max(1, min(8 * step, floor(piece_seconds * rate), .Machine$integer.max / 2)))
}

# The draws of an iteration were not finite, or its numbers broke down: with
# covariates and offsets of ordinary size the prior is to blame.
stop_non_finite <- function(iteration, job) {
  huge <- 1e50
  largest <- max(abs(range(job$X)))
  offset <- if (!is.null(job$offset)) abs(job$offset)
  causes <- c(
    if (largest > huge)
      sprintf(paste0("The covariates are probably too large (the largest is %s in absolute value): ",
                     "rescale them, for instance with scale(), and fit again."),
              format(largest, digits = 3)),
    if (!is.null(offset) && max(offset) > huge) {
      at <- which.max(offset)
      sprintf(paste0("The offset is probably too large (the largest is %s in absolute value, ",
                     "for subject %d): an offset enters the linear predictor as it is, ",
                     "so give it values on the scale of the latent variables and fit again."),
              format(offset[at], digits = 3), (at - 1L) %/% job$p + 1L)
    })
  cause <- if (length(causes)) paste(causes, collapse = " ")
           else "The prior ('b0', 'B0') is probably too extreme: give it values of a moderate size and fit again."
  stop_arg(sprintf("the sampler's draws became non-finite at iteration %d. %s", iteration, cause))
}

# Whether this build of morvak can sweep a chain's subjects on several
# threads (it was compiled with OpenMP).
threads_supported <- function() .Call(C_morvak_threads_supported)

# The number of threads a chain sweeps its subjects on: `threads`, or one
# with a warning where this build of morvak has no threads, or the machine's
# cores with a message where more are asked for (draws are the same
# whatever the number). More threads than cores gain nothing, and a number
# such as 64 can exhaust a memory limit with the threads' stacks.
check_threads <- function(threads, call, supported = threads_supported(),
                          cores = machine_cores()) {
  threads <- check_count(threads, "threads", 1L, call)
  if (threads > 1L && !supported) {
    warning(sprintf(paste0(
      "this build of morvak has no OpenMP support, so 'threads = %d' has no effect: ",
      "each chain runs on one thread (with the same draws)"), threads), call. = FALSE)
    return(1L)
  }
  if (!is.na(cores) && cores >= 1 && threads > cores) {
    message(sprintf(paste0("'threads = %d' is more than the %d cores of this machine: each chain ",
                           "runs on %d threads (with the same draws)"),
                    threads, as.integer(cores), as.integer(cores)))
    threads <- as.integer(cores)
  }
  threads
}

# The cores of this machine (NA where they cannot be told).
machine_cores <- function() parallel::detectCores()
