// Regression-coefficient update.
//
// With Zi ~ N(Xi beta, (sigma2 / lambda_i) R) independently over subjects and
// the prior beta ~ N(b0, B0^-1) (B0 the prior precision), beta has the normal
// full conditional N(m, V) with
//   V = (B0 + sigma2^-1 * A)^-1,  m = V (B0 b0 + sigma2^-1 * a),
//   A = sum_i lambda_i Xi' R^-1 Xi,  a = sum_i lambda_i Xi' R^-1 Zi.
// A and a are accumulated subject by subject during the sweep.
#ifndef MORVAK_SAMPLER_METROPOLIS_BETA_UPDATE_H
#define MORVAK_SAMPLER_METROPOLIS_BETA_UPDATE_H

#include "library/matrix.h"
#include "library/rng.h"

namespace mvk {

// Storage reused by every subject (p responses, k coefficients).
struct beta_workspace {
  beta_workspace(int p, int k);
  ZEVUVU::Matrix<double> xt_rinv;  // k x p: Xi' R^-1
  ZEVUVU::Matrix<double> outer;    // k x k: (Xi' R^-1) Xi
  ZEVUVU::Matrix<double> inner;    // k x 1: (Xi' R^-1) Zi
};

// A <- A + lambda_i ((Xi' Rinv) Xi) and a <- a + lambda_i ((Xi' Rinv) Zi),
// with the products formed left to right and then scaled by lambda_i.
void accumulate_beta_terms(const ZEVUVU::Matrix<double>& Xi,
                           const ZEVUVU::Matrix<double>& Zi,
                           const ZEVUVU::Matrix<double>& Rinv, double lambda_i,
                           ZEVUVU::Matrix<double>& A, ZEVUVU::Matrix<double>& a,
                           beta_workspace& ws);

// Draws beta = m + L z with V = invpd(B0 + inverse_latent_scale * A),
// m = V (B0 b0 + inverse_latent_scale * a), z = k standard normals and L the
// Cholesky factor of V. Writes the draw into beta.
void draw_beta(const ZEVUVU::Matrix<double>& A, const ZEVUVU::Matrix<double>& a,
               const ZEVUVU::Matrix<double>& b0,
               const ZEVUVU::Matrix<double>& B0, ZEVUVU::rng& gen,
               ZEVUVU::Matrix<double>& beta);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_METROPOLIS_BETA_UPDATE_H
