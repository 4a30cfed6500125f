d <- three_responses(80, 202)
d$z <- rnorm(80)
fit <- morvak(cbind(y1, y2, y3) ~ x + z + g, data = d, shared = "g", burnin = 50, mcmc = 200,
              chains = 2, seed = 8, verbose = FALSE)

# Draws replaced by independent normal draws (mixed perfectly) or by chains
# centred apart (not converged), to see the diagnostics react.
fake_chains <- function(fit, shift = 0) {
  set.seed(1)
  names <- colnames(as.matrix(fit))
  chain <- function(c) coda::mcmc(matrix(rnorm(1000 * length(names), mean = (c - 1) * shift, sd = 0.1),
                                         1000, dimnames = list(NULL, names)))
  fit$draws <- coda::mcmc.list(chain(1), chain(2))
  fit
}

test_that("summary reports posterior's rank-normalised R-hat and bulk and tail ESS per parameter", {
  s <- suppressWarnings(summary(fit))
  expect_s3_class(s, "summary.morvak")
  st <- s$statistics
  all <- as.matrix(fit)
  expect_identical(rownames(st), colnames(all))
  expect_identical(colnames(st), c("Mean", "SD", "2.5%", "50%", "97.5%", "Rhat", "Bulk_ESS", "Tail_ESS"))
  expect_equal(st[, "Mean"], colMeans(all))
  expect_equal(st[, "SD"], apply(all, 2, sd))
  expect_equal(st[, "97.5%"], apply(all, 2, quantile, 0.975, names = FALSE), ignore_attr = TRUE)
  chains <- sapply(fit$draws, function(ch) ch[, "R(y1,y2)"])
  expect_equal(st["R(y1,y2)", "Rhat"], posterior::rhat(chains))
  expect_equal(st["R(y1,y2)", "Bulk_ESS"], posterior::ess_bulk(chains))
  expect_equal(st["y1:x", "Tail_ESS"], posterior::ess_tail(sapply(fit$draws, function(ch) ch[, "y1:x"])))
  expect_identical(colnames(suppressWarnings(summary(fit, quantiles = 0.9))$statistics)[3], "90%")
  out <- capture.output(print(s))
  expect_true(any(grepl("^Coefficients:", out)))
  expect_true(any(grepl("^Correlations:", out)))
  expect_true(any(grepl("Bulk_ESS", out)))
  expect_true(any(grepl("R(y1,y2)", out, fixed = TRUE)))
  expect_true(any(grepl("Gibbs sampler, 2 correlation moves per iteration", out)))
})

test_that("the printed summary shows R-hat to three decimals and whole effective sizes", {
  s <- suppressWarnings(summary(fit))
  s$statistics[, "Rhat"] <- 1.0034
  s$statistics[, "Bulk_ESS"] <- 1774.4
  s$statistics["y1:x", "Tail_ESS"] <- NA
  local_reproducible_output(width = 200)
  for (digits in c(2L, 3L, 7L)) {
    line <- grep("^y1:x ", capture.output(print(s, digits = digits)), value = TRUE)
    expect_match(line, " 1.003 +1774 +NA$", label = sprintf("digits = %d: %s", digits, line))
  }
})

test_that("summary warns, naming the parameters, when R-hat exceeds 1.01 or bulk ESS is below 400", {
  expect_silent(summary(fake_chains(fit)))
  expect_warning(summary(fake_chains(fit, shift = 1)),
                 "R-hat above 1.01 for y1:(Intercept), y1:x, y1:z", fixed = TRUE)
  short <- fake_chains(fit)
  short$draws <- coda::mcmc.list(lapply(short$draws, function(ch) coda::mcmc(ch[1:100, ])))
  expect_warning(summary(short), "bulk effective sample size below 400 for y1:(Intercept)", fixed = TRUE)
})

test_that("a fit with one retained draw still summarises, and plot says why it cannot draw", {
  one <- morvak(cbind(y1, y2, y3) ~ x, data = d, burnin = 5, mcmc = 1, chains = 1, seed = 2,
                verbose = FALSE)
  expect_warning(s <- summary(one), "a single retained draw")
  expect_equal(s$statistics[, "Mean"], as.matrix(one)[1, ])
  expect_true(all(is.na(s$statistics[, c("SD", "Rhat", "Bulk_ESS")])))
  expect_output(print(s), "Correlations")
  pdf(NULL)
  on.exit(dev.off())
  expect_error(plot(one), "need at least 2 retained draws per chain; this fit has 1")
  expect_invisible(plot(one, which = "correlation"))
})

test_that("print, coef as mean or median, vcov, confint and as.mcmc", {
  out <- capture.output(print(fit))
  expect_true(any(grepl("Multivariate probit model", out)))
  expect_true(any(grepl("80 subjects, 3 responses (0 missing), 10 coefficients, 3 correlations",
                        out, fixed = TRUE)))
  all <- as.matrix(fit)
  beta <- all[, fit$coefficients]
  expect_identical(names(coef(fit)), c("y1:(Intercept)", "y1:x", "y1:z", "y2:(Intercept)", "y2:x",
                                       "y2:z", "y3:(Intercept)", "y3:x", "y3:z", "gb"))
  expect_equal(coef(fit), colMeans(beta))
  expect_equal(coef(fit, summary = "median"), apply(beta, 2, median))
  expect_equal(vcov(fit), cov(beta))
  expect_equal(dim(vcov(fit, correlations = TRUE)), c(13L, 13L))
  ci <- confint(fit, level = 0.9)
  expect_identical(colnames(ci), c("5 %", "95 %"))
  expect_equal(ci["y2:x", ], quantile(beta[, "y2:x"], c(0.05, 0.95)), ignore_attr = TRUE)
  expect_identical(rownames(confint(fit, parm = "R(y1,y3)")), "R(y1,y3)")
  expect_error(confint(fit, parm = "nope"), "unknown parameter(s): nope", fixed = TRUE)
  expect_identical(as.mcmc(fit), fit$draws)
})

test_that("formula, terms, model.frame and nobs as for glm", {
  expect_identical(deparse(formula(fit)), "cbind(y1, y2, y3) ~ x + z + g")
  expect_s3_class(terms(fit), "terms")
  expect_identical(attr(terms(fit), "term.labels"), c("x", "z", "g"))
  mf <- model.frame(fit)
  expect_identical(nrow(mf), 80L)
  expect_equal(mf$x, d$x)
  expect_identical(nobs(fit), 80L)
  m <- morvak(Y = as.matrix(d[c("y1", "y2", "y3")]),
              X = morvak:::response_design(cbind(x = d$x), 3), burnin = 0, mcmc = 5, seed = 1,
              verbose = FALSE)
  for (f in list(formula, terms, model.frame))
    expect_error(f(m), "the fit was made with the matrix interface (Y, X)", fixed = TRUE)
  expect_identical(nobs(m), 80L)
})

test_that("update refits with a changed formula or changed arguments", {
  smaller <- update(fit, . ~ . - z)
  expect_identical(deparse(formula(smaller)), "cbind(y1, y2, y3) ~ x + g")
  expect_false(any(grepl(":z$", smaller$coefficients)))
  # the same seed and settings: identical to fitting the smaller model directly
  direct <- morvak(cbind(y1, y2, y3) ~ x + g, data = d, shared = "g", burnin = 50, mcmc = 200,
                   chains = 2, seed = 8, verbose = FALSE)
  expect_identical(unclass(smaller$draws), unclass(direct$draws))
  longer <- update(fit, mcmc = 100, chains = 1)
  expect_identical(dim(as.matrix(longer)), c(100L, 13L))
  expect_identical(update(fit, mcmc = 100, evaluate = FALSE)$mcmc, 100)
  expect_error(update(fit, . ~ ., 100), "must be named")
  expect_error(update(fit, nonsense = 1), "unused argument")
})

test_that("methods refuse arguments they do not use", {
  expect_error(coef(fit, type = "median"), "unused argument: type")
  expect_error(summary(fit, level = 0.5), "unused argument: level")
  expect_error(vcov(fit, TRUE, 1), "unused argument: (unnamed)", fixed = TRUE)
  expect_error(nobs(fit, TRUE), "unused argument")
})
