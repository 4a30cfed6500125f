// The exact distribution function of a truncated normal, for goodness-of-fit
// tests of the truncated normal samplers, accurate however far out in a tail
// the interval lies.
//
// Intervals within 5 standard deviations of the mean are handled with erfc,
// on the side away from the mean so that tail intervals keep their relative
// accuracy. Beyond 5 the tail probability Q(z) = phi(z) R(z) is written with
// Mills' ratio R, evaluated by its continued fraction
//   R(z) = 1 / (z + 1 / (z + 2 / (z + 3 / (z + ...)))),
// so that ratios of tail probabilities neither underflow nor lose digits
// (erfc underflows beyond about 37 standard deviations).
#ifndef MORVAK_TESTS_SUPPORT_TRUNCATED_NORMAL_H
#define MORVAK_TESTS_SUPPORT_TRUNCATED_NORMAL_H

#include <cmath>

namespace morvak_test {

// Mills' ratio Q(z) / phi(z) for z >= 5, by the continued fraction taken to
// a depth that is exact in double precision there.
inline double mills_ratio(double z) {
  double r = z;
  for (int k = 200; k >= 1; --k) r = z + k / r;
  return 1.0 / r;
}

// P(Z > z | Z > a) for the standard normal and z >= a >= 5.
inline double far_tail_ratio(double z, double a) {
  if (std::isinf(z)) return 0.0;
  return std::exp(-0.5 * (z - a) * (z + a)) * mills_ratio(z) / mills_ratio(a);
}

// Distribution function at x of the normal with mean m and standard
// deviation s truncated to [a, b]; either bound may be infinite.
inline double truncated_normal_cdf(double x, double m, double s, double a,
                                   double b) {
  if (x <= a) return 0.0;
  if (x >= b) return 1.0;
  const double za = (a - m) / s, zb = (b - m) / s, zx = (x - m) / s;
  if (za >= 5.0) {
    return (1.0 - far_tail_ratio(zx, za)) / (1.0 - far_tail_ratio(zb, za));
  }
  if (zb <= -5.0) {
    // The mirror image: -Z restricted to [-zb, -za].
    const double beyond_a = far_tail_ratio(-za, -zb);
    return (far_tail_ratio(-zx, -zb) - beyond_a) / (1.0 - beyond_a);
  }
  const double r2 = std::sqrt(2.0);
  if (za > 0.0) {
    const double sa = std::erfc(za / r2);
    return (sa - std::erfc(zx / r2)) / (sa - std::erfc(zb / r2));
  }
  const double fa = std::erfc(-za / r2);
  return (std::erfc(-zx / r2) - fa) / (std::erfc(-zb / r2) - fa);
}

}  // namespace morvak_test

#endif  // MORVAK_TESTS_SUPPORT_TRUNCATED_NORMAL_H
