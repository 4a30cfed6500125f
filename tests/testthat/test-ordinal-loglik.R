# The probabilities of patterns with ordinal responses: rectangle
# probabilities of the latent vector with the draws' cutpoints as limits.

# A binary fit made into one with ordinal responses: y1 with the four
# categories none < mild < moderate < severe, y2 binary, y3 with three
# (codes), the draws given (coefficients, correlations, then the three free
# cutpoints), responses drawn at random.
ordinal_fake <- function(link = "probit", zero_correlations = FALSE, seed = 3) {
  d <- three_responses(12, seed)
  d$y2[2] <- NA
  fit <- morvak(cbind(y1, y2, y3) ~ x, data = d, burnin = 10, mcmc = 4, chains = 2,
                seed = seed, link = link, verbose = FALSE)
  set.seed(seed)
  Y <- cbind(sample(0:3, 12, TRUE), fit$Y[, 2], sample(0:2, 12, TRUE))
  Y[5, 1] <- NA
  dimnames(Y) <- dimnames(fit$Y)
  fit$Y <- Y
  fit$ncut <- 3L
  fit$ordinal <- list(categories = c(4L, 2L, 3L),
                      levels = list(c("none", "mild", "moderate", "severe"), NULL, NULL),
                      cutpoints = c("y1:mild|moderate", "y1:moderate|severe", "y3:1|2"),
                      cutpoint_response = c(1L, 1L, 3L))
  chains <- lapply(morvak:::chain_matrices(fit), function(m) {
    S <- nrow(m)
    if (zero_correlations) m[, -seq_len(fit$ncoef)] <- 0
    cuts <- cbind(0.4 + 0.1 * seq_len(S), 1.1 + 0.05 * seq_len(S), 0.7 + 0.02 * seq_len(S))
    colnames(cuts) <- fit$ordinal$cutpoints
    coda::mcmc(cbind(m, cuts))
  })
  fit$draws <- coda::as.mcmc.list(chains)
  fit
}

# Per draw and subject the latent limits of the subject's categories, by
# the contract's definition, and the correlation matrix of each draw.
latent_limits <- function(fit, Y) {
  all <- morvak:::draws_matrix(fit)
  p <- fit$nresp
  K <- fit$ordinal$categories
  beta <- all[, fit$coefficients, drop = FALSE]
  cuts <- all[, ncol(all) - fit$ncut + seq_len(fit$ncut), drop = FALSE]
  first <- cumsum(c(0, pmax(K - 2, 0)))[seq_len(p)]
  scale <- if (fit$link == "t") morvak:::latent_scale else 1
  lapply(seq_len(nrow(all)), function(s) {
    eta <- matrix(fit$X %*% beta[s, ], ncol = p, byrow = TRUE)
    g <- function(j, c) {
      if (c < 0) -Inf else if (c == 0) 0 else if (c >= K[j] - 1) Inf else cuts[s, first[j] + c]
    }
    R <- diag(p)
    R[upper.tri(R)] <- all[s, fit$ncoef + seq_len(p * (p - 1) / 2)]
    R[lower.tri(R)] <- t(R)[lower.tri(R)]
    list(R = R, rows = lapply(seq_len(nrow(Y)), function(i) {
      given <- which(!is.na(Y[i, ]))
      list(given = given,
           lower = vapply(given, function(j) (g(j, Y[i, j] - 1) - eta[i, j]) / sqrt(scale), 0),
           upper = vapply(given, function(j) (g(j, Y[i, j]) - eta[i, j]) / sqrt(scale), 0))
    }))
  })
}

# The normal rectangle probability by Miwa's algorithm (accurate to far
# below 1e-10 for probabilities of this size; it takes infinite limits as
# +-1000 and says so).
miwa <- function(lower, upper, R) {
  suppressWarnings(mvtnorm::pmvnorm(lower, upper, corr = R,
                                    algorithm = mvtnorm::Miwa(steps = 2048)))[1]
}

test_that("each subject's log-likelihood is its rectangle probability", {
  fit <- ordinal_fake()
  use <- seq_len(nrow(morvak:::draws_matrix(fit)))
  ll <- morvak:::pattern_draws(fit, fit$Y, morvak:::new_design(fit, NULL, NULL), use, log = TRUE)
  expect_equal(dim(ll), c(8L, 12L))
  limits <- latent_limits(fit, fit$Y)
  expected <- t(vapply(limits, function(draw) vapply(draw$rows, function(r) {
    R <- draw$R[r$given, r$given, drop = FALSE]
    log(if (length(r$given) == 1L) pnorm(r$upper) - pnorm(r$lower) else
      miwa(r$lower, r$upper, R))
  }, 0), numeric(12)))
  expect_equal(unname(ll), expected, tolerance = 1e-8)
})

test_that("with R = I the probability is the product of the categories' probabilities", {
  for (link in c("probit", "t")) {
    fit <- ordinal_fake(link, zero_correlations = TRUE)
    use <- seq_len(nrow(morvak:::draws_matrix(fit)))
    p <- morvak:::pattern_draws(fit, fit$Y, morvak:::new_design(fit, NULL, NULL), use)
    limits <- latent_limits(fit, fit$Y)
    if (link == "probit") {
      expected <- t(vapply(limits, function(draw) vapply(draw$rows, function(r)
        prod(pnorm(r$upper) - pnorm(r$lower)), 0), numeric(12)))
      expect_equal(unname(p), expected, tolerance = 1e-9)
    } else {
      # the t's margins are not independent, but one response alone is its
      # category's probability under the t-link's marginal t
      one <- morvak:::pattern_draws(fit, cbind(fit$Y[, 1], NA, NA),
                                    morvak:::new_design(fit, NULL, NULL), use)
      expected <- t(vapply(limits, function(draw) vapply(draw$rows, function(r) {
        if (r$given[1] != 1) return(1)
        pt(r$upper[1], morvak:::tlink_df) - pt(r$lower[1], morvak:::tlink_df)
      }, 0), numeric(12)))
      expect_equal(unname(one), expected, tolerance = 1e-10)
    }
  }
})

test_that("the categories of a response add up to the pattern without it", {
  # for both links, with the other responses' categories fixed
  for (link in c("probit", "t")) {
    fit <- ordinal_fake(link)
    use <- seq_len(nrow(morvak:::draws_matrix(fit)))
    design <- morvak:::new_design(fit, NULL, NULL)
    Y <- fit$Y
    Y[is.na(Y)] <- 0
    for (j in c(1L, 3L)) {
      total <- 0
      for (c in seq_len(fit$ordinal$categories[j]) - 1) {
        Yc <- Y
        Yc[, j] <- c
        total <- total + morvak:::pattern_draws(fit, Yc, design, use)
      }
      Ym <- Y
      Ym[, j] <- NA
      expect_equal(total, morvak:::pattern_draws(fit, Ym, design, use), tolerance = 1e-8,
                   info = paste(link, j))
    }
  }
})

test_that("ordinal responses of two categories give the binary probabilities bit for bit", {
  for (link in c("probit", "t")) {
    d <- three_responses(15, 4)
    d$y3[3] <- NA
    fit <- morvak(cbind(y1, y2, y3) ~ x, data = d, burnin = 10, mcmc = 6, seed = 2,
                  link = link, verbose = FALSE)
    use <- seq_len(nrow(morvak:::draws_matrix(fit)))
    design <- morvak:::new_design(fit, NULL, NULL)
    binary <- morvak:::pattern_draws(fit, fit$Y, design, use, log = TRUE)
    two <- fit
    two$ncut <- 0L
    two$ordinal <- list(categories = c(2L, 2L, 2L), levels = list(c("no", "yes"), NULL, NULL),
                        cutpoints = character(), cutpoint_response = integer())
    expect_identical(morvak:::pattern_draws(two, fit$Y, design, use, log = TRUE), binary)
    # and the entry point itself, given the categories
    beta <- morvak:::coefficient_draws(fit)
    corr <- morvak:::correlation_draws(fit)
    args <- list(unname(fit$Y), unname(design$X), NULL, beta, corr,
                 if (link == "t") morvak:::tlink_df else 0,
                 if (link == "t") morvak:::latent_scale else 1, TRUE, 1e-3, 1L)
    expect_identical(
      do.call(.Call, c(list(morvak:::C_pattern_probabilities), args, list(NULL, c(2L, 2L, 2L)))),
      do.call(.Call, c(list(morvak:::C_pattern_probabilities), args, list(NULL, NULL))))
  }
})

test_that("the threads do not change the probabilities of ordinal patterns", {
  fit <- ordinal_fake("t")
  use <- seq_len(nrow(morvak:::draws_matrix(fit)))
  design <- morvak:::new_design(fit, NULL, NULL)
  expect_identical(morvak:::pattern_draws(fit, fit$Y, design, use, threads = 3L),
                   morvak:::pattern_draws(fit, fit$Y, design, use, threads = 1L))
})

test_that("pattern values of ordinal responses are level labels or codes", {
  fit <- ordinal_fake()
  values <- function(v) morvak:::response_values(fit, v, "pattern")
  expect_identical(values(c(y1 = "moderate", y2 = "1")), c(y1 = 2, y2 = 1))
  expect_identical(values(c(y1 = 2, y3 = 0)), c(y1 = 2, y3 = 0))
  expect_identical(values(list(y1 = factor("mild"), y3 = 2)), c(y1 = 1, y3 = 2))
  expect_identical(values(c("none", "0", "2")), c(y1 = 0, y2 = 0, y3 = 2))
  refusals <- list(
    list(c(y1 = "grave"),
         "'pattern' gives 'grave' for y1, whose levels are none < mild < moderate < severe"),
    list(c(y1 = 4), "'pattern' gives 4 for y1: its categories are coded 0 to 3 \\(none < mild"),
    list(c(y2 = 2), "'pattern' gives 2 for y2: its categories are coded 0 to 1"),
    list(c(y3 = "high"), "'pattern' gives 'high' for y3, whose categories are coded 0 to 2"),
    list(c(y1 = NA_real_), "must not be NA"))
  for (r in refusals) expect_error(values(r[[1]]), r[[2]])
})

test_that("the entry point refuses category codes and cutpoints that do not fit", {
  patterns <- matrix(c(0, 2, 1, 1), 2)
  call <- function(patterns, cuts, categories) {
    .Call(morvak:::C_pattern_probabilities, patterns, matrix(0, 4, 1), NULL, matrix(0, 1, 1),
          matrix(0.2, 1, 1), 0, 1, FALSE, 1e-3, 1L, cuts, categories)
  }
  expect_equal(call(patterns, matrix(0.5, 1, 1), c(3L, 2L))[1, 2],
               mvtnorm::pmvnorm(c(0.5, 0), c(Inf, Inf), corr = matrix(c(1, .2, .2, 1), 2))[1],
               tolerance = 1e-9)
  expect_error(call(matrix(c(0, 3, 1, 1), 2), matrix(0.5, 1, 1), c(3L, 2L)),
               "response 1 of pattern 2 is not a category code 0 to 2")
  expect_error(call(matrix(c(0, 1.5, 1, 1), 2), matrix(0.5, 1, 1), c(3L, 2L)),
               "not a category code")
  expect_error(call(patterns, matrix(0.5, 1, 2), c(3L, 2L)), "cutpoints must be a draws x 1")
  expect_error(call(patterns, NULL, c(3L, 2L)), "cutpoints must be a draws x 1")
  expect_error(call(patterns, matrix(0.5, 1, 1), c(3L, 1L)), "2 to 1000 categories")
  expect_error(call(patterns, matrix(0.5, 1, 1), 3L), "integer vector of length p")
  expect_error(call(patterns, matrix(0.5, 1, 1), NULL), "cutpoints need the categories")
})

# A small fit with ordinal responses (ordered factors) through morvak(),
# and its data.
ordinal_fit <- function(link = "probit") {
  set.seed(5)
  n <- 40
  x <- rnorm(n)
  z1 <- 0.5 * x + rnorm(n)
  z2 <- 0.6 * z1 + 0.8 * rnorm(n) - 0.3 * x
  z3 <- rnorm(n) + 0.3 * z1
  d <- data.frame(x = x,
                  y1 = cut(z1, c(-Inf, 0, 0.8, 1.6, Inf), ordered_result = TRUE,
                           labels = c("none", "mild", "moderate", "severe")),
                  y2 = as.numeric(z2 > 0),
                  y3 = cut(z3, c(-Inf, 0, 1, Inf), labels = c("lo", "mid", "hi"),
                           ordered_result = TRUE))
  d$y1[3] <- NA
  fit <- morvak(cbind(y1, y2, y3) ~ x, data = d, burnin = 50, mcmc = 20, chains = 2, seed = 1,
                link = link, verbose = FALSE)
  list(fit = fit, data = d)
}

test_that("a real ordinal fit's log-likelihood, loo and pattern probabilities", {
  made <- ordinal_fit()
  fit <- made$fit
  ll <- log_lik(fit)
  expect_equal(dim(ll), c(40L, 40L))
  limits <- latent_limits(fit, fit$Y)
  for (s in c(1L, 27L)) {
    expected <- vapply(limits[[s]]$rows, function(r) {
      R <- limits[[s]]$R[r$given, r$given, drop = FALSE]
      log(miwa(r$lower, r$upper, R))
    }, 0)
    expect_equal(unname(ll[s, ]), expected, tolerance = 1e-8)
  }
  expect_equal(log_lik(fit, newdata = made$data), ll)
  expect_true(all(is.finite(suppressWarnings(loo(fit))$pointwise)))
  nd <- data.frame(x = c(-1, 1))
  by_label <- pattern_probability(fit, c(y1 = "mild", y3 = "hi"), newdata = nd, summary = FALSE)
  expect_identical(pattern_probability(fit, c(y1 = 1, y3 = 2), newdata = nd, summary = FALSE),
                   by_label)
  # the categories of y1 given y2 = 1 add up to 1
  total <- Reduce(`+`, lapply(c("none", "mild", "moderate", "severe"), function(level)
    pattern_probability(fit, c(y1 = level), given = c(y2 = "1"), newdata = nd, summary = FALSE)))
  expect_equal(total, matrix(1, 40, 2, dimnames = dimnames(total)), tolerance = 1e-8)
})

test_that("new subjects' factor responses are coded by the fit's levels, binary ones too", {
  # cbind() of factors gives their codes 1 and 2: each response is read on
  # its own and coded by the levels the fit had
  set.seed(4)
  d <- data.frame(x = rnorm(60))
  d$a <- factor(ifelse(d$x + rnorm(60) > 0, "yes", "no"))
  d$b <- factor(ifelse(0.5 * d$x + rnorm(60) > 0, "yes", "no"))
  fit <- morvak(cbind(a, b) ~ x, data = d, burnin = 20, mcmc = 10, chains = 1, seed = 1,
                verbose = FALSE)
  expect_equal(log_lik(fit, newdata = d[1:7, ]), log_lik(fit)[, 1:7])
  observed <- predictive_error(fit, newdata = d[1:7, ], draws = 3, seed = 1) +
    posterior_predict(fit, newdata = d[1:7, ], draws = 3, seed = 1)
  for (s in 1:3) expect_identical(observed[s, , ], unname(fit$Y[1:7, ]), ignore_attr = TRUE)
  d$a[2] <- NA
  d$a <- factor(as.character(d$a), levels = c("no", "yes", "maybe"))
  d$a[3] <- "maybe"
  expect_error(log_lik(fit, newdata = d[1:7, ]),
               "'newdata' gives 'maybe' for a, whose levels are no < yes", fixed = TRUE)
})
