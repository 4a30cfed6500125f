// Declarations of the .Call routines behind the package's R variate
// functions (variate_calls.cpp). Each takes its parameter vectors, recycled
// over the draws, and the three generator arguments (uselecuyer, the six
// seeds, the stream) as R vectors, and returns a new vector of draws.
#ifndef MORVAK_VARIATE_CALLS_H
#define MORVAK_VARIATE_CALLS_H

#include <Rinternals.h>

extern "C" {

// n draws of rng::rigamma(shape, scale), of rng::richisq(df) and of
// rng::rbern(prob): double, double and integer vectors.
SEXP rigamma_draws(SEXP n, SEXP shape, SEXP scale, SEXP uselecuyer,
                   SEXP seedarray, SEXP lecuyerstream);
SEXP richisq_draws(SEXP n, SEXP df, SEXP uselecuyer, SEXP seedarray,
                   SEXP lecuyerstream);
SEXP rbern_draws(SEXP n, SEXP prob, SEXP uselecuyer, SEXP seedarray,
                 SEXP lecuyerstream);

// n draws of rng::rtnorm_auto(mean, sd, lower, upper): a double vector.
SEXP rtnorm_auto_draws(SEXP n, SEXP mean, SEXP sd, SEXP lower, SEXP upper,
                       SEXP uselecuyer, SEXP seedarray, SEXP lecuyerstream);

// n draws of rng::rnchypgeom(m1, n1, n2, psi, delta): an integer vector.
SEXP rnchypgeom_draws(SEXP n, SEXP m1, SEXP n1, SEXP n2, SEXP psi, SEXP delta,
                      SEXP uselecuyer, SEXP seedarray, SEXP lecuyerstream);

// n Wishart draws with df degrees of freedom and the d x d scale matrix
// (in storage, row-major, order as rwishFromR reads it): a d x d x n double
// array, draw k in [, , k].
// The draws continue the Wishart generator kept by rwishFromR exactly as n
// calls of rwishFromR would.
SEXP rwish_draws(SEXP n, SEXP df, SEXP scale, SEXP uselecuyer, SEXP seedarray,
                 SEXP lecuyerstream);

// Holds back the library's error-console lines until the release, which
// returns them as a character vector and prints again from then on
// (console_calls.cpp). The R functions pair them with on.exit().
SEXP morvak_console_hold(void);
SEXP morvak_console_release(void);

}  // extern "C"

#endif  // MORVAK_VARIATE_CALLS_H
