# Posterior predictive checks: what the plots compare must be the data and
# the replicated data of posterior_predict(), arranged per response or per
# joint pattern.

d <- three_responses(70, 401)
d$y2[1:5] <- NA
fit <- morvak(cbind(y1, y2, y3) ~ x, data = d, burnin = 10, mcmc = 30, seed = 4, verbose = FALSE)
yrep <- posterior_predict(fit, seed = 9)

test_that("the bars of each response count its observed 0s and 1s, missing responses left out", {
  p <- pp_check(fit, seed = 9)
  expect_s3_class(p, "ggplot")
  data <- as.data.frame(p$data)
  for (y in c("y1", "y2", "y3")) {
    obs <- d[[y]][!is.na(d[[y]])]
    rows <- data[data$group == y, ]
    expect_identical(rows$y_obs[order(rows$x)], c(sum(obs == 0), sum(obs == 1)))
    # the replicated counts of 1s at the observed cells, their median
    ones <- rowSums(yrep[, !is.na(d[[y]]), y])
    expect_equal(unname(rows$m[rows$x == 1]), median(ones))
  }
  axis <- ggplot2::ggplot_build(p)$layout$panel_params[[1]]$x$get_labels()
  expect_identical(axis[!is.na(axis)], c("0", "1"))
  one <- pp_check(fit, responses = "y2", seed = 9)
  expect_identical(as.data.frame(one$data)$y_obs, c(sum(d$y2 == 0, na.rm = TRUE), sum(d$y2 == 1, na.rm = TRUE)))
})

test_that("the statistic of each response is computed on the replicated data of each draw", {
  p <- pp_check(fit, type = "stat", seed = 9, binwidth = 0.02)
  data <- as.data.frame(p$data)
  for (y in c("y1", "y3")) {
    expect_equal(data$value[data$group == y], rowMeans(yrep[, , y]))
  }
  expect_equal(data$value[data$group == "y2"], rowMeans(yrep[, !is.na(d$y2), "y2"]))
  # by default each proportion k/m has its own bin
  default <- pp_check(fit, type = "stat", seed = 9)
  widths <- unlist(lapply(default$layers, function(l) l$stat_params$binwidth))
  expect_equal(widths, 1 / 70)
  sums <- as.data.frame(pp_check(fit, type = "stat", stat = "sum", responses = 3, seed = 9,
                                 binwidth = 1)$data)
  expect_equal(sums$value[sums$variable != "y"], rowSums(yrep[, , "y3"]))
})

test_that("the pattern check counts the joint patterns of the complete subjects", {
  p <- pp_check(fit, type = "patterns", seed = 9)
  data <- as.data.frame(p$data)
  complete <- !is.na(d$y2)
  code <- 4 * d$y1 + 2 * d$y2 + d$y3
  observed <- table(factor(code[complete], levels = 0:7))
  expect_identical(data$y_obs, as.vector(observed[as.character(data$x)]))
  rep_code <- 4 * yrep[, complete, 1] + 2 * yrep[, complete, 2] + yrep[, complete, 3]
  expect_equal(unname(data$m[data$x == 7]), median(rowSums(rep_code == 7)))
  labels <- ggplot2::ggplot_build(p)$layout$panel_params[[1]]$x$get_labels()
  expect_true(all(c("000", "111") %in% labels))
  # a pattern of two responses
  two <- as.data.frame(pp_check(fit, type = "patterns", responses = c("y1", "y3"), seed = 9)$data)
  expect_identical(sum(two$y_obs), nrow(d))
  expect_identical(two$y_obs[two$x == 3], sum(d$y1 == 1 & d$y3 == 1))
})

test_that("pp_check refuses what it cannot check, in the user's terms", {
  cases <- list(
    list(quote(pp_check(fit, type = "dens")), "'type' must be \"bars\" or \"stat\" or \"patterns\""),
    list(quote(pp_check(fit, responses = "y9")), "'responses' must name or number responses of the fit: y1, y2, y3"),
    list(quote(pp_check(fit, responses = 4)), "'responses' must name or number"),
    list(quote(pp_check(fit, type = "stat", stat = 3)), "'stat' must be a function or the name of one"),
    list(quote(pp_check(fit, draws = 1000)), "'draws' (1000) exceeds the 120 retained draws"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
  # eleven responses have too many patterns to show
  set.seed(11)
  Y11 <- matrix(rbinom(40 * 11, 1, 0.5), 40, 11, dimnames = list(NULL, paste0("y", 1:11)))
  wide <- morvak(Y = Y11, X = morvak:::response_design(cbind(x = rnorm(40)), 11), burnin = 5,
                 mcmc = 10, seed = 1, verbose = FALSE)
  expect_error(pp_check(wide, type = "patterns"), "at most 10 responses (11 give 2048 patterns)", fixed = TRUE)
  allmiss <- fit
  allmiss$Y[, 2] <- NA
  expect_error(pp_check(allmiss, type = "patterns"), "no subject has all the chosen responses observed")
})
