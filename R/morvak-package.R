#' morvak: Bayesian regression for multivariate binary data
#'
#' Fits the multivariate probit and multivariate t-link models to two or more
#' binary or ordinal responses per subject by Markov chain Monte Carlo, and
#' draws random variates from the package's own generators.
#'
#' @section Fitting and checking a model:
#' \code{\link{morvak}} fits a model; \code{\link{morvak_tune}} describes the
#' two samplers and their tuning. \code{\link[=summary.morvak]{summary}} gives
#' posterior summaries with R-hat and effective sample sizes,
#' \code{\link[=plot.morvak]{plot}} traces, densities and autocorrelations;
#' the other methods of a fit are in \link{morvak-methods}, its draws in the
#' forms of \pkg{coda} and \pkg{posterior} in \link{morvak-draws}, the
#' cutpoints of ordinal responses in \code{\link{cutpoints}}, and the prior
#' it used in \code{\link{prior_summary.morvak}}.
#'
#' @section Using a fitted model:
#' Predictions with intervals and the posterior predictive distribution
#' (\link{morvak-predict}); joint and conditional probabilities of response
#' patterns and of missing responses (\link{morvak-patterns}); average
#' marginal effects (\code{\link{average_marginal_effects}}); posterior
#' predictive checks (\code{\link{pp_check.morvak}}); the log-likelihood,
#' \code{loo} and \code{waic} (\link{morvak-loglik}) and K-fold
#' cross-validation (\code{\link{kfold.morvak}}); the sizes of the draws and
#' posterior intervals (\link{morvak-draw-sizes}).
#'
#' @section Random variates:
#' \code{\link{rtnorm}}, \code{\link{rigamma}}, \code{\link{richisq}},
#' \code{\link{rbern}}, \code{\link{rnchypgeom}}, \code{\link{rmvnorm}},
#' \code{\link{rmvt}}, \code{\link{rdirich}} and \code{\link{rwish}}, all with
#' the generator arguments of \link{variate-generators}.
#'
#' @section Articles:
#' \itemize{
#'   \item \code{vignette("morvak", package = "morvak")}: getting started, a
#'     complete first analysis;
#'   \item \code{vignette("models-and-sampler", package = "morvak")}: the
#'     models, their priors, the sampler and the reproducibility of a fit;
#'   \item \code{vignette("variates-and-cpp", package = "morvak")}: the random
#'     variates and the C++ library for other packages' compiled code.
#' }
#' \code{citation("morvak")} gives the references of the models, the sampler
#' and the generators.
#'
#' @docType package
#' @name morvak-package
#' @aliases morvak-package
#' @useDynLib morvak, .registration = TRUE, .fixes = "C_"
#' @importFrom stats coef confint fitted formula model.frame nobs predict
#'   residuals simulate terms update vcov
#' @importFrom graphics plot
NULL
