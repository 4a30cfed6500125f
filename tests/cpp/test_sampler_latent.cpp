// Conditional normal moments and the component-wise latent update.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "library/matrix.h"
#include "sampler/metropolis/latent_update.h"
#include "sampler/shared/model_constants.h"
#include "support/matrix_literal.h"
#include "support/scripted_rng.h"

namespace {

using ZEVUVU::Matrix;
using morvak_test::matrix_of;
using morvak_test::scripted_rng;

const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Cndnorm, IdentityPrecisionIgnoresTheOtherComponent) {
  const Matrix<double> P = matrix_of(2, 2, {1, 0, 0, 1});
  const Matrix<double> mu = matrix_of(2, 1, {0.3, -0.8});
  for (double other : {-5.0, 0.0, 7.5}) {
    const Matrix<double> z = matrix_of(2, 1, {2.0, other});
    double mean = 0, var = 0;
    mvk::cndnorm(z, mu, P, 2, 1, mean, var);
    EXPECT_EQ(var, 1.0);
    EXPECT_EQ(mean, 0.3);
  }
}

TEST(Cndnorm, CorrelatedPairGivesRegressionOnTheOther) {
  // R with correlation 0.5; P = R^-1. Given z0 = 1: mean 0.5, var 0.75.
  const double f = 1.0 / 0.75;
  const Matrix<double> P = matrix_of(2, 2, {f, -0.5 * f, -0.5 * f, f});
  const Matrix<double> mu = matrix_of(2, 1, {0.0, 0.0});
  const Matrix<double> z = matrix_of(2, 1, {1.0, 123.0});
  double mean = 0, var = 0;
  mvk::cndnorm(z, mu, P, 2, 2, mean, var);
  EXPECT_NEAR(var, 0.75, 1e-15);
  EXPECT_NEAR(mean, 0.5, 1e-15);
}

TEST(Cndnorm, OneDimensionalVectorHasNoOtherComponents) {
  double mean = 0, var = 0;
  mvk::cndnorm(matrix_of(1, 1, {9.0}), matrix_of(1, 1, {-2.0}), matrix_of(1, 1, {4.0}), 1,
                  1, mean, var);
  EXPECT_EQ(var, 0.25);
  EXPECT_EQ(mean, -2.0);
}

TEST(Cndnorm, MatchesTheCovarianceFormOfTheConditional) {
  // Covariance S; its inverse by cofactors. The conditional of component a
  // given the others is mu_a + S_ao S_oo^-1 (z_o - mu_o) with variance
  // S_aa - S_ao S_oo^-1 S_oa.
  const double S[3][3] = {{2.0, 0.6, -0.4}, {0.6, 1.5, 0.3}, {-0.4, 0.3, 1.2}};
  double C[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int r0 = (i + 1) % 3, r1 = (i + 2) % 3, c0 = (j + 1) % 3,
                c1 = (j + 2) % 3;
      C[j][i] = S[r0][c0] * S[r1][c1] - S[r0][c1] * S[r1][c0];  // adjugate
    }
  const double det = S[0][0] * C[0][0] + S[0][1] * C[1][0] + S[0][2] * C[2][0];
  Matrix<double> P(3, 3, true, 0.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) P(i, j) = C[i][j] / det;
  const Matrix<double> mu = matrix_of(3, 1, {0.5, -1.0, 2.0});
  const Matrix<double> z = matrix_of(3, 1, {1.5, 0.25, -0.75});
  for (int a = 0; a < 3; ++a) {
    const int o0 = a == 0 ? 1 : 0, o1 = a == 2 ? 1 : 2;
    const double d = S[o0][o0] * S[o1][o1] - S[o0][o1] * S[o1][o0];
    const double i00 = S[o1][o1] / d, i11 = S[o0][o0] / d,
                 i01 = -S[o0][o1] / d;
    const double g0 = S[a][o0] * i00 + S[a][o1] * i01;  // S_ao S_oo^-1
    const double g1 = S[a][o0] * i01 + S[a][o1] * i11;
    const double want_mean =
        mu[a] + g0 * (z[o0] - mu[o0]) + g1 * (z[o1] - mu[o1]);
    const double want_var = S[a][a] - (g0 * S[o0][a] + g1 * S[o1][a]);
    double mean = 0, var = 0;
    mvk::cndnorm(z, mu, P, 3, a + 1, mean, var);
    EXPECT_NEAR(mean, want_mean, 1e-13) << "component " << a;
    EXPECT_NEAR(var, want_var, 1e-13) << "component " << a;
  }
}

// Uniforms for several normal and truncated draws, for the sweep and its
// replay.
morvak_test::replayed_script script() {
  return morvak_test::replayed_script(morvak_test::weyl_uniforms(0.137, 0.6180339887, 60));
}

// A p = 2 subject with correlation rho, mean X beta = (0.2, -0.4) (X = I,
// beta = (0.2, -0.4)) and weight lambda. The expected sweep is replayed on a
// second generator with the same uniforms, using the conditional moments of
// the bivariate normal with covariance (sigma2 / lambda) R.
struct sweep_case {
  double y0, y1;
  double lambda;
};

class LatentSweep : public ::testing::TestWithParam<sweep_case> {};

TEST_P(LatentSweep, DrawsEachComponentFromItsTruncatedConditional) {
  const sweep_case c = GetParam();
  const double rho = 0.5;
  const double f = 1.0 / (1.0 - rho * rho);
  const Matrix<double> Rinv = matrix_of(2, 2, {f, -rho * f, -rho * f, f});
  const Matrix<double> Y = matrix_of(2, 1, {c.y0, c.y1});
  const Matrix<double> X = matrix_of(2, 2, {1, 0, 0, 1});
  const Matrix<double> beta = matrix_of(2, 1, {0.2, -0.4});
  Matrix<double> Z = matrix_of(2, 1, {0.7, -1.1});

  morvak_test::replayed_script s = script();
  mvk::latent_workspace ws(2);
  mvk::update_latent(Y, X, beta, Rinv, c.lambda, Z, s.gen, ws);

  const double var = mvk::latent_scale / c.lambda * (1.0 - rho * rho);
  const double mu[2] = {0.2, -0.4};
  double z[2] = {0.7, -1.1};
  const double y[2] = {c.y0, c.y1};
  for (int j = 0; j < 2; ++j) {
    const int o = 1 - j;
    const double mean = mu[j] + rho * (z[o] - mu[o]);  // uses the new z[0]
    if (y[j] == 1.0) {
      z[j] = s.replay.rtbnorm_combo(mean, var, 0.0, 10);
    } else if (y[j] == 0.0) {
      z[j] = s.replay.rtanorm_combo(mean, var, 0.0, 10);
    } else {
      z[j] = s.replay.rnorm(mean, std::sqrt(var));
    }
  }
  EXPECT_NEAR(Z[0], z[0], 1e-12);
  EXPECT_NEAR(Z[1], z[1], 1e-12);
  EXPECT_EQ(s.gen.used(), s.replay.used());
  for (int j = 0; j < 2; ++j) {
    if (y[j] == 1.0) {
      EXPECT_GE(Z[j], 0.0);
    }
    if (y[j] == 0.0) {
      EXPECT_LE(Z[j], 0.0);
    }
  }
  EXPECT_EQ(ws.mu[0], 0.2);
  EXPECT_EQ(ws.mu[1], -0.4);
}

INSTANTIATE_TEST_SUITE_P(
    Responses, LatentSweep,
    ::testing::Values(sweep_case{1.0, 0.0, mvk::latent_scale},
                      sweep_case{0.0, 1.0, mvk::latent_scale},
                      sweep_case{1.0, 1.0, 0.6},  // t-link weight
                      sweep_case{nan, 0.0, mvk::latent_scale},
                      sweep_case{1.0, 0.5, 2.0}));  // 0.5 counts as missing

TEST(LatentUpdate, MeanFarOnTheWrongSideStillHonoursTheSign) {
  // Means of +-8 standard deviations against the response.
  const Matrix<double> Rinv = matrix_of(2, 2, {1, 0, 0, 1});
  const Matrix<double> X = matrix_of(2, 1, {1.0, -1.0});
  const Matrix<double> beta = matrix_of(1, 1, {-8.0});  // mean (-8, 8)
  const Matrix<double> Y = matrix_of(2, 1, {1.0, 0.0});
  Matrix<double> Z = matrix_of(2, 1, {0.0, 0.0});
  morvak_test::replayed_script s = script();
  mvk::latent_workspace ws(2);
  mvk::update_latent(Y, X, beta, Rinv, mvk::latent_scale, Z, s.gen, ws);
  EXPECT_GE(Z[0], 0.0);
  EXPECT_LE(Z[1], 0.0);
  EXPECT_EQ(ws.mu[0], -8.0);
  EXPECT_EQ(ws.mu[1], 8.0);
}

TEST(LatentUpdate, InfiniteTruncatedDrawIsReplacedByPlusOrMinusOne) {
  // A weight of 0 makes the precision 0 and the variance infinite, so the
  // rejection sampler returns an infinite value.
  const Matrix<double> Rinv = matrix_of(1, 1, {1.0});
  const Matrix<double> X = matrix_of(1, 1, {1.0});
  const Matrix<double> beta = matrix_of(1, 1, {0.25});
  // 0.9, 0.6 give a positive standard normal, 0.1, 0.6 a negative one.
  {
    Matrix<double> Z = matrix_of(1, 1, {0.5});
    scripted_rng gen{0.9, 0.6};
    mvk::latent_workspace ws(1);
    mvk::update_latent(matrix_of(1, 1, {1.0}), X, beta, Rinv, 0.0, Z, gen, ws);
    EXPECT_EQ(Z[0], 1.0);
  }
  {
    Matrix<double> Z = matrix_of(1, 1, {-0.5});
    scripted_rng gen{0.1, 0.6};
    mvk::latent_workspace ws(1);
    mvk::update_latent(matrix_of(1, 1, {0.0}), X, beta, Rinv, 0.0, Z, gen, ws);
    EXPECT_EQ(Z[0], -1.0);
  }
  {  // a missing response keeps the unrestricted draw
    Matrix<double> Z = matrix_of(1, 1, {0.0});
    scripted_rng gen{0.9, 0.6};
    mvk::latent_workspace ws(1);
    mvk::update_latent(matrix_of(1, 1, {nan}), X, beta, Rinv, 0.0, Z, gen, ws);
    EXPECT_TRUE(std::isinf(Z[0]));
  }
}

}  // namespace
