// The draw of one latent value of the Gibbs sampler: a normal with mean m
// and standard deviation s, truncated to the positive half-line for a
// response of one, to the negative half-line for a zero, and unrestricted
// for a missing response, by the library's exact truncated normal (however
// far the mean lies on the wrong side).
#ifndef MORVAK_SAMPLER_LATENT_DRAW_H
#define MORVAK_SAMPLER_LATENT_DRAW_H

#include <cmath>
#include <limits>

#include "library/rng.h"
#include "sampler/response_coding.h"

namespace mvk {

inline double draw_latent(ZEVUVU::rng& gen, response_value y, double m,
                          double s) {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  switch (y) {
    case response_value::one:
      return gen.rtnorm_auto(m, s, 0.0, infinity);
    case response_value::zero:
      return gen.rtnorm_auto(m, s, -infinity, 0.0);
    default:
      return gen.rtnorm_auto(m, s, -infinity, infinity);
  }
}

}  // namespace mvk

#endif  // MORVAK_SAMPLER_LATENT_DRAW_H
