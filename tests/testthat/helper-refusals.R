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
