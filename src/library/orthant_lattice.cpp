#include "library/orthant_lattice.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "library/distributions.h"
#include "library/exceptions.h"

namespace ZEVUVU {

namespace INTERNAL {

namespace {

constexpr double kInverseGoldenRatio = 0.6180339887498949;
constexpr double kOneOverSqrt2Pi = 0.3989422804014327;
// The normal quantile is evaluated on [kTail, 1 - kTail], inside the
// accuracy range of qnorm1.
constexpr double kTail = 1e-17;
// A conditional variance below this ends the factorisation: R is singular.
constexpr double kSmallestVariance = 1e-14;

double normal_cdf(double x) {
  if (std::isinf(x)) return x > 0 ? 1.0 : 0.0;
  return pnorm2(x, true, false);
}

double normal_quantile(double p) { return qnorm1(std::min(std::max(p, kTail), 1 - kTail)); }

double fraction(double x) { return x - std::floor(x); }

// Square roots of the first primes, the generating vector of Richtmyer's
// lattice.
std::vector<double> richtmyer_generator(int dims) {
  std::vector<double> generator;
  for (int candidate = 2; static_cast<int>(generator.size()) < dims; ++candidate) {
    bool prime = true;
    for (int q = 2; q * q <= candidate; ++q) {
      if (candidate % q == 0) {
        prime = false;
        break;
      }
    }
    if (prime) generator.push_back(fraction(std::sqrt(static_cast<double>(candidate))));
  }
  return generator;
}

// E[Z | Z < z] for Z standard normal, p = Phi(z).
double truncated_mean(double z, double p) {
  if (p < 1e-300) return z;
  return -kOneOverSqrt2Pi * std::exp(-0.5 * z * z) / p;
}

}  // namespace

orthant_lattice::orthant_lattice(int max_dim, int points)
    : points_(points),
      generator_(richtmyer_generator(max_dim)),
      shift_(max_dim),
      covariance_(static_cast<std::size_t>(max_dim) * max_dim),
      factor_(static_cast<std::size_t>(max_dim) * max_dim),
      limits_(max_dim),
      draws_(max_dim) {
  if (points < 1) ZEVUVU_RAISE(zevuvu_invalid_arg, "orthant", "points < 1");
  for (int m = 0; m < max_dim; ++m) shift_[m] = fraction((m + 1) * kInverseGoldenRatio);
}

// Cholesky factorisation with the variables reordered as they are factored.
void orthant_lattice::prepare(const double* b, const double* R, int d) {
  dim_ = d;
  double* C = covariance_.data();
  double* L = factor_.data();
  for (int i = 0; i < d; ++i) {
    limits_[i] = b[i];
    C[i * d + i] = 1;
    for (int j = i + 1; j < d; ++j) C[i * d + j] = C[j * d + i] = R[i * d + j];
    for (int j = 0; j < d; ++j) L[i * d + j] = 0;
  }
  for (int i = 0; i < d; ++i) {
    int best = -1;
    double best_probability = 2;
    double best_variance = 0;
    double best_z = 0;
    for (int j = i; j < d; ++j) {
      double variance = C[j * d + j];
      double mean = 0;
      for (int m = 0; m < i; ++m) {
        variance -= L[j * d + m] * L[j * d + m];
        mean += L[j * d + m] * draws_[m];
      }
      if (!(variance > kSmallestVariance)) continue;
      const double z = (limits_[j] - mean) / std::sqrt(variance);
      const double p = normal_cdf(z);
      if (p < best_probability) {
        best = j;
        best_probability = p;
        best_variance = variance;
        best_z = z;
      }
    }
    if (best < 0)
      ZEVUVU_RAISE(zevuvu_invalid_arg, "orthant", "Correlation matrix not positive definite");
    if (best != i) {
      std::swap(limits_[i], limits_[best]);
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
    draws_[i] = truncated_mean(best_z, best_probability);
  }
}

double orthant_lattice::probability(double s) {
  const double* L = factor_.data();
  const int d = dim_;
  double sum = 0;
  for (int n = 1; n <= points_; ++n) {
    double product = 1;
    for (int i = 0; i < d && product > 0; ++i) {
      double mean = 0;
      for (int m = 0; m < i; ++m) mean += L[i * d + m] * draws_[m];
      const double e = normal_cdf((s * limits_[i] - mean) / L[i * d + i]);
      product *= e;
      if (i + 1 < d) {
        const double w = fraction(n * generator_[i] + shift_[i]);
        draws_[i] = normal_quantile((1 - std::fabs(2 * w - 1)) * e);  // baker's map
      }
    }
    sum += product;
  }
  return sum / points_;
}

}  // namespace INTERNAL

}  // namespace ZEVUVU
