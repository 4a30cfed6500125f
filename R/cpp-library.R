#' The C++ library behind morvak
#'
#' The compiled core of morvak is a C++17 library in the namespace
#' \code{ZEVUVU}, independent of R, that other compiled code can use:
#' \itemize{
#'   \item \code{Matrix<T>}, a dense row-major matrix value type with
#'     arithmetic, iterators, Cholesky factor, inverse, determinant and a
#'     symmetric eigen-decomposition;
#'   \item the generator interface \code{rng} with the Mersenne twister and
#'     the multiple-stream MRG32k3a generator, made for a seed by
#'     \code{DEVOvova_get_rng()}, and every variate method as a member
#'     (\code{rnorm}, \code{rgamma}, \code{rtnorm_auto}, \code{rmvnorm},
#'     \code{rwish}, \code{rnchypgeom}, ...): the draws of the R functions
#'     such as \code{\link{rtnorm}} for the same seeds;
#'   \item densities, distribution functions and quantiles of the common
#'     families, with the gamma and beta special functions;
#'   \item full-conditional draws for item-response, factor-analysis and
#'     regression samplers.
#' }
#' Errors are C++ exceptions derived from \code{ZEVUVU::zevuvu_exception};
#' code called from R must catch them and release what it owns before it
#' signals an R error.
#'
#' Another R package uses the library by naming morvak under
#' \code{LinkingTo:} in its DESCRIPTION: the installed package's
#' \code{include/zevuvu} holds the library's headers and sources (the full
#' conditionals stay inside morvak), the package includes the headers as
#' \code{"zevuvu/rng.h"} and so on, and compiles the sources by including
#' \code{"zevuvu/sources.h"} in one file of its own. Its draws are morvak's
#' for the same seeds. Outside R the library builds by CMake from morvak's
#' source tree.
#'
#' @return Not a function: this page describes the C++ library.
#' @seealso \code{vignette("variates-and-cpp", package = "morvak")} for an
#'   example of another package's C++ code drawing from the library;
#'   \link{variate-generators} for the generators' seeds and streams.
#' @name morvak-library
NULL
