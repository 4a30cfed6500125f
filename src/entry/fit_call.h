// The R interface's model fit through .Call: a chain lives in an external
// pointer and R runs it a piece at a time (R/chains.R), polling for an
// interrupt and showing progress between the pieces.
#ifndef MORVAK_ENTRY_FIT_CALL_H
#define MORVAK_ENTRY_FIT_CALL_H

#define R_NO_REMAP
#include <Rinternals.h>

extern "C" {

// A new chain, as an external pointer with a finalizer that releases it.
//   Y: double, n p responses subject by subject; X: double matrix n p x k;
//   offset: NULL or double, n p values subject by subject;
//   beta, R, b0, B0, r0, R0: double matrices (k x 1, p x p, k x 1, k x k,
//     p x p, p(p-1)/2 square);
//   settings: integer, (n, p, k, burnin, mcmc, thin, tlink, metropolis,
//     uselecuyer, stream, correlation moves, scale moves); seeds: integer,
//     6; tune: double, 1;
//   ordinal: NULL when every response is binary, or a list of categories
//     (integer, p: K_j >= 2, 2 for a binary response), g0 and G0 (double,
//     one per free cutpoint: the prior mean and precision of its log gap)
//     and start (NULL or double, one per free cutpoint); Y then holds each
//     ordinal response's category 0 .. K_j - 1. The draws gain the free
//     cutpoints' columns (sampler/gibbs/cutpoints.h).
SEXP morvak_chain_new(SEXP Y, SEXP X, SEXP offset, SEXP beta, SEXP R,
                      SEXP b0, SEXP B0, SEXP r0, SEXP R0, SEXP settings,
                      SEXP seeds, SEXP tune, SEXP ordinal);
// Runs up to `iterations` further iterations on up to `threads` threads
// (integer, 1 value each), fewer where the system cannot start that many;
// returns (done, failed_at, threads it could have).
SEXP morvak_chain_run(SEXP chain, SEXP iterations, SEXP threads);
// The retained draws so far (a stored x (k + p(p-1)/2 + free cutpoints)
// matrix).
SEXP morvak_chain_draws(SEXP chain);
// The counts of the chain's moves, a named double vector.
SEXP morvak_chain_counts(SEXP chain);
// Releases the chain now (the finalizer then has nothing left to do).
SEXP morvak_chain_free(SEXP chain);
// Whether this build runs a chain's sweep on several threads (TRUE, FALSE).
SEXP morvak_threads_supported(void);

}  // extern "C"

#endif  // MORVAK_ENTRY_FIT_CALL_H
