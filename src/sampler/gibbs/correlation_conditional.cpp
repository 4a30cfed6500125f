#include "sampler/gibbs/correlation_conditional.h"

#include <cmath>
#include <limits>

#include "sampler/shared/dense.h"

namespace mvk {

namespace {

constexpr double minus_infinity = -std::numeric_limits<double>::infinity();

// Position of correlation (a, b), a < b, in the strict upper triangle of a
// p x p matrix taken row by row.
int triangle_index(int a, int b, int p) {
  return a * p - a * (a + 1) / 2 + (b - a - 1);
}

// At most this many points are tried for one correlation. The shrinkage
// procedure accepts a point near the current value long before (each
// rejection at least halves the interval on average), so the limit only
// guards against a conditional that is not a number; the correlation then
// keeps its value, which leaves the conditional invariant too.
constexpr int max_points = 200;

}  // namespace

void note_diagonal_precision(correlation_prior& prior) {
  const std::size_t ncorr = prior.r0.size();
  prior.diagonal = prior.R0.size() == ncorr * ncorr;
  for (std::size_t a = 0; a < ncorr && prior.diagonal; ++a)
    for (std::size_t b = 0; b < ncorr; ++b)
      if (a != b && prior.R0[a * ncorr + b] != 0.0) {
        prior.diagonal = false;
        break;
      }
}

double correlation_log_prior(const double* R, const correlation_prior& prior,
                             double* residual) {
  const int p = prior.p;
  const int ncorr = p * (p - 1) / 2;
  int v = 0;
  for (int a = 0; a < p; ++a)
    for (int b = a + 1; b < p; ++b, ++v) residual[v] = R[a * p + b] - prior.r0[v];
  if (!prior.diagonal) return -0.5 * dense::quadratic_form(prior.R0.data(), ncorr, residual);
  double s = 0.0;
  for (int c = 0; c < ncorr; ++c)
    s += residual[c] * (prior.R0[static_cast<std::size_t>(c) * ncorr + c] * residual[c]);
  return -0.5 * s;
}

correlation_workspace::correlation_workspace(int p)
    : L(p * p), K(p * p), KS(p * p), M(p * p), work(p),
      residual(p * (p - 1) / 2), columns(2 * p) {}

bool factor_and_invert(const double* R, int p, correlation_workspace& ws) {
  if (!dense::cholesky(R, p, ws.L.data())) return false;
  dense::inverse_from_cholesky(ws.L.data(), p, ws.K.data(), ws.work.data());
  return true;
}

// With B the block {a, b} of K, h = 1 + delta B_ab and
// g = h^2 - delta^2 B_aa B_bb (the ratio of the determinants),
//   K' = K + (delta^2 B_bb k_a k_a' - delta h (k_a k_b' + k_b k_a')
//             + delta^2 B_aa k_b k_b') / g
// for the columns k_a, k_b of K.
void update_inverse(double* K, int p, int a, int b, double delta,
                    correlation_workspace& ws) {
  double* ka = ws.columns.data();
  double* kb = ka + p;
  for (int u = 0; u < p; ++u) {
    ka[u] = K[u * p + a];
    kb[u] = K[u * p + b];
  }
  const double h = 1.0 + delta * ka[b];
  const double g = h * h - delta * delta * ka[a] * kb[b];
  const double caa = delta * delta * kb[b] / g, cbb = delta * delta * ka[a] / g;
  const double cab = -delta * h / g;
  for (int u = 0; u < p; ++u)
    for (int v = 0; v < p; ++v)
      K[u * p + v] += caa * ka[u] * ka[v] + cab * (ka[u] * kb[v] + kb[u] * ka[v]) +
                      cbb * kb[u] * kb[v];
}

one_correlation::one_correlation(const double* R, int a, int b,
                                 const double* S, double subjects,
                                 const correlation_prior& prior,
                                 correlation_workspace& ws, bool inverse_known)
    : p_(prior.p), a_(a), b_(b), n_(subjects) {
  const int p = p_;
  if (!inverse_known && !factor_and_invert(R, p, ws)) return;
  const double* K = ws.K.data();
  b11_ = K[a * p + a];
  b12_ = K[a * p + b];
  b22_ = K[b * p + b];
  data_ = project(S, ws);

  const std::size_t ncorr = p * (p - 1) / 2;
  const std::size_t idx = triangle_index(a, b, p);
  double slope = 0.0;
  if (prior.diagonal) {
    slope = prior.R0[idx * ncorr + idx] * (R[a * p + b] - prior.r0[idx]);
  } else {
    int v = 0;
    for (int s = 0; s < p; ++s)
      for (int t = s + 1; t < p; ++t, ++v)
        ws.residual[v] = R[s * p + t] - prior.r0[v];
    for (std::size_t u = 0; u < ncorr; ++u) slope += prior.R0[idx * ncorr + u] * ws.residual[u];
  }
  prior_slope_ = slope;
  prior_curvature_ = prior.R0[idx * ncorr + idx];

  // The roots of g: 1 + delta B_12 = +-delta sqrt(B_11 B_22), on either side
  // of 0 because B_11 B_22 > B_12^2 for K positive definite.
  const double q = std::sqrt(b11_ * b22_);
  upper_ = 1.0 / (q - b12_);
  lower_ = -1.0 / (q + b12_);
  valid_ = std::isfinite(upper_) && std::isfinite(lower_) && upper_ > 0.0 &&
           lower_ < 0.0;
}

one_correlation::block one_correlation::project(const double* X,
                                                correlation_workspace& ws) const {
  const int p = p_, a = a_, b = b_;
  const double* K = ws.K.data();
  // The rows a and b of K X, then of K X K.
  for (int r : {a, b}) {
    for (int c = 0; c < p; ++c) {
      double s = 0.0;
      for (int l = 0; l < p; ++l) s += K[r * p + l] * X[l * p + c];
      ws.KS[r * p + c] = s;
    }
  }
  auto m = [&](int r, int c) {
    double s = 0.0;
    for (int l = 0; l < p; ++l) s += ws.KS[r * p + l] * K[l * p + c];
    return s;
  };
  block out;
  for (int l = 0; l < p; ++l)
    for (int c = 0; c < p; ++c) out.trace += K[l * p + c] * X[c * p + l];
  out.n11 = m(a, a);
  out.n12 = m(a, b);
  out.n22 = m(b, b);
  return out;
}

double one_correlation::log_density(double delta) const {
  return log_density(delta, block());
}

double one_correlation::log_density(double delta, const block& x) const {
  const double h = 1.0 + delta * b12_;
  const double g = h * h - delta * delta * b11_ * b22_;
  if (!(g > 0.0) || !(delta > lower_) || !(delta < upper_)) return minus_infinity;
  const double n11 = data_.n11 + x.n11, n12 = data_.n12 + x.n12, n22 = data_.n22 + x.n22;
  const double shift = delta * (delta * b22_ * n11 - 2.0 * h * n12 + delta * b11_ * n22) / g;
  return -0.5 * n_ * std::log(g) - 0.5 * (x.trace + shift) - delta * prior_slope_ -
         0.5 * delta * delta * prior_curvature_;
}

namespace {

// draw_correlation given ws.K = R^-1 (inverse_known), which it keeps: after
// a move, by update_inverse.
int draw_with_inverse(double* R, int a, int b, const double* S, double subjects,
                      const correlation_prior& prior, ZEVUVU::rng& gen,
                      correlation_workspace& ws, bool inverse_known) {
  const int p = prior.p;
  const one_correlation f(R, a, b, S, subjects, prior, ws, inverse_known);
  if (!f.valid()) return 0;
  const double height = -std::log(gen.runif());  // below log f(0) = 0
  double lo = f.lower(), hi = f.upper(), delta = 0.0;
  int points = 0;
  while (points < max_points) {
    const double x = lo + gen.runif() * (hi - lo);
    ++points;
    if (f.log_density(x) > -height) {
      delta = x;
      break;
    }
    if (x < 0.0) lo = x; else hi = x;
  }
  if (delta == 0.0) return points;
  const double r = R[a * p + b];
  R[a * p + b] = R[b * p + a] = r + delta;
  // A point at the very edge of the interval can lose its positive
  // definiteness to rounding; the correlation then keeps its value.
  if (!dense::cholesky(R, p, ws.L.data())) {
    R[a * p + b] = R[b * p + a] = r;
    return points;
  }
  update_inverse(ws.K.data(), p, a, b, R[a * p + b] - r, ws);
  return points;
}

}  // namespace

int draw_correlation(double* R, int a, int b, const double* S,
                     double subjects, const correlation_prior& prior,
                     ZEVUVU::rng& gen, correlation_workspace& ws) {
  return draw_with_inverse(R, a, b, S, subjects, prior, gen, ws, false);
}

int correlation_sweep(double* R, const double* S, double subjects,
                      const correlation_prior& prior, ZEVUVU::rng& gen,
                      correlation_workspace& ws) {
  const int p = prior.p;
  if (!factor_and_invert(R, p, ws)) return 0;
  int points = 0;
  for (int a = 0; a < p; ++a)
    for (int b = a + 1; b < p; ++b)
      points += draw_with_inverse(R, a, b, S, subjects, prior, gen, ws, true);
  return points;
}

}  // namespace mvk
