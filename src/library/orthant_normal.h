// The standard normal distribution function and quantile made for the inner
// loop of the lattice orthant integrals, which evaluate both once per point
// and variable, each waiting for the other: short chains of operations
// matter more there than anything else.
//
// Phi(x) for x <= 0 is exp(-x^2 / 2) M(x), with M(x) = Phi(x) exp(x^2 / 2)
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

namespace ZEVUVU {

namespace INTERNAL {

// Phi(x); 0 below -38.5 (where Phi is below 1e-300), 1 above 38.5.
double orthant_normal_cdf(double x);

// Phi^-1(p) for 0 <= p <= 1 - 2^-53; p below 1e-300 is taken as 1e-300.
double orthant_normal_quantile(double p);

}  // namespace INTERNAL

}  // namespace ZEVUVU

#endif  // ZEVUVU_ORTHANT_NORMAL_H
