#include "library/orthant_normal.h"

#include <algorithm>
#include <cmath>

#include "library/constants.h"
#include "library/distributions.h"

namespace ZEVUVU {

namespace INTERNAL {

namespace {

constexpr int kTerms = 8;  // degree 7

// The distribution function's pieces of x: [-kCdfEnd, 0] in kCdfPieces of
// width 1/8, narrow enough for full precision near 0, where M bends most.
constexpr double kCdfEnd = 38.5;
constexpr double kCdfWidth = 0.125;
constexpr int kCdfPieces = 308;

// The quantile's pieces of r = sqrt(-2 log p), of width 1/2, from
// sqrt(2 log 2) (p = 1/2) to just beyond sqrt(-2 log 1e-300) = 37.17.
constexpr double kQuantileStart = 1.1774100225154747;
constexpr double kQuantileWidth = 0.5;
constexpr int kQuantilePieces = 72;
constexpr double kSmallest = 1e-300;
// The central pieces of p itself, of width 1/256 on [1/64, 1/2], where the
// quantile bends little: most of the lattice's points fall there, and they
// then take neither the logarithm nor the root of r. Against pieces from
// 1/16 of width 1/64, log_lik at p = 5 took 12% less time; pieces from 1/128
// of width 1/512 (a table of 18 KB) saved only 3% more.
constexpr double kCentralStart = 0.015625;
constexpr double kCentralWidth = 1.0 / 256;
constexpr int kCentralPieces = 124;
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

// Piecewise polynomials of degree kTerms - 1 on pieces of width 'width' from
// 'start': the Chebyshev interpolant of f on each piece, in powers of the
// local variable z in [-1, 1].
// The widths are powers of two, so that multiplying by their reciprocals
// (where the inner loop would otherwise wait on two divisions) is exact.
template <int Pieces>
struct piecewise_polynomial {
  double start;
  double width;
  double inverse_width;
  double centre[Pieces];
  double powers[Pieces][kTerms];

  template <typename Function>
  piecewise_polynomial(double first, double piece_width, Function f)
      : start(first), width(piece_width), inverse_width(1 / piece_width) {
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

  // At a point of the pieces (clamped onto the first and last).
  double operator()(double v) const {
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

static_assert(kTerms == 8, "the Estrin scheme above sums eight terms");

const piecewise_polynomial<kCdfPieces>& cdf_factor() {
  static const piecewise_polynomial<kCdfPieces> table(-kCdfEnd, kCdfWidth, [](double x) {
    return std::exp(pnorm2(x, true, true) + 0.5 * x * x);
  });
  return table;
}

const piecewise_polynomial<kQuantilePieces>& quantile_series() {
  static const piecewise_polynomial<kQuantilePieces> table(
      kQuantileStart, kQuantileWidth,
      [](double r) { return refined_quantile(std::exp(-0.5 * r * r)); });
  return table;
}

const piecewise_polynomial<kCentralPieces>& central_quantile_series() {
  static const piecewise_polynomial<kCentralPieces> table(kCentralStart, kCentralWidth,
                                                          refined_quantile);
  return table;
}

}  // namespace

double orthant_normal_cdf(double x) {
  const double t = -std::fabs(x);
  const double lower = t < -kCdfEnd ? 0.0 : std::exp(-0.5 * t * t) * cdf_factor()(t);
  return x > 0 ? 1 - lower : lower;
}

double orthant_normal_quantile(double p) {
  const bool upper = p > 0.5;
  const double q = std::max(kSmallest, upper ? 1 - p : p);
  const double x = q >= kCentralStart ? central_quantile_series()(q)
                                      : quantile_series()(std::sqrt(-2 * std::log(q)));
  return upper ? -x : x;
}

}  // namespace INTERNAL

}  // namespace ZEVUVU
