# Ordinal responses in the R layer: how responses are coded and named, the
# prior of the cutpoints, the refusals, and what every method of a fit makes
# of the cutpoints and the categories.

set.seed(41)
n_ord <- 80L
od <- data.frame(x = rnorm(n_ord))
oz <- 0.2 + 0.8 * od$x + rnorm(n_ord)
od$sev <- cut(oz, c(-Inf, 0, 0.8, 1.6, Inf), labels = c("none", "mild", "moderate", "severe"),
              ordered_result = TRUE)
od$y2 <- as.numeric(0.6 * oz + rnorm(n_ord) > 0)
od$grade <- cut(-0.3 * od$x + rnorm(n_ord), c(-Inf, -0.5, 0.5, Inf), labels = c("C", "B", "A"),
                ordered_result = TRUE)
od$sev[c(2, 7)] <- NA
ord_fit <- function(formula = cbind(sev, y2, grade) ~ x, data = od, ..., mcmc = 200) {
  morvak(formula, data = data, burnin = 50, mcmc = mcmc, chains = 1, seed = 3, verbose = FALSE, ...)
}
ofit <- ord_fit()
cuts <- c("sev:mild|moderate", "sev:moderate|severe", "grade:B|A")

test_that("ordered factors are coded 0 .. K-1 and their free cutpoints named after the levels", {
  expect_identical(unname(ofit$Y[, "sev"]), as.numeric(od$sev) - 1)
  expect_identical(unname(ofit$Y[, "grade"]), as.numeric(od$grade) - 1)
  expect_identical(unname(ofit$Y[, "y2"]), od$y2)
  expect_identical(ofit$ordinal$categories, c(4L, 2L, 3L))
  expect_identical(ofit$ordinal$levels, list(levels(od$sev), NULL, levels(od$grade)))
  expect_identical(ofit$ordinal$cutpoints, cuts)
  expect_identical(ofit$ordinal$cutpoint_response, c(1L, 1L, 3L))
  expect_identical(ofit$ncut, 3L)
  # the draws: coefficients, correlations, then the cutpoints
  expect_identical(variables(ofit), c(ofit$coefficients, "R(sev,y2)", "R(sev,grade)",
                                      "R(y2,grade)", cuts))
  g <- as.matrix(ofit)[, cuts]
  expect_true(all(g[, 1] > 0 & g[, 2] > g[, 1] & g[, 3] > 0))
  expect_identical(ofit$settings$g0, c(0, 0, 0))
  expect_identical(ofit$settings$G0, c(1, 1, 1))
  # the matrix interface takes a data frame with the same columns
  Xs <- model.matrix(~ x, od)
  mfit <- morvak(Y = od[c("sev", "y2", "grade")], X = morvak:::stack_design(Xs, c("sev", "y2", "grade"),
                                                                          character()),
                 burnin = 50, mcmc = 200, chains = 1, seed = 3, verbose = FALSE)
  expect_identical(mfit$draws, ofit$draws)
  expect_identical(mfit$ordinal, ofit$ordinal)
})

test_that("a fit whose responses are all binary is the same fit, whichever way they are given", {
  d <- od
  d$b <- as.numeric(d$x + rnorm(n_ord) > 0)
  binary <- ord_fit(cbind(y2, b) ~ x, d, mcmc = 100)
  as_factors <- d
  as_factors$y2 <- factor(c("no", "yes")[d$y2 + 1], levels = c("no", "yes"), ordered = TRUE)
  as_factors$b <- factor(c("low", "high")[d$b + 1], levels = c("low", "high"))
  ordered2 <- ord_fit(cbind(y2, b) ~ x, as_factors, mcmc = 100)
  as_logical <- d
  as_logical$b <- d$b == 1
  expect_null(binary$ordinal)
  expect_null(ordered2$ordinal)
  expect_identical(ordered2$ncut, 0L)
  expect_identical(ordered2$draws, binary$draws)
  expect_identical(ordered2$Y, binary$Y)
  expect_identical(ord_fit(cbind(y2, b) ~ x, as_logical, mcmc = 100)$draws, binary$draws)
  expect_identical(ordered2$levels, list(y2 = c("no", "yes"), b = c("low", "high")))
  # and the t-link with several chains
  expect_identical(morvak(cbind(y2, b) ~ x, as_factors, link = "t", burnin = 10, mcmc = 30,
                          chains = 2, seed = 8, verbose = FALSE)$draws,
                   morvak(cbind(y2, b) ~ x, d, link = "t", burnin = 10, mcmc = 30, chains = 2,
                          seed = 8, verbose = FALSE)$draws)
  # the class of a binary factor response comes in its levels
  cls <- predict(ordered2, newdata = data.frame(x = c(-3, 3)), type = "class")
  expect_identical(levels(cls$b), c("low", "high"))
  expect_identical(as.character(cls$b), c("low", "high"))
})

test_that("kfold refits factor responses with their levels", {
  d <- od
  d$a <- factor(ifelse(d$y2 == 1, "yes", "no"))
  d$b <- as.numeric(d$x + rnorm(n_ord) > 0)
  as_factor <- ord_fit(cbind(a, b) ~ x, d, mcmc = 40)
  as_codes <- ord_fit(cbind(y2, b) ~ x, d, mcmc = 40)
  set.seed(1)
  k_factor <- kfold(as_factor, K = 2)
  set.seed(1)
  expect_equal(k_factor$pointwise, kfold(as_codes, K = 2)$pointwise)
})

test_that("levels never observed are dropped with a warning, the codes following", {
  d <- od
  d$sev <- factor(as.character(d$sev), levels = c("none", "mild", "unseen", "moderate", "severe"),
                  ordered = TRUE)
  expect_warning(fit <- ord_fit(data = d, mcmc = 20),
                 "sev: the level 'unseen' is never observed among the subjects used, so it is dropped")
  expect_identical(fit$ordinal$cutpoints, cuts)
  expect_identical(fit$Y, ofit$Y)
  # a subset can leave a level without subjects too
  expect_warning(sub <- morvak(cbind(sev, y2, grade) ~ x, od, subset = sev != "severe" | is.na(sev),
                               burnin = 0, mcmc = 20, verbose = FALSE),
                 "the level 'severe' is never observed")
  expect_identical(sub$ordinal$cutpoints, c("sev:mild|moderate", "grade:B|A"))
})

test_that("responses and arguments an ordinal fit cannot take are refused before any draw", {
  d <- od
  d$u <- factor(sample(c("a", "b", "c"), n_ord, TRUE))
  d$txt <- as.character(d$grade)
  d$one <- factor(rep("mid", n_ord), levels = c("low", "mid", "high"), ordered = TRUE)
  d$many <- factor(seq_len(n_ord) %% 256, levels = 0:255, ordered = TRUE)
  d2 <- data.frame(x = rnorm(300), y2 = rbinom(300, 1, 0.5))
  d2$many <- factor(seq_len(300) %% 256, levels = 0:255, ordered = TRUE)
  f <- cbind(sev, y2) ~ x
  expect_refused_before_drawing(list(
    list(quote(morvak(cbind(sev, u) ~ x, d)),
         "u is an unordered factor with 3 levels ('a', 'b', 'c'): a response with more than 2 categories must be an ordered factor"),
    list(quote(morvak(Y = d[c("u", "y2")], X = diag(2)[rep(1:2, n_ord), ])),
         "u is an unordered factor with 3 levels"),
    list(quote(morvak(cbind(txt, y2) ~ x, d)),
         "txt has values 'A', 'B', 'C'; code it as 0/1, e.g. as.numeric(txt == 'C'), or, if its values are ordered categories, as an ordered factor"),
    list(quote(morvak(cbind(one, y2) ~ x, d)),
         "one takes only the level 'mid' among the subjects used (where it is observed)"),
    list(quote(morvak(cbind(many, y2) ~ x, d2)), "many has 256 observed categories; a response can have at most 255"),
    list(quote(morvak(f, d, sampler = "metropolis")),
         "the Metropolis update (sampler = \"metropolis\") fits binary responses only, and sev has more than 2 categories; use sampler = \"gibbs\""),
    list(quote(morvak(f, d, g0 = c("sev:mild|severe" = 1))),
         "'g0' names \"sev:mild|severe\", which is not a cutpoint of the model; the cutpoints are \"sev:mild|moderate\", \"sev:moderate|severe\""),
    list(quote(morvak(f, d, G0 = c("sev:mild|moderate" = 2, "sev:mild|moderate" = 3))),
         "'G0' names \"sev:mild|moderate\" more than once"),
    list(quote(morvak(f, d, g0 = c(1, 2, 3))), "'g0' must be one number or a vector of length 2"),
    list(quote(morvak(f, d, G0 = c(1, 0))), "'G0' must hold positive precisions"),
    list(quote(morvak(f, d, G0 = diag(2))),
         "'G0' must be one positive number or a vector: the log gaps of the cutpoints are independent a priori"),
    list(quote(morvak(f, d, g0 = NA_real_)), "'g0' must hold finite values only"),
    list(quote(morvak(cbind(y2, y2 > 0) ~ x, d, g0 = 1)),
         "'g0' sets the prior of the cutpoints of ordinal responses (3 or more categories), but this model has none")))
})

test_that("the prior of the log gaps is taken by position or by name and shown", {
  f <- cbind(sev, grade) ~ x
  by_position <- ord_fit(f, g0 = c(0.5, 0, -1), G0 = c(4, 1, 2), mcmc = 30)
  by_name <- ord_fit(f, g0 = c("grade:B|A" = -1, "sev:mild|moderate" = 0.5),
                     G0 = c("sev:mild|moderate" = 4, "grade:B|A" = 2), mcmc = 30)
  expect_identical(by_name$draws, by_position$draws)
  expect_identical(by_name$settings$g0, c(0.5, 0, -1))
  expect_identical(by_name$settings$G0, c(4, 1, 2))
  expect_identical(ord_fit(f, g0 = 0.5, mcmc = 30)$settings$g0, c(0.5, 0.5, 0.5))
  # the prior matters: a tight prior on a small gap pulls the cutpoint down
  tight <- ord_fit(f, g0 = log(0.05), G0 = 400, mcmc = 100)
  expect_lt(max(cutpoints(tight)), 0.2)
  ps <- prior_summary(by_name)
  expect_identical(rownames(ps$cutpoints), cuts)
  expect_equal(ps$cutpoints$mean, c(0.5, 0, -1))
  expect_equal(ps$cutpoints$sd, 1 / sqrt(c(4, 1, 2)))
  expect_output(print(ps), "Cutpoints: log(g_c - g_(c-1)) ~ N(g0, 1/G0)", fixed = TRUE)
  expect_null(prior_summary(ord_fit(cbind(y2, y2 > 0) ~ x, mcmc = 10))$cutpoints)
  # update() refits with the same prior, or a changed one
  direct <- morvak(f, od, g0 = c("grade:B|A" = -1), burnin = 0, mcmc = 20, seed = 2, verbose = FALSE)
  expect_identical(update(direct)$draws, direct$draws)
  expect_identical(update(direct, g0 = 0.25)$settings$g0, c(0.25, 0.25, 0.25))
})

test_that("tune = \"auto\" pilots an ordinal fit, each pilot starting where the last ended", {
  fit <- ord_fit(tune = "auto", mcmc = 50)
  expect_identical(nrow(fit$settings$tuning), 3L)
  expect_true(fit$settings$tune %in% c(1L, 2L, 4L))
  expect_identical(variables(fit), variables(ofit))
  # the state a pilot ends in: the cutpoints come after the correlations
  job <- list(k = 6L, p = 3L, ncut = 3L)
  last <- morvak:::last_state(rbind(1:12), job)
  expect_identical(last$beta, 1:6)
  expect_identical(last$R[upper.tri(last$R)], c(7, 8, 9))
  expect_identical(last$cutpoints, 10:12)
})

test_that("summaries, intervals and accessors show the cutpoints apart", {
  s <- suppressWarnings(summary(ofit))
  expect_identical(rownames(s$statistics), variables(ofit))
  out <- capture.output(print(s))
  at <- grep("^Cutpoints", out)
  expect_length(at, 1L)
  expect_true(at > grep("^Correlations", out))
  expect_match(out[at + 2L], "^sev:mild\\|moderate")
  expect_output(print(ofit), "3 correlations, 3 cutpoints")
  draws <- as.matrix(ofit)
  expect_identical(coef(ofit), colMeans(draws[, ofit$coefficients]))
  expect_identical(cutpoints(ofit), colMeans(draws[, cuts]))
  expect_identical(cutpoints(ofit, summary = "median"), apply(draws[, cuts], 2, median))
  expect_length(cutpoints(morvak(cbind(y2, y2 > 0) ~ x, od, burnin = 0, mcmc = 5, verbose = FALSE)), 0L)
  # thresholds as polr and clm define them: -intercept, then cutpoint - intercept
  th <- cutpoints(ofit, type = "thresholds", draws = TRUE)
  expect_identical(colnames(th), c("sev:none|mild", "sev:mild|moderate", "sev:moderate|severe",
                                   "y2:0|1", "grade:C|B", "grade:B|A"))
  expect_equal(th[, "sev:none|mild"], -draws[, "sev:(Intercept)"])
  expect_equal(th[, "sev:moderate|severe"], draws[, "sev:moderate|severe"] - draws[, "sev:(Intercept)"])
  expect_equal(th[, "grade:B|A"], draws[, "grade:B|A"] - draws[, "grade:(Intercept)"])
  shared <- ord_fit(shared = "(Intercept)", mcmc = 10)
  expect_error(cutpoints(shared, type = "thresholds"),
               "thresholds need every response's own intercept, and the fit has no coefficient 'sev:(Intercept)'",
               fixed = TRUE)
  expect_identical(rownames(confint(ofit, parm = cuts[2:3])), cuts[2:3])
  expect_identical(rownames(confint(ofit, parm = 10)), cuts[1])
  expect_identical(rownames(posterior_interval(ofit, pars = "grade:B|A")), "grade:B|A")
  expect_error(confint(ofit, parm = 13), "the 6 coefficients, then the correlations, then the cutpoints")
  expect_identical(colnames(vcov(ofit, cutpoints = TRUE)), c(ofit$coefficients, cuts))
  expect_identical(dim(vcov(ofit, correlations = TRUE)), c(9L, 9L))
  expect_identical(posterior::variables(as_draws_df(ofit)), variables(ofit))
  expect_identical(posterior::nvariables(as_draws(ofit)), 12L)
  expect_identical(dimnames(as.array(ofit))$parameter, variables(ofit))
  pdf(NULL)
  on.exit(dev.off(), add = TRUE)
  expect_identical(plot(ofit, pars = "sev:moderate|severe"), ofit)
  # the correlation picture reads the correlations, not the cutpoints after them
  expect_equal(morvak:::plot_correlation(ofit)[1, 2], mean(draws[, "R(sev,y2)"]))
})

test_that("category probabilities are those of each draw, sum to 1 and give the class", {
  nd <- data.frame(x = c(-1, 0.5, 2), row.names = c("a", "b", "c"))
  ep <- posterior_epred(ofit, newdata = nd)
  expect_named(ep, c("sev", "y2", "grade"))
  expect_identical(dim(ep$sev), c(200L, 3L, 4L))
  expect_identical(dimnames(ep$sev)[2:3], list(c("a", "b", "c"), levels(od$sev)))
  expect_identical(dimnames(ep$y2)[[3]], c("0", "1"))
  for (pj in ep) expect_equal(apply(pj, c(1, 2), sum), matrix(1, 200, 3), ignore_attr = TRUE)
  b <- as.matrix(ofit)
  eta <- b[, "sev:(Intercept)"] + 2 * b[, "sev:x"]
  g <- cbind(-Inf, 0, b[, "sev:mild|moderate"], b[, "sev:moderate|severe"], Inf)
  direct <- sapply(1:4, function(c) pnorm(g[, c + 1] - eta) - pnorm(g[, c] - eta))
  expect_equal(ep$sev[, "c", ], direct, ignore_attr = TRUE)
  expect_equal(ep$y2[, "a", "1"], pnorm(b[, "y2:(Intercept)"] - b[, "y2:x"]), ignore_attr = TRUE)
  # far in a tail every category keeps its digits, not 0 from a difference near 1
  far <- posterior_epred(ofit, newdata = data.frame(x = -12))$sev[, 1, ]
  eta <- b[, "sev:(Intercept)"] - 12 * b[, "sev:x"]
  expect_equal(far[, "severe"], pnorm(b[, "sev:moderate|severe"] - eta, lower.tail = FALSE),
               tolerance = 1e-12)
  expect_equal(far[, "moderate"], pnorm(b[, "sev:mild|moderate"] - eta, lower.tail = FALSE) -
                 pnorm(b[, "sev:moderate|severe"] - eta, lower.tail = FALSE), tolerance = 1e-12)
  expect_true(all(far[, "severe"] > 0))
  expect_identical(posterior_linpred(ofit, transform = TRUE, newdata = nd), ep)
  expect_identical(dim(posterior_linpred(ofit, newdata = nd)), c(200L, 3L, 3L))
  pr <- predict(ofit, nd, probs = c(0.1, 0.9))
  expect_identical(dim(pr$grade), c(3L, 4L, 3L))
  expect_equal(pr$sev[, "Estimate", ], apply(ep$sev, c(2, 3), mean))
  expect_equal(pr$grade["b", "Q90", "A"], quantile(ep$grade[, "b", "A"], 0.9, names = FALSE))
  expect_identical(predict(ofit, nd, summary = FALSE), ep)
  cls <- predict(ofit, nd, type = "class")
  expect_identical(rownames(cls), c("a", "b", "c"))
  expect_identical(levels(cls$sev), levels(od$sev))
  expect_true(is.ordered(cls$sev))
  expect_identical(as.character(cls$sev),
                   levels(od$sev)[apply(pr$sev[, "Estimate", ], 1, which.max)])
  expect_error(predict(ofit, nd, type = "class", summary = FALSE),
               "type = \"class\" gives one category per row and response, not draws")
  fv <- fitted(ofit)
  expect_identical(dim(fv$sev), c(n_ord, 4L))
  expect_equal(fv$grade, apply(posterior_epred(ofit)$grade, c(2, 3), mean))
  # the t-link's margins: the scaled Student t with 7.3 degrees of freedom
  tfit <- ord_fit(link = "t", mcmc = 20)
  tb <- as.matrix(tfit)
  teta <- tb[, "grade:(Intercept)"]
  F <- function(q) pt(q / sqrt(2.3885344), 7.3)
  expect_equal(posterior_epred(tfit, newdata = data.frame(x = 0))$grade[, 1, "A"],
               1 - F(tb[, "grade:B|A"] - teta), ignore_attr = TRUE)
})

test_that("replicated categories follow the category probabilities of the draw", {
  nd <- data.frame(x = rep(0.3, 20000))
  for (link in c("probit", "t")) {
    fit <- if (link == "probit") ofit else ord_fit(link = "t", mcmc = 20)
    one <- with_draws(fit, as.matrix(fit)[nrow(as.matrix(fit)), ])
    yrep <- posterior_predict(one, newdata = nd, seed = 4)
    expect_identical(dim(yrep), c(1L, 20000L, 3L))
    expect_true(is.integer(yrep))
    p <- posterior_epred(one, newdata = nd[1, , drop = FALSE])
    for (j in c("sev", "grade")) {
      freq <- tabulate(yrep[1, , j] + 1, nbins = dim(p[[j]])[3]) / 20000
      expect_equal(freq, p[[j]][1, 1, ], tolerance = 0.02, ignore_attr = TRUE, label = link)
    }
  }
  sims <- simulate(ofit, nsim = 3, seed = 2)
  expect_identical(dim(sims), c(n_ord, 3L, 3L))
  expect_true(all(sims[, "sev", ] %in% 0:3) && all(sims[, "grade", ] %in% 0:2) &&
                all(sims[, "y2", ] %in% 0:1))
  err <- predictive_error(ofit, draws = 5, seed = 1)
  expect_identical(dim(err), c(5L, n_ord, 3L))
  expect_true(all(err[, , "sev"] %in% c(-3:3, NA)))
  # new subjects' responses are coded by the fit's levels: error + replicate = observed
  nd2 <- od[1:4, ]
  observed <- predictive_error(ofit, newdata = nd2, draws = 5, seed = 1) +
    posterior_predict(ofit, newdata = nd2, draws = 5, seed = 1)
  for (s in 1:5) expect_identical(observed[s, , ], unname(ofit$Y[1:4, ]), ignore_attr = TRUE)
  nd2$sev <- factor(c("none", "mild", "worst", "none"))
  expect_error(predictive_error(ofit, newdata = nd2),
               "'newdata' gives 'worst' for sev, whose levels are none < mild < moderate < severe",
               fixed = TRUE)
})

test_that("posterior predictive checks count categories and patterns of categories", {
  bars <- ggplot2::ggplot_build(pp_check(ofit, draws = 20, seed = 1))
  # one panel per response, each over its own categories
  top <- vapply(bars$layout$panel_params, function(pp) pp$x$continuous_range[2], 0)
  expect_identical(findInterval(top, c(0, 1, 2, 3)), c(4L, 2L, 3L))
  observed <- bars$data[[1]]
  expect_equal(observed$y[observed$PANEL == 1], as.vector(table(od$sev)))
  one <- pp_check(ofit, responses = "sev", draws = 20, seed = 1)
  expect_identical(ggplot2::ggplot_build(one)$layout$panel_params[[1]]$x$get_labels(),
                   levels(od$sev))
  pat <- pp_check(ofit, type = "patterns", responses = c("sev", "grade"), draws = 20, seed = 1)
  built <- ggplot2::ggplot_build(pat)
  axis <- built$layout$panel_params[[1]]$x
  labels <- setNames(axis$get_labels(), axis$breaks)
  # each bar stands at its pattern of codes (sev's, then grade's) with its count
  Y <- ofit$Y[complete.cases(ofit$Y[, c("sev", "grade")]), c("sev", "grade")]
  observed <- table(paste0(Y[, 1], Y[, 2]))
  bars_data <- built$data[[1]]
  expect_identical(unname(labels[as.character(bars_data$x)]), names(observed))
  expect_equal(bars_data$y, as.vector(observed))
  many <- data.frame(x = rnorm(30))
  for (v in paste0("o", 1:4))
    many[[v]] <- factor(rep_len(1:6, 30), levels = 1:6, ordered = TRUE)
  mfit <- morvak(cbind(o1, o2, o3, o4) ~ x, many, burnin = 0, mcmc = 5, verbose = FALSE)
  expect_error(pp_check(mfit, type = "patterns"),
               "type = \"patterns\" takes at most 1024 possible patterns, and the categories of o1, o2, o3, o4 give 1296")
  expect_s3_class(pp_check(mfit, type = "patterns", responses = 1:3, draws = 5), "ggplot")
})

test_that("marginal effects are those on each category's probability, summing to 0", {
  ame <- average_marginal_effects(ofit, draws = 40)
  expect_identical(ame$response, c(rep("sev", 4), "y2", rep("grade", 3)))
  expect_identical(ame$category, c(levels(od$sev), "1", levels(od$grade)))
  draws <- average_marginal_effects(ofit, draws = 40, summary = FALSE)
  expect_identical(colnames(draws)[c(1, 5, 8)], c("x:dP/dx:sev:none", "x:dP/dx:y2:1", "x:dP/dx:grade:A"))
  expect_equal(rowSums(draws[, 1:4]), rep(0, 40), tolerance = 1e-8)
  expect_equal(ame$Estimate, colMeans(draws), ignore_attr = TRUE)
  # the central difference of the category probabilities, averaged over the rows
  h <- 1e-4 * sd(od$x)
  up <- posterior_epred(ofit, newdata = transform(od, x = x + h), draws = 40)
  down <- posterior_epred(ofit, newdata = transform(od, x = x - h), draws = 40)
  direct <- apply(up$grade - down$grade, c(1, 3), mean) / (2 * h)
  expect_equal(draws[, 6:8], direct, ignore_attr = TRUE)
})

test_that("methods without a meaning for ordinal responses refuse them in the user's terms", {
  expect_error(residuals(ofit), "residuals (observed minus fitted probability) are those of binary responses",
               fixed = TRUE)
  # a fit whose ordinal parts were altered is not taken
  broken <- list(within_ncut = function(f) { f$ncut <- 2L; f },
                 codes = function(f) { f$Y[1, "grade"] <- 5; f },
                 cutpoints = function(f) { f$ordinal$cutpoints <- f$ordinal$cutpoints[-1]; f })
  for (b in names(broken))
    expect_error(coef(broken[[b]](ofit)), "the object is not a valid morvak fit", label = b)
  # kfold: every refit must see every category
  expect_error(kfold(ofit, folds = ifelse(od$grade %in% "A", 1, 2)),
               "without fold 1 no subject has grade = 'A'")
})
