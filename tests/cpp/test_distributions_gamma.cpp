// Gamma and beta special functions: known answers against R's gamma,
// lgamma, beta, lbeta, factorial and lfactorial (tables written by
// tools/distribution_reference.R), the internals (Chebyshev evaluation,
// Stirling correction and error, deviance term), every error path, and the
// absence of allocation on the success paths.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "library/distributions.h"
#include "library/exceptions.h"
#include "support/allocation_counter.h"
#include "support/expect_error.h"
#include "support/ulps.h"

namespace {

using namespace ZEVUVU;
using INTERNAL::bd0;
using INTERNAL::chebyshev_eval;
using INTERNAL::lngammacor;
using INTERNAL::stirlerr;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEps52 = 2.220446049250313e-16;  // 2^-52

const char* const kGammafn = "double ZEVUVU::gammafn(const double&)";
const char* const kLngammafn = "double ZEVUVU::lngammafn(const double&)";
const char* const kBetafn = "double ZEVUVU::betafn(const double&, const double&)";
const char* const kLnbetafn =
    "double ZEVUVU::lnbetafn(const double&, const double&)";
const char* const kFactorial = "int ZEVUVU::factorial(const int&)";
const char* const kLnfactorial = "double ZEVUVU::lnfactorial(const int&)";
const char* const kChebyshev =
    "double ZEVUVU::INTERNAL::chebyshev_eval(const double&, const double*, "
    "const int&)";
const char* const kLngammacor =
    "double ZEVUVU::INTERNAL::lngammacor(const double&)";
const char* const kNearNegativeInteger =
    "Answer < 1/2 precision because x is too near a negative integer";

using morvak_test::ulps;

struct XY {
  double x, y;
};
const XY kGammaTable[] = {
#include "reference/gamma.inc"
};
const XY kLgammaTable[] = {
#include "reference/lgamma.inc"
};
const XY kStirlerrTable[] = {
#include "reference/stirlerr.inc"
};
const XY kFactorialTable[] = {
#include "reference/factorial.inc"
};
const XY kLfactorialTable[] = {
#include "reference/lfactorial.inc"
};
struct ABV {
  double a, b, v;
};
const ABV kBetaTable[] = {
#include "reference/beta.inc"
};
const ABV kLbetaTable[] = {
#include "reference/lbeta.inc"
};

// --- gammafn ---------------------------------------------------------------

// Up to |x| = 10 the Chebyshev series and the recursion are R's algorithm:
// 4 ulps. Beyond, Gamma is exp of Stirling's formula; the exponent, of size
// |ln Gamma(x)|, carries a rounding error of a few of its own ulps, so the
// relative error is bounded by 16 (1 + |ln Gamma(x)|) 2^-52 (R multiplies
// out the integers up to 50 exactly instead).
TEST(Gammafn, MatchesR) {
  for (const XY& r : kGammaTable) {
    SCOPED_TRACE(testing::Message() << "x = " << r.x);
    const double g = gammafn(r.x);
    if (std::fabs(r.x) <= 10) {
      EXPECT_LE(ulps(g, r.y), 4);
    } else {
      const double bound = 16 * (1 + std::fabs(std::lgamma(r.x))) * kEps52;
      EXPECT_NEAR(g, r.y, bound * std::fabs(r.y));
    }
  }
}

TEST(Gammafn, KnownValues) {
  EXPECT_LE(ulps(gammafn(1), 1), 2);
  EXPECT_LE(ulps(gammafn(2), 1), 2);
  EXPECT_LE(ulps(gammafn(5), 24), 2);
  EXPECT_LE(ulps(gammafn(10), 362880), 2);
  EXPECT_LE(ulps(gammafn(0.5), std::sqrt(3.141592653589793)), 2);
  EXPECT_NEAR(gammafn(-2.5), -0.94530872048294, 1e-14);
  EXPECT_NEAR(gammafn(-0.25), -4.9016668098607, 1e-13);
  EXPECT_NEAR(gammafn(-10.5), -2.6401218205477e-07, 1e-20);
  EXPECT_NEAR(gammafn(-20.5), -2.8346565743913e-19, 1e-32);
  // A tiny negative x reduces to y near 1 and divides without a test.
  EXPECT_EQ(gammafn(-1e-309), -kInf);
  EXPECT_TRUE(std::isnan(gammafn(kNaN)));
}

TEST(Gammafn, ErrorPaths) {
  struct Case {
    double x;
    const char* message;
  };
  const Case range[] = {
      {0.0, "x is 0 or a negative integer"},
      {-1.0, "x is 0 or a negative integer"},
      {-3.0, "x is 0 or a negative integer"},
      {-10.0, "x is 0 or a negative integer"},
      {1e-309, "x too close to 0"},
      {2.2e-308, "x too close to 0"},
      {171.7, "Overflow"},
      {kInf, "Overflow"},
      {-171.0, "Underflow"},
      {-170.6, "Underflow"},
      {-kInf, "Underflow"},
  };
  for (const Case& c : range) {
    EXPECT_ZEVUVU_ERROR(zevuvu_range_error, gammafn(c.x), "distributions",
                        kGammafn, c.message);
  }
  // Within 2^-26 (relative) of a negative integer below -0.5; below -10 this
  // includes the integers themselves.
  for (double x : {-11.0, -20.0, -3 - 1e-10, -3 + 1e-10, -0.9999999999, -10.5 - 0.5 + 1e-9}) {
    EXPECT_ZEVUVU_ERROR(zevuvu_precision_error, gammafn(x), "distributions",
                        kGammafn, kNearNegativeInteger);
  }
  EXPECT_NO_THROW(gammafn(-3 - 1e-6));
  EXPECT_NO_THROW(gammafn(3e-308));
  EXPECT_NO_THROW(gammafn(171.6));
  EXPECT_NO_THROW(gammafn(-170.5));
}

// --- lngammafn -------------------------------------------------------------

// The same algorithm as R's lgamma: 4 ulps, from 1e-300 to 2.5e305 and down
// to -1e5 (with an absolute floor of 1e-15 at the zeros x = 1 and 2).
TEST(Lngammafn, MatchesR) {
  for (const XY& r : kLgammaTable) {
    SCOPED_TRACE(testing::Message() << "x = " << r.x);
    const double v = lngammafn(r.x);
    if (std::fabs(r.y) < 1e-15) {
      EXPECT_NEAR(v, r.y, 1e-15);
    } else {
      EXPECT_LE(ulps(v, r.y), 4);
    }
  }
  EXPECT_LE(ulps(lngammafn(100), 359.1342053695754), 4);
  EXPECT_LE(ulps(lngammafn(-10.5), -15.147270590717842), 4);
  EXPECT_NEAR(lngammafn(1), 0, 1e-15);
  EXPECT_NEAR(lngammafn(2), 0, 1e-15);
  EXPECT_TRUE(std::isnan(lngammafn(kNaN)));
}

TEST(Lngammafn, ErrorPaths) {
  for (double x : {0.0, -1.0, -11.0, -1e6, -3e305, -kInf}) {
    EXPECT_ZEVUVU_ERROR(zevuvu_range_error, lngammafn(x), "distributions",
                        kLngammafn, "x is 0 or a negative integer");
  }
  for (double x : {2.6e305, kInf}) {
    EXPECT_ZEVUVU_ERROR(zevuvu_range_error, lngammafn(x), "distributions",
                        kLngammafn, "Overflow");
  }
  // Below -10 the test is its own ...
  EXPECT_ZEVUVU_ERROR(zevuvu_precision_error, lngammafn(-11 - 1e-10),
                      "distributions", kLngammafn, kNearNegativeInteger);
  // ... above, gammafn's errors come through unchanged.
  EXPECT_ZEVUVU_ERROR(zevuvu_precision_error, lngammafn(-5 - 1e-10),
                      "distributions", kGammafn, kNearNegativeInteger);
  EXPECT_ZEVUVU_ERROR(zevuvu_range_error, lngammafn(1e-309), "distributions",
                      kGammafn, "x too close to 0");
  EXPECT_NO_THROW(lngammafn(-11 - 1e-6));
}

// --- Internals ---------------------------------------------------------------

TEST(ChebyshevEval, SumsTheSeriesWithTheFirstCoefficientHalved) {
  // 1/2 + 2 T1(x) + 3 T2(x) with T1 = x, T2 = 2x^2 - 1; the recurrence and
  // the closed form each round a few times.
  const double a[] = {1, 2, 3};
  for (double x : {-1.1, -0.4, 0.0, 0.3, 1.0, 1.1}) {
    EXPECT_LE(ulps(chebyshev_eval(x, a, 3), 0.5 + 2 * x + 3 * (2 * x * x - 1)), 4)
        << x;
  }
  const double t3[] = {0, 0, 0, 1};  // T3(x) = 4x^3 - 3x
  EXPECT_NEAR(chebyshev_eval(0.5, t3, 4), -1.0, 1e-15);
  EXPECT_EQ(chebyshev_eval(0.7, a, 1), 0.5);
}

TEST(ChebyshevEval, ErrorPaths) {
  const double a[] = {1, 2, 3};
  // The count is tested first, even when x is out of range too.
  for (int n : {0, -1, 1001}) {
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, chebyshev_eval(5.0, a, n),
                        "distributions", kChebyshev, "n not on [1, 1000]");
  }
  for (double x : {std::nextafter(1.1, 2.0), std::nextafter(-1.1, -2.0), 2.0, kInf, -kInf}) {
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, chebyshev_eval(x, a, 3),
                        "distributions", kChebyshev, "x not on [-1.1, 1.1]");
  }
  // A NaN passes both range tests.
  EXPECT_TRUE(std::isnan(chebyshev_eval(kNaN, a, 3)));
}

// lngammacor(n) and stirlerr(n) are the same quantity for n >= 10 (since
// ln Gamma(n + 1) = ln Gamma(n) + ln n), computed by independent means: the
// Chebyshev correction on one side, the half-integer table and the four
// asymptotic series on the other. Both are truncated series, each good to
// about 1e-13 relative (the asymptotic series are cut where their next term
// falls below that): they must agree to 3e-13 across every branch, where a
// wrong coefficient would show at 1e-7 or worse.
TEST(StirlingTerms, CorrectionAndStirlingErrorAgree) {
  for (double n : {10.0, 10.5, 12.5, 15.0, 15.25, 20.0, 35.0, 35.5, 50.0,
                   80.0, 80.5, 200.0, 500.0, 500.5, 600.0, 1e4, 1e7}) {
    EXPECT_NEAR(stirlerr(n), lngammacor(n), 3e-13 * lngammacor(n)) << n;
  }
}

TEST(StirlingTerms, StirlingErrorTableAndDefinition) {
  EXPECT_EQ(stirlerr(7.5), 0.011104559758206917);
  EXPECT_EQ(stirlerr(0), 0.0);
  EXPECT_EQ(stirlerr(15), 0.005554733551962801);
  // Off the half-integer grid: from ln Gamma. The reference evaluates the
  // definition in double precision, good to about 1e-14 absolute.
  for (const XY& r : kStirlerrTable) {
    EXPECT_NEAR(stirlerr(r.x), r.y, 2e-14) << "n = " << r.x;
  }
  // The half-integer values are those of the definition.
  for (int twice = 1; twice <= 30; ++twice) {
    const double n = twice / 2.0;
    EXPECT_NEAR(stirlerr(n),
                std::lgamma(n + 1) - (n + 0.5) * std::log(n) + n -
                    0.9189385332046728,
                2e-14)
        << n;
  }
}

TEST(StirlingTerms, CorrectionBranchesAndErrors) {
  EXPECT_EQ(lngammacor(1e9), 1 / (1e9 * 12));
  EXPECT_EQ(lngammacor(94906265.62425156), 1 / (94906265.62425156 * 12));
  EXPECT_LE(ulps(lngammacor(94906265.0), 1 / (94906265.0 * 12)), 4);
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, lngammacor(9.99), "distributions",
                      kLngammacor, "This function requires x >= 10");
  EXPECT_ZEVUVU_ERROR(zevuvu_range_error, lngammacor(3.745194030963158e+306),
                      "distributions", kLngammacor, "Underflow");
  EXPECT_NO_THROW(lngammacor(3.7451940309631e+306));
}

TEST(Bd0, DirectFormulaAndSeriesNearTheMean) {
  for (double x : {0.5, 1.0, 7.0, 1e10}) EXPECT_EQ(bd0(x, x), 0.0) << x;
  EXPECT_LE(ulps(bd0(10, 5), 10 * std::log(2.0) - 5), 4);
  EXPECT_LE(ulps(bd0(3, 40), 3 * std::log(3.0 / 40) + 37), 4);
  // Near np the series avoids the cancellation of the direct formula; the
  // direct formula is good to about 1e-16 / d^2 relative there.
  struct Case {
    double x, np, tolerance;
  };
  const Case cases[] = {
      {100, 101, 1e-11}, {50, 54, 1e-12}, {10.5, 9.7, 1e-13}, {11, 9.0001, 1e-13}};
  for (const Case& c : cases) {
    const double direct = c.x * std::log(c.x / c.np) + c.np - c.x;
    EXPECT_NEAR(bd0(c.x, c.np), direct, c.tolerance * direct) << c.x << ", " << c.np;
  }
  // The leading terms of the expansion in (x - np): (x - np)^2 / (2 np).
  EXPECT_NEAR(bd0(1e6 + 1, 1e6), 0.5e-6, 1e-12);
}

// Near the double limit x + np overflows, v = (x - np) / (x + np) is 0 and
// 2 x v is inf * 0: the series would sum NaN for ever. The direct formula
// answers instead, and the densities built on it stay finite.
TEST(Bd0, EndsWhereTwiceXOverflows) {
  EXPECT_EQ(bd0(1e308, 1e308), 0.0);
  const double direct = 1e308 * std::log(1e308 / 0.95e308) + 0.95e308 - 1e308;
  EXPECT_EQ(bd0(1e308, 0.95e308), direct);
  EXPECT_GT(direct, 0);
  // Gamma(1e308, 1) at its mean: about 1 / sqrt(2 pi 1e308).
  EXPECT_NEAR(dgamma(1e308, 1e308, 1), 1 / std::sqrt(2 * 3.141592653589793 * 1e308),
              1e-12 / std::sqrt(1e308));
}

// --- Beta ---------------------------------------------------------------------

// Bound for ln B(a, b) against R: gamma-function rounding, of size
// |ln Gamma| 2^-52 for each of the three gamma terms, plus the plain
// logarithm of 1 - p/(p + q) (R uses log1p), which costs up to
// max(a, b) 2^-52 absolute when one argument is large.
double lbeta_bound(double a, double b) {
  return 8 * kEps52 *
             (1 + std::fabs(std::lgamma(a)) + std::fabs(std::lgamma(b)) +
              std::fabs(std::lgamma(a + b))) +
         std::fmax(a, b) * kEps52;
}

TEST(Lnbetafn, MatchesR) {
  for (const ABV& r : kLbetaTable) {
    SCOPED_TRACE(testing::Message() << "a = " << r.a << ", b = " << r.b);
    EXPECT_NEAR(lnbetafn(r.a, r.b), r.v, lbeta_bound(r.a, r.b));
    EXPECT_EQ(lnbetafn(r.a, r.b), lnbetafn(r.b, r.a));
  }
}

// betafn carries the same error, relative (it is exp of ln B beyond the
// gamma range, and a quotient of gamma values below it).
TEST(Betafn, MatchesR) {
  for (const ABV& r : kBetaTable) {
    SCOPED_TRACE(testing::Message() << "a = " << r.a << ", b = " << r.b);
    EXPECT_NEAR(betafn(r.a, r.b), r.v, lbeta_bound(r.a, r.b) * r.v);
  }
}

TEST(Beta, KnownValuesAndNaN) {
  EXPECT_LE(ulps(betafn(2, 3), 1.0 / 12), 2);
  EXPECT_LE(ulps(lnbetafn(3, 2), std::log(1.0 / 12)), 4);
  EXPECT_EQ(lnbetafn(3, 2), lnbetafn(2, 3));
  EXPECT_TRUE(std::isnan(lnbetafn(kNaN, 2)));
  EXPECT_TRUE(std::isnan(lnbetafn(2, kNaN)));
  EXPECT_TRUE(std::isnan(betafn(kNaN, 2)));
  EXPECT_TRUE(std::isnan(betafn(2, kNaN)));
}

TEST(Beta, ErrorPaths) {
  const double bad[][2] = {{0, 1}, {1, 0}, {-1, 2}, {2, -0.5}, {-kInf, 1}};
  for (const auto& ab : bad) {
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, betafn(ab[0], ab[1]),
                        "distributions", kBetafn, "a or b < 0");
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, lnbetafn(ab[0], ab[1]),
                        "distributions", kLnbetafn, "a or b <= 0");
  }
  // Beyond the gamma range B(a, b) is exp(ln B), which may underflow.
  EXPECT_ZEVUVU_ERROR(zevuvu_range_error, betafn(1e5, 1e5), "distributions",
                      kBetafn, "Underflow");
  EXPECT_ZEVUVU_ERROR(zevuvu_range_error, betafn(600, 600), "distributions",
                      kBetafn, "Underflow");
  EXPECT_NO_THROW(betafn(500, 500));
  // A NaN beside an invalid argument does not hide it.
  for (const auto& ab : {std::pair<double, double>{-1, kNaN}, {kNaN, 0}}) {
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, lnbetafn(ab.first, ab.second),
                        "distributions", kLnbetafn, "a or b <= 0");
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, betafn(ab.first, ab.second),
                        "distributions", kBetafn, "a or b < 0");
  }
  // Errors of the Stirling correction surface unchanged.
  EXPECT_ZEVUVU_ERROR(zevuvu_range_error, lnbetafn(2e306, 2e306),
                      "distributions", kLngammacor, "Underflow");
}

// --- Factorials -----------------------------------------------------------------

TEST(Factorial, ExactUpToTwelve) {
  for (const XY& r : kFactorialTable) {
    EXPECT_EQ(factorial(static_cast<int>(r.x)), static_cast<int>(r.y)) << r.x;
  }
  EXPECT_EQ(factorial(12), 479001600);
}

// 13! = 6227020800 does not fit in an int: a recursion in int arithmetic
// would overflow (undefined behaviour, and a wrong value), so larger n are
// rejected.
TEST(Factorial, AboveTwelveIsARangeError) {
  for (int n : {13, 14, 20, 100, INT_MAX}) {
    EXPECT_ZEVUVU_ERROR(zevuvu_range_error, factorial(n), "distributions",
                        kFactorial, "n > 12: n! overflows int");
  }
}

TEST(Factorial, NegativeArgumentsAreRejected) {
  for (int n : {-1, -13, INT_MIN}) {
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, factorial(n), "distributions",
                        kFactorial, "n < 0");
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, lnfactorial(n), "distributions",
                        kLnfactorial, "n < 0");
  }
}

// The Lanczos series of Numerical Recipes is good to 2e-10 in ln Gamma; on
// top of that comes rounding of size |ln n!| 2^-52.
TEST(Lnfactorial, WithinTheLanczosAccuracyOfR) {
  for (const XY& r : kLfactorialTable) {
    EXPECT_NEAR(lnfactorial(static_cast<int>(r.x)), r.y,
                2e-10 + 8 * kEps52 * std::fabs(r.y))
        << "n = " << r.x;
  }
  // The approximation, not the exact ln 10! = 15.104412573075514, is what
  // the Poisson variate's draws rest on.
  EXPECT_NEAR(lnfactorial(10), 15.104412573076, 5e-13);
  EXPECT_GT(std::fabs(lnfactorial(10) - 15.104412573075514), 1e-13);
}

// --- No allocation on the success paths ------------------------------------

using morvak_test::allocations_during;

volatile double g_sink;

TEST(GammaPerformance, SpecialFunctionsDoNotAllocate) {
  const long n = allocations_during([] {
    double acc = 0;
    for (int i = 1; i <= 400; ++i) {
      const double x = i * 0.37;  // both sides of 10, half-integers too
      acc += gammafn(x) + gammafn(-(i % 9) - 0.5) + lngammafn(x * 50) +
             lngammafn(-(i % 50) - 10.25) + betafn(x, 2.5) + lnbetafn(x, x * 40) +
             stirlerr(x) + stirlerr(i * 0.5) + bd0(x, x * 1.05) +
             bd0(x, 3 * x) + lnfactorial(i) + factorial(i % 13);
    }
    g_sink = acc;
  });
  EXPECT_EQ(n, 0);
  const long failing = allocations_during([] {
    try {
      g_sink = gammafn(0);
    } catch (const zevuvu_exception&) {
    }
  });
  EXPECT_GT(failing, 0);
}

}  // namespace
