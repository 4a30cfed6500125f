// Multivariate variates: draw order and exact values with a scripted
// generator, argument checks, and with fixed seeds the distributions:
// multivariate normal and t marginals, linear combinations and covariance,
// Dirichlet marginals (Beta), Wishart mean and diagonal (chi-square).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "library/exceptions.h"
#include "library/ide.h"
#include "library/lecuyer.h"
#include "library/matrix.h"
#include "library/mersenne.h"
#include "library/rng.h"
#include "library/rng_multivariate.h"
#include "support/allocation_counter.h"
#include "support/expect_error.h"
#include "support/matrix_literal.h"
#include "support/goodness_of_fit.h"
#include "support/scripted_rng.h"

namespace {

using morvak_test::matrix_of;
using morvak_test::scripted_rng;
using ZEVUVU::Matrix;
namespace gof = morvak_test::goodness;

const char* const kRmvnorm =
    "ZEVUVU::Matrix<double> ZEVUVU::rng::rmvnorm(const ZEVUVU::Matrix<double>&, "
    "const ZEVUVU::Matrix<double>&)";
const char* const kRmvt =
    "ZEVUVU::Matrix<double> ZEVUVU::rng::rmvt(const ZEVUVU::Matrix<double>&, "
    "const double&)";
const char* const kRdirich =
    "ZEVUVU::Matrix<double> ZEVUVU::rng::rdirich(const ZEVUVU::Matrix<double>&)";
const char* const kRwish =
    "ZEVUVU::Matrix<double> ZEVUVU::rng::rwish(const int&, const "
    "ZEVUVU::Matrix<double>&)";

// The pair of normals the polar method makes from the accepted point
// (x1, x2) of the unit disc, reached with the uniforms (x + 1) / 2.
struct polar_pair {
  double u1, u2, z1, z2;
};
polar_pair polar(double x1, double x2) {
  const double w = x1 * x1 + x2 * x2;
  const double y = std::sqrt(-2.0 * std::log(w) / w);
  return {(x1 + 1) / 2, (x2 + 1) / 2, x1 * y, x2 * y};
}

// Raises some zevuvu_invalid_arg from the file rng (rather than hanging or
// raising anything else).
template <typename F>
void expect_refused(F&& f, const char* what) {
  try {
    f();
    ADD_FAILURE() << what << ": no exception";
  } catch (const ZEVUVU::zevuvu_invalid_arg& e) {
    EXPECT_NE(std::string(e.what()).find("ZEVUVU_INVALID ARGUMENT in rng, "),
              std::string::npos)
        << what << ": " << e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << ": other exception " << e.what();
  }
}

// Linear combination a'x of a column.
double dot(const std::vector<double>& a, const Matrix<double>& x) {
  double s = 0;
  for (int i = 0; i < x.rows(); ++i) s += a[i] * x[i];
  return s;
}
double quad(const std::vector<double>& a, const Matrix<double>& S) {
  double s = 0;
  for (int i = 0; i < S.rows(); ++i)
    for (int j = 0; j < S.cols(); ++j) s += a[i] * S(i, j) * a[j];
  return s;
}

// ---------------------------------------------------------------------------
// rmvnorm
// ---------------------------------------------------------------------------

TEST(Rmvnorm, IsMeanPlusCholeskyFactorTimesNormals) {
  const polar_pair p = polar(0.5, 0.25);
  scripted_rng g{p.u1, p.u2};
  const Matrix<double> x =
      g.rmvnorm(matrix_of(2, 1, {1, -2}), matrix_of(2, 2, {4, 2, 2, 3}));
  EXPECT_EQ(g.used(), 2u);
  ASSERT_EQ(x.rows(), 2);
  ASSERT_EQ(x.cols(), 1);
  // Factor of ((4, 2), (2, 3)) is ((2, 0), (1, sqrt 2)).
  EXPECT_DOUBLE_EQ(x[0], 1 + 2 * p.z1);
  EXPECT_DOUBLE_EQ(x[1], -2 + p.z1 + std::sqrt(2.0) * p.z2);
}

TEST(Rmvnorm, OneDimensionIsMeanPlusRootVarianceTimesNormal) {
  ZEVUVU::mersenne a, b;
  a.initialize(5);
  b.initialize(5);
  for (int i = 0; i < 5; ++i) {
    const Matrix<double> x = a.rmvnorm(Matrix<double>(3.0), Matrix<double>(2.25));
    EXPECT_DOUBLE_EQ(x[0], 3.0 + 1.5 * b.rnorm1());
  }
}

// k normals are drawn first, in order: three of them take two polar pairs.
TEST(Rmvnorm, DrawsTheNormalsInOrder) {
  const polar_pair p = polar(0.5, 0.25), q = polar(-0.75, 0.125);
  scripted_rng g{p.u1, p.u2, q.u1, q.u2};
  const Matrix<double> x =
      g.rmvnorm(matrix_of(3, 1, {0, 0, 0}), matrix_of(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(g.used(), 4u);
  EXPECT_DOUBLE_EQ(x[0], p.z1);
  EXPECT_DOUBLE_EQ(x[1], p.z2);
  EXPECT_DOUBLE_EQ(x[2], q.z1);
}

TEST(Rmvnorm, ChecksShapesBeforeDrawing) {
  scripted_rng g;
  const Matrix<double> s2 = matrix_of(2, 2, {1, 0, 0, 1});
  EXPECT_ZEVUVU_ERROR(zevuvu_dimension_error, g.rmvnorm(matrix_of(1, 2, {0, 0}), s2),
                      "rng", kRmvnorm, "mu not column vector");
  EXPECT_ZEVUVU_ERROR(zevuvu_dimension_error,
                      g.rmvnorm(matrix_of(2, 1, {0, 0}), matrix_of(2, 3, {1, 0, 0, 0, 1, 0})),
                      "rng", kRmvnorm, "sigma not square");
  EXPECT_ZEVUVU_ERROR(zevuvu_dimension_error,
                      g.rmvnorm(matrix_of(3, 1, {0, 0, 0}), s2), "rng", kRmvnorm,
                      "mu and sigma not conformable");
  EXPECT_EQ(g.used(), 0u);
}

TEST(Rmvnorm, NotPositiveDefiniteFailsInTheFactorisation) {
  ZEVUVU::mersenne g;
  g.initialize(1);
  EXPECT_THROW(g.rmvnorm(matrix_of(2, 1, {0, 0}), matrix_of(2, 2, {1, 2, 2, 1})),
               ZEVUVU::zevuvu_type_error);
}

TEST(Rmvnorm, MarginalsCombinationAndCovariance) {
  const Matrix<double> mu = matrix_of(3, 1, {1, -2, 0.5});
  const Matrix<double> sigma = matrix_of(3, 3, {4, 2, 0.5, 2, 3, -1, 0.5, -1, 2});
  ZEVUVU::mersenne g;
  g.initialize(314159);
  const int n = 20000;
  std::vector<std::vector<double>> xs(3, std::vector<double>(n));
  std::vector<double> comb(n);
  const std::vector<double> a{1, -1, 2};
  for (int t = 0; t < n; ++t) {
    const Matrix<double> x = g.rmvnorm(mu, sigma);
    for (int i = 0; i < 3; ++i) xs[i][t] = x[i];
    comb[t] = dot(a, x);
  }
  for (int i = 0; i < 3; ++i) {
    const double sd = std::sqrt(sigma(i, i));
    EXPECT_GT(gof::ks_test_pvalue(
                  xs[i], [&](double v) { return gof::normal_cdf(v, mu[i], sd); }),
              1e-4)
        << "component " << i;
  }
  const double cm = dot(a, mu), cs = std::sqrt(quad(a, sigma));
  EXPECT_GT(gof::ks_test_pvalue(
                comb, [&](double v) { return gof::normal_cdf(v, cm, cs); }),
            1e-4);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double c = 0;
      for (int t = 0; t < n; ++t) c += (xs[i][t] - mu[i]) * (xs[j][t] - mu[j]);
      c /= n;
      const double se =
          std::sqrt((sigma(i, i) * sigma(j, j) + sigma(i, j) * sigma(i, j)) / n);
      EXPECT_NEAR(c, sigma(i, j), 5 * se) << i << "," << j;
    }
  }
}

// ---------------------------------------------------------------------------
// rmvt
// ---------------------------------------------------------------------------

// k normals, then the chi-square (here one uniform: two degrees of freedom
// are an exponential), and every element divided by sqrt(c / nu).
TEST(Rmvt, NormalsThenChiSquare) {
  const polar_pair p = polar(0.5, 0.25);
  scripted_rng g{p.u1, p.u2, 0.4};
  const Matrix<double> x = g.rmvt(matrix_of(2, 2, {4, 2, 2, 3}), 2.0);
  EXPECT_EQ(g.used(), 3u);
  const double c = -std::log(0.4) / 0.5;
  const double scale = std::sqrt(c / 2.0);
  EXPECT_DOUBLE_EQ(x[0], 2 * p.z1 / scale);
  EXPECT_DOUBLE_EQ(x[1], (p.z1 + std::sqrt(2.0) * p.z2) / scale);
}

TEST(Rmvt, ChecksDegreesOfFreedomThenShapes) {
  scripted_rng g;
  const Matrix<double> s2 = matrix_of(2, 2, {1, 0, 0, 1});
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, g.rmvt(s2, 0.0), "rng", kRmvt,
                      "D.O.F parameter nu <= 0");
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, g.rmvt(matrix_of(2, 3, {1, 0, 0, 0, 1, 0}), -1),
                      "rng", kRmvt, "D.O.F parameter nu <= 0");
  EXPECT_ZEVUVU_ERROR(zevuvu_dimension_error,
                      g.rmvt(matrix_of(2, 3, {1, 0, 0, 0, 1, 0}), 3.0), "rng",
                      kRmvnorm, "sigma not square");
  EXPECT_EQ(g.used(), 0u);
}

// Degrees of freedom that no chi-square draw can use are refused instead of
// sending the gamma rejection loop round for ever.
TEST(Rmvt, InfiniteOrNaNDegreesOfFreedomAreRefused) {
  ZEVUVU::mersenne g;
  g.initialize(3);
  const Matrix<double> s2 = matrix_of(2, 2, {1, 0, 0, 1});
  expect_refused([&] { g.rmvt(s2, std::numeric_limits<double>::infinity()); },
                 "nu = inf");
  expect_refused([&] { g.rmvt(s2, std::numeric_limits<double>::quiet_NaN()); },
                 "nu = NaN");
}

struct TCase {
  double nu;
  unsigned long seed;
};

class RmvtFit : public ::testing::TestWithParam<TCase> {};

// Each standardised component, and the standardised combination a'x /
// sqrt(a' sigma a), is Student t with nu degrees of freedom.
TEST_P(RmvtFit, StandardisedComponentsAndCombinationsAreStudentT) {
  const double nu = GetParam().nu;
  const Matrix<double> sigma = matrix_of(3, 3, {4, 2, 0.5, 2, 3, -1, 0.5, -1, 2});
  const std::vector<double> a{1, -1, 2};
  ZEVUVU::mersenne g;
  g.initialize(GetParam().seed);
  const int n = 20000;
  std::vector<std::vector<double>> xs(4, std::vector<double>(n));
  for (int t = 0; t < n; ++t) {
    const Matrix<double> x = g.rmvt(sigma, nu);
    for (int i = 0; i < 3; ++i) xs[i][t] = x[i] / std::sqrt(sigma(i, i));
    xs[3][t] = dot(a, x) / std::sqrt(quad(a, sigma));
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_GT(gof::ks_test_pvalue(xs[i], [&](double v) { return gof::t_cdf(v, nu); }),
              1e-4)
        << "nu " << nu << ", statistic " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(DegreesOfFreedom, RmvtFit,
                         ::testing::Values(TCase{1.0, 11}, TCase{2.0, 12},
                                           TCase{4.5, 13}, TCase{30.0, 14}));

// The test tells the t law from the one a lost division by nu would give
// (the normals divided by sqrt(c) instead of sqrt(c / nu)).
TEST(RmvtFitPower, DetectsAMissingDivisionByNu) {
  ZEVUVU::mersenne g;
  g.initialize(15);
  std::vector<double> xs(20000);
  for (double& x : xs) x = g.rmvt(Matrix<double>(1.0), 3.0)[0];
  EXPECT_LT(gof::ks_test_pvalue(
                xs, [](double v) { return gof::t_cdf(v * std::sqrt(3.0), 3.0); }),
            1e-6);
}

// ---------------------------------------------------------------------------
// rdirich
// ---------------------------------------------------------------------------

TEST(Rdirich, NormalisedGammaDraws) {
  // Gamma(1, 1) is -ln U: one uniform each.
  scripted_rng g{0.3, 0.6};
  const Matrix<double> x = g.rdirich(matrix_of(2, 1, {1, 1}));
  EXPECT_EQ(g.used(), 2u);
  const double y0 = -std::log(0.3), y1 = -std::log(0.6);
  EXPECT_DOUBLE_EQ(x[0], y0 / (y0 + y1));
  EXPECT_DOUBLE_EQ(x[1], y1 / (y0 + y1));
}

TEST(Rdirich, ChecksElementsThenShape) {
  scripted_rng g;
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, g.rdirich(matrix_of(3, 1, {1, 0, 2})), "rng",
                      kRdirich, "alpha has elements < 0");
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, g.rdirich(matrix_of(2, 1, {-1, 2})), "rng",
                      kRdirich, "alpha has elements < 0");
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, g.rdirich(matrix_of(1, 3, {1, 0, 2})), "rng",
                      kRdirich, "alpha has elements < 0");
  EXPECT_ZEVUVU_ERROR(zevuvu_dimension_error, g.rdirich(matrix_of(1, 3, {1, 1, 2})),
                      "rng", kRdirich, "alpha not column vector");
  EXPECT_EQ(g.used(), 0u);
}

TEST(Rdirich, InfiniteOrNaNParametersAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ZEVUVU::mersenne g;
  g.initialize(4);
  expect_refused([&] { g.rdirich(matrix_of(2, 1, {inf, 1})); }, "first infinite");
  expect_refused([&] { g.rdirich(matrix_of(2, 1, {1, inf})); }, "second infinite");
  expect_refused([&] { g.rdirich(matrix_of(2, 1, {nan, 1})); }, "first NaN");
  expect_refused([&] { g.rdirich(matrix_of(2, 1, {1, nan})); }, "second NaN");
}

// Components are positive and sum to one; component i is
// Beta(alpha_i, sum - alpha_i).
TEST(Rdirich, MarginalsAreBeta) {
  const std::vector<double> alpha{2.5, 0.5, 1.0, 7.0};
  double total = 0;
  for (double a : alpha) total += a;
  ZEVUVU::mersenne g;
  g.initialize(2718);
  const int n = 20000;
  std::vector<std::vector<double>> xs(alpha.size(), std::vector<double>(n));
  for (int t = 0; t < n; ++t) {
    const Matrix<double> x = g.rdirich(matrix_of(4, 1, alpha));
    double s = 0;
    for (int i = 0; i < 4; ++i) {
      ASSERT_GT(x[i], 0.0);
      xs[i][t] = x[i];
      s += x[i];
    }
    ASSERT_NEAR(s, 1.0, 1e-12);
  }
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    EXPECT_GT(gof::ks_test_pvalue(xs[i],
                                  [&](double v) {
                                    return gof::beta_cdf(v, alpha[i],
                                                         total - alpha[i]);
                                  }),
              1e-4)
        << "component " << i;
  }
}

// Shapes far below 1 put nearly all the mass at a vertex: the gamma draws
// often all underflow to 0, and the draw is then made from their
// logarithms. Component 1 is near 1 with probability about
// P(Beta(1e-3, 3e-3) > 1/2) = 0.2499988 (R's pbeta).
TEST(Rdirich, TinyShapesGiveVerticesWithTheirProbabilities) {
  ZEVUVU::mersenne g;
  g.initialize(31);
  const int n = 4000;
  int first = 0;
  for (int t = 0; t < n; ++t) {
    const Matrix<double> x = g.rdirich(matrix_of(2, 1, {1e-3, 3e-3}));
    ASSERT_TRUE(std::isfinite(x[0]) && std::isfinite(x[1])) << "draw " << t;
    ASSERT_NEAR(x[0] + x[1], 1.0, 1e-15);
    first += x[0] > 0.5;
  }
  const double expected = 0.2499988 * n, sd = std::sqrt(n * 0.25 * 0.75);
  EXPECT_NEAR(first, expected, 4 * sd);
}

// ---------------------------------------------------------------------------
// rwish
// ---------------------------------------------------------------------------

// v outer products of normal columns: with S = I the draw is sum z z'.
TEST(Rwish, SumOfOuterProducts) {
  const polar_pair p = polar(0.5, 0.25), q = polar(-0.75, 0.125),
                   r = polar(0.375, -0.5);
  scripted_rng g{p.u1, p.u2, q.u1, q.u2, r.u1, r.u2};
  const Matrix<double> W = g.rwish(3, matrix_of(2, 2, {1, 0, 0, 1}));
  EXPECT_EQ(g.used(), 6u);
  const std::vector<std::pair<double, double>> z{
      {p.z1, p.z2}, {q.z1, q.z2}, {r.z1, r.z2}};
  double w00 = 0, w01 = 0, w11 = 0;
  for (const auto& c : z) {
    w00 += c.first * c.first;
    w01 += c.first * c.second;
    w11 += c.second * c.second;
  }
  EXPECT_DOUBLE_EQ(W(0, 0), w00);
  EXPECT_DOUBLE_EQ(W(0, 1), w01);
  EXPECT_DOUBLE_EQ(W(1, 0), w01);
  EXPECT_DOUBLE_EQ(W(1, 1), w11);
}

TEST(Rwish, ChecksShapeAndDegreesOfFreedom) {
  scripted_rng g;
  const Matrix<double> s3 = matrix_of(3, 3, {2, 0, 0, 0, 2, 0, 0, 0, 2});
  EXPECT_ZEVUVU_ERROR(zevuvu_dimension_error,
                      g.rwish(5, matrix_of(2, 3, {1, 0, 0, 0, 1, 0})), "rng", kRwish,
                      "S not square");
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, g.rwish(2, s3), "rng", kRwish,
                      "v < S.rows()");
  EXPECT_EQ(g.used(), 0u);
  ZEVUVU::mersenne h;
  h.initialize(8);
  const Matrix<double> W = h.rwish(3, s3);  // v equal to the dimension
  EXPECT_EQ(W.rows(), 3);
  EXPECT_EQ(W.cols(), 3);
}

// E[W] = v S; W_ii / S_ii is chi-square with v degrees of freedom.
TEST(Rwish, MeanAndDiagonal) {
  const Matrix<double> S = matrix_of(3, 3, {2, 0.5, -0.3, 0.5, 1, 0.2, -0.3, 0.2, 0.5});
  const int v = 5;
  ZEVUVU::mersenne g;
  g.initialize(1618);
  const int n = 10000;
  std::vector<double> sum(9, 0.0);
  std::vector<std::vector<double>> diag(3, std::vector<double>(n));
  for (int t = 0; t < n; ++t) {
    const Matrix<double> W = g.rwish(v, S);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        sum[i * 3 + j] += W(i, j);
        ASSERT_NEAR(W(i, j), W(j, i), 1e-12 * (1 + std::fabs(W(i, j))));
      }
      diag[i][t] = W(i, i) / S(i, i);
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const double se =
          std::sqrt(v * (S(i, j) * S(i, j) + S(i, i) * S(j, j)) / n);
      EXPECT_NEAR(sum[i * 3 + j] / n, v * S(i, j), 5 * se) << i << "," << j;
    }
    EXPECT_GT(gof::ks_test_pvalue(diag[i],
                                  [&](double x) { return gof::chisq_cdf(x, v); }),
              1e-4)
        << "diagonal " << i;
  }
}

// ---------------------------------------------------------------------------
// Draws into caller storage, factor taken once
// ---------------------------------------------------------------------------

// A random symmetric positive definite k x k matrix A A' + k I.
Matrix<double> random_spd(int k, ZEVUVU::rng& g) {
  Matrix<double> A(k, k, false, 0.0);
  for (int i = 0; i < k * k; ++i) A[i] = g.runif() - 0.5;
  Matrix<double> S = A * (!A);
  for (int i = 0; i < k; ++i) S(i, i) += k;
  return S;
}

// Two generators on the same sequence: one for the rng members, one for the
// caller-storage forms; their draws must agree to the last bit, in every
// dimension (1 takes the scalar paths of the matrix operators).
TEST(CorrelatedNormals, DrawTheNumbersOfRmvnormRmvtAndRwish) {
  ZEVUVU::mersenne setup;
  setup.initialize(31);
  for (int k = 1; k <= 6; ++k) {
    const Matrix<double> sigma = random_spd(k, setup);
    ZEVUVU::correlated_normals normals(sigma);
    ASSERT_EQ(normals.dim(), k);
    ZEVUVU::lecuyer members, storage;  // the same stream, started twice
    const unsigned long state[6] = {11, 22, 33, 44, 55, 66};
    members.SetSeed(state);
    storage.SetSeed(state);
    std::vector<double> mu(k), out(k), W(k * k, 0.0);
    for (int i = 0; i < k; ++i) mu[i] = 2.0 * i - 1.5;
    for (int draw = 0; draw < 50; ++draw) {
      const Matrix<double> x = members.rmvnorm(matrix_of(k, 1, mu), sigma);
      normals.mvnorm(storage, mu.data(), out.data());
      for (int i = 0; i < k; ++i) ASSERT_EQ(out[i], x[i]) << "k " << k << " mvnorm";
      const double nu = 0.5 + draw;
      const Matrix<double> t = members.rmvt(sigma, nu);
      normals.mvt(storage, nu, out.data());
      for (int i = 0; i < k; ++i) ASSERT_EQ(out[i], t[i]) << "k " << k << " mvt";
    }
    // rwish's sum of outer products, as the matrix operators form it.
    const int v = k + 3;
    const Matrix<double> L = ZEVUVU::cholesky(sigma);
    Matrix<double> expected(k, k, true, 0.0);
    for (int step = 0; step < v; ++step) {
      const Matrix<double> z = members.rnorm(k, 1, 0.0, 1.0);
      const Matrix<double> x = L * z;
      expected = expected + x * (!x);
    }
    normals.add_outer_products(storage, v, W.data());
    for (int i = 0; i < k * k; ++i) ASSERT_EQ(W[i], expected[i]) << "k " << k << " wish";
    EXPECT_EQ(members.runif(), storage.runif());
  }
}

TEST(CorrelatedNormals, DirichletIntoStorageIsRdirich) {
  ZEVUVU::mersenne a, b;
  a.initialize(8);
  b.initialize(8);
  const std::vector<double> alpha{0.3, 1.0, 2.5, 7.0};
  std::vector<double> out(4);
  for (int draw = 0; draw < 100; ++draw) {
    const Matrix<double> y = a.rdirich(matrix_of(4, 1, alpha));
    ZEVUVU::dirichlet_into(b, alpha.data(), 4, out.data());
    for (int i = 0; i < 4; ++i) ASSERT_EQ(out[i], y[i]);
  }
}

TEST(CorrelatedNormals, DrawingAllocatesNothing) {
  ZEVUVU::mersenne g;
  g.initialize(4);
  ZEVUVU::correlated_normals normals(random_spd(5, g));
  std::vector<double> mu(5, 1.0), out(5), W(25, 0.0);
  const std::vector<double> alpha(5, 2.0);
  const long allocations = morvak_test::allocations_during([&] {
    for (int i = 0; i < 100; ++i) {
      normals.mvnorm(g, mu.data(), out.data());
      normals.mvt(g, 4.0, out.data());
      normals.add_outer_products(g, 3, W.data());
      ZEVUVU::dirichlet_into(g, alpha.data(), 5, out.data());
    }
  });
  EXPECT_EQ(allocations, 0);
}

TEST(CorrelatedNormals, NotPositiveDefiniteFailsInTheFactorisation) {
  EXPECT_THROW(ZEVUVU::correlated_normals(matrix_of(2, 2, {1, 2, 2, 1})),
               ZEVUVU::zevuvu_type_error);
}

}  // namespace
