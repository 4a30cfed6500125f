// The normal distribution function and quantile of the lattice orthant
// integrals.
#include <gtest/gtest.h>

#include <cmath>

#include "library/distributions.h"
#include "library/orthant_normal.h"

using namespace ZEVUVU;

namespace {

// |x - Phi^-1(p)| from the distribution function: with the exact quantile
// x*, log Phi(x) - log p = (x - x*) phi / Phi to first order, so the error is
// (log Phi(x) - log p) Phi(x) / phi(x) (upper tail for p > 1/2).
double quantile_error(double p, double x) {
  const double log_density = -0.5 * x * x - 0.9189385332046728;
  if (p <= 0.5) {
    const double log_cdf = pnorm2(x, true, true);
    return std::fabs((log_cdf - std::log(p)) * std::exp(log_cdf - log_density));
  }
  const double log_upper = pnorm2(x, false, true);
  return std::fabs((log_upper - std::log1p(-p)) * std::exp(log_upper - log_density));
}

TEST(OrthantNormalQuantile, InvertsTheDistributionFunctionOnEveryPiece) {
  // p = 10^(e + k/50) from 1e-300 to 1/2 crosses every piece many times;
  // above 1/2 the reflected ones from 1 - 1e-15.
  for (int e = -300; e < 0; ++e) {
    for (int k = 0; k < 50; ++k) {
      const double p = std::pow(10.0, e + k / 50.0);
      if (p > 0.5) continue;
      EXPECT_LT(quantile_error(p, INTERNAL::orthant_normal_quantile(p)), 1e-9) << "p " << p;
    }
  }
  // The central pieces of p, each many times, and where they meet the
  // pieces of r.
  for (double p = 0.015625 - 1e-4; p <= 0.5; p += 1e-5)
    EXPECT_LT(quantile_error(p, INTERNAL::orthant_normal_quantile(p)), 1e-9) << "p " << p;
  for (double q : {1e-15, 1e-9, 1e-4, 0.01, 0.2, 0.4999}) {
    EXPECT_LT(quantile_error(1 - q, INTERNAL::orthant_normal_quantile(1 - q)), 1e-9) << "1 - " << q;
  }
  EXPECT_NEAR(INTERNAL::orthant_normal_quantile(0.5), 0.0, 1e-9);
}

TEST(OrthantNormalCdf, HasTheLibrarysValueToTwelveDigitsIntoTheFarTails) {
  // Every piece of [-37, 0] many times (Phi(-37) is near 6e-300; below
  // 1e-308 the doubles themselves lose digits), and the reflected upper half.
  for (double x = -37.0; x <= 37.0; x += 0.0137) {
    const double reference = pnorm2(x, true, false);
    EXPECT_NEAR(INTERNAL::orthant_normal_cdf(x), reference, 1e-12 * reference) << "x " << x;
  }
  EXPECT_EQ(INTERNAL::orthant_normal_cdf(-40.0), 0.0);
  EXPECT_EQ(INTERNAL::orthant_normal_cdf(40.0), 1.0);
  EXPECT_NEAR(INTERNAL::orthant_normal_cdf(0.0), 0.5, 1e-14);
}

TEST(OrthantNormalQuantile, ProbabilitiesBelowTheFloorGiveTheFloorsQuantile) {
  const double floor = INTERNAL::orthant_normal_quantile(1e-300);
  EXPECT_NEAR(floor, -37.0471, 1e-3);
  EXPECT_EQ(INTERNAL::orthant_normal_quantile(0.0), floor);
  EXPECT_EQ(INTERNAL::orthant_normal_quantile(1e-320), floor);
}

}  // namespace
