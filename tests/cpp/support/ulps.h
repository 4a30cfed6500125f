// Distance between two doubles in units in the last place, and equality of
// their bits.
#ifndef MORVAK_TESTS_SUPPORT_ULPS_H
#define MORVAK_TESTS_SUPPORT_ULPS_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace morvak_test {

// The number of representable doubles between a and b (0 for +0 and -0,
// infinite when either is NaN).
inline double ulps(double a, double b) {
  auto ordered = [](double d) {
    std::int64_t i;
    std::memcpy(&i, &d, sizeof d);
    return static_cast<double>(i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i);
  };
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::infinity();
  return std::fabs(ordered(a) - ordered(b));
}

// a and b have the same bits (so +0 and -0 differ, and NaN equals NaN of
// the same payload).
inline bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace morvak_test

#endif  // MORVAK_TESTS_SUPPORT_ULPS_H
