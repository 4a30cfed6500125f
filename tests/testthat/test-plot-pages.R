# Which pages plot() draws, and the labels of the correlation picture.

d <- three_responses(40, 406)
names(d)[names(d) == "y3"] <- "age_m2"
fit <- morvak(cbind(y1, y2, age_m2) ~ x, data = d, burnin = 5, mcmc = 10, seed = 3, verbose = FALSE)

test_that("parameters chosen with pars come without the correlation picture unless asked for", {
  pages <- function(...) length(plot(fit, file = file.path(tempdir(), "pages-%02d.png"), width = 600,
                                     height = 600, res = 50, ...))
  cases <- list(list(list(), 4L),                                 # 9 parameters, then the picture
                list(list(pars = c("y1:x", "R(y1,y2)")), 1L),
                list(list(pars = 1:5), 2L),
                list(list(pars = "y1:x", which = c("trace", "correlation")), 2L),
                list(list(pars = "y1:x", which = "correlation"), 1L))
  for (case in cases) expect_identical(do.call(pages, case[[1]]), case[[2]], info = deparse(case[[1]]))
})

test_that("the correlation picture leaves room for the longest response name", {
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = 400, height = 400)
  on.exit(grDevices::dev.off())
  graphics::par(mar = c(3.2, 3.2, 2, 0.8))  # the margins of a page of parameters
  csi <- graphics::par("csi")
  for (labels in list(c("y1", "age_m2"), c("a", "a_much_longer_response_name"))) {
    mar <- morvak:::label_margins(labels)
    # the labels are written mgp[2] lines from the plot region
    room <- (mar[1:2] - graphics::par("mgp")[2]) * csi
    expect_true(all(room > max(graphics::strwidth(labels, "inches"))), info = labels[2])
    expect_identical(mar[3:4], c(2, 0.8))
  }
  expect_invisible(plot(fit, which = "correlation"))
  expect_identical(graphics::par("mar"), c(3.2, 3.2, 2, 0.8))
})
