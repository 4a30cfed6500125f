// Goodness-of-fit statistics for the variate tests, and the exact
// distribution functions they are checked against.
//
// Kolmogorov-Smirnov for continuous laws (p-value from the Kolmogorov limit
// law with Stephens' small-sample correction) and Pearson's chi-square for
// discrete laws (cells pooled so that every expected count is at least 5).
// The special functions are written here, independently of the library's
// own distribution functions, so that a fault there cannot hide a fault in a
// variate method: the regularised incomplete gamma function by its series
// and continued fraction, and the regularised incomplete beta function by
// its continued fraction (modified Lentz), both to about 1e-13.
#ifndef MORVAK_TESTS_SUPPORT_GOODNESS_OF_FIT_H
#define MORVAK_TESTS_SUPPORT_GOODNESS_OF_FIT_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

namespace morvak_test {
namespace goodness {

// ---------------------------------------------------------------------------
// Special functions
// ---------------------------------------------------------------------------

// Regularised lower incomplete gamma P(a, x), a > 0.
inline double gamma_p(double a, double x) {
  if (x <= 0.0) return 0.0;
  if (std::isinf(x)) return 1.0;
  const double log_prefix = a * std::log(x) - x - std::lgamma(a);
  if (x < a + 1.0) {
    double term = 1.0 / a;
    double sum = term;
    for (int n = 1; n < 100000; ++n) {
      term *= x / (a + n);
      sum += term;
      if (std::fabs(term) < std::fabs(sum) * 1e-16) break;
    }
    return sum * std::exp(log_prefix);
  }
  // Continued fraction for Q(a, x), modified Lentz.
  const double tiny = 1e-300;
  double b = x + 1.0 - a;
  double c = 1.0 / tiny;
  double d = 1.0 / b;
  double h = d;
  for (int i = 1; i < 100000; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1.0) < 1e-16) break;
  }
  return 1.0 - std::exp(log_prefix) * h;
}

inline double gamma_q(double a, double x) { return 1.0 - gamma_p(a, x); }

// Regularised incomplete beta I_x(a, b), a, b > 0.
inline double beta_i(double a, double b, double x) {
  if (x <= 0.0) return 0.0;
  if (x >= 1.0) return 1.0;
  const double log_front = std::lgamma(a + b) - std::lgamma(a) -
                           std::lgamma(b) + a * std::log(x) +
                           b * std::log1p(-x);
  // The continued fraction converges fast for x < (a + 1) / (a + b + 2).
  if (x > (a + 1.0) / (a + b + 2.0)) return 1.0 - beta_i(b, a, 1.0 - x);
  const double tiny = 1e-300;
  double c = 1.0;
  double d = 1.0 - (a + b) * x / (a + 1.0);
  if (std::fabs(d) < tiny) d = tiny;
  d = 1.0 / d;
  double h = d;
  for (int m = 1; m < 100000; ++m) {
    const int m2 = 2 * m;
    double aa = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    h *= d * c;
    aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
    d = 1.0 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1.0) < 1e-16) break;
  }
  return std::exp(log_front) * h / a;
}

// ---------------------------------------------------------------------------
// Exact distribution functions
// ---------------------------------------------------------------------------

inline double normal_cdf(double x, double mean = 0.0, double sd = 1.0) {
  return 0.5 * std::erfc(-(x - mean) / (sd * std::sqrt(2.0)));
}
// Gamma with shape a and rate b.
inline double gamma_cdf(double x, double a, double b) {
  return gamma_p(a, b * x);
}
// 1 / Gamma(a, b).
inline double inverse_gamma_cdf(double x, double a, double b) {
  return x <= 0.0 ? 0.0 : gamma_q(a, b / x);
}
inline double chisq_cdf(double x, double nu) { return gamma_p(nu / 2, x / 2); }
inline double beta_cdf(double x, double a, double b) { return beta_i(a, b, x); }
// Student t with nu degrees of freedom.
inline double t_cdf(double t, double nu) {
  const double tail = 0.5 * beta_i(nu / 2.0, 0.5, nu / (nu + t * t));
  return t > 0 ? 1.0 - tail : tail;
}
inline double f_cdf(double x, double n1, double n2) {
  return x <= 0.0 ? 0.0 : beta_i(n1 / 2.0, n2 / 2.0, n1 * x / (n1 * x + n2));
}

// Probability mass functions.
inline double binomial_pmf(int k, int n, double p) {
  if (k < 0 || k > n) return 0.0;
  return std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) -
                  std::lgamma(n - k + 1.0) + k * std::log(p) +
                  (n - k) * std::log1p(-p));
}
inline double poisson_pmf(int k, double lambda) {
  if (k < 0) return 0.0;
  return std::exp(k * std::log(lambda) - lambda - std::lgamma(k + 1.0));
}
// P(X = k) = C(k + r - 1, k) q^r (1 - q)^k, r real.
inline double negbin_pmf(int k, double r, double q) {
  if (k < 0) return 0.0;
  return std::exp(std::lgamma(k + r) - std::lgamma(r) - std::lgamma(k + 1.0) +
                  r * std::log(q) + k * std::log1p(-q));
}

// ---------------------------------------------------------------------------
// Kolmogorov-Smirnov
// ---------------------------------------------------------------------------

// sup |F_n(x) - F(x)| of the sample against the continuous cdf F.
inline double ks_statistic(std::vector<double> sample,
                           const std::function<double(double)>& cdf) {
  std::sort(sample.begin(), sample.end());
  const double n = static_cast<double>(sample.size());
  double d = 0.0;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const double f = cdf(sample[i]);
    d = std::max(d, std::max(f - i / n, (i + 1) / n - f));
  }
  return d;
}

// P(D_n > d) from the Kolmogorov distribution with Stephens' correction.
inline double ks_pvalue(double d, std::size_t n) {
  const double sn = std::sqrt(static_cast<double>(n));
  const double lambda = (sn + 0.12 + 0.11 / sn) * d;
  if (lambda < 0.2) return 1.0;
  double sum = 0.0;
  double sign = 1.0;
  for (int k = 1; k <= 200; ++k) {
    const double term = sign * std::exp(-2.0 * k * k * lambda * lambda);
    sum += term;
    if (std::fabs(term) < 1e-16) break;
    sign = -sign;
  }
  return std::min(1.0, std::max(0.0, 2.0 * sum));
}

inline double ks_test_pvalue(const std::vector<double>& sample,
                             const std::function<double(double)>& cdf) {
  return ks_pvalue(ks_statistic(sample, cdf), sample.size());
}

// ---------------------------------------------------------------------------
// Pearson chi-square for integer-valued samples
// ---------------------------------------------------------------------------

struct chi_square_result {
  double statistic = 0.0;
  int df = 0;
  double pvalue = 1.0;
};

// Tests integer draws against the pmf on {lo, lo + 1, ...}. Cells are formed
// from the left, each closed once its expected count reaches 5; the last
// cell takes everything above (probability 1 minus the rest), so every draw
// falls in some cell. Draws below lo count against the first cell's
// expectation of 0 and make the statistic infinite.
inline chi_square_result chi_square_test(const std::vector<int>& sample,
                                         const std::function<double(int)>& pmf,
                                         int lo = 0) {
  const double n = static_cast<double>(sample.size());
  int hi = lo;
  for (int v : sample) hi = std::max(hi, v);
  // Cell boundaries: cell j covers [start[j], start[j + 1]).
  std::vector<int> start{lo};
  std::vector<double> prob;
  double acc = 0.0;
  double total = 0.0;
  for (int k = lo; k <= hi + 1000 && total < 1.0 - 1e-12; ++k) {
    const double p = pmf(k);
    acc += p;
    total += p;
    if (acc * n >= 5.0) {
      prob.push_back(acc);
      start.push_back(k + 1);
      acc = 0.0;
    }
  }
  if (prob.empty()) throw std::logic_error("chi_square_test: no cell");
  // The unclosed remainder and the mass beyond join the last cell, which is
  // open to the right.
  prob.back() += acc + (1.0 - total);
  start.back() = std::numeric_limits<int>::max();
  std::vector<double> observed(prob.size(), 0.0);
  chi_square_result result;
  for (int v : sample) {
    if (v < lo) {
      result.statistic = std::numeric_limits<double>::infinity();
      result.pvalue = 0.0;
      return result;
    }
    const auto it = std::upper_bound(start.begin(), start.end(), v);
    observed[static_cast<std::size_t>(it - start.begin()) - 1] += 1.0;
  }
  for (std::size_t j = 0; j < prob.size(); ++j) {
    const double e = prob[j] * n;
    result.statistic += (observed[j] - e) * (observed[j] - e) / e;
  }
  result.df = static_cast<int>(prob.size()) - 1;
  result.pvalue =
      result.df > 0 ? gamma_q(result.df / 2.0, result.statistic / 2.0) : 1.0;
  return result;
}

}  // namespace goodness
}  // namespace morvak_test

#endif  // MORVAK_TESTS_SUPPORT_GOODNESS_OF_FIT_H
