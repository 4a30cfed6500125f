// Densities, mass functions and distribution functions of the Weibull,
// uniform, logistic, exponential, gamma, chi-square, Student t, F, beta,
// binomial, negative binomial and Poisson families.
//
// The discrete and gamma-type densities rest on C. Loader's saddle-point
// evaluation ("Fast and accurate computation of binomial probabilities",
// 2000): dbinom_raw and dpois_raw. The incomplete gamma ratio follows
// algorithm AS 239 (Shea, 1988): a series for small arguments, a continued
// fraction for large ones, the Wilson-Hilferty approximation for shapes
// above 1000. The incomplete beta ratio follows Bosten and Battiste's
// revision of ACM algorithm 179 (1974).
#include <cfloat>
#include <climits>
#include <cmath>

#include "library/constants.h"
#include "library/distribution_matrix_forms.h"
#include "library/distributions.h"
#include "library/exceptions.h"

namespace ZEVUVU {

namespace {

// The loops of the incomplete gamma ratio stop by their convergence tests
// within a few thousand terms for every finite argument; the cap only
// guarantees that no input can keep them running.
constexpr int kMaxSeriesTerms = 10000000;

// Truncation toward zero of a non-negative term count, saturated at INT_MAX
// so that a huge count cannot overflow the conversion.
int count_of(double terms) {
  // A fraction is dropped, so 15.95 gives 15. NaN fails the comparison and therefore also yields
  // INT_MAX rather than reaching the cast.
  return terms < static_cast<double>(INT_MAX) ? static_cast<int>(terms) : INT_MAX;
}

}  // namespace

namespace INTERNAL {

// Works on the logarithm of the mass and exponentiates once, so large factorials and tiny powers
// never appear on their own. The order of the tests matters: p or q of zero and x at either end
// are settled first, because the general formula divides by x (n - x) and needs both means
// non-zero. x and n need not be whole; df and dnbinom pass fractional values.
double dbinom_raw(const double& x, const double& n, const double& p,
                  const double& q) {
  if (p == 0) return (x == 0) ? 1 : 0;
  if (q == 0) return (x == n) ? 1 : 0;
  double lc;
  if (x == 0) {
    if (n == 0) return 1;
    // Both forms equal n ln q. For small p, q is close to 1 and ln q would lose digits, whereas
    // bd0(n, nq) = -n ln q - np keeps them; subtracting np then leaves n ln q. With n = 10 and p =
    // 0.05 the log is -0.513 and the mass 0.599.
    lc = (p < 0.1) ? -bd0(n, n * q) - n * p : n * std::log(q);
    return std::exp(lc);
  }
  if (x == n) {
    // Mirror image of the x == 0 case: the mass is p^n, and the bd0 form is used when p is close
    // to 1.
    lc = (q < 0.1) ? -bd0(n, n * p) - n * q : n * std::log(p);
    return std::exp(lc);
  }
  // From here on 0 < x < n, so the three stirlerr arguments are positive and lf cannot be zero.
  if (x < 0 || x > n) return 0;
  // Stirling's formula replaces the three factorials: their error terms and the two deviances form
  // the exponent, and the square-root factors combine into lf. For x = 1, n = 2, p = 0.5 both
  // deviances vanish, lf is pi, exp(lc) is 0.8862, and the quotient is 0.5.
  lc = stirlerr(n) - stirlerr(x) - stirlerr(n - x) - bd0(x, n * p) -
       bd0(n - x, n * q);
  const double lf = (n - x) * (kTwoPi * x) / n;
  return std::exp(lc) / std::sqrt(lf);
}

// Same scheme as dbinom_raw with a single deviance. x may be fractional, which dgamma relies on.
// For x = 1 and lambda = 1 the deviance is 0 and exp(-0.08106) / sqrt(2 pi) gives 0.3679, that is
// 1/e.
double dpois_raw(const double& x, const double& lambda) {
  if (lambda == 0) return (x == 0) ? 1 : 0;
  if (x == 0) return std::exp(-lambda);
  if (x < 0) return 0;
  return std::exp(-stirlerr(x) - bd0(x, lambda)) / std::sqrt(kTwoPi * x);
}

// Expects 0 < x < 1 and positive shapes, as pbeta ensures. The ratio is built from an infinite
// series for the fractional part of q plus a finite sum that climbs from there to q itself.
double pbeta_raw(const double& x, const double& pin, const double& qin) {
  if (std::isnan(x) || std::isnan(pin) || std::isnan(qin)) return NAN;
  // Infinite shapes put all mass at one end of [0, 1].
  if (std::isinf(pin) || std::isinf(qin)) {
    // With both shapes infinite the position of the mass, pin / (pin + qin), is undefined. With
    // only pin infinite the mass sits at 1, so nothing lies below x; with only qin infinite it
    // sits at 0, so everything does.
    if (std::isinf(pin) && std::isinf(qin)) return NAN;
    return std::isinf(pin) ? 0.0 : 1.0;
  }

  bool swap;
  double y, p, q;
  // When x is above the mean, the identity I_x(a, b) = 1 - I_(1-x)(b, a) moves the work to the
  // other tail, where y is small and the series converges faster. For x = 0.9, pin = 2, qin = 3
  // the mean is 0.4, so the code evaluates y = 0.1, p = 3, q = 2 and subtracts the result from 1
  // at the end.
  if (pin / (pin + qin) < x) {
    swap = true;
    y = 1 - x;
    p = qin;
    q = pin;
  } else {
    swap = false;
    y = x;
    p = pin;
    q = qin;
  }

  double ans;
  if ((p + q) * y / (p + 1) < kHalfEpsilon) {
    // Tail approximation.
    ans = 0;
    // Logarithm of the leading series term y^p / (p B(p, q)), which is all that counts when y is
    // this small. The floor at DBL_MIN keeps the logarithm finite for y = 0, a case the next test
    // then sends to 0.
    const double xb =
        p * std::log(std::max(y, DBL_MIN)) - std::log(p) - lnbetafn(p, q);
    if (xb > kLnDoubleMin && y != 0) ans = std::exp(xb);
    if (swap) ans = 1 - ans;
    return ans;
  }

  // The infinite sum.
  double ps = q - std::floor(q);
  // ps lies in (0, 1]. A whole q takes 1 instead of 0, since lnbetafn needs positive arguments.
  if (ps == 0) ps = 1;
  double xb = p * std::log(y) - lnbetafn(ps, p) - std::log(p);
  ans = 0;
  if (xb >= kLnDoubleMin) {
    ans = std::exp(xb);
    double term = ans * p;
    // For ps = 1 the factor (i - ps) is zero at i = 1, so the series ends with its first term,
    // y^p, and the loop can be skipped.
    if (ps != 1) {
      static const double log_half_epsilon = std::log(kHalfEpsilon);
      // The factors (i - ps) / i are below 1, so terms shrink at least as fast as powers of y. The
      // count is the power at which y falls to 2^-53, with a minimum of 4: y = 0.1 gives 15.95,
      // hence 15 terms.
      const int count =
          count_of(std::max(log_half_epsilon / std::log(y), 4.0));
      for (int i = 1; i <= count; ++i) {
        term = term * (i - ps) * y / i;
        ans = ans + term / (p + i);
      }
    }
  }

  // The finite sum.
  if (q > 1) {
    // Raises the second shape from ps to q in unit steps, adding one term per step. For y = 0.3, p
    // = 1, q = 2 the series gives 0.3, the single term here is 0.21, and the total 0.51 equals 1 -
    // 0.7^2.
    xb = p * std::log(y) + q * std::log(1 - y) - lnbetafn(p, q) - std::log(q);
    // Number of DBL_MIN scalings held back from term; saturated like the
    // term counts (a huge p can put xb beyond the int range).
    int ib = count_of(std::max(xb / kLnDoubleMin, 0.0));
    // The true term is this value times DBL_MIN to the power ib, which lets the recurrence start
    // where exp(xb) would underflow. With xb = -1500, ib is 2 and the stored term is exp(-83.2).
    double term = std::exp(xb - ib * kLnDoubleMin);
    const double c = 1 / (1 - y);
    // Ratio of the first step. A value of at most 1 implies p > 1, and then later ratios are no
    // larger, so the terms cannot grow again and the early exit in the loop is justified.
    const double p1 = q * c / (p + q - 1);
    double finsum = 0;
    int count = count_of(q);
    // The number of steps is q - ps. For q = 3.5 that is 3, the truncated value; for q = 3, where
    // ps is 1, it is 2, hence the decrement.
    if (q == count) --count;
    for (int i = 1; i <= count; ++i) {
      if (p1 <= 1 && term / kHalfEpsilon <= finsum) break;
      term = (q - i + 1) * c * term / (p + q - i);
      // A scaled term above 1 has climbed back by one factor of DBL_MIN, so one held-back scaling
      // is applied. Terms are left out of the sum while ib is positive, since their true size is
      // negligible.
      if (term > 1) {
        --ib;
        term = term * DBL_MIN;
      }
      if (ib == 0) finsum = finsum + term;
    }
    ans = ans + finsum;
  }

  if (swap) ans = 1 - ans;
  // Rounding in the two sums or in the subtraction can push the result slightly past an end of the
  // interval.
  return std::min(std::max(ans, 0.0), 1.0);
}

}  // namespace INTERNAL

// ---- Weibull -------------------------------------------------------------

double dweibull(const double& x, const double& shape, const double& scale) {
  if (shape <= 0 || scale <= 0)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "shape or scale <= 0");
  if (x < 0) return 0;
  // Computes one power only: tmp1 * x / scale is (x / scale)^shape, the exponent needed below. For
  // shape = 2, scale = 1, x = 0.5 the result is 2 * 0.5 * exp(-0.25) = 0.779.
  const double tmp1 = std::pow(x / scale, shape - 1);
  return shape * tmp1 * std::exp(-tmp1 * x / scale) / scale;
}

double pweibull(const double& x, const double& shape, const double& scale) {
  if (shape <= 0 || scale <= 0)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "shape or scale <= 0");
  if (x <= 0) return 0;
  return 1 - std::exp(-std::pow(x / scale, shape));
}

Matrix<double> dweibull(const int& rows, const int& cols, const double& x,
                        const double& shape, const double& scale) {
  // The macro picks up rows and cols by name, so these parameters must keep their names. The call
  // inside it resolves to the scalar overload by its number of arguments. The size is checked
  // before the first evaluation, so a bad size is reported ahead of a bad parameter.
  return ZEVUVU_MATRIX_FORM(dweibull(x, shape, scale));
}

Matrix<double> pweibull(const int& rows, const int& cols, const double& x,
                        const double& shape, const double& scale) {
  return ZEVUVU_MATRIX_FORM(pweibull(x, shape, scale));
}

// ---- uniform -------------------------------------------------------------

double dunif(const double& x, const double& a, const double& b) {
  if (b <= a) ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "b <= a");
  // Both end points belong to the support. The check above guarantees b - a is positive.
  if (a <= x && x <= b) return 1.0 / (b - a);
  return 0.0;
}

double punif(const double& x, const double& a, const double& b) {
  if (b <= a) ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "b <= a");
  if (x <= a) return 0.0;
  if (x >= b) return 1.0;
  return (x - a) / (b - a);
}

Matrix<double> dunif(const int& rows, const int& cols, const double& x,
                     const double& a, const double& b) {
  return ZEVUVU_MATRIX_FORM(dunif(x, a, b));
}

Matrix<double> punif(const int& rows, const int& cols, const double& x,
                     const double& a, const double& b) {
  return ZEVUVU_MATRIX_FORM(punif(x, a, b));
}

// ---- logistic ------------------------------------------------------------

double dlogis(const double& x, const double& location, const double& scale) {
  if (scale <= 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "scale <= 0");
  // At x = location e is 1 and the density is 1 / (4 scale), its maximum.
  const double e = std::exp(-(x - location) / scale);
  const double f = 1.0 + e;
  return e / (scale * (f * f));
}

double lndlogis(const double& x, const double& location, const double& scale) {
  if (scale <= 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "scale <= 0");
  const double e = std::exp(-(x - location) / scale);
  return std::log(e) - std::log(scale) - 2.0 * std::log(1.0 + e);
}

double plogis(const double& x, const double& location, const double& scale) {
  if (scale <= 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "scale <= 0");
  // Far below location the exponential overflows to infinity and the quotient becomes 0; far
  // above, it underflows and the quotient becomes 1.
  return 1 / (1 + std::exp(-(x - location) / scale));
}

Matrix<double> dlogis(const int& rows, const int& cols, const double& x,
                      const double& location, const double& scale) {
  return ZEVUVU_MATRIX_FORM(dlogis(x, location, scale));
}

Matrix<double> lndlogis(const int& rows, const int& cols, const double& x,
                        const double& location, const double& scale) {
  return ZEVUVU_MATRIX_FORM(lndlogis(x, location, scale));
}

Matrix<double> plogis(const int& rows, const int& cols, const double& x,
                      const double& location, const double& scale) {
  return ZEVUVU_MATRIX_FORM(plogis(x, location, scale));
}

// ---- exponential ---------------------------------------------------------

double dexp(const double& x, const double& beta) {
  if (beta <= 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "scale <= 0");
  if (x < 0) return 0;
  // beta multiplies x, so it acts as a rate and the mean is 1 / beta.
  return beta * std::exp(-beta * x);
}

double pexp(const double& x, const double& beta) {
  if (beta <= 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "scale <= 0");
  if (x <= 0) return 0;
  return 1 - std::exp(-beta * x);
}

Matrix<double> dexp(const int& rows, const int& cols, const double& x,
                    const double& beta) {
  return ZEVUVU_MATRIX_FORM(dexp(x, beta));
}

Matrix<double> pexp(const int& rows, const int& cols, const double& x,
                    const double& beta) {
  return ZEVUVU_MATRIX_FORM(pexp(x, beta));
}

// ---- gamma and chi-square -------------------------------------------------

double dgamma(const double& x, const double& shape, const double& scale) {
  if (shape <= 0 || scale <= 0)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "shape or scale <= 0");
  if (x < 0) return 0.0;
  if (x == 0) {
    // At zero the density grows without bound for shape below 1, is 0 for shape above 1, and
    // equals 1 / scale for shape exactly 1. Settling this here also keeps the division by x below
    // from seeing zero.
    if (shape < 1)
      ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "x == 0 and shape < 1");
    if (shape > 1) return 0.0;
    return 1 / scale;
  }
  // The gamma density is a Poisson mass at shape - 1 divided by scale. For shape below 1 that
  // count would be negative and dpois_raw would return 0, so the mass is taken at shape and
  // corrected by shape / x.
  if (shape < 1) return INTERNAL::dpois_raw(shape, x / scale) * shape / x;
  return INTERNAL::dpois_raw(shape - 1, x / scale) / scale;
}

// x is taken by value because it is rescaled to unit scale first. Then one of three methods is
// chosen by the size of alph and x; the series gives the lower tail directly, the continued
// fraction gives the upper tail.
double pgamma(double x, const double& alph, const double& scale) {
  if (alph <= 0 || scale <= 0)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "alph or scale <= 0");
  x = x / scale;
  // A NaN alph or scale passes the parameter check, since its comparisons are false. It is caught
  // here, scale through the quotient x.
  if (std::isnan(x) || std::isnan(alph)) return NAN;
  if (x <= 0) return 0.0;
  if (alph > 1000) {
    // Treats the cube root of x / alph as normal with mean 1 - 1 / (9 alph) and variance 1 / (9
    // alph). For alph = x = 2500, z is 1/150 and the probability about 0.5027.
    const double z = 3 * std::sqrt(alph) *
                     (std::pow(x / alph, 1.0 / 3.0) + 1 / (9 * alph) - 1);
    return pnorm(z, 0.0, 1.0);
  }
  if (x > 1e8 * alph) return 1.0;

  // In this region x is below alph + 1, so the term ratios x / a are below 1 from the start and
  // the series shrinks steadily. For alph = x = 1 the sum is e - 1, arg is -1, and the result
  // 0.632.
  if (x <= 1 || x < alph) {
    // Series expansion.
    const double arg = alph * std::log(x) - x - lngammafn(alph + 1);
    double c = 1, sum = 1, a = alph;
    int terms = 0;
    do {
      a += 1;
      c = c * x / a;
      sum += c;
    } while (c > kDoubleEpsilon && ++terms < kMaxSeriesTerms);
    // sum starts at 1 and only grows, so the absolute stopping test on c is at least as strict as
    // a relative one.
    return std::exp(arg + std::log(sum));
  }

  // Continued fraction.
  const double arg = alph * std::log(x) - x - lngammafn(alph);
  double a = 1 - alph;
  double b = a + x + 1;
  // pn1 / pn2 and pn3 / pn4 hold two successive convergents as numerator and denominator. For alph
  // = 1 and x = 2 they start at 1/2 and 3/6, the next is 14/28, and the loop stops at 0.5, giving
  // 1 - exp(-2) = 0.865.
  double pn1 = 1, pn2 = x, pn3 = x + 1, pn4 = x * b;
  double sum = pn3 / pn4;
  for (int n = 1; n < kMaxSeriesTerms; ++n) {
    a += 1;
    b += 2;
    const double an = a * n;
    const double pn5 = b * pn3 - an * pn1;
    const double pn6 = b * pn4 - an * pn2;
    // A zero denominator has no usable quotient; the previous sum is kept and the recurrence moves
    // on.
    if (std::fabs(pn6) > 0) {
      const double osum = sum;
      sum = pn5 / pn6;
      if (std::fabs(osum - sum) <= kDoubleEpsilon * std::min(1.0, sum)) break;
    }
    pn1 = pn3;
    pn2 = pn4;
    pn3 = pn5;
    pn4 = pn6;
    // Numerators and denominators grow with n. Dividing all four by the same number leaves the
    // convergents unchanged and keeps the products from overflowing.
    if (std::fabs(pn5) >= 1e37) {
      pn1 /= 1e37;
      pn2 /= 1e37;
      pn3 /= 1e37;
      pn4 /= 1e37;
    }
  }
  return 1 - std::exp(arg + std::log(sum));
}

// Chi-square is the gamma distribution with shape df / 2 and scale 2, so dgamma's checks apply: df
// <= 0 is rejected, and so is x == 0 with df below 2.
double dchisq(const double& x, const double& df) { return dgamma(x, df / 2.0, 2.0); }

double pchisq(const double& x, const double& df) { return pgamma(x, df / 2.0, 2.0); }

Matrix<double> dgamma(const int& rows, const int& cols, const double& x,
                      const double& shape, const double& scale) {
  return ZEVUVU_MATRIX_FORM(dgamma(x, shape, scale));
}

Matrix<double> pgamma(const int& rows, const int& cols, const double& x,
                      const double& shape, const double& scale) {
  return ZEVUVU_MATRIX_FORM(pgamma(x, shape, scale));
}

Matrix<double> dchisq(const int& rows, const int& cols, const double& x,
                      const double& df) {
  return ZEVUVU_MATRIX_FORM(dchisq(x, df));
}

Matrix<double> pchisq(const int& rows, const int& cols, const double& x,
                      const double& df) {
  return ZEVUVU_MATRIX_FORM(pchisq(x, df));
}

// ---- Student t ------------------------------------------------------------

double dt(const double& x, const double& n) {
  if (n <= 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "n <= 0");
  // Logarithm of the gamma-function quotient in the density, apart from the 1 / sqrt(2 pi) factor
  // applied at the end. For n = 1 and x = 0, exp(t) is 0.7979 and the density 0.3183, or 1 / pi.
  const double t = INTERNAL::stirlerr((n + 1) / 2.0) -
                   INTERNAL::bd0(n / 2.0, (n + 1) / 2.0) -
                   INTERNAL::stirlerr(n / 2.0);
  const double x2n = x * x / n;
  double u;
  // Both branches compute (n / 2) ln(1 + x^2 / n). For small x^2 / n the logarithm's argument is
  // near 1, so the bd0 form is used to preserve digits.
  if (x * x > 0.2 * n)
    u = std::log(1 + x2n) * n / 2;
  else
    u = x * x / 2 - INTERNAL::bd0(n / 2.0, (n + x * x) / 2.0);
  return std::exp(t - u) / std::sqrt(kTwoPi * (1 + x2n));
}

double pt(const double& x, const double& n) {
  if (n <= 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "n <= 0");
  // For very large n the t distribution is nearly normal, and a slightly adjusted x goes to pnorm2
  // instead of an incomplete beta with a huge shape.
  if (n > 4e5) {
    const double v = 1.0 / (4.0 * n);
    return pnorm2(x * (1.0 - v) / std::sqrt(1.0 + 2.0 * x * x * v), true, false);
  }
  // w is the area of one tail beyond |x|, so the sign of x decides which side to return. For n = 1
  // and x = 1, w is 0.25 and the result 0.75; at x = 0, w is 0.5.
  const double w = pbeta(n / (n + x * x), n / 2.0, 0.5) / 2.0;
  return (x <= 0) ? w : 1.0 - w;
}

double lndt1(const double& x, const double& mu, const double& sigma2,
             const double& nu) {
  // Subtracting log-gammas avoids the overflow that the gamma functions themselves would hit at
  // large nu. sigma2 is a squared scale, hence its square root in the normalising term.
  return lngammafn((nu + 1) / 2.0) - std::log(std::sqrt(nu * kPi)) -
         lngammafn(nu / 2.0) - std::log(std::sqrt(sigma2)) -
         (nu + 1) / 2.0 * std::log(1 + (x - mu) * (x - mu) / (sigma2 * nu));
}

double dt1(const double& x, const double& mu, const double& sigma2,
           const double& nu) {
  return std::exp(lndt1(x, mu, sigma2, nu));
}

Matrix<double> dt(const int& rows, const int& cols, const double& x,
                  const double& n) {
  return ZEVUVU_MATRIX_FORM(dt(x, n));
}

Matrix<double> pt(const int& rows, const int& cols, const double& x,
                  const double& n) {
  return ZEVUVU_MATRIX_FORM(pt(x, n));
}

// ---- F --------------------------------------------------------------------

double df(const double& x, const double& m, const double& n) {
  if (m <= 0 || n <= 0)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "m or n <= 0");
  if (x <= 0) return 0;
  const double f = 1.0 / (n + x * m);
  const double q = n * f;
  const double p = x * m * f;
  double factor, dens;
  // The density is a binomial mass times a factor. The first form needs the count (m - 2) / 2 to
  // be non-negative; for m below 2 both counts are raised by one and the factor compensates. For m
  // = n = 2 and x = 1, 0.5 * 0.5 gives 0.25.
  if (m >= 2) {
    factor = m * q / 2;
    dens = INTERNAL::dbinom_raw((m - 2) / 2.0, (m + n - 2) / 2.0, p, q);
  } else {
    factor = m * m * q / (2 * p * (m + n));
    dens = INTERNAL::dbinom_raw(m / 2.0, (m + n) / 2.0, p, q);
  }
  return factor * dens;
}

double pf(const double& x, const double& n1, const double& n2) {
  if (n1 <= 0 || n2 <= 0)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "n1 or n2 <= 0");
  if (x <= 0) return 0;
  // With very many denominator degrees of freedom n1 * x is nearly chi-square on n1. With very
  // many numerator ones n2 / x is nearly chi-square on n2, and as it falls when x rises, the upper
  // tail is taken. If both are large, the first test wins.
  if (n2 > 4e5) return pchisq(x * n1, n1);
  if (n1 > 4e5) return 1 - pchisq(n2 / x, n2);
  return 1 - pbeta(n2 / (n2 + n1 * x), n2 / 2.0, n1 / 2.0);
}

Matrix<double> df(const int& rows, const int& cols, const double& x,
                  const double& m, const double& n) {
  return ZEVUVU_MATRIX_FORM(df(x, m, n));
}

Matrix<double> pf(const int& rows, const int& cols, const double& x,
                  const double& n1, const double& n2) {
  return ZEVUVU_MATRIX_FORM(pf(x, n1, n2));
}

// ---- beta -----------------------------------------------------------------

namespace {
// Shared parameter checks of the beta density and its logarithm; the
// caller's function text is passed so the report names the caller.
void check_beta_density(const double& x, const double& a, const double& b,
                        const char* function, unsigned int line) {
  // Only the first failed test is reported, in the order x, a, b; a null message means none
  // failed.
  const char* message = nullptr;
  if (x < 0 || x > 1)
    message = "x not in [0,1]";
  else if (a < 0)
    message = "a < 0";
  else if (b < 0)
    message = "b < 0";
  if (message)
    raise_error<zevuvu_invalid_arg>("distributions", function, line, message);
}
}  // namespace

double dbeta(const double& x, const double& a, const double& b) {
  // The function text and line expand here, not inside the helper, which is why they are passed as
  // arguments.
  check_beta_density(x, a, b, __PRETTY_FUNCTION__, __LINE__);
  return std::pow(x, a - 1) * std::pow(1 - x, b - 1) / betafn(a, b);
}

double lndbeta1(const double& x, const double& a, const double& b) {
  check_beta_density(x, a, b, __PRETTY_FUNCTION__, __LINE__);
  return (a - 1) * std::log(x) + (b - 1) * std::log(1 - x) - lnbetafn(a, b);
}

double pbeta(const double& x, const double& pin, const double& qin) {
  if (pin <= 0 || qin <= 0)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "pin or qin <= 0");
  // Points at or beyond the ends are answered here, so that pbeta_raw does not take the logarithm
  // of 0 or of a negative number.
  if (x <= 0) return 0.;
  if (x >= 1) return 1.;
  return INTERNAL::pbeta_raw(x, pin, qin);
}

Matrix<double> dbeta(const int& rows, const int& cols, const double& x,
                     const double& a, const double& b) {
  return ZEVUVU_MATRIX_FORM(dbeta(x, a, b));
}

Matrix<double> pbeta(const int& rows, const int& cols, const double& x,
                     const double& pin, const double& qin) {
  return ZEVUVU_MATRIX_FORM(pbeta(x, pin, qin));
}

// ---- binomial and negative binomial --------------------------------------

double dbinom(const double& x, const double& n, const double& p) {
  if (p < 0 || p > 1)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "p not in [0,1]");
  // Both counts are rounded to the nearest whole number, so x = 2.6 is treated as 3.
  const double dx = std::floor(x + 0.5);
  const double dn = std::floor(n + 0.5);
  return INTERNAL::dbinom_raw(dx, dn, p, 1 - p);
}

double pbinom(const double& x, const double& n, const double& p) {
  const double N = std::floor(n + 0.5);
  if (N <= 0 || p < 0 || p > 1)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions",
                 "floor(n + 0.5) <= 0 or p < 0 or p > 1");
  // Unlike in dbinom, x is rounded down, since P(X <= 2.9) is P(X <= 2). The two returns that
  // follow keep both beta shapes, N - X and X + 1, positive. For N = 2, X = 1, p = 0.5 the result
  // is 0.75.
  const double X = std::floor(x);
  if (X < 0.0) return 0;
  if (N <= X) return 1;
  return pbeta(1 - p, N - X, X + 1);
}

double dnbinom(const double& x, const double& n, const double& p) {
  if (p < 0 || p > 1 || n <= 0)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions",
                 "p not in [0,1] or n <= 0");
  if (x < 0) return 0;
  const double X = std::floor(x + 0.5);
  // x counts failures before the n-th success, and n may be fractional. The binomial mass covers n
  // successes in X + n trials; the factor n / (n + X) requires the last trial to be a success. For
  // n = 1, X = 2, p = 0.5, 0.375 / 3 gives 0.125.
  const double prob = INTERNAL::dbinom_raw(n, X + n, p, 1 - p);
  return n / (n + X) * prob;
}

double pnbinom(const double& x, const double& n, const double& p) {
  if (n <= 0 || p <= 0 || p >= 1)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "n <= 0 or p not in (0,1)");
  // The small offset lets a whole number that arithmetic left slightly low, such as 2.99999999,
  // count as 3.
  const double X = std::floor(x + 1e-7);
  if (X < 0) return 0.0;
  return pbeta(p, n, X + 1);
}

Matrix<double> dbinom(const int& rows, const int& cols, const double& x,
                      const double& n, const double& p) {
  return ZEVUVU_MATRIX_FORM(dbinom(x, n, p));
}

Matrix<double> pbinom(const int& rows, const int& cols, const double& x,
                      const double& n, const double& p) {
  return ZEVUVU_MATRIX_FORM(pbinom(x, n, p));
}

Matrix<double> dnbinom(const int& rows, const int& cols, const double& x,
                       const double& n, const double& p) {
  return ZEVUVU_MATRIX_FORM(dnbinom(x, n, p));
}

Matrix<double> pnbinom(const int& rows, const int& cols, const double& x,
                       const double& n, const double& p) {
  return ZEVUVU_MATRIX_FORM(pnbinom(x, n, p));
}

// ---- Poisson --------------------------------------------------------------

double dpois(const int& x, const double& lambda) {
  if (x < 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "x < 0");
  if (lambda <= 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "lambda <= 0");
  // Stays in logarithms until the end, so neither the power of lambda nor the factorial can
  // overflow. The logarithm also explains why lambda must be positive.
  return std::exp(x * std::log(lambda) - lnfactorial(x) - lambda);
}

double ppois(const double& x, const double& lambda) {
  if (lambda <= 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "lambda <= 0");
  const double X = std::floor(x + 1e-7);
  if (X < 0) return 0;
  // At most X events occur by lambda exactly when the waiting time for event X + 1, a gamma
  // variable with that shape, exceeds lambda. For X = 0 this reduces to exp(-lambda).
  return 1 - pgamma(lambda, X + 1, 1.0);
}

Matrix<double> dpois(const int& rows, const int& cols, const double& x,
                     const double& lambda) {
  // Conversion drops the fraction toward zero, so 2.9 becomes 2 and -0.5 becomes 0, which then
  // passes the x < 0 check in the scalar function.
  const int count = static_cast<int>(x);
  return ZEVUVU_MATRIX_FORM(dpois(count, lambda));
}

Matrix<double> ppois(const int& rows, const int& cols, const double& x,
                     const double& lambda) {
  return ZEVUVU_MATRIX_FORM(ppois(x, lambda));
}

}  // namespace ZEVUVU
