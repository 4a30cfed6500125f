// The full conditional of R given the data sum S and its exact
// one-correlation draws.
//
// The O(1) form of the conditional along one correlation is held to the
// direct evaluation with the library's inverse and determinant; the draws
// of one correlation, repeated with the others held fixed, to the exact
// conditional by quadrature (p = 2: the whole conditional of R; p = 3: one
// correlation given the other two, with a prior whose precision couples the
// correlations).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "library/add.h"
#include "library/ide.h"
#include "library/la.h"
#include "library/matrix.h"
#include "library/mersenne.h"
#include "sampler/gibbs/correlation_conditional.h"
#include "support/goodness_of_fit.h"
#include "support/grid_law.h"

namespace {

using ZEVUVU::Matrix;
using morvak_test::grid_law;

// S = sum_i e_i e_i' of n residuals with correlations near rho, made without
// a generator.
std::vector<double> data_sum(int p, int n, double rho) {
  std::vector<double> S(p * p, 0.0);
  std::vector<double> e(p);
  for (int i = 0; i < n; ++i) {
    const double common = std::sin(1.7 * i + 0.4) * 1.3;
    for (int j = 0; j < p; ++j)
      e[j] = std::sqrt(rho) * common +
             std::sqrt(1 - rho) * std::cos(2.3 * i + 1.1 * j * j + 0.7 * j) * 1.4;
    for (int a = 0; a < p; ++a)
      for (int b = 0; b < p; ++b) S[a * p + b] += e[a] * e[b];
  }
  return S;
}

mvk::correlation_prior prior_for(int p, double mean, double precision,
                                 double coupling) {
  mvk::correlation_prior prior;
  prior.p = p;
  const int ncorr = p * (p - 1) / 2;
  for (int u = 0; u < ncorr; ++u) prior.r0.push_back(mean + 0.05 * u);
  prior.R0.assign(ncorr * ncorr, 0.0);
  for (int u = 0; u < ncorr; ++u)
    for (int v = 0; v < ncorr; ++v)
      prior.R0[u * ncorr + v] = u == v ? precision : coupling;
  return prior;
}

// log f(R) = -(n/2) log|R| - tr(R^-1 S)/2 - (r - r0)' R0 (r - r0)/2 with the
// library's matrices; -infinity where R is not positive definite.
double direct_log_conditional(const std::vector<double>& R, const std::vector<double>& S,
                              double n, const mvk::correlation_prior& prior) {
  const int p = prior.p;
  Matrix<double> M(p, p, true, 0.0), SM(p, p, true, 0.0);
  for (int e = 0; e < p * p; ++e) {
    M[e] = R[e];
    SM[e] = S[e];
  }
  if (!ZEVUVU::ispd(M)) return -std::numeric_limits<double>::infinity();
  const Matrix<double> Minv = ZEVUVU::invpd(M);
  double trace = 0.0;
  for (int a = 0; a < p; ++a)
    for (int b = 0; b < p; ++b) trace += Minv(a, b) * SM(b, a);
  const int ncorr = p * (p - 1) / 2;
  std::vector<double> r;
  for (int a = 0; a < p; ++a)
    for (int b = a + 1; b < p; ++b) r.push_back(R[a * p + b]);
  double q = 0.0;
  for (int u = 0; u < ncorr; ++u)
    for (int v = 0; v < ncorr; ++v)
      q += (r[u] - prior.r0[u]) * prior.R0[u * ncorr + v] * (r[v] - prior.r0[v]);
  return -0.5 * n * std::log(~M) - 0.5 * trace - 0.5 * q;
}

std::vector<double> with_correlation(std::vector<double> R, int p, int a, int b,
                                     double value) {
  R[a * p + b] = R[b * p + a] = value;
  return R;
}

struct woodbury_case {
  int p, a, b;
  std::vector<double> R;  // upper triangle, row by row
};

std::vector<double> correlation_matrix(int p, const std::vector<double>& upper) {
  std::vector<double> R(p * p, 0.0);
  int u = 0;
  for (int a = 0; a < p; ++a) {
    R[a * p + a] = 1.0;
    for (int b = a + 1; b < p; ++b, ++u) R[a * p + b] = R[b * p + a] = upper[u];
  }
  return R;
}

void PrintTo(const woodbury_case& c, std::ostream* os) {
  *os << "p = " << c.p << ", correlation (" << c.a << ", " << c.b << ")";
}

class OneCorrelation : public ::testing::TestWithParam<woodbury_case> {};

TEST_P(OneCorrelation, MatchesTheDirectConditionalAlongTheWholeInterval) {
  const woodbury_case c = GetParam();
  const std::vector<double> R = correlation_matrix(c.p, c.R);
  const std::vector<double> S = data_sum(c.p, 60, 0.4);
  const mvk::correlation_prior prior = prior_for(c.p, 0.1, 3.0, 0.7);
  mvk::correlation_workspace ws(c.p);
  const mvk::one_correlation f(R.data(), c.a, c.b, S.data(), 60.0, prior, ws);
  ASSERT_TRUE(f.valid());
  const double base = direct_log_conditional(R, S, 60.0, prior);
  const double r = R[c.a * c.p + c.b];
  // The interval's ends make R singular; inside it R is positive definite.
  for (double end : {f.lower(), f.upper()}) {
    Matrix<double> M(c.p, c.p, true, 0.0);
    const std::vector<double> edge = with_correlation(R, c.p, c.a, c.b, r + end);
    for (int e = 0; e < c.p * c.p; ++e) M[e] = edge[e];
    EXPECT_NEAR(~M, 0.0, 1e-12) << end;
  }
  for (int t = 1; t < 20; ++t) {
    const double delta = f.lower() + (f.upper() - f.lower()) * t / 20.0;
    const double want =
        direct_log_conditional(with_correlation(R, c.p, c.a, c.b, r + delta), S, 60.0,
                               prior) - base;
    ASSERT_TRUE(std::isfinite(want)) << delta;
    EXPECT_NEAR(f.log_density(delta), want, 1e-9 * (1.0 + std::fabs(want))) << delta;
  }
  EXPECT_EQ(f.log_density(f.upper() * 1.001), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(f.log_density(f.lower() * 1.001), -std::numeric_limits<double>::infinity());
}

// The inverse after a move, kept by update_inverse, against the library's
// inverse of the moved R: across the interval, out to a tenth of its length
// from either end (where R nears singularity and K grows), and through a
// sequence of moves of every correlation, as a sweep makes them.
TEST_P(OneCorrelation, UpdatedInverseIsTheInverseAfterTheMove) {
  const woodbury_case c = GetParam();
  const int p = c.p;
  const std::vector<double> R = correlation_matrix(p, c.R);
  const std::vector<double> S = data_sum(p, 60, 0.4);
  const mvk::correlation_prior prior = prior_for(p, 0.1, 3.0, 0.7);
  auto inverse = [&](const std::vector<double>& A) {
    Matrix<double> M(p, p, true, 0.0);
    for (int e = 0; e < p * p; ++e) M[e] = A[e];
    const Matrix<double> Minv = ZEVUVU::invpd(M);
    std::vector<double> out(p * p);
    for (int e = 0; e < p * p; ++e) out[e] = Minv[e];
    return out;
  };
  auto expect_close = [&](const std::vector<double>& got, const std::vector<double>& want) {
    double largest = 0.0;
    for (double v : want) largest = std::fmax(largest, std::fabs(v));
    for (int e = 0; e < p * p; ++e) EXPECT_NEAR(got[e], want[e], 1e-10 * largest * largest) << e;
  };
  mvk::correlation_workspace ws(p);
  const mvk::one_correlation f(R.data(), c.a, c.b, S.data(), 60.0, prior, ws);
  ASSERT_TRUE(f.valid());
  const double r = R[c.a * p + c.b];
  for (double t : {0.1, 0.3, 0.45, 0.6, 0.9}) {
    const double delta = f.lower() + (f.upper() - f.lower()) * t;
    std::vector<double> K = inverse(R);
    mvk::update_inverse(K.data(), p, c.a, c.b, delta, ws);
    SCOPED_TRACE(testing::Message() << "delta " << delta);
    expect_close(K, inverse(with_correlation(R, p, c.a, c.b, r + delta)));
  }
  std::vector<double> moved = R, K = inverse(R);
  for (int round = 0; round < 3; ++round)
    for (int a = 0; a < p; ++a)
      for (int b = a + 1; b < p; ++b) {
        const mvk::one_correlation g(moved.data(), a, b, S.data(), 60.0, prior, ws);
        const double delta = 0.5 * (round == 1 ? g.lower() : g.upper());
        mvk::update_inverse(K.data(), p, a, b, delta, ws);
        moved[a * p + b] = moved[b * p + a] = moved[a * p + b] + delta;
      }
  expect_close(K, inverse(moved));
}

INSTANTIATE_TEST_SUITE_P(
    Matrices, OneCorrelation,
    ::testing::Values(woodbury_case{2, 0, 1, {0.6}},
                      woodbury_case{3, 0, 2, {0.5, -0.2, 0.3}},
                      woodbury_case{3, 1, 2, {0.5, -0.2, 0.3}},
                      woodbury_case{4, 1, 3, {0.3, 0.1, -0.4, 0.5, 0.2, 0.1}},
                      woodbury_case{4, 0, 1, {0.8, 0.6, 0.5, 0.7, 0.6, 0.75}}));

// Repeated draws of correlation (a, b) with the others fixed: the chain's
// Kolmogorov-Smirnov distance from the exact conditional and its mean.
void expect_draws_follow_conditional(int p, int a, int b, std::vector<double> R,
                                     const std::vector<double>& S, double n,
                                     const mvk::correlation_prior& prior) {
  const grid_law law(
      [&](double r) {
        return direct_log_conditional(with_correlation(R, p, a, b, r), S, n, prior);
      },
      -1.0, 1.0, 200000);
  ZEVUVU::mersenne gen;
  gen.initialize(20240611);
  mvk::correlation_workspace ws(p);
  std::vector<double> draws;
  for (int t = 0; t < 100000; ++t) {
    mvk::draw_correlation(R.data(), a, b, S.data(), n, prior, gen, ws);
    draws.push_back(R[a * p + b]);
  }
  const morvak_test::chain_moments m = morvak_test::moments_of(draws);
  EXPECT_LT(morvak_test::goodness::ks_statistic(draws, [&](double x) { return law.cdf(x); }),
            0.01);
  EXPECT_NEAR(m.mean, law.mean(), 4 * m.mean_error + 1e-4);
  EXPECT_NEAR(m.sd, law.sd(), 4 * m.sd_error + 1e-4);
}

TEST(CorrelationDraws, FollowTheExactConditionalForTwoResponses) {
  // Forty residuals of correlation near 0.75: a conditional close to the
  // boundary of the interval.
  const std::vector<double> S = data_sum(2, 40, 0.75);
  expect_draws_follow_conditional(2, 0, 1, correlation_matrix(2, {0.0}), S, 40.0,
                                  prior_for(2, 0.2, 2.0, 0.0));
}

TEST(CorrelationDraws, FollowTheExactConditionalOfOneOfThree) {
  const std::vector<double> S = data_sum(3, 30, 0.5);
  expect_draws_follow_conditional(3, 0, 2, correlation_matrix(3, {0.6, 0.1, 0.5}), S,
                                  30.0, prior_for(3, 0.1, 1.5, -0.6));
}

TEST(CorrelationSweep, KeepsAPositiveDefiniteCorrelationMatrix) {
  const int p = 4;
  const std::vector<double> S = data_sum(p, 25, 0.9);
  const mvk::correlation_prior prior = prior_for(p, 0.0, 0.01, 0.0);
  std::vector<double> R = correlation_matrix(p, {0.9, 0.85, 0.8, 0.9, 0.85, 0.9});
  ZEVUVU::mersenne gen;
  gen.initialize(5);
  mvk::correlation_workspace ws(p);
  int points = 0;
  for (int t = 0; t < 2000; ++t) {
    points += mvk::correlation_sweep(R.data(), S.data(), 25.0, prior, gen, ws);
    Matrix<double> M(p, p, true, 0.0);
    for (int e = 0; e < p * p; ++e) M[e] = R[e];
    ASSERT_TRUE(ZEVUVU::ispd(M)) << t;
    for (int a = 0; a < p; ++a) {
      ASSERT_EQ(R[a * p + a], 1.0);
      for (int b = 0; b < p; ++b) ASSERT_EQ(R[a * p + b], R[b * p + a]);
    }
  }
  // A few points per correlation: the shrinkage settles fast.
  EXPECT_LT(points, 2000 * 6 * 12);
}

}  // namespace
