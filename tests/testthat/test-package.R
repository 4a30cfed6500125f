test_that("the shared library is loaded and registers its entry points", {
  dll <- getLoadedDLLs()[["morvak"]]
  expect_false(is.null(dll))
  routines <- getDLLRegisteredRoutines(dll)
  expect_true(length(routines$.C) >= 1)
})
