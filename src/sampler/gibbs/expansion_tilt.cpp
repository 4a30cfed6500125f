#include "sampler/gibbs/expansion_tilt.h"

#include <algorithm>
#include <cmath>

#include "sampler/shared/dense.h"

namespace mvk {

namespace {

constexpr int tilt_rounds = 3;   // fixed-point rounds for the mode
constexpr int tilt_halvings = 8;  // then G = 0

int coefficients_of(const int* coefficients, int j) {
  return coefficients == nullptr ? 0 : coefficients[j];
}

int fewest_coefficients(const int* coefficients, int p) {
  int fewest = coefficients_of(coefficients, 0);
  for (int j = 1; j < p; ++j) fewest = std::min(fewest, coefficients_of(coefficients, j));
  return fewest;
}

// The terms of log g that the tilt takes up: c log|R|, -c_j log Sigma_jj
// with c_j = base + k_j / 2, and `diagonal` times log (Sigma^-1)_jj.
struct tilt_terms {
  double c, base, diagonal;
};

// G at the point `mode` (p x p); false if the mode is not positive definite.
bool tilt_gradient(const int* coefficients, const move_problem& pr, const tilt_terms& t,
                   tilt_workspace& ws) {
  const int p = pr.p;
  const double* mode = ws.mode.data();
  if (!dense::cholesky(mode, p, ws.L.data())) return false;
  dense::inverse_from_cholesky(ws.L.data(), p, ws.inverse.data(), ws.work.data());
  // weighted = Sigma^ diag(c_j / Sigma^_jj); G = weighted Sigma^ - c Sigma^ + ...
  for (int a = 0; a < p; ++a)
    for (int j = 0; j < p; ++j)
      ws.weighted[a * p + j] =
          mode[a * p + j] * (t.base + 0.5 * coefficients_of(coefficients, j)) /
          mode[j * p + j];
  for (int a = 0; a < p; ++a)
    for (int b = 0; b <= a; ++b) {
      double s = 0.0;
      for (int j = 0; j < p; ++j) s += ws.weighted[a * p + j] * mode[b * p + j];
      s -= t.c * mode[a * p + b];
      if (a == b) s += t.diagonal / ws.inverse[a * p + a];
      ws.G[a * p + b] = ws.G[b * p + a] = s;
    }
  return true;
}

// Psi - 2 t G into ws.Psi for the largest t in {1, 1/2, ...} that keeps it
// positive definite (t = 0 at worst); G becomes t G.
void tilted_scale(const double* Psi, int p, tilt_workspace& ws) {
  for (int h = 0; h <= tilt_halvings; ++h) {
    if (h == tilt_halvings)
      for (int e = 0; e < p * p; ++e) ws.G[e] = 0.0;
    for (int e = 0; e < p * p; ++e) ws.Psi[e] = Psi[e] - 2.0 * ws.G[e];
    if (h == tilt_halvings || dense::cholesky(ws.Psi.data(), p, ws.L.data())) return;
    for (int e = 0; e < p * p; ++e) ws.G[e] *= 0.5;
  }
}

}  // namespace

tilt_workspace::tilt_workspace(int p)
    : mode(p * p), L(p * p), inverse(p * p), G(p * p), Psi(p * p), weighted(p * p),
      work(p) {}

void tilt_proposal(const double* Psi, const int* coefficients, const move_problem& pr,
                   tilt_workspace& ws) {
  const int p = pr.p;
  const int k_min = fewest_coefficients(coefficients, p);
  // Under the marginally uniform prior rho = 1: only the coefficients'
  // terms are left, and the degrees of freedom stay.
  const bool uniform = pr.correlations->marginally_uniform;
  ws.df = uniform ? pr.working_df + pr.subjects : pr.subjects + k_min;
  if (ws.df < p + 1 || (uniform && coefficients == nullptr)) {
    // Too few subjects for the tilt, or nothing to tilt: the untilted
    // proposal.
    ws.df = pr.working_df + pr.subjects;
    for (int e = 0; e < p * p; ++e) {
      ws.Psi[e] = Psi[e];
      ws.G[e] = 0.0;
    }
    return;
  }
  const tilt_terms terms = uniform ? tilt_terms{0.0, 0.0, 0.0}
                                   : tilt_terms{0.5 * (p + 1 + k_min), 0.5 * (p + 1),
                                                0.5 * pr.working_df};
  const double to_mode = 1.0 / (ws.df + p + 1);
  for (int e = 0; e < p * p; ++e) ws.mode[e] = Psi[e] * to_mode;
  for (int e = 0; e < p * p; ++e) {
    ws.G[e] = 0.0;
    ws.Psi[e] = Psi[e];
  }
  for (int round = 0; round < tilt_rounds; ++round) {
    if (!tilt_gradient(coefficients, pr, terms, ws)) break;
    tilted_scale(Psi, p, ws);
    for (int e = 0; e < p * p; ++e) ws.mode[e] = ws.Psi[e] * to_mode;
  }
}

double tilt_log_weight(const double* L_R, const double* K, const double* d,
                       const move_problem& pr, const tilt_workspace& ws) {
  const int p = pr.p;
  double log_det = dense::log_det_from_cholesky(L_R, p);
  for (int j = 0; j < p; ++j) log_det += 2.0 * std::log(d[j]);
  double trace = 0.0;
  for (int a = 0; a < p; ++a)
    for (int b = 0; b < p; ++b) trace += ws.G[a * p + b] * K[a * p + b] / (d[a] * d[b]);
  return 0.5 * (ws.df - pr.working_df - pr.subjects) * log_det - trace;
}

}  // namespace mvk
