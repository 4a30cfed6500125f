// The truncated normal by the cheapest exact method for each region:
// rng::rtnorm_auto.
//
// The region [lower, upper] is standardised to [a, b] = [(lower - mean)/sd,
// (upper - mean)/sd]. A region below the mean is mirrored onto the upper
// side, so two cases remain.
//
// A region that contains the mean (a < 0 < b) is sampled by plain rejection
// from the normal when it is wide, and by rejection from the uniform on
// [lower, upper] when it is short (Robert, "Simulation of truncated normal
// variables", Statistics and Computing 5, 1995, section 2.2).
//
// A region in the upper tail (0 <= a < b) is sampled by one of
//   - rejection from the half-normal |Z|, when a is small;
//   - rejection from the uniform, when the interval is short;
//   - rejection from the exponential a + E / lambda with Robert's optimal
//     rate lambda = (a + sqrt(a^2 + 4)) / 2, accepting with probability
//     exp(-(z - lambda)^2 / 2) (Robert 1995, section 2.1), otherwise.
// Expected costs per accepted draw, each up to the same factor Z / phi(a)
// (Z the mass of the region), are half-normal c_n / (2 phi(a)), uniform
// c_u (b - a) and exponential c_e exp((lambda - a)^2 / 2) / lambda, with the
// costs c of one attempt; the cheapest is taken. Inversion of the
// distribution function costs two distribution-function evaluations and a
// quantile per draw, more than any of these in every region (see
// bench/bench_truncnorm.cpp), so it is not used.
//
// Normals, half-normals and exponentials come from the ziggurat draws of
// ziggurat.h, and every acceptance test compares with an exponential
// (accept when E >= t rather than U <= exp(-t)). Every method is exact: the
// draws follow the truncated normal law up to the resolution of the
// generator's uniforms, however far out the region lies. Offsets in the
// tails are drawn from the near bound, so a region 30 or 1e6 standard
// deviations out keeps its shape, and the result is clamped into [lower,
// upper] against rounding.
//
// This sits in the innermost loop of the model-fit sampler: nothing is
// allocated and no message is built on a successful draw.

#include <cmath>
#include <limits>

#include "library/exceptions.h"
#include "library/rng.h"
#include "library/ziggurat.h"

namespace ZEVUVU {

namespace {

using INTERNAL::half_normal;
using INTERNAL::standard_exponential;
using INTERNAL::standard_normal;

constexpr double kSqrtTwoPi = 2.5066282746310002;

// Costs of one attempt relative to one attempt from the uniform (a uniform
// and an exponential), as bench/bench_truncnorm.cpp measures them through
// the abstract generator: where the methods' expected costs cross in its
// interval cases. An attempt from the normal or the half-normal takes one
// uniform (rarely more); one from the exponential takes two exponentials
// and, in the tail, more often fails on the second.
constexpr double kNormalAttemptCost = 0.92;
constexpr double kExponentialAttemptCost = 1.3;

// An interval around the mean this many standard deviations wide or more is
// cheaper by normal rejection than by uniform rejection: the costs
// c_n / Z and c_u (b - a) / (sqrt(2 pi) Z) meet at this width.
constexpr double kNormalRejectionWidth = kNormalAttemptCost * kSqrtTwoPi;

// Below this tail start a (in standard deviations) half-normal rejection is
// cheaper than exponential rejection on a half-line: c_n / (2 phi(a)) and
// c_e exp((lambda - a)^2 / 2) / lambda, with the attempt costs above, meet at
// a = 0.54.
constexpr double kHalfNormalLimit = 0.54;

// Beyond this a, a^2 + 4 is a^2 in double precision (and a^2 would
// overflow for a above 1e154), so sqrt(a^2 + 4) is taken as a.
constexpr double kLargeTailStart = 1e150;

[[noreturn, gnu::cold, gnu::noinline]] void raise_invalid(const char* function,
                                                         unsigned int line,
                                                         const char* message) {
  raise_error<zevuvu_invalid_arg>("rng", function, line, message);
}

// Rejection from the half-normal: an offset in [0, width] above a.
inline double half_normal_offset(rng& gen, double a, double width) {
  for (;;) {
    const double d = half_normal(gen) - a;
    if (d >= 0.0 && d <= width) return d;
  }
}

// Rejection from the uniform on [a, a + width], against the density relative
// to its value at a: accept z = a + d when E >= (z^2 - a^2) / 2 = d (a + d/2).
inline double uniform_offset(rng& gen, double a, double width) {
  for (;;) {
    const double d = width * gen.runif();
    if (standard_exponential(gen) >= d * (a + 0.5 * d)) return d;
  }
}

// Robert's exponential rejection: z = a + E1 / lambda, accepted when
// E2 >= (z - lambda)^2 / 2 and z <= a + width. The rate's reciprocal is
// delta = lambda - a = 2 / (a + sqrt(a^2 + 4)), a form that keeps its digits
// when a is large, so the offset is d = z - a = E1 delta and the test reads
// E2 >= (d - delta)^2 / 2.
inline double exponential_offset(rng& gen, double delta, double width) {
  for (;;) {
    const double d = standard_exponential(gen) * delta;
    if (d > width) continue;
    const double e = d - delta;
    if (standard_exponential(gen) >= 0.5 * e * e) return d;
  }
}

// An offset above a >= 0 (in standard deviations) of a draw from the
// standard normal restricted to [a, a + width]; width may be infinite.
inline double tail_offset(rng& gen, double a, double width) {
  const bool bounded = width < std::numeric_limits<double>::infinity();
  if (a < kHalfNormalLimit) {
    // Uniform if c_u width < c_n / (2 phi(a)).
    if (bounded && width < 0.5 * kNormalRejectionWidth * std::exp(0.5 * a * a)) {
      return uniform_offset(gen, a, width);
    }
    return half_normal_offset(gen, a, width);
  }
  const double root = a < kLargeTailStart ? std::sqrt(a * a + 4.0) : a;
  const double delta = 2.0 / (a + root);  // 1 / lambda = lambda - a
  // Uniform if c_u width < c_e exp(delta^2 / 2) / lambda.
  if (bounded &&
      width < kExponentialAttemptCost * delta * std::exp(0.5 * delta * delta)) {
    return uniform_offset(gen, a, width);
  }
  return exponential_offset(gen, delta, width);
}

// A standard normal restricted to [a, b] with a < 0 < b, for the region
// [lower, upper] of the normal (mean, sd); returns the draw on that scale.
inline double straddling_draw(rng& gen, double mean, double sd, double lower,
                              double upper, double a, double b) {
  if (b - a >= kNormalRejectionWidth) {
    for (;;) {
      const double z = standard_normal(gen);
      if (z >= a && z <= b) {
        const double x = mean + sd * z;
        return x < lower ? lower : (x > upper ? upper : x);
      }
    }
  }
  // Uniform rejection: the density relative to its maximum at the mean.
  for (;;) {
    const double x = lower + (upper - lower) * gen.runif();
    const double z = (x - mean) / sd;
    if (standard_exponential(gen) >= 0.5 * z * z) return x > upper ? upper : x;
  }
}

}  // namespace

double rng::rtnorm_auto(double mean, double sd, double lower, double upper) {
  if (!(sd > 0.0) || !std::isfinite(sd)) {
    raise_invalid(__PRETTY_FUNCTION__, __LINE__,
                  "Standard deviation not positive and finite");
  }
  if (!std::isfinite(mean)) {
    raise_invalid(__PRETTY_FUNCTION__, __LINE__, "Mean not finite");
  }
  if (!(lower < upper)) {
    if (lower == upper && std::isfinite(lower)) return lower;
    raise_invalid(__PRETTY_FUNCTION__, __LINE__,
                  "Truncation bound not logically consistent");
  }
  const double inv_sd = 1.0 / sd;
  const double a = (lower - mean) * inv_sd;
  const double b = (upper - mean) * inv_sd;
  const double width = (upper - lower) * inv_sd;
  if (a >= 0.0) {
    const double x = lower + sd * tail_offset(*this, a, width);
    return x > upper ? upper : x;
  }
  if (b <= 0.0) {
    const double x = upper - sd * tail_offset(*this, -b, width);
    return x < lower ? lower : x;
  }
  return straddling_draw(*this, mean, sd, lower, upper, a, b);
}

}  // namespace ZEVUVU
