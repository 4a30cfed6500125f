// The scale moves leave the target invariant on the orbit they move along.
//
// Repeated moves from a state x0 make a Markov chain on the scales s of
// g_s(x0); its stationary law in t = log s is proportional to
// pi(g_s(x0)) s^(values scaled), written here from the definitions (the
// latent quadratic form as tr(K F S F) with F the diagonal of scale
// factors, the coefficients' normal prior with a correlated precision and a
// mean away from zero) and tabulated by quadrature.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "library/mersenne.h"
#include "sampler/gibbs/scale_move.h"
#include "support/goodness_of_fit.h"
#include "support/grid_law.h"

namespace {

// A fixed state: p = 3, n = 40, two coefficients of its own per response.
struct state {
  int p = 3, k = 6;
  double n = 40;
  std::vector<double> R = {1, 0.4, 0.2, 0.4, 1, 0.5, 0.2, 0.5, 1};
  std::vector<double> K;  // R^-1
  std::vector<double> S, beta = {0.8, -0.4, 0.3, 1.1, -0.6, 0.2};
  std::vector<double> b0 = {0.5, 0.0, -0.2, 0.4, 0.1, 0.0};
  std::vector<double> B0;
  std::vector<int> owner = {0, 0, 1, 1, 2, 2}, owned = {2, 2, 2};
  std::vector<char> used = {1, 1, 1, 1, 1, 1};
  state() : S(9, 0.0), B0(36, 0.0) {
    // S = sum of 40 residual outer products, made without a generator.
    for (int i = 0; i < 40; ++i) {
      const double e[3] = {std::sin(1.3 * i) * 1.1, std::cos(0.7 * i + 0.3),
                           0.5 * std::sin(1.3 * i) + std::cos(2.1 * i)};
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) S[a * 3 + b] += e[a] * e[b];
    }
    for (int c = 0; c < 6; ++c)
      for (int d = 0; d < 6; ++d) B0[c * 6 + d] = c == d ? 4.0 : (c + d == 5 ? 1.0 : 0.0);
    // K = R^-1 by cofactors.
    double C[9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const int r0 = (i + 1) % 3, r1 = (i + 2) % 3, c0 = (j + 1) % 3, c1 = (j + 2) % 3;
        C[j * 3 + i] = R[r0 * 3 + c0] * R[r1 * 3 + c1] - R[r0 * 3 + c1] * R[r1 * 3 + c0];
      }
    const double det = R[0] * C[0] + R[1] * C[3] + R[2] * C[6];
    for (double& x : C) x /= det;
    K.assign(C, C + 9);
  }
};

// log pi(g_s(x0)) + (values scaled) t for the move of response j (or of
// every response, j = -1).
double log_orbit_density(const state& x, int j, double t) {
  const double s = std::exp(t);
  double f[3];
  for (int a = 0; a < 3; ++a) f[a] = (j < 0 || a == j) ? s : 1.0;
  double trace = 0.0;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) trace += x.K[a * 3 + b] * f[b] * x.S[b * 3 + a] * f[a];
  double beta[6], scaled = j < 0 ? x.n * 3 : x.n;
  for (int c = 0; c < 6; ++c) {
    const bool moves = j < 0 ? x.used[c] != 0 : x.owner[c] == j;
    beta[c] = moves ? s * x.beta[c] : x.beta[c];
    if (moves) scaled += 1;
  }
  double prior = 0.0;
  for (int c = 0; c < 6; ++c)
    for (int d = 0; d < 6; ++d)
      prior += (beta[c] - x.b0[c]) * x.B0[c * 6 + d] * (beta[d] - x.b0[d]);
  return -0.5 * trace - 0.5 * prior + scaled * t;
}

class ScaleMove : public ::testing::TestWithParam<int> {};

TEST_P(ScaleMove, RepeatedMovesFollowTheLawAlongTheOrbit) {
  const int j = GetParam();
  const state x0;
  const morvak_test::grid_law law(
      [&](double t) { return log_orbit_density(x0, j, t); }, -1.5, 1.5, 200000);
  state x = x0;
  mvk::move_problem problem;
  problem.p = 3;
  problem.k = 6;
  problem.subjects = x.n;
  problem.b0 = x.b0.data();
  problem.B0 = x.B0.data();
  problem.owner = x.owner.data();
  problem.owned = x.owned.data();
  problem.used = x.used.data();
  mvk::scale_workspace ws(3, 6);
  ZEVUVU::mersenne gen;
  gen.initialize(4242);
  std::vector<double> scale(3, 1.0), t;
  for (int m = 0; m < 60000; ++m) {
    mvk::scale_move(j, x.R.data(), x.beta.data(), x.S.data(), scale.data(), problem,
                    gen, ws);
    if (m >= 100) t.push_back(std::log(scale[j < 0 ? 0 : j]));
  }
  // The state moved along the orbit: beta and S agree with the scale.
  const double s = scale[j < 0 ? 0 : j];
  for (int c = 0; c < 6; ++c) {
    const bool moves = j < 0 ? true : x0.owner[c] == j;
    EXPECT_NEAR(x.beta[c], moves ? s * x0.beta[c] : x0.beta[c], 1e-12);
  }
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      EXPECT_NEAR(x.S[a * 3 + b], x0.S[a * 3 + b] * scale[a] * scale[b],
                  1e-10 * std::fabs(x0.S[a * 3 + b]) + 1e-12);
  const morvak_test::chain_moments m = morvak_test::moments_of(t);
  EXPECT_LT(morvak_test::goodness::ks_statistic(t, [&](double v) { return law.cdf(v); }),
            0.015);
  EXPECT_NEAR(m.mean, law.mean(), 4 * m.mean_error);
  EXPECT_NEAR(m.sd, law.sd(), 4 * m.sd_error);
}

// Responses 0 and 2, and every response at once.
INSTANTIATE_TEST_SUITE_P(Moves, ScaleMove, ::testing::Values(0, 2, -1));

}  // namespace
