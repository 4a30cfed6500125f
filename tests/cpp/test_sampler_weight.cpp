// The t-link mixing-weight draw.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "library/matrix.h"
#include "sampler/shared/model_constants.h"
#include "sampler/shared/weight_update.h"
#include "support/matrix_literal.h"
#include "support/scripted_rng.h"

namespace {

using ZEVUVU::Matrix;
using morvak_test::matrix_of;
using morvak_test::replayed_script;

// The uniforms of the draws below, for the draw and its replay.
replayed_script script() {
  return replayed_script(morvak_test::weyl_uniforms(0.291, 0.7548776662, 40));
}

// The value for p = 2, 4.65, is the shape the draw tests below pass in directly.
TEST(WeightUpdate, ShapeIsHalfOfResponsesPlusDegreesOfFreedom) {
  // (p + 7.3) / 2, worked out by hand.
  const struct { int p; double shape; } cases[] = {
      {2, 4.65}, {3, 5.15}, {6, 6.65}, {20, 13.65}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(mvk::weight_shape(c.p), c.shape) << "p = " << c.p;
}

struct weight_case {
  std::vector<double> z;
  // Correlation of the two responses; must lie strictly between -1 and 1, as the test divides by 1
  // - rho^2.
  double rho;
  double quadratic;  // (z - mu)' R^-1 (z - mu), worked out by hand
};

class WeightDraw : public ::testing::TestWithParam<weight_case> {};

TEST_P(WeightDraw, IsTheGammaFullConditional) {
  const weight_case c = GetParam();
  const double f = 1.0 / (1.0 - c.rho * c.rho);
  const Matrix<double> Rinv = matrix_of(2, 2, {f, -c.rho * f, -c.rho * f, f});
  const Matrix<double> mu = matrix_of(2, 1, {0.5, -0.5});
  const Matrix<double> Z = matrix_of(2, 1, c.z);
  replayed_script s = script();
  mvk::weight_workspace ws(2);
  const double drawn = mvk::draw_weight(Z, mu, Rinv, 4.65, s.gen, ws);

  const double rate = (c.quadratic / mvk::latent_scale + 7.3) / 2.0;
  const double want = s.replay.rgamma(4.65, rate);
  EXPECT_NEAR(drawn, want, 1e-12 * want);
  EXPECT_EQ(s.gen.used(), s.replay.used());
}

INSTANTIATE_TEST_SUITE_P(
    Residuals, WeightDraw,
    ::testing::Values(
        // On the mean: Gamma(4.65, rate 3.65).
        weight_case{{0.5, -0.5}, 0.5, 0.0},
        // Residual (1, -1) with correlation 0.5: (1 + 1 + 1) / 0.75 = 4.
        weight_case{{1.5, -1.5}, 0.5, 4.0},
        // Residual (2, 0) with correlation 0: 4.
        weight_case{{2.5, -0.5}, 0.0, 4.0}));

TEST(WeightUpdate, LargeResidualGivesSmallWeight) {
  const Matrix<double> Rinv = matrix_of(2, 2, {1, 0, 0, 1});
  const Matrix<double> mu = matrix_of(2, 1, {0.0, 0.0});
  double near = 0, far = 0;
  {
    replayed_script s = script();
    mvk::weight_workspace ws(2);
    near = mvk::draw_weight(matrix_of(2, 1, {0.1, 0.1}), mu, Rinv, 4.65, s.gen, ws);
  }
  {
    replayed_script s = script();
    mvk::weight_workspace ws(2);
    far = mvk::draw_weight(matrix_of(2, 1, {30.0, -30.0}), mu, Rinv, 4.65, s.gen, ws);
  }
  // Same uniforms, rate larger by (1800 / sigma2) / 2: the draw scales down.
  EXPECT_LT(far, near / 50.0);
}

}  // namespace
