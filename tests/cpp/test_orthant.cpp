// Orthant probabilities of the multivariate normal and t distributions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "library/distributions.h"
#include "library/orthant.h"
#include "support/allocation_counter.h"
#include "support/expect_error.h"
#include "support/orthant_problem.h"

using namespace ZEVUVU;

namespace {

// {df, d, b_1..b_5, the strict upper triangle of R row by row (10 slots), P}
const double kExact[][18] = {
#include "reference/orthant.inc"
};
// {df, d, b_1..b_8, the strict upper triangle of R row by row (28 slots), P}
const double kLattice[][39] = {
#include "reference/orthant_lattice.inc"
};

// {df, d, b_1..b_8, the strict upper triangle of R (28 slots), P, the
// reference's error estimate}: five and eight dimensions, into the tails.
const double kTolerance[][40] = {
#include "reference/orthant_tolerance.inc"
};

// As a limit, plus infinity leaves a variable unconstrained and minus infinity makes the orthant
// empty.
constexpr double kInf = std::numeric_limits<double>::infinity();

using problem = morvak_test::orthant_problem;

// The 5 must match the table width: 2 leading values, 5 limits, 10 correlations and the
// probability make 18 columns. The wider table needs 8: 2 + 8 + 28 + 1 = 39.
problem from_row(const double* row) { return morvak_test::orthant_problem_from_row(row, 5); }

// A df of 0 selects the normal distribution and a positive df the t distribution. The dimension is
// taken from b, so it may be at most 5 and R must hold its square in entries.
double probability(double df, const std::vector<double>& b, const std::vector<double>& R) {
  orthant_probability P(df, 5);
  return P(b.data(), R.data(), static_cast<int>(b.size()));
}

// Full symmetric matrices with unit diagonal, so it makes no difference whether they are read by
// rows or by columns.
std::vector<double> corr2(double r) { return {1, r, r, 1}; }
std::vector<double> corr3(double r12, double r13, double r23) {
  return {1, r12, r13, r12, 1, r23, r13, r23, 1};
}

TEST(Orthant, MatchesReferencesToTenDigitsUpToThreeDimensions) {
  for (const auto& row : kExact) {
    const problem c = from_row(row);
    const double p = probability(c.df, c.b, c.R);
    // The tolerance is relative, which keeps small probabilities meaningful. The added 1e-300
    // leaves a positive tolerance if the product underflows to zero.
    EXPECT_NEAR(p, c.p, 1e-9 * c.p + 1e-300)
        << "df " << c.df << ", d " << c.d << ", b_1 " << c.b[0] << ": relative error "
        << p / c.p - 1;
  }
}

TEST(Orthant, MatchesReferencesFromFourDimensionsOn) {
  // Normal and t (integer df from pmvt, 7.3 from the mixture over pmvnorm),
  // four to eight dimensions, probabilities down to 1e-12. Four dimensions:
  // the conditional integral, to the references' own accuracy; from five on
  // the lattice rules, to their tolerance.
  for (const auto& row : kLattice) {
    const problem c = morvak_test::orthant_problem_from_row(row, 8);
    orthant_probability P(c.df, 8);
    const double p = P(c.b.data(), c.R.data(), c.d);
    const double tolerance = c.d == 4 ? 1e-5 : orthant_probability::kDefaultTolerance;
    EXPECT_NEAR(p, c.p, tolerance * c.p) << "df " << c.df << ", d " << c.d << ", P " << c.p;
  }
}

TEST(Orthant, EachProbabilityReachesItsToleranceOrSaysSo) {
  // At every tolerance from 1e-3 to 1e-6 a probability either reports that
  // it reached the tolerance, and is then within it of mvtnorm's value
  // (whose relative error is below 1e-7), or reports an estimated relative
  // error above the tolerance that covers its actual error. Down to 1e-5
  // the rules must reach every case. The tolerances below 1e-4 take up to
  // eight million points per probability, seconds each: optimised builds
  // only (the sanitizer's debug build is some thirty times slower).
#ifdef NDEBUG
  const std::vector<double> tolerances = {1e-3, 1e-4, 1e-5, 1e-6};
#else
  const std::vector<double> tolerances = {1e-3, 1e-4};
#endif
  for (double tolerance : tolerances) {
    for (const auto& row : kTolerance) {
      const problem c = morvak_test::orthant_problem_from_row(row, 8);
      const double reference_error = row[39];
      orthant_probability P(c.df, 8, tolerance);
      const double p = P(c.b.data(), c.R.data(), c.d);
      const double error = std::fabs(p - c.p) - 3 * reference_error;
      const auto label = testing::Message() << "df " << c.df << ", d " << c.d << ", P " << c.p
                                            << ", tolerance " << tolerance << ": error "
                                            << std::fabs(p / c.p - 1) << ", estimated "
                                            << P.relative_error();
      if (tolerance >= 1e-5) {
        EXPECT_TRUE(P.reached()) << label;
      }
      if (P.reached()) {
        EXPECT_LE(P.relative_error(), tolerance) << label;
        EXPECT_LE(error, tolerance * c.p) << label;
      } else {
        EXPECT_GT(P.relative_error(), tolerance) << label;
        EXPECT_LE(error, P.relative_error() * c.p) << label;
      }
    }
  }
}

TEST(Orthant, OnlyTheLatticeRulesReportAnError) {
  // Up to four dimensions the methods carry eight digits or more: nothing is
  // estimated, whatever the lattice rules estimated for the probability
  // before.
  const problem c = morvak_test::orthant_problem_from_row(kTolerance[0], 8);
  orthant_probability P(c.df, 8, 1e-3);
  P(c.b.data(), c.R.data(), c.d);
  EXPECT_GT(P.relative_error(), 0.0);
  const std::vector<double> R = corr3(0.3, -0.2, 0.5);
  P(std::vector<double>{-4, -3, 1}.data(), R.data(), 3);
  EXPECT_TRUE(P.reached());
  EXPECT_EQ(P.relative_error(), 0.0);
}

// Random problems with a fixed seed: limits of either sign, correlations of
// any strength short of singular.
struct random_problems {
  // limits and correlations3 draw from this one generator, so the order of calls fixes the
  // problems; an extra draw changes all later ones. The engine's output is set by the standard,
  // but that of the distributions is not, so the problems can differ between standard libraries.
  std::mt19937 generator{20240611};
  std::normal_distribution<double> normal{0.0, 1.5};
  std::uniform_real_distribution<double> uniform{-0.97, 0.97};

  std::vector<double> limits(int d) {
    std::vector<double> b(d);
    for (double& x : b) x = normal(generator);
    return b;
  }
  // Correlations r12, r13, r23 of a positive definite matrix.
  std::vector<double> correlations3() {
    // Draws are repeated until the determinant of the 3 x 3 matrix exceeds 1e-3. Since each
    // correlation is below 1 in size, the smaller leading minors are already positive, and a
    // positive determinant then makes the matrix positive definite. For example 0.9, 0.9, -0.9
    // gives 1 - 1.458 - 2.43 = -2.888 and is drawn again.
    for (;;) {
      const double a = uniform(generator), b = uniform(generator), c = uniform(generator);
      if (1 + 2 * a * b * c - a * a - b * b - c * c > 1e-3) return {a, b, c};
    }
  }
};

TEST(Orthant, ComplementaryOrthantsAddUpToTheMargin) {
  // P(X1 < h, X2 < k) + P(X1 < h, X2 > k) = P(X1 < h), and in three
  // dimensions P(b1, b2, b3) + P(b1, b2, X3 > b3) = P(b1, b2); the upper
  // orthant is the lower one of (X1, X2, -X3).
  random_problems draw;
  for (double df : {0.0, 7.3, 3.0}) {
    orthant_probability P(df, 3);
    // The substitute 1 only gives the object a valid df in the normal case, where t is never
    // evaluated.
    const student_cdf t(df > 0 ? df : 1.0);
    for (int trial = 0; trial < 200; ++trial) {
      const std::vector<double> b = draw.limits(3);
      const std::vector<double> r = draw.correlations3();
      const double margin = df > 0 ? t(b[0]) : pnorm2(b[0], true, false);
      // Only the first two of the three limits are read, because the dimension passed is 2.
      const double lower2 = P(b.data(), corr2(r[0]).data(), 2);
      // X2 > k is the same event as -X2 < -k, so the second limit and the correlation both change
      // sign. The temporary vectors live until the end of the full expression, which keeps their
      // data pointers valid during the call.
      const double upper2 = P(std::vector<double>{b[0], -b[1]}.data(), corr2(-r[0]).data(), 2);
      EXPECT_NEAR(lower2 + upper2, margin, 1e-10) << "df " << df << ", trial " << trial;
      const double lower3 = P(b.data(), corr3(r[0], r[1], r[2]).data(), 3);
      // Negating X3 flips r13 and r23 but leaves r12, which does not involve it.
      const double upper3 = P(std::vector<double>{b[0], b[1], -b[2]}.data(),
                              corr3(r[0], -r[1], -r[2]).data(), 3);
      EXPECT_NEAR(lower3 + upper3, lower2, 1e-10) << "df " << df << ", trial " << trial;
    }
  }
}

TEST(Orthant, DoesNotDependOnTheOrderOfTheVariables) {
  // Declared outside the df loop, so the second df continues the sequence and gets fresh problems.
  random_problems draw;
  for (double df : {0.0, 7.3}) {
    orthant_probability P(df, 3);
    for (int trial = 0; trial < 100; ++trial) {
      const std::vector<double> b = draw.limits(3);
      const std::vector<double> r = draw.correlations3();
      const double p = P(b.data(), corr3(r[0], r[1], r[2]).data(), 3);
      // (2, 0, 1): r_20 = r13, r_21 = r23, r_01 = r12.
      const double q = P(std::vector<double>{b[2], b[0], b[1]}.data(),
                         corr3(r[1], r[2], r[0]).data(), 3);
      // The error is taken relative to p, so reordering must also preserve the digits of small
      // probabilities.
      EXPECT_NEAR(p, q, 1e-10 * p + 1e-300) << "df " << df << ", trial " << trial;
    }
  }
}

TEST(Orthant, InfiniteLimitsAndEmptyOrthants) {
  for (double df : {0.0, 7.3}) {
    orthant_probability P(df, 4);
    const std::vector<double> R = corr3(0.5, -0.3, 0.2);
    const double pair = P(std::vector<double>{0.4, -1.1}.data(), corr2(0.5).data(), 2);
    // An infinite limit drops its variable, so the result must be that of the first two with their
    // correlation 0.5.
    EXPECT_DOUBLE_EQ(P(std::vector<double>{0.4, -1.1, kInf}.data(), R.data(), 3), pair);
    EXPECT_EQ(P(std::vector<double>{0.4, -kInf, 1.0}.data(), R.data(), 3), 0.0);
    EXPECT_EQ(P(std::vector<double>{kInf, kInf, kInf}.data(), R.data(), 3), 1.0);
    // In dimension 0 there is no constraint, so the probability is 1 and neither pointer may be
    // read.
    EXPECT_EQ(P(nullptr, nullptr, 0), 1.0);
    const double margin = P(std::vector<double>{0.4}.data(), std::vector<double>{1}.data(), 1);
    EXPECT_NEAR(margin, df > 0 ? pt(0.4, df) : pnorm2(0.4, true, false), 1e-14);
    const std::vector<double> R4 = {1, 0.2, 0.1, 0.3, 0.2, 1, 0.4, 0.1,
                                    0.1, 0.4, 1, 0.2, 0.3, 0.1, 0.2, 1};
    // Variables 2 and 4 drop out, leaving 1 and 3. Their correlation is the third entry of the
    // first row, 0.1, so the remaining rows and columns must be picked correctly and not just cut
    // off at the end.
    EXPECT_DOUBLE_EQ(P(std::vector<double>{0.4, kInf, -1.1, kInf}.data(), R4.data(), 4),
                     P(std::vector<double>{0.4, -1.1}.data(), corr2(0.1).data(), 2));
    // a fourth variable that is independent of the others multiplies by its margin
    const std::vector<double> R4i = {1, 0.5, 0.3, 0, 0.5, 1, 0.4, 0, 0.3, 0.4, 1, 0, 0, 0, 0, 1};
    // The product rule holds for the normal distribution only. Components of a multivariate t
    // share one random scale, so they stay dependent even at correlation 0.
    if (df == 0) {
      EXPECT_NEAR(P(std::vector<double>{0.4, -1.1, 0.2, 0.7}.data(), R4i.data(), 4),
                  P(std::vector<double>{0.4, -1.1, 0.2}.data(), corr3(0.5, 0.3, 0.4).data(), 3) *
                      pnorm2(0.7, true, false),
                  1e-10);
    }
  }
}

TEST(Orthant, PreparedProbabilitiesAllocateNothing) {
  for (double df : {0.0, 7.3}) {
    orthant_probability P(df, 4);
    const std::vector<double> R3 = corr3(0.6, 0.3, -0.4);
    const std::vector<double> R4 = {1, 0.2, 0.1, 0.3, 0.2, 1, 0.4, 0.1,
                                    0.1, 0.4, 1, 0.2, 0.3, 0.1, 0.2, 1};
    const double typical[3] = {0.3, -0.8, 1.2};
    const double tail[3] = {-4, -4.5, 3};  // beyond the fast path's reach
    const double partly_infinite[4] = {0.3, kInf, -0.2, 1.0};
    const double four[4] = {0.3, -0.8, 1.2, 0.1};
    // prepare stays outside the counted region, since only the repeated probability calls have to
    // be free of allocations. The inputs are built beforehand for the same reason.
    P.prepare(R3.data(), 3);
    EXPECT_EQ(morvak_test::allocations_during([&] {
                P.probability(typical);
                P.probability(tail);
              }), 0) << df;
    // The same object is prepared again for another dimension, and later calls use the new matrix.
    // The partly infinite limits cover the case where a variable is dropped after preparation.
    P.prepare(R4.data(), 4);
    EXPECT_EQ(morvak_test::allocations_during([&] {
                P.probability(partly_infinite);
                P.probability(four);
              }), 0) << df;
  }
}

TEST(Orthant, MatrixArgumentsGiveTheSameProbability) {
  orthant_probability P(0, 3);
  const std::vector<double> b = {0.2, -0.5, 0.9};
  const std::vector<double> R = corr3(0.3, 0.1, -0.2);
  const Matrix<double> bm(3, 1, b.data());
  const Matrix<double> Rm(3, 3, R.data());
  // Exact equality is intended: the matrix form must give the same double as the pointer form, not
  // just a close one.
  EXPECT_EQ(P(bm, Rm), P(b.data(), R.data(), 3));
}

TEST(Orthant, RefusesBadArguments) {
  using zevuvu_test::expect_zevuvu_error;
  // The third constructor parameter has a default, as the calls with two arguments show, but it
  // still belongs to the expected signature.
  const char* constructor = "ZEVUVU::orthant_probability::orthant_probability(double, int, double)";
  const char* prepare = "void ZEVUVU::orthant_probability::prepare(const double*, int)";
  // NaN compares false with everything, so a plain df < 0 check would let it through, and infinity
  // would pass as well.
  for (double df : {-1.0, kInf, std::nan("")}) {
    expect_zevuvu_error<zevuvu_invalid_arg>([&] { orthant_probability P(df, 3); }, "orthant",
                                            constructor, "df not finite and >= 0");
  }
  expect_zevuvu_error<zevuvu_invalid_arg>([&] { orthant_probability P(0, -1); }, "orthant",
                                          constructor, "max_dim < 0");
  orthant_probability P(0, 4);
  const std::vector<double> R = corr3(0.2, 0.1, 0.3);
  // R holds only 9 values, so the dimension has to be refused before 25 entries are read.
  expect_zevuvu_error<zevuvu_invalid_arg>([&] { P.prepare(R.data(), 5); }, "orthant", prepare,
                                          "Dimension out of range");
  expect_zevuvu_error<zevuvu_invalid_arg>([&] { P.prepare(corr2(1.5).data(), 2); }, "orthant",
                                          prepare, "Correlation not in [-1, 1]");
  expect_zevuvu_error<zevuvu_invalid_arg>([&] { P.prepare(corr2(std::nan("")).data(), 2); },
                                          "orthant", prepare, "Correlation not in [-1, 1]");
  // Each correlation is in range by itself, but together they are impossible: the determinant is
  // -2.888. The refusal must therefore come from the matrix as a whole.
  expect_zevuvu_error<zevuvu_invalid_arg>(
      [&] { P.prepare(corr3(0.9, 0.9, -0.9).data(), 3); }, "orthant", prepare,
      "Correlation matrix not positive semidefinite");
  const double nan_limit[3] = {0.1, std::nan(""), 0.2};
  // The prepare calls above failed, so a valid matrix is set first and the NaN limit is the only
  // thing left to refuse.
  P.prepare(R.data(), 3);
  expect_zevuvu_error<zevuvu_invalid_arg>([&] { P.probability(nan_limit); }, "orthant",
                                          "double ZEVUVU::orthant_probability::probability(const double*)",
                                          "Limit is NaN");
  const char* matrix_form =
      "double ZEVUVU::orthant_probability::operator()(const ZEVUVU::Matrix<double>&, const "
      "ZEVUVU::Matrix<double>&)";
  // A row vector is refused even though its two elements would fit the 2 x 2 matrix. The next case
  // has a proper column of length 2, so only the size of R is at fault.
  expect_zevuvu_error<zevuvu_dimension_error>(
      [&] { P(Matrix<double>(1, 2, true, 0.0), Matrix<double>(2, 2, true, 0.0)); }, "orthant",
      matrix_form, "b not column vector");
  expect_zevuvu_error<zevuvu_dimension_error>(
      [&] { P(Matrix<double>(2, 1, true, 0.0), Matrix<double>(3, 3, true, 0.0)); }, "orthant",
      matrix_form, "R not d x d");
}

}  // namespace
