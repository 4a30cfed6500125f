// Metropolis-Hastings step for the correlation matrix R.
//
// The proposal moves all free correlations at once along a uniformly random
// direction u / |u| by a step d ~ N(0, c^2) truncated to |d| <= m_R / sqrt(2),
// m_R the smallest eigenvalue of R, which keeps the candidate positive
// definite and leaves the unit diagonal alone. The target is the normal prior
// on the correlations times the normal likelihood of the latent vectors.
//
// The truncation makes the proposal density depend on the matrix it starts
// from through Z(M) = Phi(a_M) - Phi(-a_M), a_M = m_M / (sqrt(2) c), so the
// Hastings ratio is
//   log alpha = [t(R*) - t(R)] + log Z(R) - log Z(R*),
// t the log target. A move is reversible only when the reverse step lies
// inside the candidate's own bound, |d| <= m_R* / sqrt(2); other moves are
// rejected. A ratio that is not a number rejects as well.
#ifndef MORVAK_SAMPLER_METROPOLIS_CORRELATION_STEP_H
#define MORVAK_SAMPLER_METROPOLIS_CORRELATION_STEP_H

#include "library/matrix.h"
#include "library/rng.h"

// log Phi-interval term plus log target of the correlation matrix R:
//   log(Phi(a) - Phi(-a)) - 0.5 (r - r0)' R0 (r - r0)
//     - 0.5 sum_i [p log(sigma2 / lambda_i) + log|R|
//                  + (lambda_i / sigma2) e_i' R^-1 e_i],
// with a = m / (sqrt(2) c), r and r0 the strict upper triangles of R and r0
// row by row, e_i = Z[i] - X[i] beta, p the rows of R and n the rows of
// lambda. m is the smallest eigenvalue of R. Draws nothing. The step below
// evaluates the same pieces its own way; the tests hold it to this function.
double logp_R(const ZEVUVU::Matrix<double>& R, const ZEVUVU::Matrix<double>& r0,
              const ZEVUVU::Matrix<double>& R0, const ZEVUVU::Matrix<double>* X,
              const ZEVUVU::Matrix<double>& beta,
              const ZEVUVU::Matrix<double>* Z,
              const ZEVUVU::Matrix<double>& lambda, const double& m,
              const double& c);

namespace mvk {

// The three pieces logp_R adds up: logp_R = (eigen_term + prior) + 0.5 * data.
struct logp_pieces {
  double eigen_term;  // log(Phi(a) - Phi(-a)), the proposal's normaliser
  double prior;       // -0.5 (r - r0)' R0 (r - r0)
  double data;        // -sum_i [...]: twice the latent log-likelihood
  // The log target without the proposal's normaliser.
  double target() const { return prior + 0.5 * data; }
};

logp_pieces logp_R_pieces(const ZEVUVU::Matrix<double>& R,
                          const ZEVUVU::Matrix<double>& r0,
                          const ZEVUVU::Matrix<double>& R0,
                          const ZEVUVU::Matrix<double>* X,
                          const ZEVUVU::Matrix<double>& beta,
                          const ZEVUVU::Matrix<double>* Z,
                          const ZEVUVU::Matrix<double>& lambda, double m,
                          double c);

// For tests (the driver runs the overload below): one proposal for R
// (p x p, p >= 2). Draws, in this order: p(p-1)/2 standard normals (the
// direction), one truncated normal (the step length) and, when the candidate
// passes the positive-definiteness test, one uniform whatever the decision.
// Replaces R and returns true when the candidate is accepted.
bool correlation_step(ZEVUVU::Matrix<double>& R,
                      const ZEVUVU::Matrix<double>& r0,
                      const ZEVUVU::Matrix<double>& R0,
                      const ZEVUVU::Matrix<double>* X,
                      const ZEVUVU::Matrix<double>& beta,
                      const ZEVUVU::Matrix<double>* Z,
                      const ZEVUVU::Matrix<double>& lambda, double c,
                      ZEVUVU::rng& gen);

// What the step knows of the current R: its inverse, smallest eigenvalue and
// log |det R|, each as the step itself computes it, kept from one iteration
// to the next while R is unchanged. An accepted candidate hands its own
// values over, so a fit computes each of them once per accepted matrix.
struct correlation_cache {
  explicit correlation_cache(int p);
  // The inverse of R, computed on first use.
  const ZEVUVU::Matrix<double>& inverse(const ZEVUVU::Matrix<double>& R);

  ZEVUVU::Matrix<double> Rinv;  // invpd(R)
  double min_eigenvalue = 0.0;  // min of the JACOBI eigenvalues of R
  double log_det = 0.0;         // log(|~R|)
  bool has_inverse = false;
  bool has_min_eigenvalue = false;
  bool has_log_det = false;
};

// The step as the driver runs it: the same draws and decision as
// correlation_step above, with the latent vectors Z[i] and the means
// X[i] beta given as n blocks of p values each (subject by subject) and the
// values of the current R taken from, and left in, cache, which must belong
// to R.
bool correlation_step(ZEVUVU::Matrix<double>& R,
                      const ZEVUVU::Matrix<double>& r0,
                      const ZEVUVU::Matrix<double>& R0, const double* means,
                      const double* Z, const ZEVUVU::Matrix<double>& lambda,
                      double c, ZEVUVU::rng& gen, correlation_cache& cache);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_METROPOLIS_CORRELATION_STEP_H
