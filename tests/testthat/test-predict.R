d <- three_responses(70, 31)
d$y2[c(3, 9)] <- NA
fit <- morvak(cbind(y1, y2, y3) ~ x + g, data = d, shared = "g", burnin = 30, mcmc = 60,
              chains = 2, seed = 5, verbose = FALSE)
nd <- data.frame(x = c(-1, 0, 2), g = factor(c("b", "a", "a"), levels = c("a", "b")),
                 row.names = c("r1", "r2", "r3"))
resp <- c("y1", "y2", "y3")

test_that("every prediction has its documented shape and names", {
  cases <- list(
    list(quote(predict(fit, nd)), c(3L, 4L, 3L), list(c("r1", "r2", "r3"),
                                                      c("Estimate", "Est.Error", "Q2.5", "Q97.5"), resp)),
    list(quote(predict(fit, nd, probs = c(.1, .5, .9))), c(3L, 5L, 3L), NULL),
    list(quote(predict(fit, nd, summary = FALSE)), c(120L, 3L, 3L), list(NULL, c("r1", "r2", "r3"), resp)),
    list(quote(predict(fit, nd, type = "link", draws = 10, summary = FALSE)), c(10L, 3L, 3L), NULL),
    list(quote(posterior_epred(fit, newdata = nd)), c(120L, 3L, 3L), NULL),
    list(quote(posterior_linpred(fit, newdata = nd)), c(120L, 3L, 3L), NULL),
    list(quote(posterior_predict(fit, newdata = nd, seed = 1)), c(120L, 3L, 3L), NULL),
    list(quote(posterior_epred(fit)), c(120L, 70L, 3L), NULL),
    list(quote(fitted(fit)), c(70L, 3L), list(as.character(1:70), resp)),
    list(quote(residuals(fit)), c(70L, 3L), NULL),
    list(quote(simulate(fit, nsim = 4, seed = 2)), c(70L, 3L, 4L),
         list(as.character(1:70), resp, paste0("sim_", 1:4))))
  for (case in cases) {
    value <- eval(case[[1]])
    expect_identical(dim(value), case[[2]], label = deparse(case[[1]]))
    if (!is.null(case[[3]]))
      expect_identical(unname(dimnames(value)), case[[3]], label = deparse(case[[1]]))
  }
})

test_that("probabilities and linear predictors are those of each draw", {
  b <- as.matrix(fit)
  eta <- b[, "y3:(Intercept)"] + 2 * b[, "y3:x"]  # row r3: x = 2, g = a
  expect_equal(posterior_linpred(fit, newdata = nd)[, "r3", "y3"], eta, ignore_attr = TRUE)
  expect_equal(posterior_epred(fit, newdata = nd)[, "r3", "y3"], pnorm(eta), ignore_attr = TRUE)
  expect_equal(posterior_linpred(fit, newdata = nd, transform = TRUE),
               posterior_epred(fit, newdata = nd))
  p <- posterior_epred(fit, newdata = nd)
  s <- predict(fit, nd, probs = c(0.1, 0.9))
  expect_equal(s[, "Estimate", ], apply(p, c(2, 3), mean))
  expect_equal(s["r1", "Est.Error", "y2"], sd(p[, "r1", "y2"]))
  expect_equal(s["r2", "Q90", "y1"], quantile(p[, "r2", "y1"], 0.9, names = FALSE))
  expect_equal(predict(fit, nd, type = "link")[, "Estimate", ],
               apply(posterior_linpred(fit, newdata = nd), c(2, 3), mean))
  # the data of the fit by default
  expect_equal(predict(fit, summary = FALSE), predict(fit, d, summary = FALSE), ignore_attr = TRUE)
  # draws = m takes m draws spread over all of them
  expect_equal(predict(fit, nd, summary = FALSE, draws = 3)[, "r1", "y1"],
               p[c(1, 60, 120), "r1", "y1"], tolerance = 0, ignore_attr = TRUE)
})

test_that("t-link probabilities are those of the scale mixture the model defines", {
  tfit <- morvak(cbind(y1, y2, y3) ~ x, data = d, link = "t", burnin = 0, mcmc = 1, seed = 1,
                 verbose = FALSE)
  tfit <- with_draws(tfit, c(0.8, -1.5, -0.4, 0.3, 0.1, 0.2, 0.2, 0, 0))
  eta <- c(0.8 - 1.5 * 0.5, -0.4 + 0.3 * 0.5, 0.1 + 0.2 * 0.5)
  set.seed(9)
  m <- 4e5
  w <- rgamma(m, 7.3 / 2, rate = 7.3 / 2)
  z <- sqrt(2.3885344 / w) * matrix(rnorm(3 * m), m)
  mc <- colMeans(sweep(z, 2, eta, "+") > 0)
  pr <- posterior_epred(tfit, newdata = data.frame(x = 0.5))
  expect_equal(as.vector(pr), mc, tolerance = 3e-3)
})

test_that("replicated responses come from the joint model: their correlation shows", {
  rfit <- with_draws(fit, c(rep(0, 7), 0.9, 0, 0))
  many <- data.frame(x = rep(0, 4000), g = factor("a", levels = c("a", "b")))
  yrep <- posterior_predict(rfit, newdata = many, seed = 3)
  # tetrachoric: the phi coefficient of two latent normals at 0 with correlation 0.9
  expect_equal(cor(yrep[1, , 1], yrep[1, , 2]), 2 / pi * asin(0.9), tolerance = 0.05)
  expect_equal(cor(yrep[1, , 1], yrep[1, , 3]), 0, tolerance = 0.05)
  expect_equal(mean(yrep), 0.5, tolerance = 0.03)
  expect_identical(posterior_predict(rfit, newdata = many[1:5, ], seed = 3),
                   posterior_predict(rfit, newdata = many[1:5, ], seed = 3))
})

test_that("fitted, residuals and simulate for the data of the fit", {
  f <- fitted(fit)
  expect_equal(f, apply(posterior_epred(fit), c(2, 3), mean), ignore_attr = TRUE)
  r <- residuals(fit)
  expect_true(all(is.na(r[c(3, 9), "y2"])))
  expect_equal(r[1, ], as.numeric(d[1, resp]) - f[1, ], ignore_attr = TRUE)
  s1 <- simulate(fit, nsim = 2, seed = 7)
  expect_identical(s1, simulate(fit, nsim = 2, seed = 7))
  expect_true(all(s1 %in% c(0, 1)))
  expect_identical(attr(s1, "seed"), 7)
  expect_error(residuals(fit, type = "pearson"), "only response residuals")
})

test_that("na.exclude pads fitted values and residuals, na.omit does not", {
  dm <- d
  dm$x[c(5, 6)] <- NA
  omit <- morvak(cbind(y1, y2, y3) ~ x, data = dm, burnin = 0, mcmc = 5, seed = 1, verbose = FALSE)
  exclude <- update(omit, na.action = na.exclude)
  expect_identical(nobs(omit), 68L)
  expect_identical(dim(fitted(omit)), c(68L, 3L))
  expect_identical(dim(fitted(exclude)), c(70L, 3L))
  expect_true(all(is.na(fitted(exclude)[5:6, ])))
  expect_true(all(is.na(residuals(exclude)[5:6, ])))
  expect_equal(fitted(exclude)[-(5:6), ], fitted(omit), ignore_attr = TRUE)
})

test_that("predictions refuse what they cannot use, in the user's names", {
  expect_error(predict(fit, nd, se.fit = TRUE), "unused argument: se.fit")
  expect_error(predict(fit, nd, interval = "confidence"), "unused argument: interval")
  expect_error(posterior_epred(fit, newdata = nd, ndraws = 5), "unused argument: ndraws")
  expect_error(predict(fit, data.frame(g = factor("a"))), "'newdata' lacks the variable 'x'")
  expect_error(predict(fit, data.frame(z = 1)), "lacks the variables 'x', 'g'")
  expect_error(predict(fit, transform(nd, x = c(1, NA, 2))), "missing covariates in 1 row(s), the first is row 2",
               fixed = TRUE)
  expect_error(predict(fit, nd, draws = 500), "'draws' (500) exceeds the 120 retained draws", fixed = TRUE)
  expect_error(predict(fit, nd, probs = 2), "'probs' must be probabilities")
  m <- morvak(Y = as.matrix(d[resp]), X = morvak:::response_design(cbind(x = d$x), 3), burnin = 0,
              mcmc = 3, seed = 1, verbose = FALSE)
  expect_error(predict(m, matrix(1, 3, 5)), "'newdata' must be a numeric matrix with 6 columns")
  expect_identical(dim(predict(m, m$X[1:6, ])), c(2L, 4L, 3L))
})
