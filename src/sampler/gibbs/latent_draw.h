#ifndef MORVAK_SAMPLER_GIBBS_LATENT_DRAW_H
#define MORVAK_SAMPLER_GIBBS_LATENT_DRAW_H
#include "library/rng_truncated_auto.h"
#include "library/ziggurat.h"
#include "sampler/shared/response_coding.h"
namespace mvk {
template <typename G>
[[gnu::always_inline]] inline double draw_latent(G& gen, response_value y,
                                               double m, double s) {
  switch (y) {
    case response_value::one:
      return ZEVUVU::INTERNAL::positive_normal(gen, m, s);
    case response_value::zero:
      return -ZEVUVU::INTERNAL::positive_normal(gen, -m, s);
    default:
      return m + s * ZEVUVU::INTERNAL::standard_normal(gen);
  }
}
}  // namespace mvk
#endif
