// Gauss-Legendre rules, the Gauss-Kronrod tables and adaptive Gauss-Kronrod
// quadrature.
#include <gtest/gtest.h>

#include <cmath>

#include "library/quadrature.h"

using namespace ZEVUVU;

namespace {

// The integral of x^degree over [0, 1] by a rule on [0, 1].
double rule_moment(const quadrature_rule& rule, int degree) {
  double sum = 0;
  for (std::size_t m = 0; m < rule.nodes.size(); ++m)
    sum += rule.weights[m] * std::pow(rule.nodes[m], degree);
  return sum;
}

// The integral of x^degree over [-1, 1] by a symmetric half table (largest
// node first, centre last when there is one) with weights w.
double table_moment(const double* x, const double* w, int half, bool centre, int degree) {
  double sum = 0;
  for (int m = 0; m < half; ++m) {
    const double weight = w[m];
    if (centre && m == half - 1) {
      sum += weight * std::pow(x[m], degree);
    } else {
      sum += weight * (std::pow(x[m], degree) + std::pow(-x[m], degree));
    }
  }
  return sum;
}

double exact_moment(int degree) { return degree % 2 ? 0.0 : 2.0 / (degree + 1); }

TEST(GaussLegendre, IntegratesPolynomialsUpToDegree2nMinus1) {
  for (int n : {1, 2, 5, 8, 16, 33}) {
    const quadrature_rule rule = gauss_legendre(n);
    ASSERT_EQ(static_cast<int>(rule.nodes.size()), n);
    for (int m = 0; m < n; ++m) {
      EXPECT_GT(rule.nodes[m], 0.0);
      EXPECT_LT(rule.nodes[m], 1.0);
      if (m > 0) {
        EXPECT_LT(rule.nodes[m - 1], rule.nodes[m]) << "n = " << n;
      }
    }
    for (int degree = 0; degree <= 2 * n - 1; ++degree)
      EXPECT_NEAR(rule_moment(rule, degree), 1.0 / (degree + 1), 2e-15) << n << ", " << degree;
    // One degree more is not exact (visibly so for the small rules).
    if (n <= 8) {
      EXPECT_GT(std::fabs(rule_moment(rule, 2 * n) - 1.0 / (2 * n + 1)), 1e-12) << n;
    }
  }
}

TEST(GaussKronrodTables, AreExactToTheirDegrees) {
  // Kronrod 15 (degree 22) with Gauss 7 (degree 13) at its odd positions and
  // centre; Kronrod 21 (degree 31) with Gauss 10 (degree 19) at its odd
  // positions.
  double gauss7_x[4] = {INTERNAL::kKronrodNodes[1], INTERNAL::kKronrodNodes[3],
                        INTERNAL::kKronrodNodes[5], 0.0};
  double gauss10_x[5];
  for (int m = 0; m < 5; ++m) gauss10_x[m] = INTERNAL::kKronrod21Nodes[2 * m + 1];
  for (int degree = 0; degree <= 31; ++degree) {
    const double exact = exact_moment(degree);
    if (degree <= 22) {
      EXPECT_NEAR(table_moment(INTERNAL::kKronrodNodes, INTERNAL::kKronrodWeights, 8, true, degree),
                  exact, 1e-15) << degree;
    }
    if (degree <= 13) {
      EXPECT_NEAR(table_moment(gauss7_x, INTERNAL::kGaussWeights, 4, true, degree), exact, 1e-15)
          << degree;
    }
    EXPECT_NEAR(table_moment(INTERNAL::kKronrod21Nodes, INTERNAL::kKronrod21Weights, 11, true,
                             degree),
                exact, 1e-15) << degree;
    if (degree <= 19) {
      EXPECT_NEAR(table_moment(gauss10_x, INTERNAL::kGauss10Weights, 5, false, degree), exact,
                  1e-15) << degree;
    }
  }
}

TEST(AdaptiveGaussKronrod, ReachesTheToleranceOnHardIntegrands) {
  struct Case {
    const char* name;
    double (*f)(double);
    double lower, upper, exact;
  };
  const Case cases[] = {
      {"smooth", [](double x) { return std::exp(-x * x); }, 0, 2, 0.88208139076242168},
      {"endpoint singularity", [](double x) { return 1 / std::sqrt(x); }, 0, 1, 2.0},
      {"sharp peak", [](double x) { return 1e-3 / (1e-6 + (x - 0.3) * (x - 0.3)); }, 0, 1,
       std::atan(700.0) + std::atan(300.0)},
      {"kink", [](double x) { return std::fabs(x - 0.4); }, 0, 1, 0.26},
      {"reversed limits", [](double x) { return x * x; }, 1, 0, -1.0 / 3.0},
  };
  for (const Case& c : cases) {
    const double value = adaptive_gauss_kronrod(c.f, c.lower, c.upper, 0.0, 1e-10);
    EXPECT_NEAR(value, c.exact, 1e-8 * std::fabs(c.exact)) << c.name;
  }
}

TEST(AdaptiveGaussKronrod, TheKnownPartLoosensTheTolerance) {
  // A small integral beside a large known part needs few panels: the result
  // it belongs to is dominated by the known part.
  int alone = 0;
  int beside = 0;
  auto f = [](double x) { return 1e-3 / (1e-6 + (x - 0.3) * (x - 0.3)); };
  adaptive_gauss_kronrod([&](double x) { ++alone; return f(x); }, 0.0, 1.0, 0.0, 1e-10);
  const double with_known =
      adaptive_gauss_kronrod([&](double x) { ++beside; return f(x); }, 0.0, 1.0, 1e6, 1e-10);
  EXPECT_LT(beside, alone);
  EXPECT_NEAR(with_known, std::atan(700.0) + std::atan(300.0), 1e-3);
}

TEST(AdaptiveGaussKronrod, StopsAtThePanelLimitOnAJump) {
  // A jump at an irrational point is never resolved to the tolerance: the
  // panel store runs full and the result is still close.
  int evaluations = 0;
  const double value = adaptive_gauss_kronrod(
      [&](double x) { ++evaluations; return x < 1 / std::sqrt(2.0) ? 1.0 : 0.0; }, 0.0, 1.0, 0.0,
      1e-15);
  EXPECT_EQ(evaluations, 15 * (2 * INTERNAL::kMaxPanels - 1));
  EXPECT_NEAR(value, 1 / std::sqrt(2.0), 1e-6);
}

}  // namespace
