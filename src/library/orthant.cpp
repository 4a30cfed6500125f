// Orthant probabilities in one to three dimensions by Plackett's identity.
//
// For the normal, the derivative of P(X < b) with respect to the
// correlation r_ij is the bivariate density of (X_i, X_j) at (b_i, b_j)
// times the conditional probability that the other variable stays below its
// limit (Plackett, Biometrika 41, 1954). For the t, a scale mixture of
// normals, the same derivative averaged over the mixing variable has a closed
// form too: with Q_ij the bivariate quadratic form and u the standardised
// conditional limit of the third variable,
//
//   dP/dr_ij = (1 + Q_ij / df)^(-df/2) T_df(lambda u) / (2 pi sqrt(1 - r_ij^2)),
//   lambda = sqrt(df / (df + Q_ij)).
//
// The probability is its value at a correlation matrix where it is known,
// plus the integral of the derivative along the straight path from there to
// R. Two paths are used.
//
// The fast path starts at the identity, where the probability is the product
// of the margins (for the t, the mean over the mixing variable of a product
// of normal probabilities, by a Gauss rule for that variable's distribution
// computed once). The path (1 - t) I + t R is positive definite throughout,
// so the integrand is smooth, and a 15- or 21-point Kronrod rule whose nodes
// depend on R alone is tabulated by prepare(); its embedded Gauss rule gives
// an error estimate for every probability.
//
// When that estimate is not small against the result (a nearly singular R,
// limits far in the tails, or negative correlations whose terms cancel), the
// accurate path takes over. It starts where every correlation can only grow
// along the path, so every term of the integrand is non-negative and the
// tails keep their relative accuracy, and it integrates adaptively:
//
// Two dimensions: from r = -1, where P = max(0, F(h) - F(-k)), in the
// variable theta = asin(r), which removes the factor 1/sqrt(1 - r^2).
//
// Three dimensions: from a singular matrix with r_ij = -1 (so X_j = -X_i),
// r_ik = c and r_jk = -c, where P is the bivariate rectangle probability
//   P(-b_j < X_i < b_i, X_k < b_k) = P2(b_i, b_k; c) - P2(-b_j, b_k; c).
// Taking for k the variable with the largest sum of its two correlations and
// c the larger of them, the path raises r_ij from -1 and r_jk from -c, and
// keeps r_ik = c. (When all three sums are negative r_jk falls a little; the
// cancellation that follows is small.) The path variable t = tau^2 removes
// the 1/sqrt(t) singularity of the pair (i, j) at the start.
#include "library/orthant.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "library/add.h"
#include "library/constants.h"
#include "library/distributions.h"
#include "library/exceptions.h"
#include "library/orthant_lattice.h"
#include "library/quadrature.h"

namespace ZEVUVU {

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Relative tolerance of the adaptive quadratures of the accurate path.
constexpr double kRelTol = 1e-10;
// The fast path's result is kept when its error estimate is below this
// relative to the result.
constexpr double kFastRelTol = 1e-9;
// Smallest eigenvalue of R for the 15-point and the 21-point fast rule;
// below the second only the accurate path is used.
constexpr double kEigenvalue15 = 0.4;
constexpr double kEigenvalue21 = 0.15;
// Nodes of the Gauss rule for the t's mixing variable: the heavier the
// tails, the more (the rule's error stays near 1e-11 down to df = 1).
int mixing_nodes(double df) { return df < 2 ? 32 : (df < 5 ? 24 : 16); }
// A 3 x 3 correlation matrix whose smallest eigenvalue is below
// -kEigenvalueSlack is not a rounding away from positive semidefinite.
constexpr double kEigenvalueSlack = 1e-12;

double normal_cdf(double x) {
  if (std::isinf(x)) return x > 0 ? 1.0 : 0.0;
  return pnorm2(x, true, false);
}

double clamp_probability(double p) { return std::min(1.0, std::max(0.0, p)); }

// numerator / sqrt(variance), with the limits of a vanishing variance.
double standardised(double numerator, double variance) {
  if (variance > 0) return numerator / std::sqrt(variance);
  if (numerator == 0) return 0;
  return numerator > 0 ? kInfinity : -kInfinity;
}

// Smallest eigenvalue of the correlation matrix with off-diagonal r[0] =
// r_01, r[1] = r_02, r[2] = r_12: 1 plus the smallest root of the
// characteristic polynomial x^3 - p x - q of R - I, by the trigonometric
// solution of the cubic.
double smallest_eigenvalue_3(const double* r) {
  constexpr double kTwoThirdsPi = 2.0943951023931957;
  const double p = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
  if (p == 0) return 1;
  const double q = 2 * r[0] * r[1] * r[2];
  const double scale = std::sqrt(p / 3);
  const double c = std::min(1.0, std::max(-1.0, q / (2 * scale * scale * scale)));
  return 1 + 2 * scale * std::cos(std::acos(c) / 3 + kTwoThirdsPi);
}

// The Gauss rule for the t's mixing variable s = sqrt(W / df), W chi-square
// on df degrees of freedom, by the discretised Stieltjes procedure (Gautschi,
// 1982): the three-term recurrence of the polynomials orthogonal for the
// density of s, with the inner products summed by the trapezoidal rule in
// log s (exponentially accurate there, since the integrands are analytic and
// decay at both ends), then the Golub-Welsch eigenvalue problem of the
// Jacobi matrix.
quadrature_rule mixing_rule(double df, int n) {
  constexpr int kGrid = 6000;
  const double lower = -40 / df - 2;
  const double upper = 0.5 * std::log(1 + 120 / df) + 1;
  const double step = (upper - lower) / (kGrid - 1);
  std::vector<double> s(kGrid), w(kGrid);
  for (int g = 0; g < kGrid; ++g) {
    const double x = lower + g * step;
    s[g] = std::exp(x);
    // density of log s up to a constant factor; the weights are normalised
    w[g] = std::exp(df * x - 0.5 * df * std::expm1(2 * x)) * step;
  }
  std::vector<double> p_previous(kGrid, 0.0), p_current(kGrid, 1.0), p_next(kGrid);
  std::vector<double> alpha(n), beta(n, 0.0);
  double norm = 0;
  for (int g = 0; g < kGrid; ++g) norm += w[g];
  for (int k = 0; k < n; ++k) {
    double moment = 0;
    for (int g = 0; g < kGrid; ++g) moment += w[g] * s[g] * p_current[g] * p_current[g];
    alpha[k] = moment / norm;
    double next_norm = 0;
    for (int g = 0; g < kGrid; ++g) {
      p_next[g] = (s[g] - alpha[k]) * p_current[g] - beta[k] * p_previous[g];
      next_norm += w[g] * p_next[g] * p_next[g];
    }
    if (k + 1 < n) beta[k + 1] = next_norm / norm;
    norm = next_norm;
    p_previous.swap(p_current);
    p_current.swap(p_next);
  }
  Matrix<double> jacobi(n, n, true, 0.0);
  for (int k = 0; k < n; ++k) {
    jacobi(k, k) = alpha[k];
    if (k > 0) jacobi(k - 1, k) = jacobi(k, k - 1) = std::sqrt(beta[k]);
  }
  Matrix<double> values(1, n, true, 0.0);
  Matrix<double> vectors(n, n, true, 0.0);
  JACOBI(jacobi, values, vectors);
  quadrature_rule rule{std::vector<double>(n), std::vector<double>(n)};
  for (int k = 0; k < n; ++k) {
    rule.nodes[k] = values[k];
    rule.weights[k] = vectors(0, k) * vectors(0, k);
  }
  return rule;
}

// The pieces of the identities for the normal: the product of the margins
// at the identity, the distribution function, the pair factor exp(-Q/2) and
// the pair factor times the conditional probability Phi(u).
struct normal_family {
  double margins(const double* b, int d) const {
    double product = 1;
    for (int j = 0; j < d; ++j) product *= normal_cdf(b[j]);
    return product;
  }
  double cdf(double x) const { return normal_cdf(x); }
  double pair(double q) const { return std::exp(-0.5 * q); }
  double conditional(double q, double u) const {
    const double f = pair(q);
    return f == 0 ? 0.0 : f * normal_cdf(u);
  }
};

// E[f(s)] over the t's mixing variable s = sqrt(W / df) by its Gauss rule,
// for an f that falls off like exp(-s^2 decay / 2): after the change of
// variable s = kappa s' with kappa^2 = df / (df + decay) that factor cancels
// against the reweighting of the rule, so the rule integrates a smooth
// function however fast f falls off.
template <typename Function>
double mixing_expectation(const quadrature_rule& mixing, double df, double decay, Function f) {
  const double kappa_squared = df / (df + decay);
  const double kappa = std::sqrt(kappa_squared);
  const double log_kappa_power = df * std::log(kappa);
  double sum = 0;
  for (std::size_t m = 0; m < mixing.nodes.size(); ++m) {
    const double s = mixing.nodes[m];
    sum += mixing.weights[m] * std::exp(log_kappa_power + 0.5 * df * s * s * (1 - kappa_squared)) *
           f(kappa * s);
  }
  return sum;
}

// The same pieces for the t with df degrees of freedom. Its product of the
// margins at the identity is E[prod_j Phi(s b_j)] over the mixing variable,
// which falls off like exp(-s^2 B / 2) with B the sum of b_j^2 over the
// negative limits.
struct student_family {
  const student_cdf& t;
  const quadrature_rule& mixing;
  double df;
  double margins(const double* b, int d) const {
    double negative = 0;
    for (int j = 0; j < d; ++j) {
      if (b[j] < 0) negative += b[j] * b[j];
    }
    return mixing_expectation(mixing, df, negative, [&](double s) {
      double product = 1;
      for (int j = 0; j < d; ++j) product *= normal_cdf(s * b[j]);
      return product;
    });
  }
  double cdf(double x) const { return t(x); }
  double pair(double q) const { return std::exp(log_pair(q)); }
  double log_pair(double q) const { return -0.5 * df * std::log1p(q / df); }
  double conditional(double q, double u) const {
    const double log_f = log_pair(q);
    if (std::isinf(log_f)) return 0.0;
    const double x = std::sqrt(df / (df + q)) * u;
    if (std::isinf(x)) return x > 0 ? std::exp(log_f) : 0.0;
    if (x <= 0) return t.weighted_lower_tail(x, log_f);
    return std::exp(log_f) - t.weighted_lower_tail(-x, log_f);
  }
};

// ---- the accurate path ------------------------------------------------------

// P(X < h, Y < k) at correlation r, both limits finite.
template <typename Family>
double accurate_2(const Family& family, double h, double k, double r) {
  double base = 0;
  if (h > -k) {
    // P(-k < X < h), from the tail where both terms are small.
    base = k <= 0 ? family.cdf(k) - family.cdf(-h) : family.cdf(h) - family.cdf(-k);
  }
  auto derivative = [&](double theta) {
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    const double e = h - s * k;
    return family.pair(e * e / (c * c) + k * k) / kTwoPi;
  };
  const double path = adaptive_gauss_kronrod(derivative, -kHalfPi, std::asin(r), base, kRelTol);
  return clamp_probability(base + path);
}

// P(X < b) in three dimensions, limits finite; r = {r01, r02, r12}.
template <typename Family>
double accurate_3(const Family& family, const double* b, const double* r) {
  auto rho = [&](int a, int c) {
    const int lo = std::min(a, c);
    const int hi = std::max(a, c);
    return r[lo + hi - 1];  // (0,1) -> 0, (0,2) -> 1, (1,2) -> 2
  };
  // k: the variable with the largest sum of its two correlations; i: the
  // partner of k with the larger correlation.
  int k = 0;
  double best = -kInfinity;
  for (int m = 0; m < 3; ++m) {
    const double sum = rho(m, (m + 1) % 3) + rho(m, (m + 2) % 3);
    if (sum > best) {
      best = sum;
      k = m;
    }
  }
  int i = (k + 1) % 3;
  int j = (k + 2) % 3;
  if (rho(j, k) > rho(i, k)) std::swap(i, j);
  const double c = rho(i, k);
  const double grow_ij = 1 + rho(i, j);
  const double grow_jk = rho(j, k) + c;
  const double bi = b[i];
  const double bj = b[j];
  const double bk = b[k];

  double base = 0;
  if (bi > -bj) {
    base = std::max(0.0, accurate_2(family, bi, bk, c) - accurate_2(family, -bj, bk, c));
  }
  if (grow_ij <= 0) return clamp_probability(base);  // r_ij = -1: R is the start

  auto derivative = [&](double tau) {
    const double t = tau * tau;
    const double one_plus_ij = t * grow_ij;  // 1 + r_ij, exact near the start
    const double one_minus_ij = 2 - one_plus_ij;
    const double r_ij = one_plus_ij - 1;
    const double r_jk = t * grow_jk - c;
    // det R(t) = (1 + r_ij)(1 - r_ij + 2 c r_jk) - (c + r_jk)^2, with the
    // factor t taken out of both terms.
    const double reduced_det =
        std::max(0.0, grow_ij * (one_minus_ij + 2 * c * r_jk) - t * grow_jk * grow_jk);

    // The pair (i, j) at (b_i, b_j), with X_k given X_i and X_j.
    const double om_ij = one_plus_ij * one_minus_ij;
    const double e_ij = bi - r_ij * bj;
    const double mean_k = (c * e_ij + r_jk * (bj - r_ij * bi)) / om_ij;
    const double var_k = reduced_det / (grow_ij * one_minus_ij);
    const double term_ij = family.conditional(e_ij * e_ij / om_ij + bj * bj,
                                              standardised(bk - mean_k, var_k)) /
                           (kTwoPi * std::sqrt(om_ij));

    // The pair (j, k) at (b_j, b_k), with X_i given X_j and X_k.
    double term_jk = 0;
    if (grow_jk != 0) {
      const double om_jk = (1 - r_jk) * (1 + r_jk);
      const double e_jk = bj - r_jk * bk;
      const double mean_i = (r_ij * e_jk + c * (bk - r_jk * bj)) / om_jk;
      const double var_i = t * reduced_det / om_jk;
      term_jk = family.conditional(e_jk * e_jk / om_jk + bk * bk,
                                   standardised(bi - mean_i, var_i)) /
                (kTwoPi * std::sqrt(om_jk));
    }
    return 2 * tau * (grow_ij * term_ij + grow_jk * term_jk);
  };
  const double path = adaptive_gauss_kronrod(derivative, 0.0, 1.0, base, kRelTol);
  return clamp_probability(base + path);
}

template <typename Family>
double accurate(const Family& family, const double* b, const double* r, int d) {
  return d == 2 ? accurate_2(family, b[0], b[1], r[0]) : accurate_3(family, b, r);
}

}  // namespace

// ---- the fast path ----------------------------------------------------------

namespace INTERNAL {

// One pair (i, j) at one node t of the path from the identity, with
// rho = t r_ij: r_ij / (2 pi sqrt(1 - rho^2)), the quadratic form
// Q = square (b_i^2 + b_j^2) + cross b_i b_j, and the conditional mean
// mean_i b_i + mean_j b_j and inverse standard deviation of the third
// variable given the pair.
struct pair_node {
  double factor;
  double square;
  double cross;
  double mean_i;
  double mean_j;
  double inverse_sd;
};

struct orthant_path {
  static constexpr int kMaxNodes = 21;

  // Tabulates the rule for the correlations r (r_01, then for d = 3 r_02,
  // r_12) when R's smallest eigenvalue allows; fast = false otherwise.
  void prepare(const double* r, int d, double smallest_eigenvalue);

  // The fast path's probability, when its error estimate allows; false when
  // the accurate path must decide.
  template <typename Family>
  bool evaluate(const Family& family, const double* b, double* result) const;

  bool fast = false;
  int dim = 0;
  int pairs = 0;
  int nodes = 0;
  double correlations[3] = {0, 0, 0};
  double kronrod_weight[kMaxNodes] = {};
  double gauss_weight[kMaxNodes] = {};
  std::array<pair_node, 3 * kMaxNodes> table{};
};

// The pairs and the variable left out: (0,1 | 2), (0,2 | 1), (1,2 | 0).
constexpr int kPairFirst[3] = {0, 0, 1};
constexpr int kPairSecond[3] = {1, 2, 2};
constexpr int kPairThird[3] = {2, 1, 0};

void orthant_path::prepare(const double* r, int d, double smallest_eigenvalue) {
  dim = d;
  pairs = d == 2 ? 1 : 3;
  for (int m = 0; m < pairs; ++m) correlations[m] = r[m];
  fast = smallest_eigenvalue >= kEigenvalue21;
  if (!fast) return;
  const int half = smallest_eigenvalue >= kEigenvalue15 ? 8 : 11;  // 15 or 21 nodes
  nodes = 2 * half - 1;
  const double* x = half == 8 ? kKronrodNodes : kKronrod21Nodes;
  const double* wk = half == 8 ? kKronrodWeights : kKronrod21Weights;
  const double* wg = half == 8 ? kGaussWeights : kGauss10Weights;
  auto correlation = [&](int a, int c) {
    const int lo = std::min(a, c);
    const int hi = std::max(a, c);
    return r[lo + hi - 1];
  };
  for (int n = 0; n < nodes; ++n) {
    // Node n of the rule on [0, 1], from the symmetric half tables. The
    // Gauss nodes are the odd positions of the half table and, for the
    // 15-point rule (an odd Gauss order), its centre.
    const int from_end = n < half ? n : nodes - 1 - n;
    const double t = 0.5 * (1 + (n < half ? -x[from_end] : x[from_end]));
    kronrod_weight[n] = 0.5 * wk[from_end];
    gauss_weight[n] = 0;
    if (from_end % 2 == 1) gauss_weight[n] = 0.5 * wg[from_end / 2];
    if (half == 8 && from_end == 7) gauss_weight[n] = 0.5 * wg[3];
    for (int m = 0; m < pairs; ++m) {
      const double rho = t * correlations[m];
      const double om = (1 - rho) * (1 + rho);
      pair_node& node = table[m * kMaxNodes + n];
      node.factor = correlations[m] / (kTwoPi * std::sqrt(om));
      node.square = 1 / om;
      node.cross = -2 * rho / om;
      node.mean_i = node.mean_j = node.inverse_sd = 0;
      if (d == 3) {
        const double rho_ik = t * correlation(kPairFirst[m], kPairThird[m]);
        const double rho_jk = t * correlation(kPairSecond[m], kPairThird[m]);
        node.mean_i = (rho_ik - rho * rho_jk) / om;
        node.mean_j = (rho_jk - rho * rho_ik) / om;
        const double variance =
            1 - (rho_ik * rho_ik - 2 * rho * rho_ik * rho_jk + rho_jk * rho_jk) / om;
        node.inverse_sd = 1 / std::sqrt(variance);
      }
    }
  }
}

template <typename Family>
bool orthant_path::evaluate(const Family& family, const double* b, double* result) const {
  if (!fast) return false;
  const double base = family.margins(b, dim);
  double values[kMaxNodes];
  double kronrod = 0;
  double gauss = 0;
  double absolute = 0;
  for (int n = 0; n < nodes; ++n) {
    double f = 0;
    for (int m = 0; m < pairs; ++m) {
      const pair_node& node = table[m * kMaxNodes + n];
      const double bi = b[kPairFirst[m]];
      const double bj = b[kPairSecond[m]];
      const double q = node.square * (bi * bi + bj * bj) + node.cross * bi * bj;
      double value;
      if (dim == 2) {
        value = family.pair(q);
      } else {
        const double u = (b[kPairThird[m]] - node.mean_i * bi - node.mean_j * bj) * node.inverse_sd;
        value = family.conditional(q, u);
      }
      f += node.factor * value;
    }
    values[n] = f;
    kronrod += kronrod_weight[n] * f;
    gauss += gauss_weight[n] * f;
    absolute += kronrod_weight[n] * std::fabs(f);
  }
  double spread = 0;
  for (int n = 0; n < nodes; ++n) spread += kronrod_weight[n] * std::fabs(values[n] - kronrod);
  const double error = kronrod_error(kronrod - gauss, spread, absolute + base);
  const double p = base + kronrod;
  if (!(error <= kFastRelTol * p)) return false;
  *result = clamp_probability(p);
  return true;
}

}  // namespace INTERNAL

// ---- the class ----------------------------------------------------------------

orthant_probability::orthant_probability(double df, int max_dim, double tolerance)
    : df_(df), max_dim_(max_dim) {
  if (!(df >= 0) || std::isinf(df))
    ZEVUVU_RAISE(zevuvu_invalid_arg, "orthant", "df not finite and >= 0");
  if (max_dim < 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "orthant", "max_dim < 0");
  if (df > 0) {
    student_ = std::make_unique<student_cdf>(df);
    mixing_ = mixing_rule(df, mixing_nodes(df));
  }
  path_ = std::make_unique<INTERNAL::orthant_path>();
  if (max_dim >= 4)
    conditional_ = std::make_unique<orthant_probability>(df > 0 ? df + 1 : 0.0, 3);
  if (max_dim >= 5) lattice_ = std::make_unique<INTERNAL::orthant_lattice>(df, max_dim, tolerance);
  prepared_R_.resize(static_cast<std::size_t>(max_dim) * max_dim);
  limits_.resize(static_cast<std::size_t>(max_dim));
  correlation_.resize(static_cast<std::size_t>(max_dim) * max_dim);
}

orthant_probability::~orthant_probability() = default;

void orthant_probability::prepare(const double* R, int d) {
  if (d < 0 || d > max_dim_)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "orthant", "Dimension out of range");
  for (int i = 0; i < d; ++i) {
    prepared_R_[i * d + i] = 1;
    for (int j = i + 1; j < d; ++j) {
      const double r = R[i * d + j];
      if (!(std::fabs(r) <= 1))
        ZEVUVU_RAISE(zevuvu_invalid_arg, "orthant", "Correlation not in [-1, 1]");
      prepared_R_[i * d + j] = prepared_R_[j * d + i] = r;
    }
  }
  dim_ = d;
  path_->fast = false;
  if (d == 2) {
    path_->prepare(&R[1], 2, 1 - std::fabs(R[1]));
  } else if (d == 3) {
    const double r[3] = {R[1], R[2], R[5]};
    const double smallest = smallest_eigenvalue_3(r);
    if (smallest < -kEigenvalueSlack)
      ZEVUVU_RAISE(zevuvu_invalid_arg, "orthant", "Correlation matrix not positive semidefinite");
    path_->prepare(r, 3, smallest);
  }
}

double orthant_probability::probability(const double* b) {
  const int d = dim_;
  relative_error_ = 0;
  reached_ = true;
  bool finite = true;
  for (int i = 0; i < d; ++i) {
    if (std::isnan(b[i])) ZEVUVU_RAISE(zevuvu_invalid_arg, "orthant", "Limit is NaN");
    if (b[i] == -kInfinity) return 0;
    if (std::isinf(b[i])) finite = false;
  }
  if (!finite) return reduced_probability(b);
  if (d == 0) return 1;
  if (d == 1) return student_ ? (*student_)(b[0]) : normal_cdf(b[0]);
  if (d == 4) return four_dimensions(b, prepared_R_.data());
  if (d >= 5) return lattice_probability(b, prepared_R_.data(), d);
  double result = 0;
  if (student_) {
    const student_family family{*student_, mixing_, df_};
    if (path_->evaluate(family, b, &result)) return result;
    return accurate(family, b, path_->correlations, d);
  }
  const normal_family family;
  if (path_->evaluate(family, b, &result)) return result;
  return accurate(family, b, path_->correlations, d);
}

double orthant_probability::operator()(const double* b, const double* R, int d) {
  prepare(R, d);
  return probability(b);
}

double orthant_probability::operator()(const Matrix<double>& b, const Matrix<double>& R) {
  if (b.cols() != 1) ZEVUVU_RAISE(zevuvu_dimension_error, "orthant", "b not column vector");
  if (R.rows() != b.rows() || R.cols() != b.rows())
    ZEVUVU_RAISE(zevuvu_dimension_error, "orthant", "R not d x d");
  if (b.rows() == 0) return 1;
  return (*this)(&b[0], &R[0], b.rows());
}

// Limits of +Inf drop out with their variables; the rest is an orthant
// probability of lower dimension, computed without the prepared tables.
double orthant_probability::reduced_probability(const double* b) {
  const int d = dim_;
  int kept = 0;
  for (int i = 0; i < d; ++i) {
    if (std::isinf(b[i])) continue;
    int column = 0;
    for (int j = 0; j < d; ++j) {
      if (std::isinf(b[j])) continue;
      correlation_[kept * d + column] = prepared_R_[i * d + j];
      ++column;
    }
    limits_[kept] = b[i];
    ++kept;
  }
  for (int i = 0; i < kept; ++i)
    for (int j = 0; j < kept; ++j) correlation_[i * kept + j] = correlation_[i * d + j];
  return low_dimension(limits_.data(), correlation_.data(), kept);
}

// Finite limits b and their correlation matrix R, without the fast path.
double orthant_probability::low_dimension(const double* b, const double* R, int d) {
  if (d == 0) return 1;
  if (d == 1) return student_ ? (*student_)(b[0]) : normal_cdf(b[0]);
  if (d == 4) return four_dimensions(b, R);
  if (d >= 5) return lattice_probability(b, R, d);
  const double r[3] = {R[1], d == 3 ? R[2] : 0.0, d == 3 ? R[5] : 0.0};
  if (student_) return accurate(student_family{*student_, mixing_, df_}, b, r, d);
  return accurate(normal_family{}, b, r, d);
}

// Four dimensions: P(X < b) is the integral over x < b_0 of the density of
// X_0 times the probability that the other three stay below their limits
// given X_0 = x. Given X_0 = x they have mean r x (r their correlations with
// X_0) and the covariance C = R_rest - r r' (for the t, a t with df + 1
// degrees of freedom and scale matrix (df + x^2) / (df + 1) C), so their
// correlation matrix, prepared once, does not depend on x. The variable
// conditioned on is the one least likely to stay below its limit (the
// integrand then varies least). For the normal the integral runs over x
// from 9 below min(0, b_0) (where the density has fallen by e^-40 against
// its value at the limit or the mode); for the t, whose tails are heavier,
// over theta with x = sqrt(df) tan(theta), which maps the half-line onto a
// finite interval with a smooth integrand.
double orthant_probability::four_dimensions(const double* b, const double* R) {
  int first = 0;
  for (int j = 1; j < 4; ++j) {
    if (b[j] < b[first]) first = j;
  }
  int rest[3];
  for (int j = 0, k = 0; j < 4; ++j) {
    if (j != first) rest[k++] = j;
  }
  double r[3], scale[3], C[9];
  for (int u = 0; u < 3; ++u) r[u] = R[first * 4 + rest[u]];
  for (int u = 0; u < 3; ++u) {
    const double variance = 1 - r[u] * r[u];
    if (!(variance > 0))
      ZEVUVU_RAISE(zevuvu_invalid_arg, "orthant", "Correlation matrix not positive definite");
    scale[u] = std::sqrt(variance);
  }
  for (int u = 0; u < 3; ++u) {
    for (int v = 0; v < 3; ++v) {
      C[u * 3 + v] = u == v ? 1.0
                            : (R[rest[u] * 4 + rest[v]] - r[u] * r[v]) / (scale[u] * scale[v]);
    }
  }
  conditional_->prepare(C, 3);
  double limits[3];
  auto conditional = [&](double x, double widen) {
    for (int u = 0; u < 3; ++u) limits[u] = (b[rest[u]] - r[u] * x) / scale[u] * widen;
    return conditional_->probability(limits);
  };
  if (!student_) {
    constexpr double kOneOverSqrt2Pi = 0.3989422804014327;
    auto integrand = [&](double x) {
      const double density = kOneOverSqrt2Pi * std::exp(-0.5 * x * x);
      return density == 0 ? 0.0 : density * conditional(x, 1.0);
    };
    const double lower = std::min(0.0, b[first]) - 9;
    return clamp_probability(
        adaptive_gauss_kronrod(integrand, lower, b[first], 0.0, kRelTol * 100));
  }
  const double df = df_;
  const double root = std::sqrt(df);
  // log of the density constant of X_0 times dx / dtheta = root / cos^2
  const double log_constant = lngammafn(0.5 * (df + 1)) - lngammafn(0.5 * df) -
                              0.5 * std::log(df * kTwoPi / 2) + std::log(root);
  auto integrand = [&](double theta) {
    const double x = root * std::tan(theta);
    const double density = std::exp(log_constant + (df - 1) * std::log(std::cos(theta)));
    return density == 0 ? 0.0 : density * conditional(x, std::sqrt((df + 1) / (df + x * x)));
  };
  const double upper = std::atan(b[first] / root);
  return clamp_probability(adaptive_gauss_kronrod(integrand, -kHalfPi, upper, 0.0, kRelTol * 100));
}

// From five dimensions on.
double orthant_probability::lattice_probability(const double* b, const double* R, int d) {
  lattice_->prepare(b, R, d);
  const double p = lattice_->probability();
  reached_ = lattice_->reached();
  relative_error_ = lattice_->relative_error();
  return clamp_probability(p);
}

}  // namespace ZEVUVU
