# Each case is list(call, message): the call must fail with an error whose
# message contains the text, and leave R's random number state as it was
# (nothing drawn before the refusal).
expect_refused_before_drawing <- function(cases, env = parent.frame()) {
  for (case in cases) {
    set.seed(5)
    before <- .Random.seed
    expect_error(eval(case[[1]], env), case[[2]], fixed = TRUE,
                 label = deparse(case[[1]]))
    expect_identical(.Random.seed, before, label = deparse(case[[1]]))
  }
}

# Evaluates expr and returns its value, the messages of the warnings it gave
# (muffled) and what it printed on either console.
with_console <- function(expr) {
  warned <- character(0)
  errors <- character(0)
  output <- utils::capture.output(
    errors <- utils::capture.output(
      value <- withCallingHandlers(expr, warning = function(w) {
        warned <<- c(warned, conditionMessage(w))
        invokeRestart("muffleWarning")
      }), type = "message"))
  list(value = value, warnings = warned, console = c(output, errors))
}
