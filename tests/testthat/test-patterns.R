d <- three_responses(60, 51)
d$y2[c(2, 7)] <- NA
d$y3[7] <- NA
fit <- morvak(cbind(y1, y2, y3) ~ x, data = d, burnin = 30, mcmc = 30, seed = 2, verbose = FALSE)
nd <- data.frame(x = c(-0.5, 1.5))

test_that("pattern probabilities add up to 1 and agree with the margins", {
  total <- 0
  for (a in 0:1) for (b in 0:1) for (c in 0:1)
    total <- total + pattern_probability(fit, c(y1 = a, y2 = b, y3 = c), newdata = nd, summary = FALSE)
  # the draws of the default four chains, stacked
  expect_equal(total, matrix(1, 4 * 30, 2), ignore_attr = TRUE, tolerance = 1e-12)
  expect_equal(pattern_probability(fit, c(y3 = 1), newdata = nd, summary = FALSE),
               posterior_epred(fit, newdata = nd)[, , "y3"], ignore_attr = TRUE, tolerance = 1e-12)
  # unnamed: one value per response in order
  expect_identical(pattern_probability(fit, c(1, 0, 1), newdata = nd, summary = FALSE),
                   pattern_probability(fit, c(y1 = 1, y2 = 0, y3 = 1), newdata = nd, summary = FALSE))
})

test_that("a joint probability is the bivariate normal orthant probability of the draw", {
  skip_if_not_installed("mvtnorm")
  b <- as.matrix(fit)[7, ]
  eta <- c(b["y1:(Intercept)"] + 1.5 * b["y1:x"], b["y2:(Intercept)"] + 1.5 * b["y2:x"])
  r <- b["R(y1,y2)"]
  # P(y1 = 1, y2 = 0): latent (z1, -z2) below (eta1, -eta2), correlation -r
  ref <- mvtnorm::pmvnorm(upper = c(eta[1], -eta[2]), corr = matrix(c(1, -r, -r, 1), 2),
                          algorithm = mvtnorm::TVPACK(1e-15))[1]
  p <- pattern_probability(fit, c(y1 = 1, y2 = 0), newdata = nd, summary = FALSE)
  expect_equal(p[7, 2], ref, tolerance = 1e-9, ignore_attr = TRUE)
})

test_that("conditional probabilities are ratios of joint ones, summarised with intervals", {
  joint <- pattern_probability(fit, c(y1 = 1, y2 = 1), newdata = nd, summary = FALSE)
  given <- pattern_probability(fit, c(y2 = 1), newdata = nd, summary = FALSE)
  cond <- pattern_probability(fit, c(y1 = 1), given = c(y2 = 1), newdata = nd, summary = FALSE)
  expect_equal(cond, joint / given)
  s <- pattern_probability(fit, c(y1 = 1), given = c(y2 = 1), newdata = nd, probs = c(.05, .95))
  expect_identical(colnames(s), c("Estimate", "Est.Error", "Q5", "Q95"))
  expect_equal(s[, "Estimate"], colMeans(cond), ignore_attr = TRUE)
  expect_equal(s[2, "Q95"], quantile(cond[, 2], 0.95, names = FALSE))
  expect_identical(dim(pattern_probability(fit, c(y1 = 1))), c(60L, 4L))
})

test_that("pattern arguments are checked against the responses", {
  cases <- list(
    list(list(pattern = c(y4 = 1)), "'pattern' names 'y4', which is not a response; the responses are y1, y2, y3"),
    list(list(pattern = c(y1 = 2)), "the values in 'pattern' must be 0 or 1"),
    list(list(pattern = c(1, 0)), "an unnamed 'pattern' needs one value per response (3)"),
    list(list(pattern = c(y1 = 1), given = c(y1 = 0)), "y1 cannot be both in 'pattern' and in 'given'"),
    list(list(pattern = "y1"), "'pattern' must be a vector of 0/1 values named after the responses"),
    list(list(pattern = c(y1 = 1), type = "x"), "unused argument: type"))
  for (case in cases)
    expect_error(do.call(pattern_probability, c(list(fit), case[[1]])), case[[2]], fixed = TRUE)
})

test_that("a missing response's probability of being 1 given the subject's observed ones", {
  skip_if_not_installed("mvtnorm")
  mp <- missing_probability(fit)
  expect_identical(mp$row, c("2", "7", "7"))
  expect_identical(mp$response, c("y2", "y2", "y3"))
  # subject 2: y1 and y3 observed, y2 missing; per draw P(y2 = 1 | y1, y3)
  b <- as.matrix(fit)
  y <- unlist(d[2, c("y1", "y3")])
  per_draw <- vapply(seq_len(nrow(b)), function(s) {
    eta <- c(b[s, "y1:(Intercept)"], b[s, "y2:(Intercept)"], b[s, "y3:(Intercept)"]) +
      d$x[2] * c(b[s, "y1:x"], b[s, "y2:x"], b[s, "y3:x"])
    R <- diag(3); R[upper.tri(R)] <- b[s, 7:9]; R <- R + t(R) - diag(3)
    sg <- c(2 * y[1] - 1, 1, 2 * y[2] - 1)
    joint <- mvtnorm::pmvnorm(upper = sg * eta, corr = (sg %o% sg) * R,
                              algorithm = mvtnorm::TVPACK(1e-15))[1]
    observed <- mvtnorm::pmvnorm(upper = sg[-2] * eta[-2], corr = (sg[-2] %o% sg[-2]) * R[-2, -2],
                                 algorithm = mvtnorm::TVPACK(1e-15))[1]
    joint / observed
  }, 0)
  expect_equal(mp$probability[1], mean(per_draw), tolerance = 1e-9)
  # subject 7 has only y1: its missing responses' probabilities are P(y_j = 1 | y1)
  cond <- pattern_probability(fit, c(y3 = 1), given = c(y1 = d$y1[7]), newdata = d[7, ],
                              summary = FALSE)
  expect_equal(mp$probability[3], mean(cond), tolerance = 1e-12)
  complete <- update(fit, data = d[-c(2, 7), ])
  expect_identical(nrow(missing_probability(complete)), 0L)
})
