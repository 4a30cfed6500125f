// Gamma and beta special functions of the ZEVUVU library.
//
// gammafn, lngammafn, betafn and lnbetafn follow W. Fullerton's SLATEC
// routines (DGAMMA, DLNGAM, DLBETA, DBETA): a 22-term Chebyshev series for
// Gamma on [1, 2] (DCSEVL), recursion up and down to reach [-10, 10],
// Stirling's formula with a 5-term Chebyshev correction (D9LGMC) beyond, and
// the reflection formula for negative arguments. stirlerr and bd0 are the
// Stirling-error and deviance terms of C. Loader's saddle-point evaluation of
// binomial and Poisson probabilities (2000). lnfactorial is the six-term
// Lanczos approximation of ln Gamma as published in Numerical Recipes.
#include <algorithm>
#include <cmath>

#include "library/constants.h"
#include "library/distributions.h"
#include "library/exceptions.h"

namespace ZEVUVU {

namespace {

// Limits of gammafn: Gamma overflows above xmax and underflows below xmin;
// below xsml, 1/x overflows.
constexpr double kGammaXmin = -170.5674972726612;
constexpr double kGammaXmax = 171.61447887182297;
constexpr double kGammaXsml = 2.2474362225598545e-308;
// Above xbig the correction series is 1/(12 x) to double precision; above
// xmax of lngammacor that term underflows.
constexpr double kCorXbig = 94906265.62425156;
constexpr double kCorXmax = 3.745194030963158e+306;
constexpr double kLnGammaXmax = 2.5327372760800758e+305;
constexpr double kDxrel = 1.4901161193847656e-08;  // 2^-26

// Chebyshev coefficients of Gamma(1 + y) - 0.9375 on y in [0, 1].
constexpr double kGammaCs[22] = {
    0.00857119559098933,     0.004415381324841007,
    0.05685043681599363,     -0.00421983539641856,
    0.0013268081812124603,   -0.00018930245297988805,
    3.606925327441245e-05,   -6.056761904460864e-06,
    1.0558295463022833e-06,  -1.811967365542384e-07,
    3.117724964715322e-08,   -5.354219639019687e-09,
    9.193275519859589e-10,   -1.5779412802883398e-10,
    2.7079806229349544e-11,  -4.64681865382573e-12,
    7.97335019200742e-13,    -1.368078209830916e-13,
    2.3473194865638007e-14,  -4.027432614949067e-15,
    6.910051747372101e-16,   -1.185584500221993e-16};

// Chebyshev coefficients of the Stirling correction; only the first five are
// used at double precision.
constexpr double kAlgmCs[15] = {0.16663894804518634,
                                -1.384948176067564e-05,
                                9.81082564692473e-09,
                                -1.809129475572494e-11,
                                6.221098041892606e-14,
                                0.0, 0.0, 0.0, 0.0, 0.0,
                                0.0, 0.0, 0.0, 0.0, 0.0};

// stirlerr(n) for n = 0, 0.5, 1, ..., 15.
constexpr double kStirlerrHalves[31] = {
    0.0,                   0.15342640972002736,  0.08106146679532726,
    0.05481412105191765,   0.0413406959554093,   0.03316287351993629,
    0.02767792568499834,   0.023746163656297496, 0.020790672103765093,
    0.018488450532673187,  0.016644691189821193, 0.015134973221917378,
    0.013876128823070748,  0.012810465242920227, 0.01189670994589177,
    0.011104559758206917,  0.010411265261972096, 0.009799416126158804,
    0.009255462182712733,  0.008768700134139386, 0.00833056343336287,
    0.00793411456431402,   0.007573675487951841, 0.007244554301320383,
    0.00694284010720953,   0.006665247032707682, 0.006408994188004207,
    0.006171712263039458,  0.0059513701127588475, 0.0057462165130101155,
    0.005554733551962801};

constexpr double kLanczos[6] = {76.18009172947146,     -86.50532032941678,
                                24.01409824083091,     -1.231739572450155,
                                0.001208650973866179, -5.395239384953e-06};

// k = trunc(x - 0.5), the integer nearest a negative x, kept in floating
// point so that arguments beyond the int range stay defined.
inline double nearest_negative_integer(const double& x) {
  return std::trunc(x - 0.5);
}

}  // namespace

namespace INTERNAL {

double chebyshev_eval(const double& x, const double* a, const int& n) {
  if (n < 1 || n > 1000) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "n not on [1, 1000]");
  }
  if (x < -1.1 || x > 1.1) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "x not on [-1.1, 1.1]");
  }
  const double twox = x * 2;
  double b0 = 0.0;
  double b1 = 0.0;
  double b2 = 0.0;
  for (int i = 1; i <= n; ++i) {
    b2 = b1;
    b1 = b0;
    b0 = twox * b1 - b2 + a[n - i];
  }
  return (b0 - b2) * 0.5;
}

double lngammacor(const double& x) {
  if (x < 10) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions",
                 "This function requires x >= 10");
  }
  if (x >= kCorXmax) {
    ZEVUVU_RAISE(zevuvu_range_error, "distributions", "Underflow");
  }
  if (x < kCorXbig) {
    const double t = 10 / x;
    return chebyshev_eval(t * t * 2 - 1, kAlgmCs, 5) / x;
  }
  return 1 / (x * 12);
}

double stirlerr(const double& n) {
  constexpr double S0 = 0.08333333333333333;    // 1/12
  constexpr double S1 = 0.002777777777777778;   // 1/360
  constexpr double S2 = 0.0007936507936507937;  // 1/1260
  constexpr double S3 = 0.0005952380952380953;  // 1/1680
  constexpr double S4 = 0.0008417508417508417;  // 1/1188

  if (n <= 15) {
    const double twice = n + n;
    if (twice >= 0 && twice == std::trunc(twice)) {
      return kStirlerrHalves[static_cast<int>(twice)];
    }
    return lngammafn(n + 1) - (n + 0.5) * std::log(n) + n -
           std::log(2.5066282746310002);
  }
  const double nn = n * n;
  if (n > 500) return (S0 - S1 / nn) / n;
  if (n > 80) return (S0 - (S1 - S2 / nn) / nn) / n;
  if (n > 35) return (S0 - (S1 - (S2 - S3 / nn) / nn) / nn) / n;
  return (S0 - (S1 - (S2 - (S3 - S4 / nn) / nn) / nn) / nn) / n;
}

double bd0(const double& x, const double& np) {
  if (std::fabs(x - np) < 0.1 * (x + np)) {
    double v = (x - np) / (x + np);
    double s = (x - np) * v;
    double ej = 2 * x * v;
    v = v * v;
    // |v| < 0.01, so the terms vanish after a few dozen steps. Only when
    // 2 x overflows (x near the double limit, where x + np is infinite and v
    // is 0) does ej become NaN, and with it every later sum: the series would
    // never end, so leave it for the direct formula.
    for (int j = 1;; ++j) {
      ej *= v;
      const double s1 = s + ej / (2 * j + 1);
      if (s1 == s) return s1;
      if (std::isnan(s1)) break;
      s = s1;
    }
  }
  return x * std::log(x / np) + np - x;
}

}  // namespace INTERNAL

double gammafn(const double& x) {
  double y = std::fabs(x);

  if (y <= 10) {
    // Reduce to Gamma(1 + y), y in [0, 1), then recur up or down.
    int n = static_cast<int>(x);
    if (x < 0) --n;
    y = x - n;
    --n;
    double value = INTERNAL::chebyshev_eval(y * 2 - 1, kGammaCs, 22) + 0.9375;
    if (n == 0) return value;

    if (n < 0) {
      if (x == 0 || (x < 0 && x == n + 2)) {
        ZEVUVU_RAISE(zevuvu_range_error, "distributions",
                     "x is 0 or a negative integer");
      }
      if (x < -0.5 &&
          std::fabs((x - nearest_negative_integer(x)) / x) < kDxrel) {
        ZEVUVU_RAISE(
            zevuvu_precision_error, "distributions",
            "Answer < 1/2 precision because x is too near a negative integer");
      }
      if (y < kGammaXsml) {
        ZEVUVU_RAISE(zevuvu_range_error, "distributions", "x too close to 0");
      }
      const int steps = -n;
      for (int i = 0; i < steps; ++i) value /= (x + i);
      return value;
    }

    for (int i = 1; i <= n; ++i) value *= (y + i);
    return value;
  }

  if (x > kGammaXmax) {
    ZEVUVU_RAISE(zevuvu_range_error, "distributions", "Overflow");
  }
  if (x < kGammaXmin) {
    ZEVUVU_RAISE(zevuvu_range_error, "distributions", "Underflow");
  }
  const double value = std::exp((y - 0.5) * std::log(y) - y + kLnSqrt2Pi +
                                INTERNAL::lngammacor(y));
  if (x > 0) return value;

  if (std::fabs((x - nearest_negative_integer(x)) / x) < kDxrel) {
    ZEVUVU_RAISE(
        zevuvu_precision_error, "distributions",
        "Answer < 1/2 precision because x is too near a negative integer");
  }
  const double s = std::sin(kPi * y);
  if (s == 0) {
    ZEVUVU_RAISE(zevuvu_range_error, "distributions", "Overflow");
  }
  return -kPi / (y * s * value);
}

double lngammafn(const double& x) {
  if (x <= 0 && x == std::trunc(x)) {
    ZEVUVU_RAISE(zevuvu_range_error, "distributions",
                 "x is 0 or a negative integer");
  }
  const double y = std::fabs(x);
  if (y <= 10) return std::log(std::fabs(gammafn(x)));
  if (y > kLnGammaXmax) {
    ZEVUVU_RAISE(zevuvu_range_error, "distributions", "Overflow");
  }
  if (x > 0) {
    return kLnSqrt2Pi + (x - 0.5) * std::log(x) - x + INTERNAL::lngammacor(x);
  }

  const double s = std::fabs(std::sin(kPi * y));
  if (s == 0) {
    // Cannot happen: a negative integer was rejected above, and sin(pi y) of
    // any other double is nonzero. The report keeps a head of its own.
    throw zevuvu_exception("UNEXPECTED ERROR", "distributions",
                           ZEVUVU_SIGNATURE(), __LINE__,
                           "ERROR:  Should never happen!", false);
  }
  const double ans = (x - 0.5) * std::log(y) + kLnSqrtPiOver2 - x -
                     std::log(s) - INTERNAL::lngammacor(y);
  if (std::fabs((x - nearest_negative_integer(x)) * ans / x) < kDxrel) {
    ZEVUVU_RAISE(
        zevuvu_precision_error, "distributions",
        "Answer < 1/2 precision because x is too near a negative integer");
  }
  return ans;
}

double lnbetafn(const double& a, const double& b) {
  // min(a, b) <= 0 or max(a, b) <= 0 is a <= 0 or b <= 0; testing a and b
  // themselves keeps the test right when the other argument is NaN.
  if (a <= 0 || b <= 0) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "a or b <= 0");
  }
  // min and max would drop a NaN argument; let it propagate instead.
  if (std::isnan(a) || std::isnan(b)) return a + b;
  const double p = std::min(a, b);
  const double q = std::max(a, b);

  if (p >= 10) {
    // Both large: Stirling's formula with the corrections.
    const double corr = INTERNAL::lngammacor(p) + INTERNAL::lngammacor(q) -
                        INTERNAL::lngammacor(p + q);
    return -0.5 * std::log(q) + kLnSqrt2Pi + corr +
           (p - 0.5) * std::log(p / (p + q)) +
           q * std::log(1 - p / (p + q));
  }
  if (q >= 10) {
    // p small, q large.
    const double corr = INTERNAL::lngammacor(q) - INTERNAL::lngammacor(p + q);
    return lngammafn(p) + corr + p - p * std::log(p + q) +
           (q - 0.5) * std::log(1 - p / (p + q));
  }
  // Both small.
  return std::log(gammafn(p) * (gammafn(q) / gammafn(p + q)));
}

double betafn(const double& a, const double& b) {
  if (a <= 0 || b <= 0) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "a or b < 0");
  }
  if (a + b < kGammaXmax) {
    return gammafn(a) * gammafn(b) / gammafn(a + b);
  }
  const double v = lnbetafn(a, b);
  if (v < kLnDoubleMin) {
    ZEVUVU_RAISE(zevuvu_range_error, "distributions", "Underflow");
  }
  return std::exp(v);
}

int factorial(const int& n) {
  if (n < 0) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "n < 0");
  }
  // 13! = 6227020800 exceeds the range of a 32-bit int.
  if (n > 12) {
    ZEVUVU_RAISE(zevuvu_range_error, "distributions",
                 "n > 12: n! overflows int");
  }
  int result = 1;
  for (int i = 2; i <= n; ++i) result *= i;
  return result;
}

double lnfactorial(const int& n) {
  if (n < 0) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "n < 0");
  }
  const double x = n + 1.0;
  double tmp = x + 5.5;
  tmp = tmp - (x + 0.5) * std::log(tmp);
  double ser = 1.000000000190015;
  double y = x;
  for (int j = 0; j < 6; ++j) {
    y = y + 1;
    ser = ser + kLanczos[j] / y;
  }
  return std::log(2.5066282746310007 * ser / x) - tmp;
}

}  // namespace ZEVUVU
