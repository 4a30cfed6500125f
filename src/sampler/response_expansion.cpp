/*
 * Moves R one response at a time by a Metropolis-Hastings step: response j is put on a random
 * scale, its regression on the other responses is redrawn from S, and the result is scaled back to
 * a unit diagonal. The same factor s multiplies that response's coefficients, so R, beta and S
 * change together or not at all. K, Sinv, L and the two prior gaps are computed once per pass and
 * patched after an acceptance, so the next response starts from current values.
 */
#include "sampler/response_expansion.h"

#include <algorithm>
#include <cmath>

#include "sampler/dense.h"

namespace mvk {

namespace {

// Position of correlation (a, b), a < b, in the strict upper triangle of a
// p x p matrix taken row by row.
int triangle_index(int a, int b, int p) {
  // The rows before a, less the offset of a itself, give a * p - a * (a + 1) / 2. With p = 4, pair
  // (1, 2) gives 4 - 1 + 0 = 3, after (0, 1), (0, 2) and (0, 3).
  return a * p - a * (a + 1) / 2 + (b - a - 1);
}

// a and b must differ: the diagonal has no position here, so the caller skips l == j.
int pair_index(int a, int b, int p) {
  return a < b ? triangle_index(a, b, p) : triangle_index(b, a, p);
}

// gap = P (x - x0) for a symmetric n x n P.
void prior_gap(const double* P, int n, const double* x, const double* x0,
               double* gap, double* work) {
  for (int c = 0; c < n; ++c) work[c] = x[c] - x0[c];
  for (int c = 0; c < n; ++c) {
    double s = 0.0;
    for (int e = 0; e < n; ++e) s += P[c * n + e] * work[e];
    gap[c] = s;
  }
}

// The change of -(x - x0)' P (x - x0) / 2 when the entries idx[0..m) of x
// move by delta, from gap = P (x - x0).
double normal_log_change(const double* P, int n, const int* idx,
                         const double* delta, int m, const double* gap) {
  // With P = 2, x - x0 = 1 and delta = 0.5, gap is 2, so cross = 1, quad = 0.5 and the result is
  // -1.25, the same as -2.25 + 1 from the two full forms.
  double quad = 0.0, cross = 0.0;
  for (int u = 0; u < m; ++u) {
    cross += delta[u] * gap[idx[u]];
    for (int v = 0; v < m; ++v) quad += delta[u] * P[idx[u] * n + idx[v]] * delta[v];
  }
  return -0.5 * quad - cross;
}

// gap += P[, idx] delta after an accepted change.
void update_gap(const double* P, int n, const int* idx, const double* delta,
                int m, double* gap) {
  // All n entries are updated, not only those in idx, because P can tie a moved entry to an
  // unmoved one.
  for (int c = 0; c < n; ++c) {
    double s = 0.0;
    for (int u = 0; u < m; ++u) s += P[c * n + idx[u]] * delta[u];
    gap[c] += s;
  }
}

// gamma' M gamma over the responses other than j, M p x p.
double quadratic_without(const double* M, int p, int j, const double* gamma) {
  double q = 0.0;
  for (int a = 0; a < p; ++a) {
    if (a == j) continue;
    double row = 0.0;
    for (int b = 0; b < p; ++b)
      if (b != j) row += M[a * p + b] * gamma[b];
    q += gamma[a] * row;
  }
  return q;
}

}  // namespace

// work serves in turn for the p reciprocals of an inversion and for the p (p - 1) / 2
// correlations, hence the maximum; own_start has one entry more than the responses, to close the
// last range.
response_expansion_workspace::response_expansion_workspace(int p, int k)
    : L(p * p), S_inverse(p * p), R_factor(p * p), K(p * p), normals(p), y(p),
      gamma(p), gamma_new(p), R_gamma(p), change(p),
      work(std::max(p * (p - 1) / 2, std::max(k, p))), coefficient_gap(k),
      correlation_gap(p * (p - 1) / 2), delta(k), own(k), own_start(p + 1), pairs(p) {}

namespace {

// The coefficients of each response alone, grouped by response.
void list_own_coefficients(const move_problem& pr, response_expansion_workspace& ws) {
  // owner = {1, 0, 1} with p = 2 gives own = {1, 0, 2} and own_start = {0, 1, 3}; a response
  // without coefficients gets an empty range.
  int at = 0;
  for (int j = 0; j < pr.p; ++j) {
    ws.own_start[j] = at;
    for (int c = 0; c < pr.k; ++c)
      if (pr.owner[c] == j) ws.own[at++] = c;
  }
  ws.own_start[pr.p] = at;
}

}  // namespace

int response_expansion_pass(double* R, double* beta, double* S, double* scale,
                            const move_problem& pr, ZEVUVU::rng& gen,
                            response_expansion_workspace& ws) {
  const int p = pr.p, k = pr.k, ncorr = p * (p - 1) / 2;
  const double n = pr.subjects;
  const correlation_prior& prior = *pr.correlations;
  double* L = ws.L.data();
  double* Sinv = ws.S_inverse.data();
  double* K = ws.K.data();
  // Both factorisations come before any write to the caller's arrays, so a matrix that is not
  // positive definite ends the pass with R, beta, S and scale as they were.
  if (!dense::cholesky(S, p, L)) return 0;
  dense::inverse_from_cholesky(L, p, Sinv, ws.work.data());
  if (!dense::cholesky(R, p, ws.R_factor.data())) return 0;
  dense::inverse_from_cholesky(ws.R_factor.data(), p, K, ws.work.data());
  list_own_coefficients(pr, ws);
  prior_gap(pr.B0, k, beta, pr.b0, ws.coefficient_gap.data(), ws.delta.data());
  {
    double* r = ws.work.data();
    int v = 0;
    for (int a = 0; a < p; ++a)
      for (int b = a + 1; b < p; ++b) r[v++] = R[a * p + b];
    if (prior.diagonal) {
      for (int c = 0; c < ncorr; ++c)
        ws.correlation_gap[c] = prior.R0[static_cast<std::size_t>(c) * ncorr + c] *
                                (r[c] - prior.r0[c]);
    } else {
      std::vector<double>& gap = ws.correlation_gap;
      for (int c = 0; c < ncorr; ++c) {
        double s = 0.0;
        for (int e = 0; e < ncorr; ++e)
          s += prior.R0[static_cast<std::size_t>(c) * ncorr + e] * (r[e] - prior.r0[e]);
        gap[c] = s;
      }
    }
  }

  const double nu = response_working_df, psi = response_working_scale;
  double* gamma = ws.gamma.data();
  double* gamma_new = ws.gamma_new.data();
  double* R_gamma = ws.R_gamma.data();
  double* y = ws.y.data();
  int accepted = 0;
  for (int j = 0; j < p; ++j) {
    const double kjj = K[j * p + j];
    const double omega = 1.0 / kjj;
    for (int l = 0; l < p; ++l) gamma[l] = l == j ? 0.0 : -K[l * p + j] * omega;
    const double sjj = S[j * p + j], tjj = Sinv[j * p + j];
    const double omega_hat = 1.0 / (sjj * tjj);
    // With p = 4, n = 100 and omega_hat = 0.8, g is 0.04 and shrink about 0.96; more subjects
    // bring shrink closer to 1 and the proposal's centre closer to the unshrunk slope.
    const double g = (p + 1) * omega_hat / n;
    const double shrink = 1.0 / (1.0 + g);

    // 1. d given R; 3. the regression's posterior given the expanded
    // residuals.
    const double d2 = 1.0 / gen.rgamma(0.5 * nu, 0.5 * psi * kjj);
    const double d = std::sqrt(d2);
    const double Q = sjj - (sjj - 1.0 / tjj) * shrink;
    const double omega_t = 1.0 / gen.rgamma(0.5 * (nu + n), 0.5 * (psi + d2 * Q));
    for (int l = 0; l < p; ++l) ws.normals[l] = gen.rnorm1();
    dense::solve_lower_transpose(L, p, ws.normals.data(), y);  // y ~ N(0, S^-1)
    const double spread = std::sqrt(omega_t * shrink);
    for (int l = 0; l < p; ++l) {
      if (l == j) {
        gamma_new[l] = 0.0;
        continue;
      }
      // Taking out y[j]'s share turns the draw for all p responses into one for the block without
      // j, so L serves here and no submatrix is factored.
      const double slope = -Sinv[l * p + j] / tjj;  // (S_AA^-1 S_Aj)_l
      const double x = y[l] + slope * y[j];       // N(0, S_AA^-1)
      gamma_new[l] = d * slope * shrink + spread * x;
    }
    // 4. Back to the identified scale.
    double quad = 0.0;
    for (int l = 0; l < p; ++l) {
      if (l == j) {
        R_gamma[l] = 1.0;
        continue;
      }
      double row = 0.0;
      for (int m = 0; m < p; ++m)
        if (m != j) row += R[l * p + m] * gamma_new[m];
      R_gamma[l] = row;
      quad += gamma_new[l] * row;
    }
    // With omega_t = 3 and quad = 1, d_new is 2 and omega_new 0.75; the rescaled quadratic form is
    // 0.25, and the two sum to the unit diagonal.
    const double d2_new = omega_t + quad;
    const double d_new = std::sqrt(d2_new);
    const double s = d / d_new;
    const double omega_new = omega_t / d2_new;
    for (int l = 0; l < p; ++l) {
      gamma_new[l] /= d_new;
      if (l != j) R_gamma[l] /= d_new;
    }

    // 5. The ratio.
    double log_alpha = 0.5 * (p + 1) * std::log(omega_new / omega) +
                       0.5 * g * (quadratic_without(S, p, j, gamma_new) / omega_new -
                                  quadratic_without(S, p, j, gamma) / omega);
    int* idx = ws.own.data() + ws.own_start[j];
    const int owned = ws.own_start[j + 1] - ws.own_start[j];
    double* delta = ws.delta.data();
    for (int u = 0; u < owned; ++u) delta[u] = (s - 1.0) * beta[idx[u]];
    // owned * log(s) is the Jacobian of multiplying that many coefficients by s; it vanishes when
    // the response owns none.
    log_alpha += owned * std::log(s) +
                 normal_log_change(pr.B0, k, idx, delta, owned, ws.coefficient_gap.data());
    // The correlations of row j, as positions in the prior's vector.
    int* pairs = ws.pairs.data();
    double* change = ws.change.data();
    int m = 0;
    for (int l = 0; l < p; ++l) {
      if (l == j) continue;
      pairs[m] = pair_index(l, j, p);
      change[m++] = R_gamma[l] - R[l * p + j];
    }
    if (prior.diagonal) {
      for (int u = 0; u < m; ++u) {
        const double r0 = prior.R0[static_cast<std::size_t>(pairs[u]) * ncorr + pairs[u]];
        log_alpha -= 0.5 * r0 * change[u] * change[u] + change[u] * ws.correlation_gap[pairs[u]];
      }
    } else {
      log_alpha += normal_log_change(prior.R0.data(), ncorr, pairs, change, m,
                                     ws.correlation_gap.data());
    }
    const double u = gen.runif();
    // Written as a negation so that a NaN ratio rejects. Up to here the step has written only to
    // scratch buffers, so a rejection has nothing to undo.
    if (!(std::log(u) < log_alpha)) continue;

    // Accepted: R's row j, R^-1 by
    //   K'_AA = R_AA^-1 + gamma' gamma'' / omega'
    //         = K_AA - K_Aj K_jA / K_jj + gamma' gamma'' / omega',
    //   K'_Aj = -gamma' / omega', K'_jj = 1 / omega';
    // response j's coefficients, S, S^-1 and the factor of S rescaled.
    ++accepted;
    if (prior.diagonal) {
      for (int v = 0; v < m; ++v)
        ws.correlation_gap[pairs[v]] +=
            prior.R0[static_cast<std::size_t>(pairs[v]) * ncorr + pairs[v]] * change[v];
    } else {
      update_gap(prior.R0.data(), ncorr, pairs, change, m, ws.correlation_gap.data());
    }
    for (int l = 0; l < p; ++l) {
      if (l == j) continue;
      R[l * p + j] = R[j * p + l] = R_gamma[l];
    }
    // This block must be updated before row and column j are overwritten below: it reads the old
    // K_Aj and the old omega.
    for (int a = 0; a < p; ++a) {
      if (a == j) continue;
      const double ka = K[a * p + j];
      for (int b = 0; b < p; ++b) {
        if (b == j) continue;
        K[a * p + b] += -ka * K[b * p + j] * omega + gamma_new[a] * gamma_new[b] / omega_new;
      }
    }
    for (int a = 0; a < p; ++a)
      K[a * p + j] = K[j * p + a] = a == j ? 1.0 / omega_new : -gamma_new[a] / omega_new;
    update_gap(pr.B0, k, idx, delta, owned, ws.coefficient_gap.data());
    for (int u2 = 0; u2 < owned; ++u2) beta[idx[u2]] *= s;
    for (int l = 0; l < p; ++l) {
      // The diagonal entry carries the factor twice, as s * s; the l != j tests keep it from being
      // scaled a second time.
      const double f = l == j ? s * s : s;
      S[l * p + j] *= f;
      if (l != j) S[j * p + l] *= f;
      Sinv[l * p + j] /= f;
      if (l != j) Sinv[j * p + l] /= f;
    }
    // S has become D S D, with D the identity but for s at j, so its factor is D L: only row j
    // changes, and L stays lower triangular.
    for (int l = 0; l <= j; ++l) L[j * p + l] *= s;
    scale[j] *= s;
  }
  return accepted;
}

}  // namespace mvk
