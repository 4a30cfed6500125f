// Rectangle probabilities of the multivariate normal and t distributions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "library/distributions.h"
#include "library/orthant.h"
#include "library/rectangle.h"
#include "support/allocation_counter.h"
#include "support/expect_error.h"

using namespace ZEVUVU;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// {df, d, a_1..a_8, b_1..b_8, the strict upper triangle of R row by row (28
// slots), P, the reference's error}
const double kReference[][48] = {
#include "reference/rectangle.inc"
};

struct problem {
  double df;
  int d;
  std::vector<double> a, b, R;
  double p, error;
};

problem from_row(const double* row) {
  problem out{row[0], static_cast<int>(row[1]), {}, {}, {}, row[46], row[47]};
  const int d = out.d;
  out.a.assign(row + 2, row + 2 + d);
  out.b.assign(row + 10, row + 10 + d);
  out.R.assign(static_cast<std::size_t>(d) * d, 0.0);
  int slot = 18;
  for (int i = 0; i < d; ++i) {
    out.R[i * d + i] = 1;
    for (int j = i + 1; j < d; ++j) out.R[i * d + j] = out.R[j * d + i] = row[slot++];
  }
  return out;
}

std::vector<double> equicorrelated(int d, double r) {
  std::vector<double> R(static_cast<std::size_t>(d) * d, r);
  for (int i = 0; i < d; ++i) R[i * d + i] = 1;
  return R;
}

double normal_cdf(double x) { return std::isinf(x) ? (x > 0 ? 1.0 : 0.0) : pnorm2(x, true, false); }

double normal_interval(double a, double b) {
  return a > 0 ? normal_cdf(-a) - normal_cdf(-b) : normal_cdf(b) - normal_cdf(a);
}

TEST(Rectangle, MatchesReferencesInOneToEightDimensions) {
  // Up to four limited variables about eight digits (the references' own
  // error allowing), at every tolerance; from five on the tolerance, or,
  // where the largest lattice rule falls short of it, its estimate of the
  // error, which reached() then reports. Every problem at 1e-3, those of
  // five and eight dimensions at 1e-5, and the typical ones there at 1e-6.
  const int rows = static_cast<int>(sizeof kReference / sizeof kReference[0]);
  for (double tolerance : {1e-3, 1e-5, 1e-6}) {
    for (int row = 0; row < rows; ++row) {
      const problem c = from_row(kReference[row]);
      if (tolerance < 1e-3 && c.d != 5 && c.d != 8) continue;
      // the first two rows of a dimension (six rows of one dimension, then twelve of each)
      if (tolerance < 1e-5 && (row - 6) % 12 > 1) continue;
      rectangle_probability P(c.df, 8, tolerance);
      const double p = P(c.a.data(), c.b.data(), c.R.data(), c.d);
      const auto label = testing::Message() << "row " << row << ", df " << c.df << ", d " << c.d
                                            << ", P " << c.p << ", tolerance " << tolerance;
      double allowed = (c.d <= 4 ? 1e-7 : tolerance) * c.p + 3 * c.error;
      if (!P.reached()) {
        EXPECT_GT(P.relative_error(), tolerance) << label;
        allowed = 2 * P.relative_error() * c.p + 3 * c.error;
      }
      EXPECT_NEAR(p, c.p, allowed) << label;
      EXPECT_TRUE(P.reached() || tolerance < 1e-5) << label;
    }
  }
}

TEST(Rectangle, IndependentNormalVariablesMultiplyTheirIntervals) {
  // R = I: the product of the intervals, small and far in the tails too.
  const double a[8] = {-0.3, 2.9, -5.0, -kInf, 0.1, -1.2, 4.0, -0.05};
  const double b[8] = {0.4, 3.0, -4.6, 0.2, 0.15, kInf, 4.5, 0.05};
  for (int d = 1; d <= 8; ++d) {
    double product = 1;
    for (int j = 0; j < d; ++j) product *= normal_interval(a[j], b[j]);
    rectangle_probability P(0, 8, 1e-6);
    const std::vector<double> R = equicorrelated(d, 0);
    const double p = P(a, b, R.data(), d);
    EXPECT_NEAR(p, product, (d <= 4 ? 1e-8 : 1e-6) * product) << "d " << d;
  }
}

TEST(Rectangle, OneVariableIsTheDifferenceOfItsDistributionFunction) {
  for (double df : {0.0, 7.3}) {
    rectangle_probability P(df, 1);
    const double one = 1;
    P.prepare(&one, 1);
    for (double a : {-2.0, 0.5, 6.0}) {
      const double b = a + 0.25;
      const double expected = df > 0 ? (a > 0 ? pt(-a, df) - pt(-b, df) : pt(b, df) - pt(a, df))
                                     : normal_interval(a, b);
      EXPECT_NEAR(P.probability(&a, &b), expected, 1e-12 * expected) << df << " " << a;
    }
  }
}

TEST(Rectangle, OrthantsAreTheOrthantProbabilitiesBitForBit) {
  // Only upper limits, or only lower ones (the variable turned around),
  // give exactly what orthant_probability gives.
  const std::vector<double> R = {1,   0.5, 0.3, 0.2, 0.1, 0.5, 1,   0.4, 0.3, 0.2,
                                 0.3, 0.4, 1,   0.5, 0.3, 0.2, 0.3, 0.5, 1,   0.4,
                                 0.1, 0.2, 0.3, 0.4, 1};
  const double none[5] = {-kInf, -kInf, -kInf, -kInf, -kInf};
  const double b[5] = {0.3, -0.2, 0.8, 0.1, 1.0};
  for (double df : {0.0, 7.3}) {
    for (int d = 1; d <= 5; ++d) {
      std::vector<double> Rd(static_cast<std::size_t>(d) * d);
      for (int i = 0; i < d; ++i)
        for (int j = 0; j < d; ++j) Rd[i * d + j] = R[i * 5 + j];
      rectangle_probability P(df, 5);
      orthant_probability Q(df, 5);
      EXPECT_EQ(P(none, b, Rd.data(), d), Q(b, Rd.data(), d)) << df << " " << d;
      // X_1 > -b_1 is -X_1 < b_1
      double a[5], upper[5];
      std::vector<double> turned = Rd;
      for (int j = 0; j < d; ++j) {
        a[j] = j == 0 ? -b[0] : -kInf;
        upper[j] = j == 0 ? kInf : b[j];
        if (j > 0) turned[j] = turned[j * d] = -Rd[j];
      }
      EXPECT_EQ(P(a, upper, Rd.data(), d), Q(b, turned.data(), d)) << df << " " << d;
    }
  }
}

TEST(Rectangle, SymmetryFreeVariablesAndEmptyRectangles) {
  const std::vector<double> R = {1, 0.6, -0.2, 0.6, 1, 0.3, -0.2, 0.3, 1};
  for (double df : {0.0, 7.3}) {
    rectangle_probability P(df, 3);
    P.prepare(R.data(), 3);
    // X and -X have the same law
    const double a[3] = {-0.4, 0.2, -2.0}, b[3] = {0.9, 1.1, -1.5};
    const double na[3] = {-0.9, -1.1, 1.5}, nb[3] = {0.4, -0.2, 2.0};
    const double p = P.probability(a, b);
    EXPECT_NEAR(P.probability(na, nb), p, 1e-9 * p) << df;
    // a variable without limits drops out
    const double a2[3] = {-0.4, -kInf, -2.0}, b2[3] = {0.9, kInf, -1.5};
    const double pair = P.probability(a2, b2);
    const std::vector<double> R2 = {1, -0.2, -0.2, 1};
    rectangle_probability Q(df, 2);
    const double a1[2] = {-0.4, -2.0}, b1[2] = {0.9, -1.5};
    EXPECT_NEAR(pair, Q(a1, b1, R2.data(), 2), 1e-12 * pair) << df;
    // empty: a limit pair out of order, or equal
    const double a3[3] = {-0.4, 1.1, -2.0}, b3[3] = {0.9, 1.1, -1.5};
    EXPECT_EQ(P.probability(a3, b3), 0.0);
    const double all_a[3] = {-kInf, -kInf, -kInf}, all_b[3] = {kInf, kInf, kInf};
    EXPECT_EQ(P.probability(all_a, all_b), 1.0);
    // the categories of one variable add up to the others' rectangle
    const double cuts[4] = {-kInf, -0.3, 0.8, kInf};
    double sum = 0;
    for (int c = 0; c < 3; ++c) {
      const double ac[3] = {-0.4, cuts[c], -2.0}, bc[3] = {0.9, cuts[c + 1], -1.5};
      sum += P.probability(ac, bc);
    }
    EXPECT_NEAR(sum, pair, 1e-9 * pair) << df;
  }
}

TEST(Rectangle, SmallRectanglesKeepTheirRelativeAccuracy) {
  // Narrow intervals, where the orthants' differences would cancel: the
  // conditioning integral takes over. Against the product for R = I and a
  // much finer split of the same rectangle.
  for (int d = 2; d <= 4; ++d) {
    const double a[4] = {0.1, -0.02, 1.5, -3.0}, b[4] = {0.1001, 0.0, 1.52, -2.99};
    rectangle_probability P(0, 4);
    const std::vector<double> I = equicorrelated(d, 0);
    double product = 1;
    for (int j = 0; j < d; ++j) product *= normal_interval(a[j], b[j]);
    EXPECT_NEAR(P(a, b, I.data(), d), product, 1e-8 * product) << d;
  }
  for (double df : {0.0, 7.3}) {
    const std::vector<double> R = equicorrelated(3, 0.5);
    rectangle_probability P(df, 3);
    P.prepare(R.data(), 3);
    const double a[3] = {0.3, 0.3, 0.3}, b[3] = {0.31, 0.31, 0.31};
    const double whole = P.probability(a, b);
    double halves = 0;
    for (int mask = 0; mask < 8; ++mask) {
      double lo[3], hi[3];
      for (int j = 0; j < 3; ++j) {
        lo[j] = mask >> j & 1 ? 0.305 : 0.3;
        hi[j] = mask >> j & 1 ? 0.31 : 0.305;
      }
      halves += P.probability(lo, hi);
    }
    EXPECT_GT(whole, 0);
    EXPECT_NEAR(whole, halves, 1e-8 * whole) << df;
  }
}

TEST(Rectangle, TheSameArgumentsGiveTheSameBits) {
  // Whatever the object computed before, and in a fresh object.
  for (double df : {0.0, 7.0}) {
    rectangle_probability used(df, 8);
    for (const auto& row : kReference) {
      const problem c = from_row(row);
      if (c.df != df) continue;
      rectangle_probability fresh(df, 8);
      EXPECT_EQ(used(c.a.data(), c.b.data(), c.R.data(), c.d),
                fresh(c.a.data(), c.b.data(), c.R.data(), c.d))
          << "df " << df << ", d " << c.d;
    }
  }
}

TEST(Rectangle, PreparedProbabilitiesAllocateNothing) {
  for (double df : {0.0, 7.3}) {
    rectangle_probability P(df, 6);
    const std::vector<double> R3 = equicorrelated(3, 0.4), R6 = equicorrelated(6, 0.3);
    const double a[6] = {-0.5, 0.2, -kInf, 0.3, -1.0, 0.0};
    const double b[6] = {0.5, kInf, 1.0, 0.301, 0.0, 2.0};
    P.prepare(R3.data(), 3);
    EXPECT_EQ(morvak_test::allocations_during([&] {
                P.probability(a, b);
                P.probability(a + 3, b + 3);  // a narrow one: conditioning
              }), 0) << df;
    P.prepare(R6.data(), 6);
    EXPECT_EQ(morvak_test::allocations_during([&] { P.probability(a, b); }), 0) << df;
  }
}

TEST(Rectangle, RefusesBadArguments) {
  using zevuvu_test::expect_zevuvu_error;
  const char* constructor =
      "ZEVUVU::rectangle_probability::rectangle_probability(double, int, double)";
  for (double df : {-1.0, kInf, std::nan("")}) {
    expect_zevuvu_error<zevuvu_invalid_arg>([&] { rectangle_probability P(df, 3); },
                                            "rectangle", constructor, "df not finite and >= 0");
  }
  expect_zevuvu_error<zevuvu_invalid_arg>([&] { rectangle_probability P(0, -1); }, "rectangle",
                                          constructor, "max_dim < 0");
  rectangle_probability P(0, 3);
  const char* prepare = "void ZEVUVU::rectangle_probability::prepare(const double*, int)";
  const std::vector<double> bad = {1, 1.5, 1.5, 1};
  expect_zevuvu_error<zevuvu_invalid_arg>([&] { P.prepare(bad.data(), 2); }, "rectangle",
                                          prepare, "Correlation not in [-1, 1]");
  expect_zevuvu_error<zevuvu_invalid_arg>([&] { P.prepare(bad.data(), 4); }, "rectangle",
                                          prepare, "Dimension out of range");
  const std::vector<double> R = {1, 0.2, 0.2, 1};
  P.prepare(R.data(), 2);
  const double a[2] = {0, std::nan("")}, b[2] = {1, 1};
  expect_zevuvu_error<zevuvu_invalid_arg>(
      [&] { P.probability(a, b); }, "rectangle",
      "double ZEVUVU::rectangle_probability::probability(const double*, const double*)",
      "Limit is NaN");
}

}  // namespace
