#include "library/orthant_lattice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "library/constants.h"
#include "library/distributions.h"
#include "library/exceptions.h"
#include "library/orthant_lattice_rules.h"
#include "library/orthant_normal.h"
#include "library/work_poll.h"

namespace ZEVUVU {

namespace INTERNAL {

namespace {

// A conditional variance below this ends the factorisation: R is singular.
constexpr double kSmallestVariance = 1e-14;
// Rules of at most 2^20 points per shift: eight million points in all, a few
// seconds at d = 10, enough for 1e-6 at d = 8 into the far tails.
constexpr int kLargestLevel = kLatticeMaxLevel;
// t: the mixing variable's map is tabulated at the points of the rules of up
// to 2^12 points per shift, which most probabilities stop at, and computed
// at each point of the larger ones.
constexpr int kTabulatedLevel = 12;
constexpr unsigned kTabulatedRule = 1u << kTabulatedLevel;
// The integral is the mean over kShifts shifted copies of each rule, and
// their spread estimates its error: the rules stop once
// kErrorFactor times the standard error is below the tolerance times the
// result.
constexpr int kShifts = 8;
constexpr double kErrorFactor = 3;
// Points evaluated side by side; divides every rule's number of new points.
constexpr int kGroup = 4;

double normal_cdf(double x) { return orthant_normal_cdf(x); }

double fraction(double x) { return x - std::floor(x); }

// Uniform numbers in [0, 1) with 53 bits by SplitMix64 (Steele, Lea and
// Flood, "Fast splittable pseudorandom number generators", OOPSLA 2014).
constexpr std::uint64_t kShiftSeed = 0x6d6f72766b6c6174ULL;
double split_mix(std::uint64_t* state) {
  std::uint64_t z = (*state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

// E[Z | Z < z] for Z standard normal, p = Phi(z).
double truncated_mean(double z, double p) {
  if (p < 1e-300) return z;
  return -kOneOverSqrt2Pi * std::exp(-0.5 * z * z) / p;
}

// Phi(hi) - Phi(lo) for lo <= hi, from the tail nearer to both limits so
// that the difference keeps its relative accuracy.
double interval_probability(double lo, double hi) {
  if (lo > 0) return normal_cdf(-lo) - normal_cdf(-hi);
  return normal_cdf(hi) - normal_cdf(lo);
}

double normal_density(double x) { return kOneOverSqrt2Pi * std::exp(-0.5 * x * x); }

// E[Z | lo < Z <= hi] for Z standard normal, p = P(lo < Z <= hi); for a
// vanishing p the limit nearer to the mode.
double truncated_mean(double lo, double hi, double p) {
  if (p < 1e-300) return lo > 0 ? lo : (hi < 0 ? hi : 0.0);
  return (normal_density(lo) - normal_density(hi)) / p;
}

// The generating vector's component j; past the table, odd multipliers
// spread by Fibonacci hashing (variables that far down the order carry
// little of the integral): the top bits of the hash below 2^kLatticeBaseLevel,
// the next ones above it.
unsigned generator_component(int j) {
  if (j < kLatticeComponents) return kLatticeGenerator[j];
  const unsigned spread = static_cast<unsigned>(j) * 2654435761u;
  const unsigned base = (spread >> (32 - kLatticeBaseLevel)) | 1u;
  const unsigned extension = (spread >> (32 - kLatticeMaxLevel)) &
                             ((1u << (kLatticeMaxLevel - kLatticeBaseLevel)) - 1u);
  return base | (extension << kLatticeBaseLevel);
}

}  // namespace

orthant_lattice::orthant_lattice(double df, int max_dim, double tolerance)
    : df_(df),
      tolerance_(tolerance),
      generator_(max_dim + 1),
      shift_(static_cast<std::size_t>(kShifts) * (max_dim + 1)),
      covariance_(static_cast<std::size_t>(max_dim) * max_dim),
      factor_(static_cast<std::size_t>(max_dim) * max_dim),
      limits_(max_dim),
      lower_(max_dim),
      draws_(static_cast<std::size_t>(kGroup) * max_dim) {
  if (max_dim < 1) ZEVUVU_RAISE(zevuvu_invalid_arg, "orthant", "max_dim < 1");
  if (!(tolerance > 0)) ZEVUVU_RAISE(zevuvu_invalid_arg, "orthant", "tolerance not > 0");
  // The shifts are pseudo-random numbers from a fixed seed: shifts with a
  // structure of their own (a Kronecker sequence, say) can make two shifted
  // copies of a rule nearly coincide, and their spread then understates the
  // error.
  std::uint64_t state = kShiftSeed;
  for (int q = 0; q < kShifts; ++q) {
    for (int j = 0; j <= max_dim; ++j) shift_[q * (max_dim + 1) + j] = split_mix(&state);
  }
  for (int j = 0; j <= max_dim; ++j) generator_[j] = generator_component(j);
  if (df > 0) {
    scales_.assign(2 * static_cast<std::size_t>(kShifts) * kTabulatedRule,
                   std::numeric_limits<double>::quiet_NaN());
    mixing_constant_ = std::log(2.0) + 0.5 * df * std::log(0.5 * df) - lngammafn(0.5 * df);
  }
}

// The lower limits go in first; the factorisation below then takes them.
void orthant_lattice::prepare(const double* a, const double* b, const double* R, int d) {
  if (a != nullptr) {
    if (d < 0 || d > static_cast<int>(lower_.size()))
      ZEVUVU_RAISE(zevuvu_invalid_arg, "orthant", "Dimension out of range");
    std::copy(a, a + d, lower_.begin());
  }
  lower_given_ = a != nullptr;
  prepare(b, R, d);
}

// Cholesky factorisation with the variables reordered as they are factored.
void orthant_lattice::prepare(const double* b, const double* R, int d) {
  dim_ = d;
  rectangle_ = lower_given_;
  lower_given_ = false;
  double* C = covariance_.data();
  double* L = factor_.data();
  for (int i = 0; i < d; ++i) {
    limits_[i] = b[i];
    if (!rectangle_) lower_[i] = -std::numeric_limits<double>::infinity();
    C[i * d + i] = 1;
    for (int j = i + 1; j < d; ++j) C[i * d + j] = C[j * d + i] = R[i * d + j];
    for (int j = 0; j < d; ++j) L[i * d + j] = 0;
  }
  for (int i = 0; i < d; ++i) {
    int best = -1;
    double best_probability = 2;
    double best_variance = 0;
    double best_z = 0;
    double best_lower = 0;
    for (int j = i; j < d; ++j) {
      double variance = C[j * d + j];
      double mean = 0;
      for (int m = 0; m < i; ++m) {
        variance -= L[j * d + m] * L[j * d + m];
        mean += L[j * d + m] * draws_[m];
      }
      if (!(variance > kSmallestVariance)) continue;
      const double z = (limits_[j] - mean) / std::sqrt(variance);
      double p, z_lower = 0;
      if (rectangle_) {
        z_lower = (lower_[j] - mean) / std::sqrt(variance);
        p = interval_probability(z_lower, z);
      } else {
        p = normal_cdf(z);
      }
      if (p < best_probability) {
        best = j;
        best_probability = p;
        best_variance = variance;
        best_z = z;
        best_lower = z_lower;
      }
    }
    if (best < 0)
      ZEVUVU_RAISE(zevuvu_invalid_arg, "orthant", "Correlation matrix not positive definite");
    if (best != i) {
      std::swap(limits_[i], limits_[best]);
      std::swap(lower_[i], lower_[best]);
      for (int m = 0; m < d; ++m) std::swap(C[i * d + m], C[best * d + m]);
      for (int m = 0; m < d; ++m) std::swap(C[m * d + i], C[m * d + best]);
      for (int m = 0; m < i; ++m) std::swap(L[i * d + m], L[best * d + m]);
    }
    const double pivot = std::sqrt(best_variance);
    L[i * d + i] = pivot;
    for (int k = i + 1; k < d; ++k) {
      double s = C[k * d + i];
      for (int m = 0; m < i; ++m) s -= L[k * d + m] * L[i * d + m];
      L[k * d + i] = s / pivot;
    }
    draws_[i] = rectangle_ ? truncated_mean(best_lower, best_z, best_probability)
                           : truncated_mean(best_z, best_probability);
  }
  // Each row over its diagonal: the conditional limit of variable i is then
  // limits_[i] - sum_m L[i, m] y_m with unit variance.
  for (int i = 0; i < d; ++i) {
    const double pivot = L[i * d + i];
    limits_[i] /= pivot;
    lower_[i] /= pivot;
    for (int m = 0; m < i; ++m) L[i * d + m] /= pivot;
  }
  if (df_ > 0) {
    if (rectangle_ && std::isfinite(lower_[0]))
      centre_mixing_interval();
    else
      centre_mixing();
  }
}

// The mixing coordinate t in (0, 1) maps to y = log s = c + w logit(t), and
// the integrand is weighted by the density of y over that of the map,
// f(y) dy / dt = f(y) w / (t (1 - t)), with f(y) = 2 (df/2)^(df/2) /
// Gamma(df/2) exp(df y - df e^(2y) / 2). Near t = 0 the weighted integrand
// goes as t^(df w - 1) = t for w = 2 / df, near t = 1 faster than any power:
// a smooth function that vanishes at both ends, which the lattice integrates
// well (mapping t to s by the inverse distribution function instead leaves
// singular derivatives at both ends). The centre c is set by prepare().
// Per point k of the rule of 2^level points: w logit(t) and the logarithm of
// the constant of f times w / (t (1 - t)), tabulated for the smaller rules.
double orthant_lattice::mixing_scale(int shift, unsigned k, int level, double* weight) {
  const double df = df_;
  double terms[2];
  const double* map = terms;
  auto compute = [&](double* out) {
    const double w = 2 / df;
    const double x = fraction(std::ldexp(static_cast<double>(k), -level) +
                              shift_[static_cast<std::size_t>(shift) * generator_.size()]);
    const double t = 1 - std::fabs(2 * x - 1);
    out[0] = w * (std::log(t) - std::log1p(-t));
    out[1] = mixing_constant_ + std::log(w / (t * (1 - t)));
  };
  if (level <= kTabulatedLevel) {
    double* slot = scales_.data() + 2 * (static_cast<std::size_t>(shift) * kTabulatedRule +
                                         (k << (kTabulatedLevel - level)));
    if (std::isnan(slot[0])) compute(slot);
    map = slot;
  } else {
    compute(terms);
  }
  const double y = centre_ + map[0];
  const double s = std::exp(y);
  *weight = std::exp(map[1] + df * y - 0.5 * df * s * s);
  return s;
}

// The centre of the mixing map: the mode of f(y) Phi(e^y a) for the first
// variable's limit a, which carries most of the integrand's dependence on s
// (far in the lower tail the probability comes from small s, the t's heavy
// tails). Newton's method in y from 0; with lambda = phi / Phi at x = e^y a
// the derivative is df (1 - e^(2y)) + x lambda.
void orthant_lattice::centre_mixing() {
  const double df = df_;
  const double a = limits_[0];
  double y = 0;
  for (int iteration = 0; iteration < 20; ++iteration) {
    const double s = std::exp(y);
    const double x = s * a;
    const double cdf = normal_cdf(x);
    const double lambda = cdf > 0 ? kOneOverSqrt2Pi * std::exp(-0.5 * x * x) / cdf : -x;
    const double slope = df * (1 - s * s) + x * lambda;
    const double curvature = -2 * df * s * s + x * lambda - x * x * lambda * (x + lambda);
    if (!(curvature < 0)) break;
    const double step = std::max(-1.0, std::min(1.0, slope / curvature));
    y -= step;
    if (std::fabs(step) < 1e-6) break;
  }
  centre_ = y;
}

// The same for a first variable with two finite limits a < b: the mode of
// f(y) (Phi(e^y b) - Phi(e^y a)), whose log has the derivative
// df (1 - e^(2y)) + (x_b phi(x_b) - x_a phi(x_a)) / (Phi(x_b) - Phi(x_a)),
// x = e^y times the limit; Newton's method with the second derivative by a
// central difference.
void orthant_lattice::centre_mixing_interval() {
  const double df = df_;
  const double a = lower_[0];
  const double b = limits_[0];
  auto slope = [&](double y) {
    const double s = std::exp(y);
    const double xa = s * a, xb = s * b;
    const double p = interval_probability(xa, xb);
    const double flow = xb * normal_density(xb) - xa * normal_density(xa);
    return df * (1 - s * s) + (p > 0 ? flow / p : (xa > 0 ? -xa * xa : -xb * xb));
  };
  constexpr double kStep = 1e-4;
  double y = 0;
  for (int iteration = 0; iteration < 20; ++iteration) {
    const double g = slope(y);
    const double curvature = (slope(y + kStep) - slope(y - kStep)) / (2 * kStep);
    if (!(curvature < 0)) break;
    const double step = std::max(-1.0, std::min(1.0, g / curvature));
    y -= step;
    if (std::fabs(step) < 1e-6) break;
  }
  centre_ = y;
}

// The integrand summed over the points k = first, first + step, ... of the
// rule of 2^level points with shift number 'shift'. The points go through
// in groups of kGroup, variable by variable: each point is a chain of
// dependent evaluations (the quantile of one variable enters the limit of
// the next), and independent chains side by side keep the processor busy.
template <bool Rectangle>
double orthant_lattice::sum_points(int level, int shift, unsigned first, unsigned step) {
  const unsigned size = 1u << level;
  const unsigned mask = size - 1;
  const double inverse_size = 1.0 / size;
  const int d = dim_;
  const bool student = df_ > 0;
  const unsigned* z = generator_.data() + (student ? 1 : 0);
  const double* offset = shift_.data() + static_cast<std::size_t>(shift) * generator_.size() +
                         (student ? 1 : 0);
  const double* L = factor_.data();
  const orthant_normal_tables& normal = orthant_normal_tables::get();
  double* y = draws_.data();  // y[g * d + i]: variable i of point g of the group
  double total = 0;
  for (unsigned k0 = first; k0 < size; k0 += kGroup * step) {
    double product[kGroup];
    double scale[kGroup];
    for (int g = 0; g < kGroup; ++g) {
      product[g] = 1;
      const unsigned k = k0 + g * step;
      scale[g] = student ? mixing_scale(shift, k, level, &product[g]) : 1.0;
    }
    for (int i = 0; i < d; ++i) {
      for (int g = 0; g < kGroup; ++g) {
        const double* yg = y + g * d;
        double mean = 0;
        for (int m = 0; m < i; ++m) mean += L[i * d + m] * yg[m];
        if (!Rectangle) {
          const double e = normal.cdf(scale[g] * limits_[i] - mean);
          product[g] *= e;
          if (i + 1 < d) {
            const unsigned k = k0 + g * step;
            const double x = fraction(((k * z[i]) & mask) * inverse_size + offset[i]);
            y[g * d + i] = normal.quantile((1 - std::fabs(2 * x - 1)) * e);  // baker's map
          }
        } else {
          // Phi(hi) - Phi(lo), and the conditioning value drawn from the
          // interval through the tail nearer to it.
          const double lo = scale[g] * lower_[i] - mean;
          const double hi = scale[g] * limits_[i] - mean;
          const bool upper = lo > 0;
          const double from = upper ? normal.cdf(-hi) : normal.cdf(lo);
          const double e = (upper ? normal.cdf(-lo) : normal.cdf(hi)) - from;
          product[g] *= e;
          if (i + 1 < d) {
            const unsigned k = k0 + g * step;
            const double x = fraction(((k * z[i]) & mask) * inverse_size + offset[i]);
            const double u = normal.quantile(from + (1 - std::fabs(2 * x - 1)) * e);
            y[g * d + i] = upper ? -u : u;
          }
        }
      }
    }
    for (int g = 0; g < kGroup; ++g) total += product[g];
    // The host hears of the work done every kStepsPerWorkPoll evaluations
    // (a few milliseconds), however long one probability takes.
    work_ += kGroup * d;
    if (work_ >= kStepsPerWorkPoll) {
      work_ = 0;
      poll_work();
    }
  }
  return total;
}

double orthant_lattice::sum_rule(int level, int shift, unsigned first, unsigned step) {
  return rectangle_ ? sum_points<true>(level, shift, first, step)
                    : sum_points<false>(level, shift, first, step);
}

double orthant_lattice::probability() {
  double totals[kShifts];
  int level = kLatticeMinLevel;
  for (int q = 0; q < kShifts; ++q) totals[q] = sum_rule(level, q, 0, 1);
  for (;;) {
    const double size = static_cast<double>(1u << level);
    double mean = 0;
    for (int q = 0; q < kShifts; ++q) mean += totals[q] / size;
    mean /= kShifts;
    double squares = 0;
    for (int q = 0; q < kShifts; ++q) {
      const double deviation = totals[q] / size - mean;
      squares += deviation * deviation;
    }
    const double standard_error = std::sqrt(squares / (kShifts * (kShifts - 1.0)));
    const bool reached = kErrorFactor * standard_error <= tolerance_ * mean;
    if (reached || level == kLargestLevel) {
      points_ = kShifts << level;
      error_ = standard_error;
      reached_ = reached;
      relative_error_ = mean > 0 ? kErrorFactor * standard_error / mean : 0;
      return mean;
    }
    ++level;
    for (int q = 0; q < kShifts; ++q) totals[q] += sum_rule(level, q, 1, 2);
  }
}

}  // namespace INTERNAL

}  // namespace ZEVUVU
