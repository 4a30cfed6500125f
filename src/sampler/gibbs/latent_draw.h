#ifndef MORVAK_SAMPLER_GIBBS_LATENT_DRAW_H
#define MORVAK_SAMPLER_GIBBS_LATENT_DRAW_H
#include <cmath>
#include <limits>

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

// A latent value in category c >= 1 of an ordinal response, the interval
// (limits[c], limits[c + 1]] (cutpoints.h); the lowest category, z <= 0, is
// a binary zero's.
template <typename G>
[[gnu::noinline]] double draw_category(G& gen, const double* limits, int c, double m,
                                       double s) {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  const double lower = limits[c], upper = limits[c + 1];
  if (!(std::fabs(m) < infinity) || !(s > 0.0 && s < infinity))
    return gen.rtnorm_auto(m, s, lower, upper);  // raises
  if (upper == infinity) return lower + ZEVUVU::INTERNAL::positive_normal(gen, m - lower, s);
  return ZEVUVU::INTERNAL::truncated_normal(gen, m, s, lower, upper);
}
}  // namespace mvk
#endif
