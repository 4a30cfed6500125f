# Inputs that once crashed, hung, returned garbage or failed deep inside: each
# is refused with an R error in the user's terms (naming the function called
# or no function at all), nothing is drawn from R's generator, and the session
# goes on drawing as before. The variate functions' tables are in
# test-variates.R and test-multivariate.R.

set.seed(11)
n <- 12
x <- round(rnorm(n), 3)
Y <- cbind(a = rbinom(n, 1, 0.5), b = rbinom(n, 1, 0.5))
Y[1:2, ] <- c(0, 1, 1, 0)
X <- cbind(a = rep(1:0, n), b = rep(0:1, n), x = rep(x, each = 2))
d <- data.frame(x = x, y1 = Y[, 1], y2 = Y[, 2])
quiet <- function(...) morvak(..., burnin = 2, mcmc = 4, verbose = FALSE)
one_draw <- morvak(Y = Y, X = X, burnin = 0, mcmc = 1, chains = 1, seed = 1, verbose = FALSE)
fit <- morvak(cbind(y1, y2) ~ x, data = d, burnin = 2, mcmc = 6, seed = 2, verbose = FALSE)
intercept_only <- morvak(cbind(y1, y2) ~ 1, data = d, burnin = 2, mcmc = 6, seed = 2, verbose = FALSE)
dup <- Y
colnames(dup) <- c("a", "a")
top <- .Machine$integer.max
# a response never observed: the whole column, or within the subset
dm <- transform(d, y3 = NA_real_)
unseen <- replace(Y, cbind(1:6, 2), NA)
# an offset far beyond any linear predictor, in subject 3
huge_offset <- replace(numeric(n), 3, 1e300)
# fits whose elements were changed or removed after the fit
no_draws <- `[[<-`(fit, "draws", NULL)
fewer_draws <- `[[<-`(fit, "draws", fit$draws[, 1:3])
renamed <- `[[<-`(fit, "coefficients", c("a", "b"))
short_Y <- `[[<-`(fit, "Y", fit$Y[-1, ])
no_settings <- `[[<-`(fit, "settings", NULL)
text_offset <- `[[<-`(fit, "offset", "a")
no_info <- `[[<-`(fit, "info", NULL)
unformulated <- `[[<-`(fit, "formula", NULL)
not_fit <- "the object is not a valid morvak fit: "

test_that("bad inputs of the fit and its methods get their own R errors and draw nothing", {
  # expression, a part of its message
  cases <- list(
    # the fit
    list(quote(quiet(Y = Y, X = X * 1e155, seed = 1)), "the sampler's draws became non-finite"),
    list(quote(quiet(Y = Y, X = X * 1e200, seed = 1, sampler = "metropolis")),
         "the sampler's draws became non-finite"),
    # (its numbers once broke down inside the library, which reported itself)
    list(quote(quiet(cbind(y1, y2) ~ 1, data = d, link = "t", b0 = -1e308, seed = 3)),
         "The prior ('b0', 'B0') is probably too extreme"),
    list(quote(quiet(Y = Y, X = X, sampler = "metropolis", tune = 1e300)),
         "'tune' must be NULL, \"auto\" or one number from 1e-08 to 100"),
    list(quote(quiet(Y = Y, X = X, sampler = "metropolis", tune = 1e-310)),
         "'tune' must be NULL, \"auto\" or one number from 1e-08 to 100"),
    list(quote(quiet(Y = Y, X = X, sampler = "metropolis", tune = 1e10)),
         "'tune' must be NULL, \"auto\" or one number from 1e-08 to 100"),
    list(quote(quiet(Y = Y, X = X, tune = 1e300)),
         "'tune' must be NULL, \"auto\" or one whole number from 1 to 20"),
    list(quote(quiet(Y = dup, X = X)), "the columns of 'Y' must have distinct names; 'a' appears"),
    list(quote(quiet(Y = Y, X = X, chains = 2, stream = top)),
         "'stream' + 'chains' - 1 must be at most 2147483647"),
    list(quote(quiet(Y = Y, X = X, stream = 2^31)), "'stream' must be one whole number >= 1"),
    list(quote(quiet(Y = Y, X = X, chains = 2, stream = c(1, 3))),
         "the consecutive streams of the chains as fit$settings$stream holds them: stream, stream + 1"),
    list(quote(quiet(Y = Y, X = X, stream = 1:2)), "as fit$settings$stream holds them: 4 numbers for chains = 4, not 2"),
    list(quote(quiet(Y = Y, X = X, stream = 1:2, chains = 1)), "1 numbers for chains = 1, not 2"),
    # models the user did not mean
    list(quote(quiet(cbind(y1, y3) ~ x, data = dm, seed = 1)),
         "y3 is missing (NA) for every subject used: a response never observed"),
    list(quote(quiet(Y = cbind(a = Y[, 1], b = NA), X = X, seed = 1)),
         "b is missing (NA) for every subject used"),
    list(quote(quiet(Y = unseen, X = X, subset = 1:6, seed = 1)),
         "b is missing (NA) for every subject used"),
    list(quote(quiet(cbind(y1, y2) ~ y1 + x, data = d, seed = 1)),
         "y1 is a response and also a covariate of 'formula': every response gets every covariate"),
    list(quote(quiet(cbind(y1, y2) ~ log(y2 + 1), data = d, seed = 1)),
         "y2 is a response and also a covariate of 'formula'"),
    list(quote(quiet(cbind(y1, y2) ~ x, data = d, offset = huge_offset, seed = 1)),
         "The offset is probably too large (the largest is 1e+300 in absolute value, for subject 3)"),
    list(quote(morvak(Y = Y, X = X, burnin = 0, mcmc = top, verbose = FALSE)),
         "2147483647 retained draws of 4 values each exceed the 1073741824 values"),
    list(quote(quiet(cbind(y1, y2) ~ x, data = 3, subset = x > 0)), "'data' must be a data frame"),
    list(quote(quiet(Y = Y, X = X, B0 = 5e-324, sampler = "metropolis")),
         "'B0' is too close to singular: its inverse is not finite"),
    list(quote(quiet(Y = Y, X = X, R0 = 1e-320)), "'R0' is too close to singular"),
    # the fitted-model methods
    list(quote(loo(one_draw)), "loo needs at least 2 retained draws; this fit has 1"),
    list(quote(waic(one_draw)), "waic needs at least 2 retained draws; this fit has 1"),
    list(quote(loo_compare(fit, one_draw)), "loo needs at least 2 retained draws"),
    list(quote(loo(fit, save_psis = NA)), "'save_psis' must be TRUE or FALSE"),
    list(quote(coef(fit, summary = "mode")), "'summary' must be \"mean\" or \"median\", not \"mode\""),
    list(quote(predict(fit, type = 2)), "'type' must be \"response\" or \"link\""),
    list(quote(plot(fit, which = 3)), "'which' must be one or more of \"trace\""),
    list(quote(plot(fit, file = tempfile(), width = -1)), "'width' must be one whole number >= 1"),
    list(quote(plot(fit, lag.max = -1)), "'lag.max' must be one whole number >= 1"),
    list(quote(plot(fit, pars = c(-1e155, 2))),
         "'pars' numbers the parameters 1 to 5 (the 4 coefficients, then the correlations), or names them; -1e+155 is not one"),
    list(quote(plot(fit, pars = 0.5)), "'pars' numbers the parameters 1 to 5"),
    list(quote(plot(fit, pars = "nope")), "unknown parameter(s): nope"),
    list(quote(simulate(fit, seed = 1e308)), "'seed' must be NULL or one whole number"),
    list(quote(posterior_predict(fit, seed = "a")), "'seed' must be NULL or one whole number"),
    list(quote(print(fit, digits = -1)), "'digits' must be one whole number from 1 to 22"),
    list(quote(print(summary(fit), digits = NA)), "'digits' must be one whole number from 1 to 22"),
    list(quote(confint(fit, parm = numeric(0))), "'parm' must name or number one or more parameters"),
    list(quote(confint(fit, parm = 0.5)),
         "'parm' numbers the parameters 1 to 5 (the 4 coefficients, then the correlations), or names them; 0.5 is not one"),
    list(quote(confint(fit, parm = 6)), "'parm' numbers the parameters 1 to 5"),
    list(quote(confint(fit, parm = c(1, NA))), "NA is not one of them"),
    list(quote(average_marginal_effects(fit, variables = character(0))),
         "'variables' must name one or more covariates of the model: x"),
    list(quote(average_marginal_effects(fit, variables = NA)), "'variables' must name one or more covariates"),
    list(quote(average_marginal_effects(intercept_only)), "the model has no covariates, so it has no marginal effects"),
    list(quote(confint(fit, level = NA_real_)), "'level' must be one number between 0 and 1"),
    list(quote(update(fit, evaluate = NA)), "'evaluate' must be TRUE or FALSE"),
    list(quote(update(fit, formula. = 3)), "'formula.' must be a formula such as . ~ . + x"),
    list(quote(predict(fit, newdata = d[0, ])), "'newdata' has no rows"),
    list(quote(log_lik(fit, newdata = d[0, ])), "'newdata' has no rows"),
    list(quote(average_marginal_effects(fit, newdata = d[0, ])), "'newdata' has no rows"),
    list(quote(average_marginal_effects(fit, step = 5e-324)), "'step' must be one positive number from 1e-8"),
    # fits altered after the fit, refused before any method reads them
    list(quote(summary(no_draws)), paste0(not_fit, "its 'draws' are not 4 chains of draws of the 5 parameters")),
    list(quote(print(no_draws)), paste0(not_fit, "its 'draws'")),
    list(quote(as.matrix(fewer_draws)), paste0(not_fit, "its 'draws'")),
    list(quote(posterior::as_draws_df(fewer_draws)), paste0(not_fit, "its 'draws'")),
    list(quote(plot(fewer_draws)), paste0(not_fit, "its 'draws'")),
    list(quote(coef(renamed)), paste0(not_fit, "its 'coefficients' are not 4 names")),
    list(quote(predict(short_Y)), paste0(not_fit, "its 'Y' is not the 12 x 2 matrix of responses")),
    list(quote(update(no_settings, mcmc = 3)), paste0(not_fit, "its 'settings' are missing or altered")),
    list(quote(fitted(text_offset)), paste0(not_fit, "its 'offset' is not NULL or the 12 x 2 matrix")),
    list(quote(average_marginal_effects(no_info)), paste0(not_fit, "the parts of its formula")),
    list(quote(pattern_probability(no_draws, c(1, 1))), paste0(not_fit, "its 'draws'")),
    list(quote(prior_summary(renamed)), paste0(not_fit, "its 'coefficients'")),
    list(quote(confint(unformulated)), paste0(not_fit, "its 'formula' is missing")),
    list(quote(coda::as.mcmc(no_draws)), paste0(not_fit, "its 'draws'")),
    list(quote(simulate(short_Y, seed = 1)), paste0(not_fit, "its 'Y'")),
    list(quote(log_lik(no_draws)), paste0(not_fit, "its 'draws'")),
    list(quote(loo(short_Y)), paste0(not_fit, "its 'Y'")),
    list(quote(waic(renamed)), paste0(not_fit, "its 'coefficients'")),
    # bounds that cannot be standardised: (bound - mean) / sd overflows
    list(quote(rtnorm(5, mean = c(0, 1e308), var = 0.2241, lower = -0.3, upper = 4, method = "inversion")),
         "'mean' lies too far from 'lower' or 'upper' for method = \"inversion\": (bound - mean) / sd overflows in draw 2"),
    list(quote(rtnorm(3, mean = -1e308, sd = 0.5, lower = 1, upper = Inf, method = "inversion")),
         "(bound - mean) / sd overflows in draw 1"),
    list(quote(rtnorm(3, mean = 1e308, var = 0.2241, lower = -0.3, upper = 4, method = "combo")),
         "for method = \"combo\": (bound - mean) / sd overflows"),
    # a variate function whose defaults refer to each other
    list(quote(rmvnorm(2)), "give 'mean' or 'sigma' (or both)"))
  before_fit <- quiet(Y = Y, X = X, seed = 3)
  for (case in cases) {
    label <- deparse1(case[[1]])
    set.seed(5)
    seed_before <- .Random.seed
    err <- tryCatch(suppressWarnings(eval(case[[1]])), error = identity)
    expect_s3_class(err, "error")
    expect_true(grepl(case[[2]], conditionMessage(err), fixed = TRUE), label = label)
    called <- conditionCall(err)
    expect_true(is.null(called) || deparse1(called[[1]]) %in% c("morvak", deparse1(case[[1]][[1]])),
                label = label)
    expect_identical(.Random.seed, seed_before, label = label)
  }
  # the session draws as it did
  expect_identical(quiet(Y = Y, X = X, seed = 3)$draws, before_fit$draws)
})

test_that("the raw fit and chain routines refuse what they cannot run", {
  names_in_order <- c("n", "p", "k", "burnin", "mcmc", "thin", "tlink", "metropolis",
                      "uselecuyer", "stream", "correlation_moves", "scale_moves",
                      "uniform_correlations")
  settings <- function(p, moves, metropolis, burnin, names = names_in_order, uniform = 0) {
    s <- c(1, p, 1, burnin, 4, 1, 0, metropolis, 0, 1, moves, 1, uniform)
    storage.mode(s) <- "integer"
    names(s) <- names
    s
  }
  chain <- function(p = 2L, moves = 2L, metropolis = 0L, tune = 0.5, burnin = 0L,
                    names = names_in_order, ordinal = NULL, uniform = 0L) {
    .Call(morvak:::C_morvak_chain_new, as.double(rep(0:1, length.out = p)), matrix(1, p, 1), NULL,
          matrix(0, 1, 1), diag(2), matrix(0, 1, 1), diag(1), matrix(0, 2, 2), diag(1),
          settings(p, moves, metropolis, burnin, names, uniform), 1:6, tune, ordinal)
  }
  three <- function(start = NULL) list(categories = c(3L, 2L), g0 = 0, G0 = 1, start = start)
  # a setting added, dropped or moved on one side only
  swapped <- names_in_order
  swapped[c(4, 5)] <- swapped[c(5, 4)]
  cases <- list(
    list(quote(chain(names = NULL)), "morvak: settings must be named n, p, k, burnin"),
    list(quote(chain(names = swapped)), "morvak: setting 4 is named 'mcmc', not 'burnin'"),
    list(quote(chain(burnin = top)), "morvak: burnin + mcmc is too large"),
    list(quote(chain(p = 70000L)), "morvak: p = 70000 responses have too many correlations"),
    list(quote(chain(moves = -2147483647L)), "morvak: the correlation moves per iteration must be from 0"),
    list(quote(chain(metropolis = 1L, tune = NaN)),
         "morvak: the Metropolis step's scale must be a finite positive number"),
    list(quote(chain(metropolis = 1L, uniform = 1L)),
         "morvak: the marginally uniform prior on the correlations needs the Gibbs sampler"),
    list(quote(chain(ordinal = three(start = c(1, 2)))),
         "morvak: ordinal$start must be NULL or a double vector of length 1"),
    list(quote(chain(ordinal = three(), metropolis = 1L)),
         "morvak: the Metropolis update cannot fit ordinal responses"))
  for (case in cases) {
    err <- tryCatch(eval(case[[1]]), error = identity)
    expect_s3_class(err, "error")
    expect_true(startsWith(conditionMessage(err), case[[2]]), label = deparse1(case[[1]]))
  }
  expect_true(is.matrix(.Call(morvak:::C_morvak_chain_draws, chain())))
})

test_that("a fit that cannot get its memory says what it needed, in the user's terms", {
  skip_on_os("windows")
  skip_on_cran()
  lib <- dirname(find.package("morvak"))
  # 2e8 retained draws of 5 values: 7.5 GB, under a limit of about 3 GB
  out <- limited_child_output(c(
    sprintf('library(morvak, lib.loc = "%s")', lib),
    'set.seed(1); n <- 50',
    'd <- data.frame(y1 = rbinom(n, 1, .5), y2 = rbinom(n, 1, .5), x = rnorm(n))',
    'err <- tryCatch(morvak(cbind(y1, y2) ~ x, data = d, burnin = 0, mcmc = 2e8, seed = 1,',
    '                       verbose = FALSE), error = identity)',
    'cat("message:", conditionMessage(err), "\\n")',
    'cat("call:", deparse(conditionCall(err)), "\\n")'), "-v 3000000")
  skip_if(is.null(out), "the shell cannot limit memory")
  text <- paste(out, collapse = "\n")
  expect_match(text, paste0("message: morvak: not enough memory for the chain: its retained draws ",
                            "take 7.5 GB (200000000 draws of 5 values)"), fixed = TRUE)
  expect_match(text, "keep fewer draws (a larger 'thin' or a smaller 'mcmc')", fixed = TRUE)
  expect_false(grepl("bad_alloc|ZEVUVU", text))
  expect_match(text, "call: NULL", fixed = TRUE)
  expect_identical(out[length(out)], "exit 0")
})

test_that("draws a method can only approximate are warned of once per call, and the console stays quiet", {
  # expression, the draws that are the bound, the bound, the warning's text
  cases <- list(
    list(quote(rtnorm(2000, lower = 45, method = "slice", seed = 1)), 1:2000, 45,
         "2,000 of 2,000 draws are the bound 'lower' itself: method = \"slice\" returns the bound"),
    list(quote(rtnorm(6, mean = c(0, 0, 50), upper = -1, method = "combo", seed = 1)), c(3, 6), -1,
         "2 of 6 draws are the bound 'upper' itself: method = \"combo\""),
    list(quote(rtnorm(4, mean = -40, var = 1, lower = 0, method = "slice", iter = 3, seed = 2)), 1:4, 0,
         "method = \"auto\" is exact there"))
  for (case in cases) {
    label <- deparse1(case[[1]])
    got <- with_console(eval(case[[1]]))
    expect_identical(got$console, character(0), label = label)
    expect_length(got$warnings, 1L)
    expect_true(grepl(case[[4]], got$warnings[1], fixed = TRUE), label = label)
    expect_identical(which(got$value == case[[3]]), as.integer(case[[2]]), label = label)
  }
  # a call without such draws warns of nothing
  quiet_draws <- with_console(rtnorm(6, mean = c(0, 0, 1), upper = -1, method = "combo", seed = 1))
  expect_identical(quiet_draws$warnings, character(0))
  expect_identical(quiet_draws$console, character(0))
  # the latent draws of a fit whose prior puts the linear predictor 100 sd beyond 0
  far_prior <- with_console(morvak(cbind(y1, y2) ~ x, data = d, sampler = "metropolis", burnin = 0,
                                   mcmc = 3, b0 = -100, B0 = 1e10, seed = 1, verbose = FALSE))
  expect_s3_class(far_prior$value, "morvak")
  expect_identical(far_prior$console, character(0))
  expect_identical(sum(grepl("latent draws were set to 0, the truncation point, because their",
                             far_prior$warnings, fixed = TRUE)), 1L)
  # the .C entry point itself still prints the library's line for each such draw
  entry <- utils::capture.output(
    invisible(.C(morvak:::C_rtbnormsliceFromR, 2L, 0, 1, 45, 10L, rep(1L, 4), double(2), 0L, 1:6, 0L)),
    type = "message")
  expect_length(grep("Mean extremely far from truncation point. Returning truncation point", entry,
                     fixed = TRUE), 2L)
})
