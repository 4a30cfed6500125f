# Fits the multivariate probit and t-link models to the bacteria data of MASS:
# children with otitis media, tested for H. influenzae at weeks 0, 2, 4, 6
# and 11 of a trial of an active drug ("drug", "drug+": with extra
# compliance encouragement) against placebo. One row per child and one
# binary response per scheduled week (1 = bacteria present); a missed visit is
# a missing response.
#
# Usage: Rscript tools/demo.R <builddir>   (writes <builddir>/demo.png)
suppressPackageStartupMessages(library(morvak))
args <- commandArgs(trailingOnly = TRUE)
outdir <- if (length(args)) args[1] else "."
dir.create(outdir, showWarnings = FALSE, recursive = TRUE)

bacteria <- MASS::bacteria
weeks <- c(0, 2, 4, 6, 11)
children <- levels(bacteria$ID)
wide <- data.frame(ID = children,
                   trt = bacteria$trt[match(children, bacteria$ID)])
for (w in weeks) {
  visit <- bacteria[bacteria$week == w, ]
  wide[[paste0("week", w)]] <- ifelse(visit$y == "y", 1, 0)[match(children, visit$ID)]
}
cat(sprintf("%d children, %d scheduled visits, %d missed\n\n", nrow(wide),
            nrow(wide) * length(weeks), sum(is.na(wide[paste0("week", weeks)]))))

model <- cbind(week0, week2, week4, week6, week11) ~ trt
fits <- list()
for (link in c("probit", "t")) {
  fits[[link]] <- morvak(model, data = wide, link = link, burnin = 5000, mcmc = 100000,
                         thin = 50, seed = 20240611, chains = 4, cores = 4, verbose = FALSE)
  cat("====", if (link == "probit") "Multivariate probit" else "Multivariate t-link",
      "====\n")
  print(summary(fits[[link]]), digits = 3)
  # the slowest-mixing correlation by the posterior package's diagnostics
  arr <- simplify2array(lapply(fits[[link]]$draws, as.matrix))
  corr <- grep("^R\\(", dimnames(arr)[[2]])
  bulk <- apply(arr[, corr, ], 2, posterior::ess_bulk)
  rhat <- apply(arr[, corr, ], 2, posterior::rhat)
  cat(sprintf("Correlations: smallest bulk ESS %.0f (%s), largest R-hat %.4f; %.1f s per chain\n\n",
              min(bulk), names(bulk)[which.min(bulk)], max(rhat),
              mean(fits[[link]]$seconds)))
}

png_file <- file.path(outdir, "demo.png")
png(png_file, width = 1500, height = 1100, res = 120)
layout(matrix(c(1, 2, 3, 4, 5, 6), 2, byrow = TRUE))
par(mar = c(5.5, 5.5, 3, 1))
morvak:::plot_correlation(fits$probit, main = "Probit: posterior mean correlations")
morvak:::plot_correlation(fits$t, main = "t-link: posterior mean correlations")
# the effect of the drug at week 11 on the two scales: probit coefficients
# are about 1/1.6 of t-link (logistic-scale) coefficients
par(mar = c(4.5, 4.5, 3, 1))
show <- "week11:trtdrug"
cols <- c("#1b7837", "#762a83")
draws <- lapply(fits, function(f) as.matrix(f$draws)[, show])
plot(density(draws$t), col = cols[2], lwd = 2, main = paste("Posterior of", show),
     xlab = "coefficient", ylim = c(0, max(density(draws$probit)$y)))
lines(density(draws$probit), col = cols[1], lwd = 2)
abline(v = 0, lty = 3)
legend("topright", c("probit", "t-link"), col = cols, lwd = 2, bty = "n")
# traces of the four chains for one of the correlations
trace_of <- "R(week4,week11)"
for (link in names(fits)) {
  ch <- fits[[link]]$draws
  matplot(as.vector(time(ch[[1]])), sapply(ch, function(c) c[, trace_of]), type = "l", lty = 1,
          col = adjustcolor(c("#1b9e77", "#d95f02", "#7570b3", "#e7298a"), 0.6),
          xlab = "Iteration", ylab = trace_of, ylim = c(-1, 1),
          main = sprintf("%s: trace of %s (4 chains)", if (link == "t") "t-link" else link, trace_of))
}
pr <- lapply(fits, predict, newdata = data.frame(trt = factor(levels(wide$trt),
                                                              levels = levels(wide$trt))))
matplot(weeks, t(pr$probit[, "Estimate", ]), type = "b", pch = 19, lty = 1, col = c("grey40", "red", "blue"),
        ylim = c(0, 1), xlab = "Week", ylab = "P(bacteria present)",
        main = "Predicted probability (probit solid, t-link dashed)")
matlines(weeks, t(pr$t[, "Estimate", ]), lty = 2, col = c("grey40", "red", "blue"))
legend("bottomleft", levels(wide$trt), col = c("grey40", "red", "blue"), lwd = 2, bty = "n")
invisible(dev.off())
cat("Plot written to", normalizePath(png_file), "\n")
