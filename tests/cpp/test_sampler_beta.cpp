// Normal equations of beta and its full-conditional draw.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "library/la.h"
#include "library/matrix.h"
#include "sampler/metropolis/beta_update.h"
#include "sampler/shared/model_constants.h"
#include "support/matrix_literal.h"
#include "support/scripted_rng.h"

namespace {

using ZEVUVU::Matrix;
using morvak_test::matrix_of;
using morvak_test::replayed_script;

// The uniforms of the draws below, for the draw and its replay.
replayed_script script() {
  // Each call builds the same script afresh, so the draws of one test don't depend on what another
  // has taken.
  return replayed_script(morvak_test::weyl_uniforms(0.413, 0.5698402910, 40));
}

TEST(BetaUpdate, AccumulatesWeightedCrossProducts) {
  // Two subjects, p = 2, k = 2, correlation 0.3.
  const double rho = 0.3, f = 1.0 / (1.0 - rho * rho);
  // Inverse of the correlation matrix with 0.3 off the diagonal: f = 1 / 0.91, about 1.099 on the
  // diagonal and -0.330 off it.
  const Matrix<double> Rinv = matrix_of(2, 2, {f, -rho * f, -rho * f, f});
  const Matrix<double> X[2] = {matrix_of(2, 2, {1.0, 0.5, 1.0, -1.5}),
                               matrix_of(2, 2, {1.0, 2.0, 0.0, 1.0})};
  const Matrix<double> Z[2] = {matrix_of(2, 1, {0.8, -0.3}),
                               matrix_of(2, 1, {-1.2, 0.4})};
  const double lambda[2] = {0.7, 1.9};
  // The terms are added onto A and a, so both must be zero before the first subject. One workspace
  // serves both subjects, and nothing of the first may leak into the second.
  Matrix<double> A(2, 2, true, 0.0), a(2, 1, true, 0.0);
  mvk::beta_workspace ws(2, 2);
  for (int i = 0; i < 2; ++i)
    mvk::accumulate_beta_terms(X[i], Z[i], Rinv, lambda[i], A, a, ws);

  for (int r = 0; r < 2; ++r) {
    double want_a = 0.0;
    for (int i = 0; i < 2; ++i)
      for (int u = 0; u < 2; ++u)
        for (int v = 0; v < 2; ++v)
          want_a += lambda[i] * X[i](u, r) * Rinv(u, v) * Z[i][v];
    EXPECT_NEAR(a[r], want_a, 1e-14);
    // Both triangles of A are compared, so the accumulation has to fill the whole square.
    for (int c = 0; c < 2; ++c) {
      double want = 0.0;
      for (int i = 0; i < 2; ++i)
        for (int u = 0; u < 2; ++u)
          for (int v = 0; v < 2; ++v)
            want += lambda[i] * X[i](u, r) * Rinv(u, v) * X[i](v, c);
      EXPECT_NEAR(A(r, c), want, 1e-14) << r << "," << c;
    }
  }
}

TEST(BetaUpdate, OneCoefficientFlatPriorCentresOnTheLatentMean) {
  // k = 1, p = 2, n = 1, X = (1, 1)', R = I, probit weight, B0 = 0:
  // V = 1/2 and m = (Z0 + Z1) / 2.
  const Matrix<double> Rinv = ZEVUVU::eye<double>(2);
  const Matrix<double> X = matrix_of(2, 1, {1.0, 1.0});
  const Matrix<double> Z = matrix_of(2, 1, {0.9, 2.3});
  Matrix<double> A(1, 1, true, 0.0), a(1, 1, true, 0.0);
  mvk::beta_workspace ws(2, 1);
  // The weight latent_scale cancels the factor 1 / latent_scale that draw_beta applies to A and a,
  // which leaves the precision X'X = 2 and hence V = 1/2.
  mvk::accumulate_beta_terms(X, Z, Rinv, mvk::latent_scale, A, a, ws);

  Matrix<double> beta = matrix_of(1, 1, {0.0});
  replayed_script s = script();
  mvk::draw_beta(A, a, matrix_of(1, 1, {0.0}), matrix_of(1, 1, {0.0}), s.gen, beta);

  const double z = s.replay.rnorm1();
  // The mean is (0.9 + 2.3) / 2 = 1.6, and the replayed normal is scaled by the square root of V.
  EXPECT_NEAR(beta[0], 1.6 + std::sqrt(0.5) * z, 1e-14);
  EXPECT_EQ(s.gen.used(), s.replay.used());
}

TEST(BetaUpdate, DrawIsPosteriorMeanPlusCholeskyTimesNormals) {
  const Matrix<double> A = matrix_of(2, 2, {6.0, 1.5, 1.5, 4.0});
  const Matrix<double> a = matrix_of(2, 1, {2.0, -3.0});
  const Matrix<double> B0 = matrix_of(2, 2, {0.5, 0.1, 0.1, 0.25});
  const Matrix<double> b0 = matrix_of(2, 1, {1.0, -2.0});
  // The 9s are neither prior mean nor posterior mean: the draw must overwrite beta, not build on
  // it.
  Matrix<double> beta = matrix_of(2, 1, {9.0, 9.0});
  replayed_script s = script();
  mvk::draw_beta(A, a, b0, B0, s.gen, beta);

  // Posterior precision and mean worked out with the 2 x 2 inverse.
  const double f = 1.0 / mvk::latent_scale;
  // B0 is a precision, so it adds directly to the scaled cross products.
  const double p00 = B0(0, 0) + f * A(0, 0), p01 = B0(0, 1) + f * A(0, 1),
               p11 = B0(1, 1) + f * A(1, 1);
  const double det = p00 * p11 - p01 * p01;
  const double v00 = p11 / det, v01 = -p01 / det, v11 = p00 / det;
  const double r0 = B0(0, 0) * b0[0] + B0(0, 1) * b0[1] + f * a[0];
  const double r1 = B0(1, 0) * b0[0] + B0(1, 1) * b0[1] + f * a[1];
  const double m0 = v00 * r0 + v01 * r1, m1 = v01 * r0 + v11 * r1;
  // Lower Cholesky factor of the variance, not of the precision. Another square root of V would
  // give the same law but other draws, and the comparison below would fail.
  const double l00 = std::sqrt(v00), l10 = v01 / l00,
               l11 = std::sqrt(v11 - l10 * l10);
  // z0 is taken first, as the draw uses its first normal for the first coefficient.
  const double z0 = s.replay.rnorm1(), z1 = s.replay.rnorm1();
  EXPECT_NEAR(beta[0], m0 + l00 * z0, 1e-13);
  EXPECT_NEAR(beta[1], m1 + l10 * z0 + l11 * z1, 1e-13);
  EXPECT_EQ(s.gen.used(), s.replay.used());  // exactly k normals
}

TEST(BetaUpdate, StrongPriorHoldsBetaAtItsMean) {
  const Matrix<double> A = matrix_of(2, 2, {60.0, 15.0, 15.0, 40.0});
  const Matrix<double> a = matrix_of(2, 1, {200.0, -300.0});
  // With precision 1e12 the noise has standard deviation 1e-6, so the tolerance of 1e-5 below
  // leaves ten of them; the data's pull on the mean is far smaller still.
  const Matrix<double> B0 = 1e12 * ZEVUVU::eye<double>(2);
  const Matrix<double> b0 = matrix_of(2, 1, {1.0, -2.0});
  Matrix<double> beta = matrix_of(2, 1, {0.0, 0.0});
  replayed_script s = script();
  mvk::draw_beta(A, a, b0, B0, s.gen, beta);
  EXPECT_NEAR(beta[0], 1.0, 1e-5);
  EXPECT_NEAR(beta[1], -2.0, 1e-5);
}

}  // namespace
