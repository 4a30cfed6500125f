// Noncentral hypergeometric variate of the generator class rng.
//
// Fisher's noncentral hypergeometric distribution: the count X in the first
// cell of a 2 x 2 table with row margin n1, n2, first-column margin m1 and
// odds ratio psi, with unnormalised mass
//   f(x) = C(n1, x) C(n2, m1 - x) psi^x,  max(0, m1 - n2) <= x <= min(n1, m1).
// The mass is computed relative to the mode by the ratio recurrence
// f(x) / f(x - 1), optionally only as far as it matters at the requested
// accuracy, and one uniform is inverted by walking outwards from the mode,
// always to the more probable neighbour (Liao & Rosen, "Fast and stable
// algorithms for computing and sampling from the noncentral hypergeometric
// distribution", The American Statistician 55, 2001).

#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include "library/exceptions.h"
#include "library/rng.h"

namespace ZEVUVU {

namespace {

// Largest count that the recurrence can step through one by one in double
// precision (every integer up to 2^53 is exact).
constexpr double kLargestCount = 9007199254740992.0;

inline bool is_count(const double x) {
  return x >= 0.0 && x <= kLargestCount && std::floor(x) == x;
}

inline double sign_of(const double b) {
  return b > 0.0 ? 1.0 : (b < 0.0 ? -1.0 : 0.0);
}

}  // namespace

double rng::rnchypgeom(const double& m1, const double& n1, const double& n2,
                       const double& psi, const double& delta) {
  // Impossible margins would leave the support empty and put the mode
  // outside the working table, so they are refused before anything else.
  if (!is_count(m1) || !is_count(n1) || !is_count(n2)) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng",
                 "m1, n1 and n2 must be whole numbers in [0, 2^53]");
  }
  if (m1 > n1 + n2) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "m1 > n1 + n2");
  }
  if (!(psi > 0.0) || !std::isfinite(psi)) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "psi not positive and finite");
  }
  if (std::isnan(delta)) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "delta is NaN");
  }

  const double ll = (m1 - n2 > 0.0) ? m1 - n2 : 0.0;
  const double uu = (n1 < m1) ? n1 : m1;

  // Mode: the root of the quadratic a x^2 + b x + c that lies in the
  // support, by the numerically stable form of the quadratic formula.
  const double a = psi - 1.0;
  const double b = -((m1 + n1 + 2.0) * psi + n2 - m1);
  const double c = psi * (n1 + 1.0) * (m1 + 1.0);
  const double q = -(b + sign_of(b) * std::sqrt(b * b - 4.0 * a * c)) / 2.0;
  double mode = std::floor(c / q);
  bool exact = delta <= 0.0;
  if (!(mode >= ll && mode <= uu)) {
    mode = std::floor(q / a);
    exact = true;
    // Rounding (or an overflow with an extreme psi) can leave both roots
    // outside the support; the walk then starts from the nearer end and
    // the whole support is computed, which still inverts the exact mass.
    if (!(mode >= ll)) mode = ll;
    if (mode > uu) mode = uu;
  }

  // Working table over the support, f relative to f(mode) = 1; only the
  // entries in [lo, hi] are computed, the others count as 0.
  const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(ll);
  const std::ptrdiff_t top = static_cast<std::ptrdiff_t>(uu);
  const std::ptrdiff_t md = static_cast<std::ptrdiff_t>(mode);
  std::unique_ptr<double[]> table(
      new (std::nothrow) double[static_cast<std::size_t>(top - base + 1)]);
  if (!table) {
    ZEVUVU_RAISE(zevuvu_alloc_error, "rng",
                 compose_message("Failure allocating table of size ",
                                 top - base + 1));
  }
  double* f = table.get() - base;  // f[x] for base <= x <= top

  f[md] = 1.0;
  double s = 1.0;
  std::ptrdiff_t lo = md;
  std::ptrdiff_t hi = md;

  // Ratios f(x) / f(x - 1) and f(x + 1) / f(x).
  auto up = [&](const double x) {
    return (n1 - x + 1.0) * (m1 - x + 1.0) / (x * (n2 - m1 + x)) * psi;
  };
  auto down = [&](const double x) {
    return (n1 - x) * (m1 - x) / ((x + 1.0) * (n2 - m1 + x + 1.0)) * psi;
  };

  if (exact) {
    for (std::ptrdiff_t x = md + 1; x <= top; ++x) {
      f[x] = f[x - 1] * up(static_cast<double>(x));
      s += f[x];
    }
    for (std::ptrdiff_t x = md - 1; x >= base; --x) {
      f[x] = f[x + 1] / down(static_cast<double>(x));
      s += f[x];
    }
    lo = base;
    hi = top;
  } else {
    const double eps = delta / 10.0;
    for (std::ptrdiff_t x = md + 1; x <= top; ++x) {
      const double r = up(static_cast<double>(x));
      f[x] = f[x - 1] * r;
      s += f[x];
      hi = x;
      if (!(f[x] >= eps || r >= 0.8333333333333334)) break;
    }
    for (std::ptrdiff_t x = md - 1; x >= base; --x) {
      const double r = down(static_cast<double>(x));
      f[x] = f[x + 1] / r;
      s += f[x];
      lo = x;
      if (!(f[x] >= eps || r <= 1.2)) break;
    }
  }

  // An overflowing or undefined mass cannot be inverted: the running sum
  // would never reach the uniform.
  if (!std::isfinite(s)) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng",
                 "Mass function overflows or is NaN: no draw possible");
  }

  // Inversion, walking outwards from the mode; ties go upwards.
  const double u = runif();
  double P = f[md] / s;
  if (u <= P) return mode;
  std::ptrdiff_t lower = md - 1;
  std::ptrdiff_t upper = md + 1;
  std::ptrdiff_t last = md;
  while (lower >= lo || upper <= hi) {
    const double fl = (lower >= lo) ? f[lower] : 0.0;
    const double fu = (upper <= hi) ? f[upper] : 0.0;
    // Past the computed terms above only zeros remain, so the walk goes on
    // downwards (the terms left there are zero as well when fl is zero).
    if (fl > fu || upper > hi) {
      P += fl / s;
      if (u <= P) return static_cast<double>(lower);
      last = lower;
      --lower;
    } else {
      P += fu / s;
      if (u <= P) return static_cast<double>(upper);
      last = upper;
      ++upper;
    }
  }
  // Every computed term has been added and rounding left the sum a few
  // units short of the uniform: the draw belongs to the last term added.
  return static_cast<double>(last);
}

}  // namespace ZEVUVU
