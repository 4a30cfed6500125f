// Declaration of the .Call entry point for response-pattern probabilities.
#ifndef MORVAK_PATTERN_PROBABILITIES_H
#define MORVAK_PATTERN_PROBABILITIES_H

#ifndef R_NO_REMAP
#define R_NO_REMAP
#endif
#include <Rinternals.h>

extern "C" {

// For every posterior draw s and row i, the probability (or its logarithm)
// that row i shows its pattern of responses:
//   patterns      m x p double matrix of 0, 1 and NA (NA: integrated out);
//                 for a response with K categories its codes 0 .. K - 1
//   design        (m p) x k double matrix, row (i - 1) p + j holding the
//                 covariates of response j of row i
//   offset        NULL or a double vector of length m p in the same order
//   beta          S x k double matrix of coefficient draws
//   correlations  S x p(p-1)/2 double matrix, R(1,2), R(1,3), ..., R(p-1,p)
//   df            0 for the probit link, else the t-link's degrees of freedom
//   scale         the latent scale: the limits are divided by sqrt(scale)
//   log           TRUE for log probabilities
//   tolerance     from five responses given on, the relative accuracy of
//                 the lattice rules (three standard errors), in (0, 0.1]
//   threads       integer >= 1: the threads that share the draws (the
//                 result does not depend on them)
//   cutpoints     NULL when every response is binary, else the S x ncut
//                 double matrix of the free cutpoints g_{j,1} < ... <
//                 g_{j,K_j-2} of each response in turn (g_{j,0} = 0)
//   categories    NULL (every response binary) or integer p: K_j >= 2
// Returns the S x m double matrix, with the attribute "missed": how many of
// its probabilities fell short of the tolerance at the largest lattice rule,
// and the largest estimated relative error among them (0 when none).
SEXP morvak_pattern_probabilities(SEXP patterns, SEXP design, SEXP offset,
                                  SEXP beta, SEXP correlations, SEXP df,
                                  SEXP scale, SEXP log, SEXP tolerance,
                                  SEXP threads, SEXP cutpoints, SEXP categories);

}  // extern "C"

#endif  // MORVAK_PATTERN_PROBABILITIES_H
