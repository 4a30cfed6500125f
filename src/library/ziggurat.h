// Standard normal and standard exponential draws by the ziggurat method of
// Marsaglia and Tsang ("The ziggurat method for generating random variables",
// Journal of Statistical Software 5(8), 2000), for the samplers that need
// many cheap normals or exponentials (the truncated normal of
// rng_truncated_auto.cpp).
//
// The density (exp(-x^2/2) on x >= 0, or exp(-x)) is covered by N horizontal
// layers of equal area v: layer i spans [0, x[i]] between the heights f[i] =
// f(x[i]) and f[i + 1], with x[0] = v / f(r) standing for the base layer
// (the rectangle under f(r) plus the tail beyond r) and x[N] = 0, f[N] = 1.
// A draw picks a layer and a point x uniformly across it. A point left of
// x[i + 1] lies under the density and is returned at once, which happens in
// about 99% of draws; otherwise the base layer draws from the tail and the
// other layers test the wedge between the rectangle and the curve.
//
// The layer (and for the normal the sign) comes from the leading bits of one
// uniform and the position across the layer from the remaining bits of the
// same uniform. The two are separate bit fields, so they are independent
// (Doornik, "An improved ziggurat method to generate normal random samples",
// 2005, shows the dependence that arises when they overlap). With a 32-bit
// uniform the position keeps 24 bits.
//
// The tables are built at their first use (a function-local static, so
// draws made during static initialisation find them built as well).
#ifndef ZEVUVU_ZIGGURAT_H
#define ZEVUVU_ZIGGURAT_H

#include <cmath>

namespace ZEVUVU {
namespace INTERNAL {

template <int N>
struct ziggurat_layers {
  double x[N + 1];  // right edges; x[0] is the base layer's equivalent width
  double f[N + 1];  // f[i] = density at x[i], f[N] = 1
  double r;         // start of the tail
  double area;      // area v of every layer
};

// 128 layers for the half-normal, 256 for the exponential, as Marsaglia and
// Tsang use them.
constexpr int kNormalLayers = 128;
constexpr int kExponentialLayers = 256;

// The tables, built once by build_normal_layers() and
// build_exponential_layers() (ziggurat.cpp) at the first call. Inline, so
// that a draw reads them after one check of the initialisation guard rather
// than through a call.
ziggurat_layers<kNormalLayers> build_normal_layers();
ziggurat_layers<kExponentialLayers> build_exponential_layers();

inline const ziggurat_layers<kNormalLayers>& normal_ziggurat() {
  static const ziggurat_layers<kNormalLayers> z = build_normal_layers();
  return z;
}

inline const ziggurat_layers<kExponentialLayers>& exponential_ziggurat() {
  static const ziggurat_layers<kExponentialLayers> z = build_exponential_layers();
  return z;
}

// Every draw below takes a generator of any type G with a member
// `double runif()`: the abstract `rng` (a virtual call per uniform), or a
// concrete final generator whose uniforms the compiler inlines into the
// loops of the caller (lecuyer.h).

// Marsaglia's (1964) draw from the normal tail beyond r: repeat
// a = -ln(U1) / r, b = -ln(U2) until 2b > a^2, return r + a.
template <typename G>
double normal_tail(G& gen, double r) {
  for (;;) {
    const double a = -std::log(gen.runif()) / r;
    const double b = -std::log(gen.runif());
    if (2.0 * b > a * a) return r + a;
  }
}

// The rare paths, out of line: the point x of layer i lies right of
// x[i + 1]. normal_edge returns true and sets `draw` (a magnitude) when the
// point is accepted or, in the base layer, a tail draw replaces it;
// exponential_edge does the same for the wedges of layers 1 and up (its tail
// is handled by the caller). False: the draw must start over.
template <typename G>
[[gnu::noinline, gnu::cold]] bool normal_edge(G& gen, int layer, double x,
                                              double& draw) {
  const ziggurat_layers<kNormalLayers>& z = normal_ziggurat();
  if (layer == 0) {
    draw = normal_tail(gen, z.r);
    return true;
  }
  const double height = z.f[layer] + gen.runif() * (z.f[layer + 1] - z.f[layer]);
  if (height < std::exp(-0.5 * x * x)) {
    draw = x;
    return true;
  }
  return false;
}

template <typename G>
[[gnu::noinline, gnu::cold]] bool exponential_edge(G& gen, int layer, double x,
                                                   double& draw) {
  const ziggurat_layers<kExponentialLayers>& z = exponential_ziggurat();
  const double height = z.f[layer] + gen.runif() * (z.f[layer + 1] - z.f[layer]);
  if (height < std::exp(-x)) {
    draw = x;
    return true;
  }
  return false;
}

// The layer index (times 2 for a sign bit) and the fraction across it from
// one uniform u in (0, 1): u * count, whose integer part is the index and
// whose fractional part the position. A u that rounds u * count up to count
// (possible only for u within 2^-53 of 1) is kept in the last index.
[[gnu::always_inline]] inline int split_uniform(double u, int count,
                                               double& fraction) {
  const double t = u * count;
  int j = static_cast<int>(t);
  if (j >= count) j = count - 1;
  fraction = t - j;
  return j;
}

// |Z| for a standard normal Z.
template <typename G>
[[gnu::always_inline]] inline double half_normal(G& gen) {
  const ziggurat_layers<kNormalLayers>& z = normal_ziggurat();
  for (;;) {
    double fraction;
    const int i = split_uniform(gen.runif(), kNormalLayers, fraction);
    const double x = fraction * z.x[i];
    if (x < z.x[i + 1]) return x;
    double draw;
    if (normal_edge(gen, i, x, draw)) return draw;
  }
}

// A standard normal Z as |Z| and its sign (+1 or -1, from the uniform's
// leading bit): a caller may use the magnitude alone as a half-normal. The
// tables are passed in by a caller that draws in a loop, which then checks
// their initialisation once rather than per attempt.
template <typename G>
[[gnu::always_inline]] inline double normal_magnitude(
    G& gen, const ziggurat_layers<kNormalLayers>& z, double& sign) {
  for (;;) {
    double fraction;
    const int j = split_uniform(gen.runif(), 2 * kNormalLayers, fraction);
    const int i = j & (kNormalLayers - 1);
    const double x = fraction * z.x[i];
    // The sign as a factor, not a branch: it is a coin flip.
    sign = 1.0 - 2.0 * static_cast<double>((j / kNormalLayers) & 1);
    if (x < z.x[i + 1]) return x;
    double draw;
    if (normal_edge(gen, i, x, draw)) return draw;
  }
}

template <typename G>
[[gnu::always_inline]] inline double normal_magnitude(G& gen, double& sign) {
  return normal_magnitude(gen, normal_ziggurat(), sign);
}

// A standard normal.
template <typename G>
[[gnu::always_inline]] inline double standard_normal(G& gen) {
  double sign;
  const double magnitude = normal_magnitude(gen, sign);
  return sign * magnitude;
}

// A standard exponential (mean 1).
template <typename G>
[[gnu::always_inline]] inline double standard_exponential(G& gen) {
  const ziggurat_layers<kExponentialLayers>& z = exponential_ziggurat();
  double offset = 0.0;  // r for every pass through the tail (memorylessness)
  for (;;) {
    double fraction;
    const int i = split_uniform(gen.runif(), kExponentialLayers, fraction);
    const double x = fraction * z.x[i];
    if (x < z.x[i + 1]) return offset + x;
    if (i == 0) {
      offset += z.r;
      continue;
    }
    double draw;
    if (exponential_edge(gen, i, x, draw)) return offset + draw;
  }
}

}  // namespace INTERNAL
}  // namespace ZEVUVU

#endif  // ZEVUVU_ZIGGURAT_H
