// The exact truncated normal of rng::rtnorm_auto as templates over the
// generator (any type with `double runif()`), so that a caller holding a
// concrete final generator draws with its uniforms inlined. The methods and
// their choice are described in rng_truncated_auto.cpp.
//
// truncated_normal() expects checked arguments (a finite mean, a positive
// finite sd, lower < upper); rng::rtnorm_auto checks them first.
// positive_normal() checks its own and hands invalid ones to
// rng::rtnorm_auto, which refuses them.
#ifndef ZEVUVU_RNG_TRUNCATED_AUTO_H
#define ZEVUVU_RNG_TRUNCATED_AUTO_H

#include <cmath>
#include <limits>

#include "library/constants.h"
#include "library/rng.h"
#include "library/ziggurat.h"

namespace ZEVUVU {
namespace INTERNAL {

constexpr double kSqrtTwoPi = 1.0 / kOneOverSqrt2Pi;  // for thresholds only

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

// Rejection from the half-normal: an offset in [0, width] above a.
template <typename G>
inline double half_normal_offset(G& gen, double a, double width) {
  for (;;) {
    const double d = half_normal(gen) - a;
    if (d >= 0.0 && d <= width) return d;
  }
}

// Rejection from the uniform on [a, a + width], against the density relative
// to its value at a: accept z = a + d when E >= (z^2 - a^2) / 2 = d (a + d/2).
template <typename G>
inline double uniform_offset(G& gen, double a, double width) {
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
template <typename G>
inline double exponential_offset(G& gen, double delta, double width) {
  for (;;) {
    const double d = standard_exponential(gen) * delta;
    if (d > width) continue;
    const double e = d - delta;
    if (standard_exponential(gen) >= 0.5 * e * e) return d;
  }
}

// An offset above a >= 0 (in standard deviations) of a draw from the
// standard normal restricted to [a, a + width]; width may be infinite.
template <typename G>
inline double tail_offset(G& gen, double a, double width) {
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
template <typename G>
inline double straddling_draw(G& gen, double mean, double sd, double lower,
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

// The standard normal truncated to [a, b] on the scale of the region
// [lower, upper] of the normal (mean, sd): the cheapest exact method for
// the region.
template <typename G>
inline double truncated_normal(G& gen, double mean, double sd, double lower,
                               double upper) {
  const double inv_sd = 1.0 / sd;
  const double a = (lower - mean) * inv_sd;
  const double b = (upper - mean) * inv_sd;
  const double width = (upper - lower) * inv_sd;
  if (a >= 0.0) {
    const double x = lower + sd * tail_offset(gen, a, width);
    return x > upper ? upper : x;
  }
  if (b <= 0.0) {
    const double x = upper - sd * tail_offset(gen, -b, width);
    return x < lower ? lower : x;
  }
  return straddling_draw(gen, mean, sd, lower, upper, a, b);
}

// The normal (mean, sd) truncated to [0, infinity), the latent draw of a
// probit or t-link sampler: the law of truncated_normal() on that region.
// With a = -mean / sd,
//   - a < kHalfNormalLimit: one rejection loop on the ziggurat's draws,
//     which keeps their sign where the mean lies in the region (normal
//     rejection, a < 0) and drops it where the mean lies below it
//     (half-normal rejection); a draw is accepted when mean + sd z >= 0,
//     a test against the bound itself that needs no division;
//   - beyond: Robert's exponential rejection.
// In the sampler the mean moves to and fro across the bound from one draw
// to the next, so a choice between separate loops (or further methods, as
// the rectangle-and-half-normal envelope that accepts nearly every draw
// just inside the region) is a branch the processor mispredicts; on a
// sampler's iterations the one loop was measured faster than separate loops
// for normal rejection, that envelope and half-normal rejection.
template <typename G>
[[gnu::always_inline]] inline double positive_normal(G& gen, double mean,
                                                   double sd) {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  if (!(sd > 0.0 && sd < infinity) || !(std::fabs(mean) < infinity))
    return gen.rtnorm_auto(mean, sd, 0.0, infinity);  // raises
  if (mean > -kHalfNormalLimit * sd) {
    const bool keep_sign = mean > 0.0;
    const ziggurat_layers<kNormalLayers>& layers = normal_ziggurat();
    for (;;) {
      double sign;
      const double magnitude = normal_magnitude(gen, layers, sign);
      const double x = mean + sd * ((keep_sign ? sign : 1.0) * magnitude);
      if (x >= 0.0) return x;
    }
  }
  const double a = -mean / sd;
  const double root = a < kLargeTailStart ? std::sqrt(a * a + 4.0) : a;
  return sd * exponential_offset(gen, 2.0 / (a + root), infinity);
}

}  // namespace INTERNAL
}  // namespace ZEVUVU

#endif  // ZEVUVU_RNG_TRUNCATED_AUTO_H
