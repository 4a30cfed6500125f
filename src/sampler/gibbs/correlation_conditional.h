// The full conditional of the correlation matrix R given the latent data,
// the coefficients and the mixing weights, and its exact one-correlation
// update.
//
// With e_i = Z_i - X_i beta and the scale w_i = lambda_i / sigma2 of
// subject i (1 in the probit model), the data enter R's conditional only
// through S = sum_i w_i e_i e_i':
//   log f(R) = -(n / 2) log |R| - tr(R^-1 S) / 2
//              - (r - r0)' R0 (r - r0) / 2,     R positive definite,
// with r the correlations (the strict upper triangle of R, row by row).
//
// One correlation r_ab moves along R(delta) = R + delta (E_ab + E_ba). With
// K = R^-1, M = K S K and the 2 x 2 blocks B = (K_aa, K_ab; K_ab, K_bb) and
// N = (M_aa, M_ab; M_ab, M_bb), Woodbury's identity gives
//   |R(delta)| / |R| = g(delta) = (1 + delta B_12)^2 - delta^2 B_11 B_22,
//   tr(R(delta)^-1 S) = tr(K S)
//       + delta (delta B_22 N_11 - 2 (1 + delta B_12) N_12 + delta B_11 N_22)
//         / g(delta),
// so after one O(p^3) set-up every evaluation of the conditional costs O(1),
// whatever n. R(delta) is positive definite exactly where g > 0, the open
// interval between the two roots of g around 0 (Barnard, McCulloch and
// Meng, 2000, use the same interval). The correlation is then drawn by
// slice sampling (Neal, 2003) with the shrinkage procedure started from
// that whole interval: exact, without a step size to tune.
#ifndef MORVAK_SAMPLER_GIBBS_CORRELATION_CONDITIONAL_H
#define MORVAK_SAMPLER_GIBBS_CORRELATION_CONDITIONAL_H

#include <vector>

#include "library/rng.h"

namespace mvk {

// The pieces of R's conditional that do not change while R moves.
struct correlation_prior {
  int p = 0;
  std::vector<double> r0;  // p(p-1)/2 prior means, strict upper triangle
  std::vector<double> R0;  // their prior precision, row-major
  // Whether R0 is diagonal (the default prior): the prior's terms then take
  // O(1) per correlation instead of O(p^2), with the same values, as the
  // off-diagonal terms add exact zeros.
  bool diagonal = false;
  // Instead of the normal: the prior that Sigma ~ IW(p + 1, I) induces on R
  // (Barnard, McCulloch and Meng, 2000; each correlation uniform on
  // (-1, 1)), proportional to |R|^-(p + 1) prod_j ((R^-1)_jj)^-((p + 1) / 2).
  // Only the expanded moves of the whole matrix read it (move_plan.h).
  bool marginally_uniform = false;
};

// Sets prior.diagonal from prior.R0.
void note_diagonal_precision(correlation_prior& prior);

// -(r - r0)' R0 (r - r0) / 2 for the correlations of R (p x p); residual
// holds p(p-1)/2 doubles.
double correlation_log_prior(const double* R, const correlation_prior& prior,
                             double* residual);

// Storage for the updates (p responses).
struct correlation_workspace {
  explicit correlation_workspace(int p);
  std::vector<double> L, K, KS, M, work, residual, columns;
};

// ws.L, the Cholesky factor of R (p x p), and ws.K = R^-1; false, leaving
// them undefined, unless R is positive definite.
bool factor_and_invert(const double* R, int p, correlation_workspace& ws);

// K = R^-1 (p x p, both triangles) after correlation (a, b) of R moved by
// delta, from K before the move: Woodbury's identity for the rank-2 change
// delta (E_ab + E_ba) of R, O(p^2) where a fresh Cholesky factor and
// inverse take O(p^3). ws.columns holds the columns a and b of K.
void update_inverse(double* K, int p, int a, int b, double delta,
                    correlation_workspace& ws);

// The conditional of correlation (a, b) of R as a function of its change
// delta from the current value, up to a constant, for R positive definite
// and S the data sum; subjects is n.
class one_correlation {
 public:
  // inverse_known: ws.K holds R^-1 already (kept by update_inverse through
  // a sweep of moves), so R is not factored and inverted again.
  one_correlation(const double* R, int a, int b, const double* S,
                  double subjects, const correlation_prior& prior,
                  correlation_workspace& ws, bool inverse_known = false);
  // Whether R was positive definite (every other member needs it).
  bool valid() const { return valid_; }
  // The interval of delta that keeps R positive definite.
  double lower() const { return lower_; }
  double upper() const { return upper_; }
  // log f at R(delta), relative to log f at R; -infinity outside the
  // interval.
  double log_density(double delta) const;

  // What tr(R(delta)^-1 X) needs of a symmetric p x p matrix X: tr(K X)
  // and the block (a, b) of K X K. Uses ws.K (set by the constructor) and
  // ws.KS.
  struct block {
    double trace = 0.0, n11 = 0.0, n12 = 0.0, n22 = 0.0;
  };
  block project(const double* X, correlation_workspace& ws) const;
  // log f at R(delta) with S + X in place of S (x the projection of X),
  // relative to log f at R with S.
  double log_density(double delta, const block& x) const;

 private:
  bool valid_ = false;
  int p_ = 0, a_ = 0, b_ = 0;
  double n_ = 0.0;
  double b11_ = 0, b12_ = 0, b22_ = 0;
  block data_;  // of S
  double prior_slope_ = 0.0, prior_curvature_ = 0.0;
  double lower_ = 0.0, upper_ = 0.0;
};

// Redraws correlation (a, b), a < b, of R (p x p, row-major, symmetric,
// unit diagonal, positive definite) from its exact conditional given the
// others: one exponential (the slice's height, as -log(runif())), then one
// uniform per point tried. Returns the number of points tried.
int draw_correlation(double* R, int a, int b, const double* S,
                     double subjects, const correlation_prior& prior,
                     ZEVUVU::rng& gen, correlation_workspace& ws);

// Redraws every correlation of R once, in the order of the strict upper
// triangle row by row, with R^-1 formed once and then kept by
// update_inverse. Returns the number of points tried.
int correlation_sweep(double* R, const double* S, double subjects,
                      const correlation_prior& prior, ZEVUVU::rng& gen,
                      correlation_workspace& ws);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_CORRELATION_CONDITIONAL_H
