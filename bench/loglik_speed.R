# Seconds for log_lik() of n = 1000 subjects with p = 3 responses (10% of
# them missing) and 1000 draws, probit and t-link, in one and in two
# processes; interleaved repetitions, medians. Run from the repository root
# after make r-install:
#   R_LIBS=build/rlib Rscript bench/loglik_speed.R
library(morvak)
set.seed(1)
n <- 1000
d <- data.frame(x = rnorm(n), z = rnorm(n))
X <- morvak:::response_design(cbind(x = d$x, z = d$z), 3)
R <- matrix(c(1, .5, .3, .5, 1, .4, .3, .4, 1), 3)
d[c("y1", "y2", "y3")] <- as.data.frame(morvak:::simulate_responses(X, c(.2, .8, -.3, -.4, .5, .2, .1, -.6, .4), R))
d$y2[sample(n, 100)] <- NA
fits <- lapply(c(probit = "probit", t = "t"), function(link)
  morvak(cbind(y1, y2, y3) ~ x + z, data = d, link = link, burnin = 200, mcmc = 1000, seed = 2,
         verbose = FALSE))
cases <- expand.grid(link = names(fits), cores = 1:2, stringsAsFactors = FALSE)
times <- matrix(NA_real_, nrow(cases), 5)
for (rep in 1:5) for (i in seq_len(nrow(cases)))
  times[i, rep] <- system.time(log_lik(fits[[cases$link[i]]], cores = cases$cores[i]))[["elapsed"]]
cat(sprintf("machine: %s cores (nproc)\n", parallel::detectCores()))
cat("log_lik, n = 1000, p = 3, 1000 draws: median seconds (min, max) of 5\n")
for (i in seq_len(nrow(cases)))
  cat(sprintf("  %-6s cores = %d: %5.2f (%4.2f, %4.2f)\n", cases$link[i], cases$cores[i],
              median(times[i, ]), min(times[i, ]), max(times[i, ])))
