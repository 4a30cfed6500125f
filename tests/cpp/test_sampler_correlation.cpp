// The correlation target logp_R and the Metropolis-Hastings step for R.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "library/distributions.h"
#include "library/la.h"
#include "library/matrix.h"
#include "library/mersenne.h"
#include "sampler/metropolis/correlation_step.h"
#include "sampler/shared/model_constants.h"
#include "support/matrix_literal.h"
#include "support/scripted_rng.h"
#include "support/fit_fixture.h"

namespace {

using ZEVUVU::Matrix;
using morvak_test::matrix_of;
using morvak_test::scripted_rng;

const double sigma2 = 2.3885344;

// 3 x 3 inverse and determinant by cofactors.
double inverse3(const Matrix<double>& S, double inv[3][3]) {
  double C[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int r0 = (i + 1) % 3, r1 = (i + 2) % 3, c0 = (j + 1) % 3,
                c1 = (j + 2) % 3;
      C[j][i] = S(r0, c0) * S(r1, c1) - S(r0, c1) * S(r1, c0);
    }
  const double det = S(0, 0) * C[0][0] + S(0, 1) * C[1][0] + S(0, 2) * C[2][0];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) inv[i][j] = C[i][j] / det;
  return det;
}

TEST(LogpR, MatchesTheDirectFormula) {
  const Matrix<double> R =
      matrix_of(3, 3, {1.0, 0.3, -0.2, 0.3, 1.0, 0.4, -0.2, 0.4, 1.0});
  const Matrix<double> r0 =
      matrix_of(3, 3, {9.0, 0.1, 0.0, 9.0, 9.0, 0.2, 9.0, 9.0, 9.0});  // upper used
  const Matrix<double> R0 =
      matrix_of(3, 3, {2.0, 0.5, 0.0, 0.5, 1.5, 0.3, 0.0, 0.3, 1.0});
  const Matrix<double> beta = matrix_of(2, 1, {0.5, -1.0});
  const Matrix<double> lambda = matrix_of(4, 1, {0.7, 1.3, 2.0, 0.4});
  std::vector<Matrix<double>> X, Z;
  for (int i = 0; i < 4; ++i) {
    X.push_back(matrix_of(3, 2, {1.0, 0.1 * i, 1.0, -0.3, 1.0, 0.5 + i}));
    Z.push_back(matrix_of(3, 1, {0.2 * i - 0.5, 1.0 - 0.3 * i, 0.4}));
  }
  const double m = 0.37, c = 0.3;
  const double got = logp_R(R, r0, R0, X.data(), beta, Z.data(), lambda, m, c);

  const double a = m / (std::sqrt(2.0) * c);
  double want = std::log(std::erf(a / std::sqrt(2.0)));
  const double e0[3] = {0.3 - 0.1, -0.2 - 0.0, 0.4 - 0.2};
  double prior = 0.0;
  for (int u = 0; u < 3; ++u)
    for (int v = 0; v < 3; ++v) prior += e0[u] * R0(u, v) * e0[v];
  want -= 0.5 * prior;
  double inv[3][3];
  const double det = inverse3(R, inv);
  for (int i = 0; i < 4; ++i) {
    double e[3];
    for (int j = 0; j < 3; ++j)
      e[j] = Z[i][j] - (X[i](j, 0) * beta[0] + X[i](j, 1) * beta[1]);
    double q = 0.0;
    for (int u = 0; u < 3; ++u)
      for (int v = 0; v < 3; ++v) q += e[u] * inv[u][v] * e[v];
    want -= 0.5 * (3.0 * std::log(sigma2 / lambda[i]) + std::log(det) +
                   lambda[i] / sigma2 * q);
  }
  EXPECT_NEAR(got, want, 1e-11 * std::fabs(want));

  // The pieces add up to the same value.
  const mvk::logp_pieces pieces = mvk::logp_R_pieces(
      R, r0, R0, X.data(), beta, Z.data(), lambda, m, c);
  EXPECT_EQ((pieces.eigen_term + pieces.prior) + 0.5 * pieces.data, got);
  EXPECT_NEAR(pieces.eigen_term, std::log(std::erf(a / std::sqrt(2.0))), 1e-14);
}

// ---------------------------------------------------------------------------
// The step with scripted uniforms, p = 2.
// ---------------------------------------------------------------------------

// Thirty subjects whose residuals correlate moderately (posterior mode of r
// near 0.4), weights of a t-link fit.
constexpr int pair_n = 30;
struct pair_data {
  std::vector<Matrix<double>> X, Z;
  Matrix<double> beta = matrix_of(1, 1, {0.0});
  Matrix<double> lambda;
  Matrix<double> r0 = matrix_of(2, 2, {0.0, 0.0, 0.0, 0.0});
  Matrix<double> R0 = matrix_of(1, 1, {1.0});
  explicit pair_data(double nan_weight = 1.0) {
    lambda = Matrix<double>(pair_n, 1, true, 0.0);
    for (int i = 0; i < pair_n; ++i) {
      X.push_back(matrix_of(2, 1, {1.0, 1.0}));
      const double a = std::sin(1.7 * i + 0.3), b = std::cos(2.3 * i);
      Z.push_back(matrix_of(2, 1, {2.0 * a, 2.0 * (0.35 * a + 0.9 * b)}));
      lambda[i] = 0.8 + 0.05 * (i % 10);
    }
    lambda[3] *= nan_weight;
  }
};

// The log target (without the proposal normaliser) and log Z(R) for p = 2,
// written in closed form.
double target(const pair_data& d, double r) {
  double t = -0.5 * d.R0[0] * r * r;
  for (int i = 0; i < pair_n; ++i) {
    const double e0 = d.Z[i][0], e1 = d.Z[i][1];
    const double q = (e0 * e0 - 2 * r * e0 * e1 + e1 * e1) / (1 - r * r);
    t -= 0.5 * (2 * std::log(sigma2 / d.lambda[i]) + std::log(1 - r * r) +
                d.lambda[i] / sigma2 * q);
  }
  return t;
}
double log_normaliser(double r, double c) {
  const double a = (1.0 - std::fabs(r)) / (std::sqrt(2.0) * c);
  return std::log(std::erf(a / std::sqrt(2.0)));
}

// Uniforms that make the step propose a move of about `step` from a matrix
// with correlation r: a direction of the step's sign (0.9, 0.6 give a
// positive normal, 0.1, 0.6 a negative one; both leave the partner in the
// normal cache), the step length by inversion, then the uniform v.
std::vector<double> script(double r, double step, double c, double v) {
  const double bound = (1.0 - std::fabs(r)) / std::sqrt(2.0);
  const double length = std::fabs(step);
  const double lo = ZEVUVU::pnorm(-bound / c, 0.0, 1.0);
  const double hi = ZEVUVU::pnorm(bound / c, 0.0, 1.0);
  const double u = (ZEVUVU::pnorm(length / c, 0.0, 1.0) - lo) / (hi - lo);
  return {step > 0 ? 0.9 : 0.1, 0.6, u, v};
}

// The move the script makes, replayed: the candidate correlation.
double proposed(double r, const std::vector<double>& uniforms, double c) {
  scripted_rng replay(uniforms);
  const double u = replay.rnorm(1, 1, 0.0, 1.0)[0];
  const double m = 1.0 - std::fabs(r);
  const double d = replay.rtnorm(0.0, c * c, m / -1.4142135623730951,
                                 m / 1.4142135623730951);
  return r + d * u / std::fabs(u);
}

struct step_outcome {
  bool accepted;
  Matrix<double> R;
  std::size_t uniforms;
};

step_outcome run_step(const pair_data& d, double r, double c,
                      const std::vector<double>& uniforms) {
  Matrix<double> R = matrix_of(2, 2, {1.0, r, r, 1.0});
  scripted_rng gen(uniforms);
  const bool accepted = mvk::correlation_step(
      R, d.r0, d.R0, d.X.data(), d.beta, d.Z.data(), d.lambda, c, gen);
  return {accepted, R, gen.used()};
}

// Acceptance probability of the move r -> r_new, with the normaliser terms
// entering with sign +1 (correct) or -1 (reversed).
double alpha(const pair_data& d, double r, double r_new, double c, int sign) {
  const double lr = target(d, r_new) - target(d, r) +
                    sign * (log_normaliser(r, c) - log_normaliser(r_new, c));
  return std::min(1.0, std::exp(lr));
}

// A uniform below the acceptance ratio accepts the proposed move and one
// above it rejects it, leaving R as it was; either way the step draws its
// four uniforms and keeps R a correlation matrix.
TEST(CorrelationStep, AcceptsWhenTheUniformIsBelowTheRatioAndRejectsAbove) {
  const pair_data d;
  const double c = 0.3, r = 0.2;
  const struct {
    double step, uniform;
    bool accepted;
  } cases[] = {{0.25, 1e-9, true}, {-0.45, 0.95, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "step " << k.step << ", uniform " << k.uniform);
    const std::vector<double> u = script(r, k.step, c, k.uniform);
    const double r_new = proposed(r, u, c);
    // the uniform lies well on its side of the ratio
    const double a = alpha(d, r, r_new, c, +1);
    if (k.accepted)
      ASSERT_GT(a, 1000 * k.uniform);
    else
      ASSERT_LT(a, k.uniform - 0.05);
    const step_outcome out = run_step(d, r, c, u);
    EXPECT_EQ(out.accepted, k.accepted);
    if (k.accepted)
      EXPECT_NEAR(out.R(0, 1), r_new, 1e-15);
    else
      EXPECT_EQ(out.R(0, 1), r);
    EXPECT_EQ(out.R(0, 1), out.R(1, 0));
    EXPECT_EQ(out.R(0, 0), 1.0);
    EXPECT_EQ(out.R(1, 1), 1.0);
    EXPECT_EQ(out.uniforms, 4u);
  }
}

// The proposal normaliser enters the ratio as log Z(R) - log Z(R*). A
// uniform between the correct ratio and the one with the terms reversed
// tells the two apart, for a move towards the boundary (correct ratio
// larger) and one away from it (correct ratio smaller).
TEST(CorrelationStep, ProposalNormaliserEntersWithTheHastingsSigns) {
  const pair_data d;
  const double c = 0.5;
  struct move { double r, step; };
  for (const move mv : {move{0.4, 0.22}, move{0.5, -0.3}}) {
    std::vector<double> u = script(mv.r, mv.step, c, 0.0);
    const double r_new = proposed(mv.r, u, c);
    const double right = alpha(d, mv.r, r_new, c, +1);
    const double wrong = alpha(d, mv.r, r_new, c, -1);
    ASSERT_GT(std::fabs(right - wrong), 0.02) << mv.r;
    u[3] = 0.5 * (right + wrong);
    const step_outcome out = run_step(d, mv.r, c, u);
    EXPECT_EQ(out.accepted, right > wrong) << "from " << mv.r << " to " << r_new;
    EXPECT_EQ(out.uniforms, 4u);
  }
}

TEST(CorrelationStep, RejectsAMoveThatCannotBeReversed) {
  // From r = 0 a step of 0.6 is inside the bound 1/sqrt(2), but the
  // candidate's bound is 0.4/sqrt(2) < 0.6: the reverse move is impossible.
  const pair_data d;
  const double c = 1.0;
  const std::vector<double> u = script(0.0, 0.6, c, 1e-12);
  const double r_new = proposed(0.0, u, c);
  ASSERT_NEAR(r_new, 0.6, 1e-6);
  ASSERT_GT(alpha(d, 0.0, r_new, c, -1), 1e-6);  // the ratio alone accepts
  const step_outcome out = run_step(d, 0.0, c, u);
  EXPECT_FALSE(out.accepted);
  EXPECT_EQ(out.R(0, 1), 0.0);
  EXPECT_EQ(out.uniforms, 4u);  // the uniform is still drawn
}

TEST(CorrelationStep, CandidateThatIsNotPositiveDefiniteDrawsNoUniform) {
  // A singular current matrix: smallest eigenvalue 0, so the step is 0 and
  // the candidate fails the Cholesky test. Direction (2) and step length (1)
  // only.
  const pair_data d;
  Matrix<double> R = matrix_of(2, 2, {1.0, 1.0, 1.0, 1.0});
  scripted_rng gen{0.9, 0.6, 0.5};
  EXPECT_FALSE(mvk::correlation_step(R, d.r0, d.R0, d.X.data(), d.beta,
                                        d.Z.data(), d.lambda, 0.3, gen));
  EXPECT_EQ(gen.used(), 3u);
  EXPECT_EQ(R(0, 1), 1.0);
}

TEST(CorrelationStep, RatioThatIsNotANumberRejects) {
  const pair_data d(std::numeric_limits<double>::quiet_NaN());
  const double c = 0.3;
  const step_outcome out = run_step(d, 0.2, c, script(0.2, 0.1, c, 1e-12));
  EXPECT_FALSE(out.accepted);
  EXPECT_EQ(out.R(0, 1), 0.2);
  EXPECT_EQ(out.uniforms, 4u);
}

TEST(CorrelationStep, KeepsTheUnitDiagonalAndSymmetryOverManySteps) {
  ZEVUVU::mersenne gen = morvak_test::twister(31337);
  mvk::fit_state s = morvak_test::make_fit_state(20, 4, 2, true, gen);
  int accepted = 0;
  for (int it = 0; it < 300; ++it) {
    accepted += mvk::correlation_step(s.R, s.r0, s.R0, s.X.data(), s.beta,
                                         s.Z.data(), s.lambda, 0.2, gen);
  }
  EXPECT_GT(accepted, 10);
  for (int a = 0; a < 4; ++a) {
    EXPECT_EQ(s.R(a, a), 1.0);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(s.R(a, b), s.R(b, a));
  }
}

}  // namespace
