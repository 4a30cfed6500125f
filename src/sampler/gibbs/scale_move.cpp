#include "sampler/gibbs/scale_move.h"

#include <algorithm>
#include <cmath>

#include "sampler/gibbs/latent_sums.h"
#include "sampler/shared/dense.h"

namespace mvk {

namespace {

// exp(a t - c e^(2t) + d e^t) up to a constant, in logs.
struct log_scale_density {
  double a, c, d;
  double operator()(double t) const {
    const double s = std::exp(t);
    return a * t - c * s * s + d * s;
  }
  // Three standard deviations of t at the mode s* (a - 2 c s*^2 + d s* = 0),
  // from the curvature there, -(2 c s*^2 + a).
  double width() const {
    const double mode = (d + std::sqrt(d * d + 8.0 * a * c)) / (4.0 * c);
    return 3.0 / std::sqrt(2.0 * c * mode * mode + a);
  }
};

// Steps of width w that stepping out may take on either side, and points the
// shrinkage may try: far more than a unimodal density of this shape needs;
// at the limit the move keeps s = 1.
constexpr int max_steps = 50;
constexpr int max_points = 200;

}  // namespace

scale_workspace::scale_workspace(int p, int k)
    : L(p * p), K(p * p), u(k), v(k), work(k > p ? k : p) {}

double scale_move(int j, const double* R, double* beta, double* S,
                  double* scale, const move_problem& pr, ZEVUVU::rng& gen,
                  scale_workspace& ws) {
  const int p = pr.p, k = pr.k;
  if (!dense::cholesky(R, p, ws.L.data())) return 1.0;
  dense::inverse_from_cholesky(ws.L.data(), p, ws.K.data(), ws.work.data());
  const double* K = ws.K.data();

  double A = 0.0, B = 0.0, scaled = 0.0;
  if (j >= 0) {
    A = K[j * p + j] * S[j * p + j];
    for (int l = 0; l < p; ++l)
      if (l != j) B -= K[j * p + l] * S[j * p + l];
    scaled = pr.subjects + pr.owned[j];
  } else {
    for (int a = 0; a < p; ++a)
      for (int b = 0; b < p; ++b) A += K[a * p + b] * S[b * p + a];
    scaled = pr.subjects * p;
  }
  auto moves_with = [&](int c) {
    return j >= 0 ? pr.owner[c] == j : pr.used[c] != 0;
  };
  for (int c = 0; c < k; ++c) {
    const bool moves = moves_with(c);
    // u: the part of beta that scales; v: the rest of beta minus b0.
    ws.u[c] = moves ? beta[c] : 0.0;
    ws.v[c] = (moves ? 0.0 : beta[c]) - pr.b0[c];
    if (moves && j < 0) scaled += 1.0;
  }
  double uBu = 0.0, uBv = 0.0;
  for (int c = 0; c < k; ++c) {
    double row = 0.0;
    for (int e = 0; e < k; ++e) row += pr.B0[c * k + e] * ws.u[e];
    uBu += ws.u[c] * row;
    uBv += ws.v[c] * row;
  }
  const log_scale_density f{scaled, 0.5 * (A + uBu), B - uBv};
  if (!(f.c > 0.0) || !std::isfinite(f.c) || !std::isfinite(f.d)) return 1.0;

  // The ordinal responses' cutpoints scale with their latent data, and add
  // their prior's term (cutpoints.h; a concave quadratic in t, which leaves
  // the width a function of the invariant f).
  auto density = [&](double t) {
    if (pr.cutpoints == nullptr) return f(t);
    const double factor = std::exp(t);
    double log_q = f(t);
    for (int a = 0; a < p; ++a)
      if (j < 0 || a == j) log_q += cutpoint_log_ratio(pr, a, scale, factor);
    return log_q;
  };

  // Slice sampling from t = 0.
  const double height = density(0.0) + std::log(gen.runif());
  const double w = f.width();
  double lo = -w * gen.runif();
  double hi = lo + w;
  for (int step = 0; step < max_steps && density(lo) > height; ++step) lo -= w;
  for (int step = 0; step < max_steps && density(hi) > height; ++step) hi += w;
  double t = 0.0;
  for (int point = 0; point < max_points; ++point) {
    const double x = lo + gen.runif() * (hi - lo);
    if (density(x) > height) {
      t = x;
      break;
    }
    if (x < 0.0) lo = x; else hi = x;
  }

  const double s = std::exp(t);
  for (int c = 0; c < k; ++c)
    if (moves_with(c)) beta[c] *= s;
  const latent_sums sums{S, nullptr, nullptr, p};
  if (j >= 0) {
    sums.scale_response(j, s);
  } else {
    std::fill(ws.work.begin(), ws.work.begin() + p, s);
    sums.scale(ws.work.data());
  }
  for (int a = 0; a < p; ++a)
    if (j < 0 || a == j) scale[a] *= s;
  return s;
}

}  // namespace mvk
