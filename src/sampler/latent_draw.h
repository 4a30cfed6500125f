// The draw of one latent value of the mixing sampler: a normal with mean m
// and standard deviation s, truncated to the positive half-line for a
// response of one, to the negative half-line for a zero, and unrestricted
// for a missing response.
#ifndef MORVAK_SAMPLER_LATENT_DRAW_H
#define MORVAK_SAMPLER_LATENT_DRAW_H

#include <cmath>
#include <limits>

#include "library/rng.h"
#include "sampler/model_constants.h"
#include "sampler/response_coding.h"

namespace mvk {

inline double draw_latent(ZEVUVU::rng& gen, response_value y, double m,
                          double s) {
  switch (y) {
    case response_value::one:
      return gen.rtbnorm_combo(m, s * s, 0.0, latent_slice_steps);
    case response_value::zero:
      return gen.rtanorm_combo(m, s * s, 0.0, latent_slice_steps);
    default:
      return m + s * gen.rnorm1();
  }
}

}  // namespace mvk

#endif  // MORVAK_SAMPLER_LATENT_DRAW_H
