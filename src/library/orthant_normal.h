// The standard normal distribution function and quantile made for the inner
// loop of the lattice orthant integrals, which evaluate both once per point
// and variable, each waiting for the other: short chains of operations
// matter more there than anything else.
//
// Phi(x) for -3 <= x <= 0 is a polynomial of degree 7 on each piece of
// width 1/16; below -3 it is exp(-x^2 / 2) M(x), with M(x) = Phi(x) exp(x^2 / 2)
// smooth and slowly varying (near 1 / (sqrt(2 pi) |x|) far out); M is a
// polynomial of degree 7 on each piece of width 1/8 of [-38.5, 0]. Above 0,
// Phi(x) = 1 - Phi(-x). The relative error is below 1e-12 for x <= 0 down
// to where Phi leaves the normal doubles (x near -37.5).
//
// Phi^-1(p) for p <= 1/2 is a smooth, slowly bending function of
// r = sqrt(-2 log p) (nearly -r + log(r) / r far out), which runs from
// sqrt(2 log 2) at p = 1/2 to 37.2 at p = 1e-300: a polynomial of degree 7 on
// each piece of r of width 1/2; on [1/64, 1/2], where most points fall, one
// of degree 7 on each piece of p itself of width 1/256, which needs neither
// log nor root. Above 1/2, Phi^-1(p) = -Phi^-1(1 - p). The
// absolute error is below 1e-9, far below anything that moves the integrals
// (an error in the quantile only moves the points at which the integrand is
// evaluated, not the integral).
//
// Both are fitted once, at the Chebyshev points of each piece: M to the
// library's pnorm2, the quantile to qnorm1 refined by Newton's method on
// log Phi, and converted to powers of the local variable (well conditioned at
// this degree), summed by Estrin's scheme.
#ifndef ZEVUVU_ORTHANT_NORMAL_H
#define ZEVUVU_ORTHANT_NORMAL_H

#include <algorithm>
#include <cmath>

namespace ZEVUVU {

namespace INTERNAL {

constexpr int kOrthantTerms = 8;  // degree 7

// The distribution function's pieces of x: [-kOrthantCdfEnd, 0] in 308 of
// width 1/8, narrow enough for full precision near 0, where M bends most.
constexpr double kOrthantCdfEnd = 38.5;
// The quantile's pieces of r = sqrt(-2 log p), of width 1/2, from
// sqrt(2 log 2) (p = 1/2) to just beyond sqrt(-2 log 1e-300) = 37.17; and the
// central pieces of p itself, of width 1/256 on [1/64, 1/2], where the
// quantile bends little: most of the lattice's points fall there, and they
// then take neither the logarithm nor the root of r. Against pieces from
// 1/16 of width 1/64, log_lik at p = 5 took 12% less time; pieces from 1/128
// of width 1/512 (a table of 18 KB) saved only 3% more.
constexpr double kOrthantSmallest = 1e-300;
constexpr double kOrthantCentralStart = 0.015625;
// On [-3, 0] Phi itself, in 48 pieces of width 1/16: the points that fall
// there (most) take no exponential.
constexpr double kOrthantCentralCdfEnd = 3.0;

// Piecewise polynomials of degree kOrthantTerms - 1 on pieces of width
// 'width' (a power of two, so that multiplying by its reciprocal, where the
// inner loop would otherwise wait on two divisions, is exact) from 'start':
// the Chebyshev interpolant of f on each piece, in powers of the local
// variable z in [-1, 1].
template <int Pieces>
struct piecewise_polynomial {
  double start;
  double width;
  double inverse_width;
  double centre[Pieces];
  double powers[Pieces][kOrthantTerms];

  piecewise_polynomial(double first, double piece_width, double (*f)(double));

  // At a point of the pieces (clamped onto the first and last).
  [[gnu::always_inline]] double operator()(double v) const {
    const int index = static_cast<int>((v - start) * inverse_width);
    const int piece = std::max(0, std::min(Pieces - 1, index));
    const double z = (v - centre[piece]) * 2 * inverse_width;
    const double* c = powers[piece];
    const double z2 = z * z;
    const double z4 = z2 * z2;
    return (c[0] + c[1] * z) + z2 * (c[2] + c[3] * z) +
           z4 * ((c[4] + c[5] * z) + z2 * (c[6] + c[7] * z));
  }
};

static_assert(kOrthantTerms == 8, "the Estrin scheme above sums eight terms");

// The three tables, fitted once, on first use.
struct orthant_normal_tables {
  piecewise_polynomial<308> cdf_factor;
  piecewise_polynomial<72> quantile_series;
  piecewise_polynomial<124> central_quantile_series;
  piecewise_polynomial<48> central_cdf;

  static const orthant_normal_tables& get();

  // Phi(x); 0 below -38.5 (where Phi is below 1e-300), 1 above 38.5.
  [[gnu::always_inline]] double cdf(double x) const {
    const double t = -std::fabs(x);
    const double lower = t >= -kOrthantCentralCdfEnd ? central_cdf(t)
                         : t < -kOrthantCdfEnd       ? 0.0
                                                     : std::exp(-0.5 * t * t) * cdf_factor(t);
    return x > 0 ? 1 - lower : lower;
  }

  // Phi^-1(p) for 0 <= p <= 1 - 2^-53; p below 1e-300 is taken as 1e-300.
  [[gnu::always_inline]] double quantile(double p) const {
    const bool upper = p > 0.5;
    const double q = std::max(kOrthantSmallest, upper ? 1 - p : p);
    const double x = q >= kOrthantCentralStart ? central_quantile_series(q)
                                               : quantile_series(std::sqrt(-2 * std::log(q)));
    return upper ? -x : x;
  }

 private:
  orthant_normal_tables();
};

// Phi(x) and Phi^-1(p) as above, through the tables.
inline double orthant_normal_cdf(double x) { return orthant_normal_tables::get().cdf(x); }
inline double orthant_normal_quantile(double p) {
  return orthant_normal_tables::get().quantile(p);
}

}  // namespace INTERNAL

}  // namespace ZEVUVU

#endif  // ZEVUVU_ORTHANT_NORMAL_H
