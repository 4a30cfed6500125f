#include "library/student_cdf.h"

#include <algorithm>
#include <cmath>

#include "library/constants.h"
#include "library/distributions.h"
#include "library/exceptions.h"

namespace ZEVUVU {

namespace {

// Terms after the last one above this size relative to the leading one are
// dropped: the fitted coefficients end in rounding noise near 2e-16.
constexpr double kNegligible = 1e-15;
// A piece with a term above kNegligible among the last quarter of the
// fitted ones has not converged.
constexpr int kConvergedBy = 3 * student_cdf::kTerms / 4;

// H(u) = P(T <= x(u)) / y^(df/2) for u in [-1, 0), summed to full
// precision: from the series in u^2 for |u| below min(0.3, 1.5 / sqrt(df)),
// where P(T <= x) is not small enough for the two terms to cancel, and from
// the series in y = 1 - u^2 beyond, where its terms fall off at least as
// fast as 0.91^n.
double fitted_h(double u, double df) {
  const double a = 0.5 * df;
  const double y = (1 - u) * (1 + u);
  if (-u < std::min(0.3, 1.5 / std::sqrt(df))) {
    // F(1/2, 1 - a; 3/2; u^2) = y^a F(1, a + 1/2; 3/2; u^2) (Euler's
    // transformation), whose terms are all positive.
    const double c = std::exp(lngammafn(a + 0.5) - lngammafn(a)) / std::sqrt(df * kPi);
    const double u2 = u * u;
    double term = 1;
    double sum = 1;
    for (int n = 0; n < 100000; ++n) {
      term *= (a + 0.5 + n) / (1.5 + n) * u2;
      sum += term;
      if (term < 1e-18 * sum) break;
    }
    return 0.5 / std::pow(y, a) + c * std::sqrt(df) * u * sum;
  }
  // sum_n ((1/2)_n / n!) y^n / (a + n), divided by 2 B(a, 1/2).
  double coefficient = 1;  // (1/2)_n / n! y^n
  double sum = 1 / a;
  for (int n = 0; n < 100000; ++n) {
    coefficient *= (0.5 + n) / (n + 1) * y;
    const double term = coefficient / (a + n + 1);
    sum += term;
    if (term < 1e-18 * sum) break;
  }
  return sum / (2 * std::exp(lnbetafn(a, 0.5)));
}

}  // namespace

student_cdf::student_cdf(double df) : df_(df), converged_(true), terms_(), coefficients_() {
  if (!(df > 0)) ZEVUVU_RAISE(zevuvu_invalid_arg, "student_cdf", "df <= 0");
  for (int piece = 0; piece < kPieces; ++piece) {
    // H at the Chebyshev points z_m of [-1, 1], mapped onto the piece.
    const double lower = -1 + static_cast<double>(piece) / kPieces;
    const double half = 0.5 / kPieces;
    double h[kTerms];
    for (int m = 0; m < kTerms; ++m) {
      const double z = std::cos(kPi * (m + 0.5) / kTerms);
      h[m] = fitted_h(lower + half * (z + 1), df);
    }
    double* c = coefficients_[piece];
    for (int k = 0; k < kTerms; ++k) {
      double sum = 0;
      for (int m = 0; m < kTerms; ++m) sum += h[m] * std::cos(kPi * k * (m + 0.5) / kTerms);
      c[k] = 2.0 * sum / kTerms;
    }
    int& terms = terms_[piece];
    terms = kTerms;
    while (terms > 1 && std::fabs(c[terms - 1]) <= kNegligible * std::fabs(c[0])) --terms;
    if (terms > kConvergedBy) converged_ = false;
  }
}

double student_cdf::series(double u) const {
  const int piece = std::min(kPieces - 1, static_cast<int>((u + 1) * kPieces));
  const double lower = -1 + static_cast<double>(piece) / kPieces;
  const double z = 2 * kPieces * (u - lower) - 1;
  const double* c = coefficients_[piece];
  // Clenshaw's recurrence for c_0 / 2 + sum_k c_k T_k(z).
  double next = 0;
  double after = 0;
  for (int k = terms_[piece] - 1; k >= 1; --k) {
    const double current = 2 * z * next - after + c[k];
    after = next;
    next = current;
  }
  return z * next - after + 0.5 * c[0];
}

double student_cdf::weighted_lower_tail(double x, double log_factor) const {
  if (!converged_) return std::exp(log_factor) * pt(x, df_);
  const double q = df_ + x * x;
  return std::exp(log_factor + 0.5 * df_ * std::log(df_ / q)) * series(x / std::sqrt(q));
}

double student_cdf::operator()(double x) const {
  if (std::isnan(x)) return x;
  if (std::isinf(x)) return x > 0 ? 1.0 : 0.0;
  return x <= 0 ? weighted_lower_tail(x, 0.0) : 1.0 - weighted_lower_tail(-x, 0.0);
}

}  // namespace ZEVUVU
