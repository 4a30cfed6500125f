// Rectangle probabilities by orthants, by conditioning on one variable, and
// by the lattice rules; see rectangle.h.
//
// Inclusion and exclusion: with T the two-sided variables,
//   P(a < X <= b) = sum over S subset of T of (-1)^|S| P(X_S < a_S, X_rest < b_rest),
// a sum of 2^|T| orthant probabilities with one correlation matrix. Each
// orthant carries about ten significant digits up to three dimensions and
// eight in four (orthant.h), so the sum is kept when the orthants added up
// are not much larger than the rectangle; a variable whose interval lies
// above 0 is turned around first (-b <= -X < -a), which makes its two
// orthants the smaller pair.
//
// Conditioning: for the two-sided variable j least likely to fall in its
// interval, P = integral over a_j < x <= b_j of f(x) P(rest in its
// rectangle | X_j = x). Given X_j = x the others have mean r x (r their
// correlations with X_j) and covariance C = R_rest - r r'; for the t, a t
// with df + 1 degrees of freedom and scale matrix (df + x^2) / (df + 1) C.
// Their correlation matrix does not depend on x and is prepared once; the
// integrand is positive and smooth on the finite interval, so the adaptive
// Gauss-Kronrod rule keeps the relative accuracy however small P is.
#include "library/rectangle.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "library/constants.h"
#include "library/distributions.h"
#include "library/exceptions.h"
#include "library/orthant_lattice.h"
#include "library/quadrature.h"

namespace ZEVUVU {

// (Names of their own: the library's sources can be compiled as one unit.)
namespace {

constexpr double kUnbounded = std::numeric_limits<double>::infinity();
// The relative error the orthants' sum may have before the conditioning
// integral takes over, and that integral's relative tolerance.
constexpr double kSumRelTol = 1e-8;
constexpr double kIntegralRelTol = 1e-10;
// The relative accuracy of one orthant probability by dimension (orthant.h).
double orthant_accuracy(int k) { return k <= 3 ? 1e-10 : 1e-8; }

double standard_normal_cdf(double x) {
  if (std::isinf(x)) return x > 0 ? 1.0 : 0.0;
  return pnorm2(x, true, false);
}

double clamped_probability(double p) { return std::min(1.0, std::max(0.0, p)); }

}  // namespace

rectangle_probability::rectangle_probability(double df, int max_dim, double tolerance)
    : df_(df), max_dim_(max_dim) {
  if (!(df >= 0) || std::isinf(df))
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rectangle", "df not finite and >= 0");
  if (max_dim < 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "rectangle", "max_dim < 0");
  if (!(tolerance > 0)) ZEVUVU_RAISE(zevuvu_invalid_arg, "rectangle", "tolerance not > 0");
  const std::size_t d = static_cast<std::size_t>(max_dim);
  R_.resize(d * d);
  kinds_.assign(d, kFree);
  shape_.assign(d, kFree);
  kept_.resize(d);
  lower_.resize(d);
  upper_.resize(d);
  both_.resize(d);
  limits_.resize(d);
  kept_R_.resize(d * d);
  signs_.resize(d);
  conditional_lower_.resize(d);
  conditional_upper_.resize(d);
  slopes_.resize(d);
  scales_.resize(d);
  if (df > 0) {
    student_ = std::make_unique<student_cdf>(df);
    log_density_constant_ =
        lngammafn(0.5 * (df + 1)) - lngammafn(0.5 * df) - 0.5 * std::log(df * kTwoPi / 2);
  }
  orthant_ = std::make_unique<orthant_probability>(df, max_dim, tolerance);
  if (max_dim >= 5)
    lattice_ = std::make_unique<INTERNAL::orthant_lattice>(df, max_dim, tolerance);
  if (max_dim >= 2)
    conditional_ = std::make_unique<rectangle_probability>(
        df > 0 ? df + 1 : 0.0, std::min(max_dim, kMaxInclusionDim) - 1, tolerance);
}

rectangle_probability::~rectangle_probability() = default;

void rectangle_probability::prepare(const double* R, int d) {
  if (d < 0 || d > max_dim_)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rectangle", "Dimension out of range");
  for (int i = 0; i < d; ++i) {
    R_[i * d + i] = 1;
    for (int j = i + 1; j < d; ++j) {
      const double r = R[i * d + j];
      if (!(std::fabs(r) <= 1))
        ZEVUVU_RAISE(zevuvu_invalid_arg, "rectangle", "Correlation not in [-1, 1]");
      R_[i * d + j] = R_[j * d + i] = r;
    }
  }
  dim_ = d;
  orthant_ready_ = false;
}

double rectangle_probability::operator()(const double* a, const double* b, const double* R,
                                         int d) {
  prepare(R, d);
  return probability(a, b);
}

double rectangle_probability::cdf(double x) const {
  return student_ ? (*student_)(x) : standard_normal_cdf(x);
}

// F(hi) - F(lo) for lo < hi, from the tail nearer to both.
double rectangle_probability::interval(double lo, double hi) const {
  if (lo > 0) return cdf(-lo) - cdf(-hi);
  return cdf(hi) - cdf(lo);
}

// The correlations of the kept variables, each turned by its sign (a
// variable with only a lower limit, and the two-sided ones whose bit is set
// in 'turned'), k x k row-major.
void rectangle_probability::kept_correlations(int k, unsigned turned, double* out) {
  const int d = dim_;
  double* sign = signs_.data();
  for (int u = 0, q = 0; u < k; ++u) {
    const signed char kind = kinds_[kept_[u]];
    sign[u] = kind == kLower ? -1.0 : 1.0;
    if (kind == kBoth) {
      if (turned >> q & 1u) sign[u] = -1.0;
      ++q;
    }
  }
  for (int u = 0; u < k; ++u)
    for (int v = 0; v < k; ++v)
      out[u * k + v] = u == v ? 1.0 : sign[u] * sign[v] * R_[kept_[u] * d + kept_[v]];
}

double rectangle_probability::probability(const double* a, const double* b) {
  const int d = dim_;
  relative_error_ = 0;
  reached_ = true;
  bool empty = false;
  for (int i = 0; i < d; ++i) {
    if (std::isnan(a[i]) || std::isnan(b[i]))
      ZEVUVU_RAISE(zevuvu_invalid_arg, "rectangle", "Limit is NaN");
    if (!(a[i] < b[i])) empty = true;
  }
  if (empty) return 0;
  // The variables kept, their kinds and limits (one-sided ones as upper
  // limits).
  int k = 0, t = 0;
  bool same_shape = true;
  for (int i = 0; i < d; ++i) {
    const bool low = a[i] != -kUnbounded, high = b[i] != kUnbounded;
    const signed char kind = low ? (high ? kBoth : kLower) : (high ? kUpper : kFree);
    kinds_[i] = kind;
    if (kind != shape_[i]) same_shape = false;
    if (kind == kFree) continue;
    kept_[k] = i;
    if (kind == kLower) {
      lower_[k] = -kUnbounded;
      upper_[k] = -a[i];
    } else {
      lower_[k] = a[i];
      upper_[k] = b[i];
    }
    if (kind == kBoth) both_[t++] = k;
    ++k;
  }
  if (!same_shape) {
    std::copy(kinds_.begin(), kinds_.begin() + d, shape_.begin());
    orthant_ready_ = false;
  }
  if (k == 0) return 1;
  if (t == 0) {
    if (!orthant_ready_ || turned_ != 0) {
      kept_correlations(k, 0, kept_R_.data());
      orthant_->prepare(kept_R_.data(), k);
      orthant_ready_ = true;
      turned_ = 0;
    }
    const double p = orthant_->probability(upper_.data());
    reached_ = orthant_->reached();
    relative_error_ = orthant_->relative_error();
    return p;
  }
  if (k == 1) return clamped_probability(interval(lower_[0], upper_[0]));
  if (k > kMaxInclusionDim) {
    kept_correlations(k, 0, kept_R_.data());
    lattice_->prepare(lower_.data(), upper_.data(), kept_R_.data(), k);
    const double p = lattice_->probability();
    reached_ = lattice_->reached();
    relative_error_ = lattice_->relative_error();
    return clamped_probability(p);
  }
  // In four dimensions the orthants' eight digits leave too few for their
  // differences: conditioning straight away.
  if (orthant_accuracy(k) < kSumRelTol) {
    bool accepted = false;
    const double p = inclusion_exclusion(k, t, &accepted);
    if (accepted) return p;
  }
  return conditioned(k, t);
}

double rectangle_probability::inclusion_exclusion(int k, int t, bool* accepted) {
  unsigned turned = 0;
  for (int q = 0; q < t; ++q) {
    const int u = both_[q];
    if (lower_[u] + upper_[u] > 0) turned |= 1u << q;
  }
  if (!orthant_ready_ || turned != turned_) {
    kept_correlations(k, turned, kept_R_.data());
    orthant_->prepare(kept_R_.data(), k);
    orthant_ready_ = true;
    turned_ = turned;
  }
  for (int u = 0; u < k; ++u) limits_[u] = upper_[u];
  double sum = 0, total = 0;
  for (unsigned subset = 0; subset < (1u << t); ++subset) {
    int size = 0;
    for (int q = 0; q < t; ++q) {
      const int u = both_[q];
      const bool in = subset >> q & 1u;
      size += in;
      // turned: -b <= -X < -a, so the upper limit -a and the lower -b
      if (turned >> q & 1u)
        limits_[u] = in ? -upper_[u] : -lower_[u];
      else
        limits_[u] = in ? lower_[u] : upper_[u];
    }
    const double term = orthant_->probability(limits_.data());
    sum += size % 2 ? -term : term;
    total += term;
  }
  *accepted = sum > 0 && total * orthant_accuracy(k) <= kSumRelTol * sum;
  return clamped_probability(sum);
}

double rectangle_probability::conditioned(int k, int t) {
  // The two-sided variable least likely to fall in its interval.
  int first = both_[0];
  double smallest = 2;
  for (int q = 0; q < t; ++q) {
    const int u = both_[q];
    const double p = interval(lower_[u], upper_[u]);
    if (p < smallest) {
      smallest = p;
      first = u;
    }
  }
  kept_correlations(k, 0, kept_R_.data());
  const double* R = kept_R_.data();
  int rest[kMaxInclusionDim];
  for (int u = 0, v = 0; u < k; ++u) {
    if (u != first) rest[v++] = u;
  }
  const int m = k - 1;
  double C[kMaxInclusionDim * kMaxInclusionDim];
  for (int v = 0; v < m; ++v) {
    slopes_[v] = R[first * k + rest[v]];
    const double variance = 1 - slopes_[v] * slopes_[v];
    if (!(variance > 0))
      ZEVUVU_RAISE(zevuvu_invalid_arg, "rectangle", "Correlation matrix not positive definite");
    scales_[v] = std::sqrt(variance);
  }
  for (int v = 0; v < m; ++v)
    for (int w = 0; w < m; ++w)
      C[v * m + w] = v == w ? 1.0
                            : (R[rest[v] * k + rest[w]] - slopes_[v] * slopes_[w]) /
                                  (scales_[v] * scales_[w]);
  conditional_->prepare(C, m);
  // The limits of the others as upper and lower limits again: the kinds of
  // the conditional rectangle are those of the kept variables.
  auto given = [&](double x, double widen) {
    for (int v = 0; v < m; ++v) {
      const int u = rest[v];
      conditional_lower_[v] = (lower_[u] - slopes_[v] * x) / scales_[v] * widen;
      conditional_upper_[v] = (upper_[u] - slopes_[v] * x) / scales_[v] * widen;
    }
    return conditional_->probability(conditional_lower_.data(), conditional_upper_.data());
  };
  const double lo = lower_[first], hi = upper_[first];
  if (!student_) {
    auto integrand = [&](double x) {
      const double density = kOneOverSqrt2Pi * std::exp(-0.5 * x * x);
      return density == 0 ? 0.0 : density * given(x, 1.0);
    };
    return clamped_probability(adaptive_gauss_kronrod(integrand, lo, hi, 0.0, kIntegralRelTol));
  }
  const double df = df_;
  auto integrand = [&](double x) {
    const double density =
        std::exp(log_density_constant_ - 0.5 * (df + 1) * std::log1p(x * x / df));
    return density == 0 ? 0.0 : density * given(x, std::sqrt((df + 1) / (df + x * x)));
  };
  return clamped_probability(adaptive_gauss_kronrod(integrand, lo, hi, 0.0, kIntegralRelTol));
}

}  // namespace ZEVUVU
