// Truncated normal variates of the generator class rng.
//
// rtnorm inverts the normal distribution function over [below, above];
// rtnorm_combo uses plain rejection where its acceptance rate is high and
// the inversion otherwise. The one-sided forms add a slice sampler (Neal,
// "Slice sampling", 2003, with the slice of a normal density taken in closed
// form) for truncation points five or more standard deviations beyond the
// mean, where both rejection and inversion break down.
//
// These methods sit in the innermost loop of the model-fit sampler: on every
// successful path they allocate nothing, build no strings and make no virtual
// call other than runif(). Message texts are only built when an error is
// raised or a warning is written.

#include <cmath>
#include <iostream>
#include <limits>

#include "library/distributions.h"
#include "library/exceptions.h"
#include "library/output_streams.h"
#include "library/rng.h"

namespace ZEVUVU {

namespace {

// Far-tail guard of the inversion: beyond 8.2 standard deviations the lower
// tail probability is taken as 0 (or the upper one as 1) without evaluating
// the distribution function.
constexpr double kTailCut = 8.2;
// Clamps keeping the quantile argument inside the accuracy range of qnorm1.
constexpr double kSmallestU = 5.6e-17;
constexpr double kLargestU = 0.9999999999999999;  // the largest double below 1
// Distance of the slice sampler's start point from the truncation point.
constexpr double kSliceStart = 0.00001;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Inversion of the normal distribution function over [below, above] with the
// mean m and the standard deviation s. One uniform.
inline double invert_truncated(rng& gen, const double m, const double s,
                               const double below, const double above) {
  const double za = (below - m) / s;
  const double zb = (above - m) / s;
  double FA = 0.0;
  double FB = 0.0;
  if (std::fabs(zb) < kTailCut && std::fabs(za) < kTailCut) {
    FB = pnorm2(zb, true, false);
    FA = pnorm2(za, true, false);
  } else if (zb < kTailCut && za <= -kTailCut) {
    FA = 0.0;
    FB = pnorm2(zb, true, false);
  } else if (zb >= kTailCut && za > -kTailCut) {
    FA = pnorm2(za, true, false);
    FB = 1.0;
  } else if (zb >= kTailCut && za <= -kTailCut) {
    FA = 0.0;
    FB = 1.0;
  }
  double u = FA + gen.runif() * (FB - FA);
  if (u < kSmallestU) u = kSmallestU;
  if (u > kLargestU) u = kLargestU;
  double x = qnorm1(u) * s + m;
  if (x > above) x = above;
  if (x < below) x = below;
  return x;
}

// Writes the slice sampler's warning: the mean lies so far from the
// truncation point that the density underflowed.
[[gnu::cold, gnu::noinline]] void slice_warning(const char* function,
                                                unsigned int line) {
  standard_error() << "WARNING in " << "rng" << ", "
                   << report_signature(function) << ", " << line
                   << ": Mean extremely far from truncation point. "
                   << "Returning truncation point" << std::endl;
}

// Slice sampler for the normal with mean m and variance v truncated from
// below at `below`: each step draws the height of the slice under the
// density at the current point, then a uniform point of the slice
// [below, m + r]. The slice always contains the current point, so the chain
// stays on the half-line. Two uniforms per step. A non-finite result (exp
// underflowed because the point lies extremely far from the mean) is
// reported by the caller and replaced by the truncation point.
inline double slice_from_below(rng& gen, const double m, const double v,
                               const double below, const int iter) {
  double x = below + kSliceStart;
  for (int i = 0; i < iter; ++i) {
    const double z = (x - m);
    const double y = gen.runif() * std::exp(-(z * z) / (2.0 * v));
    const double r = std::sqrt(-2.0 * v * std::log(y));
    x = below + gen.runif() * (m + r - below);
  }
  return x;
}

}  // namespace

double rng::rtnorm(const double& m, const double& v, const double& below,
                   const double& above) {
  if (below > above) {
    standard_output() << "mean = " << m << " and var = " << v << std::endl
              << "below = " << below << "  and above = " << above
              << std::endl;
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng",
                 "Truncation bound not logically consistent");
  }
  return invert_truncated(*this, m, std::sqrt(v), below, above);
}

double rng::rtnorm_combo(const double& m, const double& v, const double& below,
                         const double& above) {
  if (below >= above) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng",
                 "Truncation bound not logically consistent");
  }
  const double s = std::sqrt(v);
  const double za = (below - m) / s;
  const double zb = (above - m) / s;
  if ((zb > 0.5 && -za > 0.5) || (zb > 2.0 && za < 0.25) ||
      (-za > 2.0 && zb > -0.25)) {
    // Plain rejection: the acceptance probability is large here.
    double x = rnorm(m, s);
    while (x < below || x > above) x = rnorm(m, s);
    return x;
  }
  return invert_truncated(*this, m, s, below, above);
}

double rng::rtbnorm_slice(const double& m, const double& v, const double& below,
                          const int& iter) {
  if (m > below) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "Truncation point < mean");
  }
  if (v <= 0) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "Variance non-positive");
  }
  const double x = slice_from_below(*this, m, v, below, iter);
  if (std::isfinite(x)) return x;
  slice_warning(__PRETTY_FUNCTION__, __LINE__);
  return below;
}

double rng::rtanorm_slice(const double& m, const double& v, const double& above,
                          const int& iter) {
  if (above > m) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "Truncation point > mean");
  }
  if (v <= 0) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "Variance non-positive");
  }
  // Mirror image: truncation from below of the negated variable.
  const double x = -slice_from_below(*this, -m, v, -above, iter);
  if (std::isfinite(x)) return x;
  slice_warning(__PRETTY_FUNCTION__, __LINE__);
  return above;
}

double rng::rtanorm_combo(const double& m, const double& v, const double& above,
                          const int& iter) {
  if (v <= 0) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "Variance non-positive");
  }
  const double s = std::sqrt(v);
  // Distance from the truncation point up to the mean, in standard
  // deviations.
  const double d = m / s - above / s;
  if (d < 0.5) {
    double x = rnorm(m, s);
    while (x > above) x = rnorm(m, s);
    return x;
  }
  if (d < 5.0) {
    return invert_truncated(*this, m, s, -kInf, above);
  }
  const double x = -slice_from_below(*this, -m, v, -above, iter);
  if (std::isfinite(x)) return x;
  slice_warning(__PRETTY_FUNCTION__, __LINE__);
  return above;
}

double rng::rtbnorm_combo(const double& m, const double& v, const double& below,
                          const int& iter) {
  if (v <= 0) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "Variance non-positive");
  }
  const double s = std::sqrt(v);
  // Distance from the truncation point up to the mean, in standard
  // deviations (negative when the mean lies below the truncation point).
  const double e = m / s - below / s;
  if (e > -0.5) {
    double x = rnorm(m, s);
    while (x < below) x = rnorm(m, s);
    return x;
  }
  if (e > -5.0) {
    return invert_truncated(*this, m, s, below, kInf);
  }
  const double x = slice_from_below(*this, m, v, below, iter);
  if (std::isfinite(x)) return x;
  slice_warning(__PRETTY_FUNCTION__, __LINE__);
  return below;
}

}  // namespace ZEVUVU
