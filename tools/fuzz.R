# Fuzzes morvak's R API and its raw .C and .Call entry points in child
# processes and reports crashes (signals), hangs (a call that the time limit
# cannot stop), sanitizer and valgrind reports, leaks of the package's memory
# and R errors that are not ordinary ones (see tools/fuzz-run.R for the
# outcomes). The cases come from tools/fuzz-cases.R; case i of a seed is the
# same on every run, so a finding can be replayed alone.
#
# Run it through tools/fuzz.sh, which builds the package for the mode first:
#   tools/fuzz.sh --mode asan --calls 3000        # AddressSanitizer + UBSan
#   tools/fuzz.sh --mode valgrind --calls 300     # memcheck, leaks
#   tools/fuzz.sh --mode asan --seed 1 --replay 123
# Options (all optional):
#   --mode asan|valgrind|plain   the build of the package and how R runs it
#   --lib DIR        the library holding that build (tools/fuzz.sh sets it)
#   --calls N        number of calls (default 1000)
#   --seed S         seed of the cases (default 1)
#   --first I        number of the first case (default 1)
#   --kinds api,raw  the R API, the raw entry points or both (default)
#   --jobs J         child processes at a time (default 4)
#   --batch B        cases per child process (default 40; valgrind 15)
#   --limited F      the share of child processes run short of memory
#                    (default 0.25; 0 for none): under asan no allocation of
#                    more than 64 MB succeeds, in plain mode the address
#                    space is limited to 1.5 GB (ulimit -v); valgrind cannot
#                    run so and ignores it
#   --timeout T      seconds per call before the time limit stops it
#                    (default 20; valgrind 300); a call still running
#                    max(10, T) seconds later is a hang and is killed
#   --out DIR        where the children's logs and the results go
#   --show I         print case I and stop
#   --replay I       run case I in this process (under the mode's runtime when
#                    started by tools/fuzz.sh) and print its outcome
# The exit status is 1 when anything was found, else 0.

fuzz_options <- function(args) {
  opts <- list(mode = "asan", lib = NULL, calls = 1000, seed = 1, first = 1, kinds = "api,raw",
               jobs = 4, batch = NULL, timeout = NULL, out = NULL, show = NULL, replay = NULL,
               limited = 0.25)
  while (length(args)) {
    key <- sub("^--", "", args[1L])
    if (!key %in% names(opts) || length(args) < 2L) stop("unknown option or missing value: ", args[1L])
    opts[[key]] <- args[2L]
    args <- args[-(1:2)]
  }
  for (k in c("calls", "seed", "first", "jobs", "batch", "timeout", "show", "replay", "limited"))
    if (!is.null(opts[[k]])) opts[[k]] <- as.numeric(opts[[k]])
  if (!opts$mode %in% c("asan", "valgrind", "plain")) stop("--mode must be asan, valgrind or plain")
  slow <- opts$mode == "valgrind"
  if (is.null(opts$batch)) opts$batch <- if (slow) 15 else 40
  if (is.null(opts$timeout)) opts$timeout <- if (slow) 300 else 20
  if (is.null(opts$out)) opts$out <- file.path("build", paste0("fuzz-", opts$mode), paste0("seed-", opts$seed))
  opts
}

script_dir <- function() {
  args <- commandArgs(FALSE)
  file <- sub("^--file=", "", grep("^--file=", args, value = TRUE)[1L])
  if (is.na(file)) file <- args[match("-f", args) + 1L]  # R -f tools/fuzz.R
  normalizePath(dirname(file))
}

# The environment and command of a child R process in each mode. R itself is
# not instrumented: the sanitizer runtime is preloaded, and LeakSanitizer's
# reports are kept only where the package's code allocated (see leaks()).
child_command <- function(opts, tools) {
  lib <- normalizePath(opts$lib)
  tmp <- file.path(opts$out, "tmp")
  dir.create(tmp, showWarnings = FALSE, recursive = TRUE)
  env <- c(R_LIBS = lib, R_C_BOUNDS_CHECK = "yes", LC_ALL = "C", TMPDIR = normalizePath(tmp), R_PROFILE_USER = "",
           NOT_CRAN = "true")
  r <- file.path(R.home("bin"), "R")
  if (opts$mode == "asan") {
    cxx <- system2(r, c("CMD", "config", "CXX17"), stdout = TRUE)
    asan <- system2(strsplit(cxx, " ")[[1L]][1L], "-print-file-name=libasan.so", stdout = TRUE)
    supp <- file.path(opts$out, "lsan.supp")
    writeLines(c("# programs the R front end runs (sed, uname)", "leak:/usr/bin/", "leak:/bin/"), supp)
    env <- c(env, LD_PRELOAD = asan,
             ASAN_OPTIONS = paste("detect_leaks=1", "halt_on_error=1", "abort_on_error=0",
                                  "allocator_may_return_null=1", "max_allocation_size_mb=3000",
                                  "detect_odr_violation=0", "print_summary=1", sep = ":"),
             LSAN_OPTIONS = paste0("suppressions=", normalizePath(supp), ":print_suppressions=0"),
             UBSAN_OPTIONS = "halt_on_error=1:print_stacktrace=1:print_summary=1")
  }
  # A child short of memory: the sanitizer's allocator returns NULL (and new
  # throws) beyond 64 MB; without a sanitizer the shell limits the address
  # space, which also stops threads from starting.
  limited_env <- env
  if (opts$mode == "asan")
    limited_env["ASAN_OPTIONS"] <- sub("max_allocation_size_mb=[0-9]+", "max_allocation_size_mb=64",
                                       env[["ASAN_OPTIONS"]])
  env_prefix <- function(env) paste("env", paste0(names(env), "=", shQuote(env), collapse = " "))
  limit <- if (opts$mode == "plain") "ulimit -v 1500000; " else ""
  debugger <- if (opts$mode == "valgrind") {
    paste("-d valgrind", shQuote(paste("--debugger-args=--leak-check=full",
                                       "--show-leak-kinds=definite,indirect",
                                       "--errors-for-leak-kinds=definite --num-callers=40",
                                       "--track-origins=no")))
  } else ""
  function(first, last, err, status, limited = FALSE) {
    sprintf("%s%s %s %s --vanilla --slave -f %s --args child %s %s %d %d %s %s > /dev/null 2> %s; echo $? > %s",
            if (limited) limit else "", env_prefix(if (limited) limited_env else env), r, debugger, shQuote(file.path(tools, "fuzz-run.R")), shQuote(tools),
            format(opts$seed, scientific = FALSE), as.integer(first), as.integer(last),
            format(opts$timeout), opts$kinds, shQuote(err), shQuote(status))
  }
}

# ---------------------------------------------------------------------------
# Reading a child's standard error

markers <- function(lines) {
  m <- regmatches(lines, regexec("^@@fuzz ([A-Z]+) ?(.*)$", lines))
  hit <- lengths(m) > 0L
  data.frame(line = which(hit), what = vapply(m[hit], `[`, "", 2L),
             rest = vapply(m[hit], `[`, "", 3L), stringsAsFactors = FALSE)
}

sanitizer_pattern <- paste0("ERROR: AddressSanitizer|runtime error: |ERROR: LeakSanitizer: (?!detected memory leaks)|",
                            "AddressSanitizer:DEADLYSIGNAL")
valgrind_pattern <- paste0("^==[0-9]+== (Invalid (read|write|free)|Mismatched free|Conditional jump|",
                           "Use of uninitialised|Syscall param|Source and destination overlap|",
                           "Argument '[a-z]+' of function|Invalid alignment|Jump to the invalid|",
                           "Process terminating)")
# A stack frame in the package: its library, or one of its C++ sources as
# the sanitizers ("entry/fit.cpp:12") or valgrind ("(fit.cpp:12)") name them.
package_frame <- "morvak\\.so|(library|sampler|entry|models)/[A-Za-z_]+\\.(cpp|h)|\\([A-Za-z_]+\\.(cpp|h):[0-9]+\\)"
crash_pattern <- "\\*\\*\\* caught (segfault|illegal operation|bus error)|terminate called|R is aborting|Segmentation fault"

# The first report in lines[from:to], with the first frame in the package.
first_report <- function(lines, from, to, pattern) {
  if (to < from) return(NULL)
  span <- lines[from:to]
  at <- grep(pattern, span, perl = TRUE)
  if (!length(at)) return(NULL)
  head <- sub("^==[0-9]+== ", "", span[at[1L]])
  rest <- span[seq.int(at[1L], min(length(span), at[1L] + 60L))]
  frame <- grep(package_frame, rest[-1L], value = TRUE)[1L]
  one_line(c(head, if (!is.na(frame)) paste("at", frame_text(frame))))
}

# A frame line without valgrind's process prefix and its "at" or "by".
frame_text <- function(line) sub("^(at|by) ", "", trimws(sub("^==[0-9]+==", "", line)))

one_line <- function(text, width = 400L) {
  text <- gsub("[[:space:]]+", " ", paste(text, collapse = " "))
  if (nchar(text) > width) paste0(substr(text, 1L, width), "...") else text
}

# Leak records in which the package's code allocated: LeakSanitizer's
# "Direct/Indirect leak of N byte(s)" blocks and valgrind's "definitely /
# indirectly lost" records. Returns c(bytes, records) and the first record.
leaks <- function(lines) {
  starts <- grep("(Direct|Indirect) leak of [0-9]+ byte|bytes in [0-9,]+ blocks are (definitely|indirectly) lost",
                 lines)
  bytes <- 0
  count <- 0L
  first <- NULL
  for (s in starts) {
    stop_at <- s + 1L
    while (stop_at <= length(lines) && nzchar(trimws(sub("^==[0-9]+==", "", lines[stop_at])))) stop_at <- stop_at + 1L
    block <- lines[s:(stop_at - 1L)]
    if (!any(grepl(package_frame, block[-1L]))) next
    b <- as.numeric(gsub(",", "", regmatches(block[1L], regexpr("[0-9,]+(?= (byte|bytes))", block[1L], perl = TRUE))))
    bytes <- bytes + b
    count <- count + 1L
    if (is.null(first)) first <- one_line(c(sub("^==[0-9]+== ", "", block[1L]),
                                            paste("at", frame_text(grep(package_frame, block[-1L],
                                                                        value = TRUE)[1L]))))
  }
  list(bytes = bytes, records = count, first = first)
}

# Outcomes of the cases a finished child ran, and the ids it did not reach.
child_results <- function(job, hung) {
  lines <- if (file.exists(job$err)) readLines(job$err, warn = FALSE) else character()
  lines <- iconv(lines, "", "UTF-8", sub = "?")
  mk <- markers(lines)
  status <- suppressWarnings(as.integer(readLines(job$status, warn = FALSE)[1L]))
  rows <- list()
  begun <- mk[mk$what == "BEGIN", ]
  ended <- mk[mk$what == "END", ]
  valgrind_mode <- job$mode == "valgrind"
  for (b in seq_len(nrow(begun))) {
    id <- as.integer(begun$rest[b])
    from <- begun$line[b] + 1L
    e <- ended[as.integer(sub(" .*", "", ended$rest)) == id, ]
    if (nrow(e)) {
      parts <- regmatches(e$rest[1L], regexec("^([0-9]+) ([a-z]+) ([0-9.]+) ?(.*)$", e$rest[1L]))[[1L]]
      outcome <- parts[3L]
      seconds <- as.numeric(parts[4L])
      message <- parts[5L]
      to <- e$line[1L] - 1L
      report <- first_report(lines, from, to, sanitizer_pattern)
      if (!is.null(report)) { outcome <- "sanitizer"; message <- report }
      if (valgrind_mode) {
        report <- first_report(lines, from, to, valgrind_pattern)
        if (!is.null(report)) { outcome <- "valgrind"; message <- report }
      }
    } else {
      seconds <- NA_real_
      to <- length(lines)
      if (identical(hung, id)) {
        outcome <- "hang"
        message <- sprintf("still running after the time limit and %d s more; killed", job$grace)
      } else {
        outcome <- "crash"
        message <- sprintf("the child ended with status %s", status)
        report <- first_report(lines, from, to, sanitizer_pattern)
        if (!is.null(report)) {
          outcome <- if (grepl("SEGV|DEADLYSIGNAL|stack-overflow", report)) "crash" else "sanitizer"
          message <- report
        } else if (valgrind_mode && !is.null(report <- first_report(lines, from, to, valgrind_pattern))) {
          outcome <- "valgrind"
          message <- report
        } else if (!is.null(report <- first_report(lines, from, to, crash_pattern))) {
          message <- report
        }
      }
    }
    rows[[length(rows) + 1L]] <- data.frame(id = id, outcome = outcome, seconds = seconds,
                                            limited = job$limited, message = message,
                                            stringsAsFactors = FALSE)
  }
  done <- if (length(rows)) do.call(rbind, rows) else NULL
  list(results = done, missing = setdiff(seq.int(job$first, job$last), done$id),
       ready = any(mk$what == "READY"), finished = any(mk$what == "DONE"),
       leaks = if (any(mk$what == "DONE")) leaks(lines) else NULL,
       status = status, tail = utils::tail(lines, 30L))
}

# ---------------------------------------------------------------------------
# Running the children

run_children <- function(opts, tools, ids) {
  command <- child_command(opts, tools)
  logs <- file.path(opts$out, "children")
  dir.create(logs, showWarnings = FALSE, recursive = TRUE)
  grace <- max(10, opts$timeout)
  startup_limit <- if (opts$mode == "valgrind") 900 else 180
  queue <- split(ids, ceiling(seq_along(ids) / opts$batch))
  running <- list()
  results <- list()
  leak_total <- list(bytes = 0, records = 0L, first = NULL)
  startup_failures <- 0L
  serial <- 0L
  progress_at <- 0
  while (length(queue) || length(running)) {
    while (length(queue) && length(running) < opts$jobs) {
      batch <- queue[[1L]]
      queue <- queue[-1L]
      serial <- serial + 1L
      # every 1/limited-th child (by its serial number) short of memory
      limited <- opts$mode != "valgrind" && opts$limited > 0 &&
        floor(serial * opts$limited) > floor((serial - 1L) * opts$limited)
      job <- list(first = min(batch), last = max(batch), mode = opts$mode, grace = grace,
                  limited = limited,
                  err = file.path(logs, sprintf("child-%05d.err", serial)),
                  status = file.path(logs, sprintf("child-%05d.status", serial)),
                  started = Sys.time(), current = NA_integer_, since = Sys.time(), killed = NULL,
                  pid = NA_integer_)
      unlink(c(job$err, job$status))
      system2("sh", c("-c", shQuote(command(job$first, job$last, job$err, job$status, job$limited))),
              wait = FALSE)
      running[[as.character(serial)]] <- job
    }
    Sys.sleep(0.2)
    for (key in names(running)) {
      job <- running[[key]]
      finished <- file.exists(job$status) && length(readLines(job$status, warn = FALSE))
      if (!finished) {
        lines <- if (file.exists(job$err)) readLines(job$err, warn = FALSE) else character()
        mk <- markers(lines)
        if (is.na(job$pid) && any(mk$what == "PID")) job$pid <- as.integer(mk$rest[mk$what == "PID"][1L])
        begun <- as.integer(mk$rest[mk$what == "BEGIN"])
        ended <- as.integer(sub(" .*", "", mk$rest[mk$what == "END"]))
        current <- setdiff(begun, ended)
        current <- if (length(current)) current[1L] else NA_integer_
        if (!identical(current, job$current)) { job$current <- current; job$since <- Sys.time() }
        waited <- as.numeric(difftime(Sys.time(), job$since, units = "secs"))
        never_ready <- !any(mk$what == "READY") &&
          as.numeric(difftime(Sys.time(), job$started, units = "secs")) > startup_limit
        if (is.null(job$killed) && !is.na(job$pid) &&
            ((!is.na(current) && waited > opts$timeout + grace) || never_ready)) {
          tools::pskill(job$pid, tools::SIGKILL)
          job$killed <- if (is.na(current)) -1L else current
        }
        running[[key]] <- job
        next
      }
      running[[key]] <- NULL
      got <- child_results(job, job$killed)
      if (!is.null(got$results)) results[[length(results) + 1L]] <- got$results
      if (!is.null(got$leaks) && got$leaks$records > 0L) {
        leak_total$bytes <- leak_total$bytes + got$leaks$bytes
        leak_total$records <- leak_total$records + got$leaks$records
        if (is.null(leak_total$first))
          leak_total$first <- sprintf("cases %d-%d: %s", job$first, job$last, got$leaks$first)
      }
      if (!got$ready) {
        startup_failures <- startup_failures + 1L
        if (startup_failures > 3L)
          stop("children keep failing before their first case; the last ended so:\n",
               paste(got$tail, collapse = "\n"))
      }
      if (length(got$missing)) queue <- c(list(got$missing), queue)
    }
    done <- sum(vapply(results, nrow, 1L))
    if (done >= progress_at + 200 || (!length(queue) && !length(running))) {
      progress_at <- done
      cat(sprintf("%d of %d calls\n", done, length(ids)))
    }
  }
  list(results = do.call(rbind, results), leaks = leak_total)
}

# ---------------------------------------------------------------------------
# The report

finding_outcomes <- c("interrupt", "library", "entry", "unchecked", "nonfinite", "imbalance", "state",
                      "console", "crash", "hang", "sanitizer", "valgrind")

summary_table <- function(results) {
  columns <- c("ok", "error", "timelimit", "unclean", "crash", "hang", "sanitizer", "valgrind")
  unclean <- c("interrupt", "library", "entry", "unchecked", "nonfinite", "imbalance", "state", "console")
  group <- ifelse(results$outcome %in% unclean, "unclean", results$outcome)
  by_target <- split(group, paste(results$kind, results$target, sep = ":"))
  tab <- t(vapply(by_target, function(g) c(calls = length(g), vapply(columns, function(c) sum(g == c), 1)),
                  numeric(length(columns) + 1L)))
  tab <- rbind(tab, total = colSums(tab))
  storage.mode(tab) <- "integer"
  tab
}

report <- function(opts, results, leaks, seconds) {
  cat(sprintf("\nmorvak fuzz: mode %s, seed %s, cases %d to %d, %d jobs, %.0f s on %s cores\n\n",
              opts$mode, format(opts$seed), as.integer(opts$first), as.integer(opts$first + opts$calls - 1),
              as.integer(opts$jobs), seconds, parallel::detectCores()))
  print(summary_table(results))
  limited <- results[!is.na(results$limited) & results$limited, ]
  cat(sprintf("\n%d calls ran in children short of memory (%d findings among them)\n", nrow(limited),
              sum(limited$outcome %in% finding_outcomes)))
  cat(sprintf("\nleaks of the package's memory: %.0f bytes in %d records%s\n", leaks$bytes,
              leaks$records, if (!is.null(leaks$first)) paste0("; first: ", leaks$first) else ""))
  found <- results[results$outcome %in% finding_outcomes, ]
  if (nrow(found)) {
    cat("\nfindings (one line each for the same target, outcome and message):\n")
    key <- paste(found$target, found$outcome, gsub("0x[0-9a-f]+|[0-9.e+-]+", "#", found$message))
    first <- found[!duplicated(key), ]
    counts <- table(key)[key[!duplicated(key)]]
    for (i in seq_len(nrow(first))) {
      cat(sprintf("  %-22s %-9s x%-4d case %-6d %s\n", first$target[i], first$outcome[i],
                  as.integer(counts[i]), first$id[i], substr(first$message[i], 1L, 240L)))
    }
    cat(sprintf("\nreplay one: tools/fuzz.sh --mode %s --seed %s --kinds %s --replay <case>\n",
                opts$mode, format(opts$seed), opts$kinds))
  }
  utils::write.table(results, file.path(opts$out, "results.tsv"), sep = "\t", quote = FALSE,
                     row.names = FALSE)
  cat(sprintf("all outcomes: %s\n", file.path(opts$out, "results.tsv")))
  nrow(found) > 0L || leaks$records > 0L
}

# ---------------------------------------------------------------------------

main <- function() {
  opts <- fuzz_options(commandArgs(trailingOnly = TRUE))
  tools <- script_dir()
  source(file.path(tools, "fuzz-cases.R"), local = globalenv())
  source(file.path(tools, "fuzz-run.R"), local = globalenv())
  kinds <- strsplit(opts$kinds, ",", fixed = TRUE)[[1L]]
  one <- if (!is.null(opts$show)) opts$show else opts$replay
  if (!is.null(one)) {
    case <- fuzz_case(opts$seed, one, kinds)
    cat(sprintf("case %d (%s, %s):\n", as.integer(one), case$kind, case$target))
    cat(deparse(case$expr, width.cutoff = 100L, control = c("keepNA", "keepInteger", "niceNames",
                                                            "showAttributes")), sep = "\n")
    if (!is.null(opts$replay)) {
      suppressPackageStartupMessages(library(morvak))
      result <- run_case(case, fuzz_fixtures(), opts$timeout)
      cat(sprintf("\noutcome: %s (%.2f s) %s\n", result$outcome, result$seconds, result$message %||% ""))
    }
    return(invisible(0L))
  }
  if (is.null(opts$lib)) stop("--lib is needed (tools/fuzz.sh builds the package and sets it)")
  dir.create(opts$out, showWarnings = FALSE, recursive = TRUE)
  ids <- seq.int(opts$first, length.out = opts$calls)
  meta <- do.call(rbind, lapply(ids, function(i) {
    case <- fuzz_case(opts$seed, i, kinds)
    data.frame(id = i, target = case$target, kind = case$kind, stringsAsFactors = FALSE)
  }))
  started <- proc.time()[["elapsed"]]
  run <- run_children(opts, tools, ids)
  results <- merge(meta, run$results, by = "id", all.x = TRUE)
  results$outcome[is.na(results$outcome)] <- "crash"
  found <- report(opts, results, run$leaks, proc.time()[["elapsed"]] - started)
  quit(save = "no", status = if (found) 1L else 0L)
}

`%||%` <- function(a, b) if (is.null(a)) b else a

main()
