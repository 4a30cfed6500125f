# Shared by the tests of interrupts (test-package.R, test-threads.R) and of
# fits under resource limits (test-threads.R, test-bad-inputs.R).

# Runs the R code `child` in a separate Rscript, sends it SIGINT once it has
# printed "started", and returns its standard output lines ("hung" is added
# when it has not ended ten seconds later).
interrupted_child_output <- function(child) {
  script <- tempfile(fileext = ".R")
  out <- tempfile()
  on.exit(unlink(c(script, out)), add = TRUE)
  writeLines(child, script)
  shell <- paste(
    sprintf('"%s" --vanilla "%s" >"%s" 2>/dev/null &', file.path(R.home("bin"), "Rscript"),
            script, out),
    "pid=$!",
    sprintf('i=0; while ! grep -q started "%s" && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done', out),
    "sleep 0.3; kill -INT $pid",
    "i=0; while kill -0 $pid 2>/dev/null && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done",
    sprintf('if kill -0 $pid 2>/dev/null; then kill -KILL $pid; echo hung >>"%s"; fi', out),
    "wait $pid", sep = "\n")
  system2("sh", c("-c", shQuote(shell)))
  trimws(readLines(out))
}

# Runs the R code `child` in a separate Rscript under the shell's resource
# limits `limits` (ulimit arguments such as "-v 700000") and returns its
# output lines, standard error included, and then "exit <status>". NULL
# where the shell cannot set the limits.
limited_child_output <- function(child, limits) {
  script <- tempfile(fileext = ".R")
  out <- tempfile()
  on.exit(unlink(c(script, out)), add = TRUE)
  writeLines(child, script)
  shell <- paste(
    paste(sprintf("ulimit %s || exit 99", limits), collapse = "; "),
    sprintf('"%s" --vanilla "%s" >"%s" 2>&1', file.path(R.home("bin"), "Rscript"), script, out),
    sprintf('echo "exit $?" >>"%s"', out), sep = "\n")
  status <- system2("sh", c("-c", shQuote(shell)), stdout = FALSE, stderr = FALSE)
  if (identical(status, 99L)) return(NULL)
  trimws(readLines(out))
}
