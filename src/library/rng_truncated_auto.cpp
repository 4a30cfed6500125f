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
// The methods are templates over the generator in rng_truncated_auto.h,
// with positive_normal(), the model-fit sampler's draw on a half-line.
// Nothing is allocated and no message is built on a successful draw.

#include "library/rng_truncated_auto.h"

#include <cmath>

#include "library/exceptions.h"
#include "library/rng.h"

namespace ZEVUVU {

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void raise_invalid(const char* function,
                                                         unsigned int line,
                                                         const char* message) {
  raise_error<zevuvu_invalid_arg>("rng", function, line, message);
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
  return INTERNAL::truncated_normal(*this, mean, sd, lower, upper);
}

}  // namespace ZEVUVU
