// Normal distribution functions of the ZEVUVU library.
//
// pnorm_both evaluates the standard normal integral by W. J. Cody's rational
// Chebyshev approximations ("Rational Chebyshev approximations for the error
// function", Math. Comp. 1969) in three ranges of |x|, with the exponent of
// exp(-x^2/2) split into an exactly representable part and a small remainder
// in the tails to keep full relative accuracy. qnorm1 is algorithm AS 70
// (Odeh and Evans, 1974).
#include <cmath>

#include "library/constants.h"
#include "library/distribution_matrix_forms.h"
#include "library/distributions.h"
#include "library/exceptions.h"
#include "library/ide.h"
#include "library/la.h"
#include "library/matrix.h"

namespace ZEVUVU {

namespace {

// Set by throw_on_nonconv; read by the extreme-tail branch of pnorm_both.
bool nonconvergence_raises = false;

// Region A: |x| <= 0.67448975.
constexpr double kA[5] = {2.2352520354606837, 161.02823106855587,
                          1067.6894854603709, 18154.98125334356,
                          0.06568233791820745};
constexpr double kB[4] = {47.202581904688245, 976.0985517377767,
                          10260.932208618979, 45507.78933502673};

// Region B: 0.67448975 < |x| <= sqrt(32).
constexpr double kC[9] = {0.39894151208813466, 8.883149794388377,
                          93.50665613217785,   597.2702763948002,
                          2494.5375852903726,  6848.190450536283,
                          11602.65143764735,   9842.714838383978,
                          1.0765576773720192e-08};
constexpr double kD[8] = {22.266688044328117, 235.387901782625,
                          1519.3775994075547, 6485.558298266761,
                          18615.571640885097, 34900.95272114598,
                          38912.00328609327,  19685.429676859992};

// Region C: |x| > sqrt(32), asymptotic in 1/x^2.
constexpr double kP[6] = {0.215898534057957,     0.12740116116024736,
                          0.022235277870649807,  0.0014216191932278934,
                          2.9112874951168793e-05, 0.023073441764940174};
constexpr double kQ[5] = {1.2842600961449111, 0.4682382124808651,
                          0.06598813786892856, 0.0037823963320275824,
                          7.297515550839662e-05};

constexpr double kSqrt32 = 5.656854249492381;
constexpr double kUpperQuartile = 0.67448975;

// Where region C's value is worth computing. Below kLowerTailUnderflow the
// lower tail is under DBL_MIN and is returned as 0; above kLowerTailIsOne
// the far tail is under 2^-54, so the lower tail rounds to 1. The upper tail
// uses the mirror bounds, with -8.2929 in place of -8.2924: in the gap the
// formula's value rounds to 1 as well, so the wider bound changes nothing.
constexpr double kLowerTailUnderflow = -37.5193;
constexpr double kLowerTailIsOne = 8.2924;
constexpr double kUpperTailIsOne = -8.2929;

// Regions B and C: temp approximates the far-tail probability beyond |x|
// divided by exp(-x^2/2). Writes the far-tail value (or its logarithm) to
// lower_out, its complement (or log) to upper_out as the flags ask, then
// moves the far tail to upper_out when x is positive.
inline void tail_finish(double x, double X, double temp, double* lower_out,
                        double* upper_out, bool want_lower, bool want_upper,
                        bool in_log) {
  const double xsq = std::trunc(X * 16) * 0.0625;
  const double del = (X - xsq) * (X + xsq);
  if (in_log) {
    *lower_out = (-xsq * xsq * 0.5) + (-del * 0.5) + std::log(temp);
    if ((want_lower && x > 0) || (want_upper && x <= 0)) {
      *upper_out =
          std::log1p(-std::exp(-xsq * xsq * 0.5) * std::exp(-del * 0.5) * temp);
    }
  } else {
    *lower_out = std::exp(-xsq * xsq * 0.5) * std::exp(-del * 0.5) * temp;
    *upper_out = 1.0 - *lower_out;
  }
  if (x > 0) {
    const double t = *lower_out;
    if (want_lower) *lower_out = *upper_out;
    *upper_out = t;
  }
}

}  // namespace

void throw_on_nonconv(bool raise) { nonconvergence_raises = raise; }

void pnorm_both(double x, double* lower_out, double* upper_out, int tail,
                bool in_log) {
  const bool want_lower = (tail != 1);
  const bool want_upper = (tail != 0);
  const double y = std::fabs(x);

  if (y <= kUpperQuartile) {
    double xnum = 0.0;
    double xden = 0.0;
    if (y > kHalfEpsilon) {
      const double xsq = x * x;
      xnum = kA[4] * xsq;
      xden = xsq;
      for (int i = 0; i < 3; ++i) {
        xnum = (xnum + kA[i]) * xsq;
        xden = (xden + kB[i]) * xsq;
      }
    }
    const double temp = x * (xnum + kA[3]) / (xden + kB[3]);
    if (want_lower) *lower_out = 0.5 + temp;
    if (want_upper) *upper_out = 0.5 - temp;
    if (in_log) {
      if (want_lower) *lower_out = std::log(*lower_out);
      if (want_upper) *upper_out = std::log(*upper_out);
    }
    return;
  }

  if (y <= kSqrt32) {
    double xnum = kC[8] * y;
    double xden = y;
    for (int i = 0; i < 7; ++i) {
      xnum = (xnum + kC[i]) * y;
      xden = (xden + kD[i]) * y;
    }
    const double temp = (xnum + kC[7]) / (xden + kD[7]);
    tail_finish(x, y, temp, lower_out, upper_out, want_lower, want_upper,
                in_log);
    return;
  }

  if (in_log ||
      (want_lower && kLowerTailUnderflow < x && x < kLowerTailIsOne) ||
      (want_upper && kUpperTailIsOne < x && x < -kLowerTailUnderflow)) {
    const double xsq = 1.0 / (x * x);
    double xnum = kP[5] * xsq;
    double xden = xsq;
    for (int i = 0; i < 4; ++i) {
      xnum = (xnum + kP[i]) * xsq;
      xden = (xden + kQ[i]) * xsq;
    }
    double temp = xsq * (xnum + kP[4]) / (xden + kQ[4]);
    temp = (kOneOverSqrt2Pi - temp) / y;
    tail_finish(x, x, temp, lower_out, upper_out, want_lower, want_upper,
                in_log);
    return;
  }

  // Beyond the approximation ranges: the limiting values.
  if (x > 0) {
    *lower_out = 1.0;
    *upper_out = 0.0;
  } else {
    *lower_out = 0.0;
    *upper_out = 1.0;
  }
  if (nonconvergence_raises) {
    ZEVUVU_RAISE(zevuvu_convergence_error, "distributions",
                 compose_message("x (", x, "did not converge"));
  }
}

double pnorm2(const double& x, const bool& lower, const bool& in_log) {
  if (!std::isfinite(x)) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions",
                 "Quantile x is inifinte (+/-Inf) or NaN");
  }
  double lo = 0.0;
  double up = 0.0;
  pnorm_both(x, &lo, &up, lower ? 0 : 1, in_log);
  return lower ? lo : up;
}

double pnorm(const double& x, const double& mean, const double& sd) {
  if (sd <= 0) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions",
                 "negative standard deviation");
  }
  return pnorm2((x - mean) / sd, true, false);
}

double qnorm1(const double& p) {
  constexpr double p0 = -0.322232431088;
  constexpr double p1 = -1.0;
  constexpr double p2 = -0.342242088547;
  constexpr double p3 = -0.0204231210245;
  constexpr double p4 = -4.53642210148e-05;
  constexpr double q0 = 0.099348462606;
  constexpr double q1 = 0.588581570495;
  constexpr double q2 = 0.531103462366;
  constexpr double q3 = 0.10353775285;
  constexpr double q4 = 0.0038560700634;

  double q = p;
  if (p > 0.5) q = 1 - p;
  if (q < 1e-19) {
    ZEVUVU_RAISE(zevuvu_range_error, "distributions",
                 "p outside accuracy limit");
  }
  if (q == 0.5) return 0.0;
  const double t = std::sqrt(std::log(1.0 / std::pow(q, 2)));
  const double z =
      t + ((((t * p4 + p3) * t + p2) * t + p1) * t + p0) /
              ((((t * q4 + q3) * t + q2) * t + q1) * t + q0);
  if (p < 0.5) return -z;
  return z;
}

double dnorm(const double& x, const double& mean, const double& sd) {
  if (sd <= 0) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions",
                 "negative standard deviation");
  }
  const double z = (x - mean) / sd;
  return std::exp(-0.5 * z * z) * kOneOverSqrt2Pi / sd;
}

double lndnorm(const double& x, const double& mean, const double& sd) {
  if (sd < 0) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions",
                 "negative standard deviation");
  }
  if (sd == 0) {
    return (x == mean) ? HUGE_VAL : -HUGE_VAL;
  }
  const double z = (x - mean) / sd;
  return -(0.5 * z * z + kLnSqrt2Pi + std::log(sd));
}

double dlnorm(const double& x, const double& meanlog, const double& sdlog) {
  if (sdlog <= 0) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "logsd <= 0");
  }
  if (x == 0) return 0.0;
  const double w = (std::log(x) - meanlog) / sdlog;
  return std::exp(-0.5 * w * w) * kOneOverSqrt2Pi / (sdlog * x);
}

double plnorm(const double& x, const double& meanlog, const double& sdlog) {
  if (sdlog <= 0) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions", "logsd <= 0");
  }
  if (!(x > 0)) return 0.0;
  return pnorm(std::log(x), meanlog, sdlog);
}

double lndmvn(const Matrix<double>& x, const Matrix<double>& mu,
              const Matrix<double>& Sigma) {
  if (x.cols() != 1) {
    ZEVUVU_RAISE(zevuvu_dimension_error, "distributions",
                 "x not column vector");
  }
  if (mu.cols() != 1) {
    ZEVUVU_RAISE(zevuvu_dimension_error, "distributions",
                 "mu not column vector");
  }
  if (Sigma.rows() != Sigma.cols()) {
    ZEVUVU_RAISE(zevuvu_dimension_error, "distributions", "Sigma not square");
  }
  if (mu.rows() != Sigma.rows() || x.rows() != mu.rows()) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "distributions",
                 "mu, x have different number of rows than Sigma");
  }
  const int k = x.rows();
  const Matrix<double> d = x - mu;
  const Matrix<double> quadratic = (0.5 * t(d)) * invpd(Sigma) * d;
  const double constant =
      (-k * 0.5) * std::log(kTwoPi) - 0.5 * std::log(~Sigma);
  return (constant - quadratic)[0];
}

// Matrix-valued forms.

Matrix<double> pnorm(const int& rows, const int& cols, const double& x,
                     const double& mean, const double& sd) {
  return ZEVUVU_MATRIX_FORM(pnorm(x, mean, sd));
}

Matrix<double> dnorm(const int& rows, const int& cols, const double& x,
                     const double& mean, const double& sd) {
  return ZEVUVU_MATRIX_FORM(dnorm(x, mean, sd));
}

Matrix<double> dlnorm(const int& rows, const int& cols, const double& x,
                      const double& meanlog, const double& sdlog) {
  return ZEVUVU_MATRIX_FORM(dlnorm(x, meanlog, sdlog));
}

Matrix<double> plnorm(const int& rows, const int& cols, const double& x,
                      const double& meanlog, const double& sdlog) {
  return ZEVUVU_MATRIX_FORM(plnorm(x, meanlog, sdlog));
}

}  // namespace ZEVUVU
