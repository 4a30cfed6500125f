library(testthat)
library(morvak)

test_check("morvak")
