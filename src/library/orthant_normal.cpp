#include "library/orthant_normal.h"

#include <cmath>

#include "library/constants.h"
#include "library/distributions.h"

namespace ZEVUVU {

namespace INTERNAL {

namespace {

constexpr double kCdfWidth = 0.125;
constexpr double kQuantileStart = 1.1774100225154747;
constexpr double kQuantileWidth = 0.5;
constexpr double kCentralWidth = 1.0 / 256;
constexpr double kCentralCdfWidth = 1.0 / 16;
// qnorm1 holds about eight digits on [kQnormTail, 1 - kQnormTail]: a start
// for Newton's method.
constexpr double kQnormTail = 1e-19;

// Phi^-1(p) for 0 < p <= 1/2 to full precision: qnorm1 (or, below its range,
// the tail's asymptotic start -sqrt(2 L - log(2 L) - log(2 pi)), L = -log p)
// and three Newton steps on log Phi(x) = log p, whose step
// (log Phi - log p) Phi / phi is bounded by the Mills ratio.
double refined_quantile(double p) {
  const double log_p = std::log(p);
  double x;
  if (p >= kQnormTail) {
    x = qnorm1(p);
  } else {
    const double two_l = -2 * log_p;
    x = -std::sqrt(two_l - std::log(two_l) - 2 * kLnSqrt2Pi);
  }
  for (int step = 0; step < 3; ++step) {
    const double log_cdf = pnorm2(x, true, true);
    const double log_density = -0.5 * x * x - kLnSqrt2Pi;
    x -= (log_cdf - log_p) * std::exp(log_cdf - log_density);
  }
  return x;
}

}  // namespace

template <int Pieces>
piecewise_polynomial<Pieces>::piecewise_polynomial(double first, double piece_width,
                                                   double (*f)(double))
    : start(first), width(piece_width), inverse_width(1 / piece_width) {
  constexpr int kTerms = kOrthantTerms;
  // chebyshev[k][j]: the coefficient of z^j in T_k(z).
  double chebyshev[kTerms][kTerms] = {};
  chebyshev[0][0] = 1;
  chebyshev[1][1] = 1;
  for (int k = 2; k < kTerms; ++k) {
    for (int j = 0; j < kTerms; ++j)
      chebyshev[k][j] = (j > 0 ? 2 * chebyshev[k - 1][j - 1] : 0.0) - chebyshev[k - 2][j];
  }
  for (int piece = 0; piece < Pieces; ++piece) {
    centre[piece] = start + (piece + 0.5) * width;
    double values[kTerms];
    for (int m = 0; m < kTerms; ++m)
      values[m] = f(centre[piece] + 0.5 * width * std::cos(kPi * (m + 0.5) / kTerms));
    for (int j = 0; j < kTerms; ++j) powers[piece][j] = 0;
    for (int k = 0; k < kTerms; ++k) {
      double sum = 0;
      for (int m = 0; m < kTerms; ++m) sum += values[m] * std::cos(kPi * k * (m + 0.5) / kTerms);
      const double coefficient = (k == 0 ? 1.0 : 2.0) * sum / kTerms;
      for (int j = 0; j <= k; ++j) powers[piece][j] += coefficient * chebyshev[k][j];
    }
  }
}

orthant_normal_tables::orthant_normal_tables()
    : cdf_factor(-kOrthantCdfEnd, kCdfWidth,
                 [](double x) { return std::exp(pnorm2(x, true, true) + 0.5 * x * x); }),
      quantile_series(kQuantileStart, kQuantileWidth,
                      [](double r) { return refined_quantile(std::exp(-0.5 * r * r)); }),
      central_quantile_series(kOrthantCentralStart, kCentralWidth, refined_quantile),
      central_cdf(-kOrthantCentralCdfEnd, kCentralCdfWidth,
                  [](double x) { return pnorm2(x, true, false); }) {}

const orthant_normal_tables& orthant_normal_tables::get() {
  static const orthant_normal_tables tables;
  return tables;
}

}  // namespace INTERNAL

}  // namespace ZEVUVU
