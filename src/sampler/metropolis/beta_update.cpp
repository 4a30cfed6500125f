/*
 * Sums the subjects' weighted cross-products into A and a, then draws the coefficients from the
 * normal these define together with the prior. The sums add to whatever A and a already hold, so
 * both must be zero before the first subject and complete before the draw.
 */
#include "sampler/metropolis/beta_update.h"

#include "library/ide.h"
#include "sampler/shared/dispatch.h"
#include "sampler/shared/kernels.h"
#include "sampler/shared/model_constants.h"

namespace mvk {

using ZEVUVU::Matrix;

beta_workspace::beta_workspace(int p, int k)
    : xt_rinv(k, p, true, 0.0), outer(k, k, true, 0.0), inner(k, 1, true, 0.0) {}

namespace {

// The accumulation with the number of responses fixed at compile time
// (P > 0) or taken at run time (P = 0). p >= 2, so every operand has more
// than one element and every product follows the product rule.
template <int P>
void accumulate(const Matrix<double>& Xi, const Matrix<double>& Zi,
                const Matrix<double>& Rinv, double lambda_i, Matrix<double>& A,
                Matrix<double>& a, beta_workspace& ws) {
  const int p = summation_length<P>(Xi.rows());
  const int k = Xi.cols();
  // Formed first because both products below read it.
  transpose_times<P>(Xi.data(), p, k, Rinv.data(), p, ws.xt_rinv.data());
  matrix_product<P>(ws.xt_rinv.data(), k, p, Xi.data(), k, ws.outer.data());
  // The restrict qualifiers promise that A does not overlap the workspace.
  double* __restrict Ad = A.data();
  const double* __restrict outer = ws.outer.data();
  const int kk = k * k;
  for (int e = 0; e < kk; ++e) Ad[e] = Ad[e] + lambda_i * outer[e];
  matrix_product<P>(ws.xt_rinv.data(), k, p, Zi.data(), 1, ws.inner.data());
  double* __restrict ad = a.data();
  const double* __restrict inner = ws.inner.data();
  for (int e = 0; e < k; ++e) ad[e] = ad[e] + lambda_i * inner[e];
}

}  // namespace

void accumulate_beta_terms(const Matrix<double>& Xi, const Matrix<double>& Zi,
                           const Matrix<double>& Rinv, double lambda_i,
                           Matrix<double>& A, Matrix<double>& a,
                           beta_workspace& ws) {
  with_fixed_p(Xi.rows(), [&](auto P) {
    accumulate<decltype(P)::value>(Xi, Zi, Rinv, lambda_i, A, a, ws);
  });
}

void draw_beta(const Matrix<double>& A, const Matrix<double>& a,
               const Matrix<double>& b0, const Matrix<double>& B0,
               ZEVUVU::rng& gen, Matrix<double>& beta) {
  const int k = A.rows();
  // The prior precision B0 can keep this sum invertible when A alone is singular, as with too few
  // subjects.
  const Matrix<double> V = ZEVUVU::invpd(B0 + inverse_latent_scale * A);
  const Matrix<double> m = V * (B0 * b0 + inverse_latent_scale * a);
  const Matrix<double> z = gen.rnorm(k, 1, 0.0, 1.0);
  const Matrix<double> L = ZEVUVU::cholesky(V);
  // L z has covariance L L' = V. With k = 1, B0 = 1, b0 = 0 and scaled sums of 3 for A and 2 for
  // a, V = 0.25, m = 0.5 and L = 0.5, so z = 1 gives beta = 1.
  beta = m + L * z;
}

}  // namespace mvk
