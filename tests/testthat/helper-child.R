# Shared by the tests of interrupts (test-package.R, test-threads.R).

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
