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
#include "library/work_poll.h"

namespace ZEVUVU {

namespace {

// Far-tail guard of the inversion: beyond 8.2 standard deviations the lower
// tail probability is taken as 0 (or the upper one as 1) without evaluating
// the distribution function.
constexpr double kTailCut = 8.2;
// Clamps of the quantile argument. The largest double below 1 leaves an
// upper tail of 2^-53; the lower clamp, about 2^-54, cuts the lower tail at
// a probability of that size too. Both lie well inside qnorm1's own limit,
// which refuses a tail probability below 1e-19, so no clamped draw fails.
constexpr double kSmallestU = 5.6e-17;
constexpr double kLargestU = 0.9999999999999999;  // the largest double below 1

// rtnorm_combo uses plain rejection where it accepts at least about 38% of
// its normals: the mean inside the interval, more than kInsideMargin standard
// deviations from both bounds (Phi(0.5) - Phi(-0.5) = 0.38); or one bound
// more than kFarSide beyond the mean and the other less than kNearSide past
// it (Phi(2) - Phi(0.25) = 0.38).
constexpr double kInsideMargin = 0.5;
constexpr double kFarSide = 2.0;
constexpr double kNearSide = 0.25;

// The one-sided combinations reject plainly while the truncation point lies
// less than kRejectionDistance standard deviations past the mean (at least
// 31% accepted, Phi(-0.5)), invert up to kSliceDistance, where the tail
// probability 1 - Phi(5) = 2.9e-7 leaves the inversion few digits, and take
// the slice sampler beyond.
constexpr double kRejectionDistance = 0.5;
constexpr double kSliceDistance = 5.0;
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
// stays on the half-line. Two uniforms per step; the work poll every 65536. A non-finite result (exp
// underflowed because the point lies extremely far from the mean) is
// reported by the caller and replaced by the truncation point.
inline double slice_from_below(rng& gen, const double m, const double v,
                               const double below, const int iter) {
  double x = below + kSliceStart;
  for (int i = 0; i < iter; ++i) {
    if (i % kStepsPerWorkPoll == kStepsPerWorkPoll - 1) poll_work();
    const double z = (x - m);
    const double y = gen.runif() * std::exp(-(z * z) / (2.0 * v));
    const double r = std::sqrt(-2.0 * v * std::log(y));
    x = below + gen.runif() * (m + r - below);
  }
  return x;
}

// x for the side S of a one-sided truncation: S = +1 keeps x itself,
// S = -1 its mirror image -x. Negation is exact, so a comparison, a
// distance or a slice taken of the mirror image has the bits of the one
// taken of x from the other side.
template <int S>
inline double mirror(const double x) {
  return S > 0 ? x : -x;
}

// The one-sided combination for the normal with mean m and variance v > 0
// truncated to [point, inf) (S = +1, rtbnorm_combo) or to (-inf, point]
// (S = -1, rtanorm_combo): the second is the first for the mirror image of
// the variable. By the distance e from the truncation point to the mean,
// in standard deviations and towards the kept side, it rejects plainly
// (e > -kRejectionDistance), inverts (e > -kSliceDistance) or takes iter
// steps of the slice sampler, for which -x is drawn from below when S = -1.
// Rejection and inversion draw on the variable's own scale. When the slice
// sampler's result is not finite it sets underflow (the caller warns and
// returns the truncation point).
template <int S>
double one_sided_combo(rng& gen, const double m, const double v,
                       const double point, const int iter, bool& underflow) {
  const double s = std::sqrt(v);
  const double e = mirror<S>(m / s - point / s);
  if (e > -kRejectionDistance) {
    double x = gen.rnorm(m, s);
    while (mirror<S>(x) < mirror<S>(point)) x = gen.rnorm(m, s);
    return x;
  }
  if (e > -kSliceDistance) {
    return S > 0 ? invert_truncated(gen, m, s, point, kInf)
                 : invert_truncated(gen, m, s, -kInf, point);
  }
  const double x =
      mirror<S>(slice_from_below(gen, mirror<S>(m), v, mirror<S>(point), iter));
  underflow = !std::isfinite(x);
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
  if ((zb > kInsideMargin && -za > kInsideMargin) ||
      (zb > kFarSide && za < kNearSide) || (-za > kFarSide && zb > -kNearSide)) {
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
  bool underflow = false;
  const double x = one_sided_combo<-1>(*this, m, v, above, iter, underflow);
  if (!underflow) return x;
  slice_warning(__PRETTY_FUNCTION__, __LINE__);
  return above;
}

double rng::rtbnorm_combo(const double& m, const double& v, const double& below,
                          const int& iter) {
  if (v <= 0) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "Variance non-positive");
  }
  bool underflow = false;
  const double x = one_sided_combo<+1>(*this, m, v, below, iter, underflow);
  if (!underflow) return x;
  slice_warning(__PRETTY_FUNCTION__, __LINE__);
  return below;
}

}  // namespace ZEVUVU
