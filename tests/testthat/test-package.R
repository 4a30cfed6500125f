# The compiled code as built and loaded into R. What R raises while it runs
# reaches the user as R raised it, once the compiled code has cleaned up: an
# error stays an error (try() catches it) and an interrupt stays an
# interrupt. The long draws below poll R every 65536 draws and take seconds
# if nothing stops them. And the build keeps the draws of a seed the same on
# every processor.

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
  # Wide margins: each draw's mass table takes millions of steps (about a
  # minute for these 1000 draws), polled as often; a table left half built
  # by the stop is not used again.
  wide <- function(n, psi) rnchypgeom(n, m1 = 1e9, n1 = 2e9, n2 = 2.1e9, psi = psi, seed = 1)
  first <- wide(1, 0.275)
  started <- proc.time()[["elapsed"]]
  setTimeLimit(elapsed = 0.3, transient = TRUE)
  result <- try(wide(1000, c(0.275, 0.00154, 6.65, 108, 328)), silent = TRUE)
  setTimeLimit()
  expect_lt(proc.time()[["elapsed"]] - started, 10)
  expect_s3_class(result, "try-error")
  expect_match(conditionMessage(attr(result, "condition")), "time limit")
  expect_identical(wide(1, 0.275), first)
})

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

# The C library's exp and log round differently on other systems, so the
# pinned values hold where they were drawn: with glibc.
uses_glibc <- function() {
  version <- tryCatch(system2("ldd", "--version", stdout = TRUE, stderr = TRUE),
                      error = function(e) "", warning = function(w) "")
  any(grepl("GLIBC|GNU libc", version, ignore.case = TRUE))
}

test_that("a seed gives the same draws to the last bit, whatever the processor", {
  skip_if_not(uses_glibc(), "the pinned draws were computed with glibc")
  # Truncated normals by inversion (the normal distribution function and its
  # inverse). Built with fused multiply-adds, four of the eight differ.
  mean <- c(0.3, -1.2)
  var <- c(2.89, 0.5, 4)
  below <- c(-0.2, -Inf, 1)
  above <- c(2.5, 0.7, Inf)
  out <- .C(C_rtnormFromR, out = double(8), n = 8L, mean, length(mean), var,
            length(var), below, length(below), above, length(above),
            uselecuyer = 0L, seedarray = c(11L, 0L, 0L, 0L, 0L, 0L),
            lecuyerstream = 1L, NAOK = TRUE)$out
  expect_identical(sprintf("%a", out), c(
    "0x1.a392e980a11b3p-3", "-0x1.207eaff40cb22p+1", "0x1.09aee0c322a3fp+0",
    "0x1.e5f256d36ea9ap-1", "-0x1.35971f880e0cp-7", "0x1.429b8922b7ba1p+0",
    "0x1.7fd2f88c5da84p+0", "-0x1.89c10682aa7p-3"))
})
