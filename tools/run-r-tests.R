# Runs the package's testthat suite against the installed package and fails
# the process when any test fails.
library(testthat)
library(morvak)
results <- test_dir("tests/testthat", package = "morvak", load_package = "installed",
                    reporter = ProgressReporter$new(show_praise = FALSE),
                    stop_on_failure = TRUE)
df <- as.data.frame(results)
cat(sprintf("%d passed, %d failed, %d skipped\n",
            sum(df$nb) - sum(df$failed) - sum(df$skipped), sum(df$failed), sum(df$skipped)))
