// Layer tables of the ziggurat draws (see ziggurat.h).
#include "library/ziggurat.h"

#include <cmath>

#include "library/constants.h"

namespace ZEVUVU {
namespace INTERNAL {

namespace {

// Tail starts of Marsaglia and Tsang (2000) for 128 normal and 256
// exponential layers: with them the layers built below close at the mode,
// f(x[N - 1]) + v / x[N - 1] = 1 to about 1e-12.
constexpr double kNormalTailStart = 3.442619855899;
constexpr double kExponentialTailStart = 7.697117470131487;

double half_normal_density(double x) { return std::exp(-0.5 * x * x); }
double half_normal_inverse(double y) { return std::sqrt(-2.0 * std::log(y)); }
// Integral of exp(-x^2 / 2) from r to infinity.
double half_normal_tail(double r) {
  return std::sqrt(kPi / 2.0) * std::erfc(r / kSqrt2);
}

double exponential_density(double x) { return std::exp(-x); }
double exponential_inverse(double y) { return -std::log(y); }
double exponential_tail(double r) { return std::exp(-r); }

// Layers of equal area v = r f(r) + tail(r), stacked upwards from the base:
// each layer's top edge f(x[i + 1]) lies v / x[i] above its bottom edge.
template <int N, typename Density, typename Inverse, typename Tail>
ziggurat_layers<N> build_layers(double r, Density density, Inverse inverse,
                                Tail tail) {
  ziggurat_layers<N> z{};
  z.r = r;
  z.area = r * density(r) + tail(r);
  z.x[0] = z.area / density(r);
  z.x[1] = r;
  for (int i = 1; i < N - 1; ++i) {
    z.x[i + 1] = inverse(density(z.x[i]) + z.area / z.x[i]);
  }
  z.x[N] = 0.0;
  z.f[0] = 0.0;  // the base layer rests on the axis; its tail replaces a wedge
  for (int i = 1; i < N; ++i) z.f[i] = density(z.x[i]);
  z.f[N] = 1.0;
  return z;
}

}  // namespace

ziggurat_layers<kNormalLayers> build_normal_layers() {
  return build_layers<kNormalLayers>(kNormalTailStart, half_normal_density,
                                     half_normal_inverse, half_normal_tail);
}

ziggurat_layers<kExponentialLayers> build_exponential_layers() {
  return build_layers<kExponentialLayers>(kExponentialTailStart,
                                          exponential_density,
                                          exponential_inverse, exponential_tail);
}

}  // namespace INTERNAL
}  // namespace ZEVUVU
