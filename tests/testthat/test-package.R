# What R raises while compiled code runs reaches the user as R raised it,
# once the compiled code has cleaned up: an error stays an error (try()
# catches it) and an interrupt stays an interrupt. The draws below poll R
# every 65536 draws and take seconds if nothing stops them.

test_that("a time limit reached during a draw is an error that try() catches", {
  setTimeLimit(elapsed = 0.3, transient = TRUE)
  result <- try(rtnorm(4e6, lower = 8, method = "combo"), silent = TRUE)
  setTimeLimit()
  expect_s3_class(result, "try-error")
  condition <- attr(result, "condition")
  expect_true(inherits(condition, "error") && !inherits(condition, "interrupt"))
  expect_match(conditionMessage(condition), "time limit")
  # The session goes on drawing.
  expect_length(rtnorm(3, lower = 8, method = "combo"), 3L)
})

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

test_that("an interrupt during a draw stays an interrupt", {
  skip_on_os("windows")
  skip_on_cran()
  lib <- dirname(find.package("morvak"))
  output <- interrupted_child_output(c(
    sprintf('library(morvak, lib.loc = "%s")', lib),
    'cat("started\\n")',
    'r <- tryCatch(rtnorm(1e6, lower = 8, method = "slice", iter = 100L),',
    '              interrupt = function(e) "interrupt", error = function(e) "error")',
    'cat(if (is.character(r)) r else "finished", "\\n")'))
  expect_equal(output, c("started", "interrupt"))
})
