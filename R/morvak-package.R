#' morvak: Bayesian regression for multivariate binary data
#'
#' Fits the multivariate probit and multivariate t-link models by Markov
#' chain Monte Carlo, and draws random variates from the package's own
#' generators.
#'
#' @keywords internal
#' @useDynLib morvak, .registration = TRUE
"_PACKAGE"
