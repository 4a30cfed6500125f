#' morvak: Bayesian regression for multivariate binary data
#'
#' Fits the multivariate probit and multivariate t-link models by Markov
#' chain Monte Carlo, and draws random variates from the package's own
#' generators.
#'
#' @keywords internal
#' @docType package
#' @name morvak-package
#' @aliases morvak-package
#' @useDynLib morvak, .registration = TRUE, .fixes = "C_"
#' @importFrom stats coef confint fitted formula model.frame nobs predict
#'   residuals simulate terms update vcov
#' @importFrom graphics plot
NULL
