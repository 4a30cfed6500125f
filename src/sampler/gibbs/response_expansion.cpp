#include "sampler/gibbs/response_expansion.h"

#include <algorithm>
#include <cmath>

#include "sampler/gibbs/latent_sums.h"
#include "sampler/shared/dense.h"
#include "sampler/shared/simd.h"

namespace mvk {

namespace {

// Position of correlation (a, b), a != b, in the strict upper triangle of a
// p x p matrix taken row by row.
int pair_index(int a, int b, int p) {
  if (a > b) std::swap(a, b);
  return a * p - a * (a + 1) / 2 + (b - a - 1);
}

// gap = P (x - x0) for a symmetric n x n P; work holds n doubles.
void prior_gap(const double* P, int n, const double* x, const double* x0, double* gap,
               double* work) {
  for (int c = 0; c < n; ++c) work[c] = x[c] - x0[c];
  for (int c = 0; c < n; ++c) {
    double s = 0.0;
    for (int e = 0; e < n; ++e) s += P[static_cast<std::size_t>(c) * n + e] * work[e];
    gap[c] = s;
  }
}

// The change of -(x - x0)' P (x - x0) / 2 when the entries idx[0..m) of x
// move by delta, from gap = P (x - x0).
double normal_log_change(const double* P, int n, const int* idx, const double* delta, int m,
                         const double* gap) {
  double quad = 0.0, cross = 0.0;
  for (int u = 0; u < m; ++u) {
    cross += delta[u] * gap[idx[u]];
    for (int v = 0; v < m; ++v)
      quad += delta[u] * P[static_cast<std::size_t>(idx[u]) * n + idx[v]] * delta[v];
  }
  return -0.5 * quad - cross;
}

// gap += P[, idx] delta after an accepted change.
void update_gap(const double* P, int n, const int* idx, const double* delta, int m,
                double* gap) {
  for (int c = 0; c < n; ++c) {
    double s = 0.0;
    for (int u = 0; u < m; ++u) s += P[static_cast<std::size_t>(c) * n + idx[u]] * delta[u];
    gap[c] += s;
  }
}

// x' M y for a symmetric p x p M and x, y whose entries j are 0 (so the
// responses other than j): M y formed row by row as sums of scaled rows
// (loops that vectorise), then its product with x. work holds p doubles.
double bilinear_without(const double* M, int p, int j, const double* x, const double* y,
                        double* work) {
  for (int a = 0; a < p; ++a) work[a] = 0.0;
  for (int b = 0; b < p; ++b)
    if (b != j) add_scaled(work, y[b], M + b * p, p);
  double q = 0.0;
  for (int a = 0; a < p; ++a)
    if (a != j) q += x[a] * work[a];
  return q;
}

// x' S_AA^-1 y for x, y over the responses other than j (entry j ignored),
// from S^-1: S_AA^-1 = (S^-1)_AA - (S^-1)_Aj (S^-1)_jA / (S^-1)_jj.
double inverse_block_form(const double* Sinv, int p, int j, const double* x, const double* y,
                          double* work) {
  double xj = 0.0, yj = 0.0;
  for (int a = 0; a < p; ++a) {
    if (a == j) continue;
    xj += x[a] * Sinv[a * p + j];
    yj += y[a] * Sinv[a * p + j];
  }
  return bilinear_without(Sinv, p, j, x, y, work) - xj * yj / Sinv[j * p + j];
}

// The coefficients of each response alone, grouped by response.
void list_own_coefficients(const move_problem& pr, response_expansion_workspace& ws) {
  int at = 0;
  for (int j = 0; j < pr.p; ++j) {
    ws.own_start[j] = at;
    for (int c = 0; c < pr.k; ++c)
      if (pr.owner[c] == j) ws.own[at++] = c;
  }
  ws.own_start[pr.p] = at;
}

// The prior gaps R0 (r - r0) and B0 (beta - b0) that the moves' prior
// changes read.
void set_prior_gaps(const double* R, const double* beta, const move_problem& pr,
                    response_expansion_workspace& ws) {
  const int p = pr.p, ncorr = p * (p - 1) / 2;
  const correlation_prior& prior = *pr.correlations;
  double* r = ws.work.data();
  int v = 0;
  for (int a = 0; a < p; ++a)
    for (int b = a + 1; b < p; ++b) r[v++] = R[a * p + b];
  if (prior.diagonal) {
    for (int c = 0; c < ncorr; ++c)
      ws.correlation_gap[c] =
          prior.R0[static_cast<std::size_t>(c) * ncorr + c] * (r[c] - prior.r0[c]);
  } else {
    prior_gap(prior.R0.data(), ncorr, r, prior.r0.data(), ws.correlation_gap.data(),
              ws.correlation_work.data());
  }
  prior_gap(pr.B0, pr.k, beta, pr.b0, ws.coefficient_gap.data(), ws.delta.data());
}

// The change of the correlations' log prior when row j of R becomes
// ws.R_gamma (positions and changes left in ws.pairs and ws.change).
double correlation_prior_change(const double* R, int j, const move_problem& pr,
                                response_expansion_workspace& ws) {
  const int p = pr.p, ncorr = p * (p - 1) / 2;
  const correlation_prior& prior = *pr.correlations;
  int m = 0;
  for (int l = 0; l < p; ++l) {
    if (l == j) continue;
    ws.pairs[m] = pair_index(l, j, p);
    ws.change[m++] = ws.R_gamma[l] - R[l * p + j];
  }
  if (!prior.diagonal)
    return normal_log_change(prior.R0.data(), ncorr, ws.pairs.data(), ws.change.data(), m,
                             ws.correlation_gap.data());
  double s = 0.0;
  for (int u = 0; u < m; ++u) {
    const double c = ws.change[u];
    const double r0 = prior.R0[static_cast<std::size_t>(ws.pairs[u]) * ncorr + ws.pairs[u]];
    s -= 0.5 * r0 * c * c + c * ws.correlation_gap[ws.pairs[u]];
  }
  return s;
}

void accept_correlation_prior_change(const move_problem& pr, response_expansion_workspace& ws) {
  const int p = pr.p, ncorr = p * (p - 1) / 2, m = p - 1;
  const correlation_prior& prior = *pr.correlations;
  if (!prior.diagonal) {
    update_gap(prior.R0.data(), ncorr, ws.pairs.data(), ws.change.data(), m,
               ws.correlation_gap.data());
    return;
  }
  for (int u = 0; u < m; ++u)
    ws.correlation_gap[ws.pairs[u]] +=
        prior.R0[static_cast<std::size_t>(ws.pairs[u]) * ncorr + ws.pairs[u]] * ws.change[u];
}

// Row j of R as a regression on the other responses, from K = R^-1:
// omega = 1 / K_jj, gamma = -K_Aj / K_jj (gamma_j = 0).
double regression_of_row(const double* K, int p, int j, double* gamma) {
  const double omega = 1.0 / K[j * p + j];
  for (int l = 0; l < p; ++l) gamma[l] = l == j ? 0.0 : -K[l * p + j] * omega;
  return omega;
}

// What a proposal for response j leaves besides ws.gamma_new (gamma~', then
// gamma') and ws.R_gamma (R'_Aj).
struct proposal {
  double d = 1.0, d_new = 1.0;  // the scales before and after
  double omega_t = 1.0;         // omega~'
  double omega_new = 1.0;       // omega'
  double g = 0.0;               // the working prior's g
};

// Steps 1, 3 and 4 of the move for response j, given the regression's data
// sums: the expanded residuals' S_jj, and the working prior's g.
proposal propose(const double* R, const double* K, const double* L, const double* Sinv,
                 double sjj, int j, double g, const move_problem& pr, ZEVUVU::rng& gen,
                 response_expansion_workspace& ws) {
  const int p = pr.p;
  const double nu = response_working_df, psi = response_working_scale;
  const double tjj = Sinv[j * p + j];
  const double shrink = 1.0 / (1.0 + g);
  proposal out;
  out.g = g;
  const double d2 = 1.0 / gen.rgamma(0.5 * nu, 0.5 * psi * K[j * p + j]);
  out.d = std::sqrt(d2);
  const double Q = sjj - (sjj - 1.0 / tjj) * shrink;
  out.omega_t = 1.0 / gen.rgamma(0.5 * (nu + pr.subjects), 0.5 * (psi + d2 * Q));
  for (int l = 0; l < p; ++l) ws.normals[l] = gen.rnorm1();
  double* y = ws.y.data();
  dense::solve_lower_transpose(L, p, ws.normals.data(), y);  // y ~ N(0, S^-1)
  const double spread = std::sqrt(out.omega_t * shrink);
  double* gamma_new = ws.gamma_new.data();
  for (int l = 0; l < p; ++l) {
    if (l == j) {
      gamma_new[l] = 0.0;
      continue;
    }
    const double slope = -Sinv[l * p + j] / tjj;  // (S_AA^-1 S_Aj)_l
    const double x = y[l] + slope * y[j];         // a draw of N(0, S_AA^-1)
    gamma_new[l] = out.d * slope * shrink + spread * x;
  }
  // R_AA gamma~' as a sum of R's scaled rows (R symmetric).
  double* R_gamma = ws.R_gamma.data();
  for (int l = 0; l < p; ++l) R_gamma[l] = 0.0;
  for (int m = 0; m < p; ++m)
    if (m != j) add_scaled(R_gamma, gamma_new[m], R + m * p, p);
  R_gamma[j] = 1.0;
  double quad = 0.0;
  for (int l = 0; l < p; ++l)
    if (l != j) quad += gamma_new[l] * R_gamma[l];
  const double d2_new = out.omega_t + quad;
  out.d_new = std::sqrt(d2_new);
  out.omega_new = out.omega_t / d2_new;
  for (int l = 0; l < p; ++l) {
    gamma_new[l] /= out.d_new;
    if (l != j) R_gamma[l] /= out.d_new;
  }
  return out;
}

// log rho(R') - log rho(R): the working prior's induced density and the
// fit's prior on the correlations.
double correlation_log_ratio(const double* R, const double* S, int j, double omega,
                             const proposal& q, const move_problem& pr,
                             response_expansion_workspace& ws) {
  const int p = pr.p;
  const double* gamma = ws.gamma.data();
  const double* gamma_new = ws.gamma_new.data();
  return 0.5 * (p + 1) * std::log(q.omega_new / omega) +
         0.5 * q.g *
             (bilinear_without(S, p, j, gamma_new, gamma_new, ws.product.data()) / q.omega_new -
              bilinear_without(S, p, j, gamma, gamma, ws.product.data()) / omega) +
         correlation_prior_change(R, j, pr, ws);
}

// R's row j and R^-1 after an accepted move:
//   K'_AA = K_AA - K_Aj K_jA / K_jj + gamma' gamma'' / omega',
//   K'_Aj = -gamma' / omega',  K'_jj = 1 / omega'.
void accept_row(double* R, double* K, int j, double omega, const proposal& q,
                const move_problem& pr, response_expansion_workspace& ws) {
  const int p = pr.p;
  const double* gamma_new = ws.gamma_new.data();
  accept_correlation_prior_change(pr, ws);
  for (int l = 0; l < p; ++l)
    if (l != j) R[l * p + j] = R[j * p + l] = ws.R_gamma[l];
  // Row a of K gains -K_aj omega (row j of K) + (gamma'_a / omega') gamma';
  // row and column j are set after.
  const double* Kj = K + j * p;
  for (int a = 0; a < p; ++a) {
    if (a == j) continue;
    double* row = K + a * p;
    add_scaled(row, -row[j] * omega, Kj, p);
    add_scaled(row, gamma_new[a] / q.omega_new, gamma_new, p);
  }
  for (int a = 0; a < p; ++a)
    K[a * p + j] = K[j * p + a] = a == j ? 1.0 / q.omega_new : -gamma_new[a] / q.omega_new;
}

// The move with response j's own coefficients expanded too: the ratio's
// coefficient terms, and on acceptance the rescaling of S (with its factor
// and inverse) and of the coefficients by s = d / d'.
double own_coefficients_log_ratio(const double* beta, int j, double s, const move_problem& pr,
                                  response_expansion_workspace& ws) {
  const int* idx = ws.own.data() + ws.own_start[j];
  const int owned = ws.own_start[j + 1] - ws.own_start[j];
  for (int u = 0; u < owned; ++u) ws.delta[u] = (s - 1.0) * beta[idx[u]];
  return owned * std::log(s) + normal_log_change(pr.B0, pr.k, idx, ws.delta.data(), owned,
                                                 ws.coefficient_gap.data());
}

void rescale_response(double* beta, double* S, int j, double s, const move_problem& pr,
                      response_expansion_workspace& ws) {
  const int p = pr.p;
  const int* idx = ws.own.data() + ws.own_start[j];
  const int owned = ws.own_start[j + 1] - ws.own_start[j];
  update_gap(pr.B0, pr.k, idx, ws.delta.data(), owned, ws.coefficient_gap.data());
  for (int u = 0; u < owned; ++u) beta[idx[u]] *= s;
  latent_sums{S, nullptr, nullptr, p}.scale_response(j, s);
  double* Sinv = ws.S_inverse.data();
  for (int l = 0; l < p; ++l) {
    const double f = l == j ? s * s : s;
    Sinv[l * p + j] /= f;
    if (l != j) Sinv[j * p + l] /= f;
  }
  for (int l = 0; l <= j; ++l) ws.L[j * p + l] *= s;
}

// The move with the means held fixed (shared coefficients): with
// u = W_j - e_A gamma~ (W_j = d Z_j, the expanded latent values) and L_c the
// likelihood of the expanded regression with the means c mu_j,
//   log alpha += log L_d'(theta) - log L_d(theta) + log L_d'(theta')
//                - log L_d(theta') + log m_d - log m_d',
// theta = (gamma~, omega~) before and theta' after; m_c is the working
// prior's marginal likelihood of W_j - c mu_j, the normaliser of the
// proposal made from the mean c mu_j. The sums are those of S, M =
// sum_i w_i e_i mu_i' and G = sum_i w_i mu_i mu_i'.
double fixed_mean_log_ratio(const double* S, const mean_sums& means, const double* Sinv,
                            int j, double omega, const proposal& q, const move_problem& pr,
                            response_expansion_workspace& ws) {
  const int p = pr.p;
  const double* M = means.M;
  const double* G = means.G;
  const double d = q.d, dn = q.d_new, gjj = G[j * p + j];
  const double z_mu = M[j * p + j] + gjj;                      // sum w Z_j mu_j
  const double z_z = S[j * p + j] + 2.0 * M[j * p + j] + gjj;  // sum w Z_j^2
  double* m_col = ws.y.data();  // M_Aj = sum w e_A mu_j
  for (int l = 0; l < p; ++l) m_col[l] = l == j ? 0.0 : M[l * p + j];
  // log L_d'(theta) - log L_d(theta) for theta = (d gamma, d^2 omega) and
  // for theta' = (d' gamma', d'^2 omega').
  auto likelihood_shift = [&](const double* gamma, double scale, double omega_t) {
    double gm = 0.0;
    for (int l = 0; l < p; ++l) gm += gamma[l] * m_col[l];
    const double u_mu = d * z_mu - scale * gm;
    return -(-2.0 * (dn - d) * u_mu + (dn * dn - d * d) * gjj) / (2.0 * omega_t);
  };
  double log_alpha = likelihood_shift(ws.gamma.data(), d, d * d * omega) +
                     likelihood_shift(ws.gamma_new.data(), dn, q.omega_t);
  // The marginal likelihoods: Q_c = y_c' w y_c - v_c' S_AA^-1 v_c / (1 + g),
  // y_c = W_j - c mu_j, v_c = e_A' w y_c = d (S_Aj + M_Aj) - c M_Aj.
  double* s_col = ws.normals.data();
  for (int l = 0; l < p; ++l) s_col[l] = l == j ? 0.0 : S[l * p + j];
  const double sigma = inverse_block_form(Sinv, p, j, s_col, s_col, ws.product.data());
  const double cross = inverse_block_form(Sinv, p, j, s_col, m_col, ws.product.data());
  const double mm = inverse_block_form(Sinv, p, j, m_col, m_col, ws.product.data());
  const double shrink = 1.0 / (1.0 + q.g);
  auto Q = [&](double c) {
    const double yy = d * d * z_z - 2.0 * c * d * z_mu + c * c * gjj;
    const double t = d - c;
    const double vv = d * d * sigma + 2.0 * d * t * cross + t * t * mm;
    return yy - vv * shrink;
  };
  const double half_df = 0.5 * (response_working_df + pr.subjects);
  log_alpha += -half_df * std::log(response_working_scale + Q(d)) +
               half_df * std::log(response_working_scale + Q(dn));
  return log_alpha;
}

// The working prior's omega^ for the move with the means fixed: the
// residual variance of Z_j regressed on (mu_j, e_A) over the square of its
// coefficient on mu_j, per subject; it does not change when Z_j is
// rescaled. Kept within [1 / n, 1].
double fixed_mean_omega_hat(const double* S, const mean_sums& means, const double* Sinv,
                            int j, const move_problem& pr, response_expansion_workspace& ws) {
  const int p = pr.p;
  const double* M = means.M;
  const double* G = means.G;
  double* m_col = ws.y.data();
  double* zs = ws.normals.data();  // sum w e_A Z_j = S_Aj + M_Aj
  for (int l = 0; l < p; ++l) {
    m_col[l] = l == j ? 0.0 : M[l * p + j];
    zs[l] = l == j ? 0.0 : S[l * p + j] + M[l * p + j];
  }
  const double gjj = G[j * p + j];
  const double z_mu = M[j * p + j] + gjj;
  const double z_z = S[j * p + j] + 2.0 * M[j * p + j] + gjj;
  const double schur = gjj - inverse_block_form(Sinv, p, j, m_col, m_col, ws.product.data());
  const double n = pr.subjects, lower = 1.0 / n;
  if (!(schur > 0.0)) return lower;
  const double b = (z_mu - inverse_block_form(Sinv, p, j, m_col, zs, ws.product.data())) / schur;
  const double rss = z_z - inverse_block_form(Sinv, p, j, zs, zs, ws.product.data()) - schur * b * b;
  const double omega_hat = rss / (n * b * b);
  return std::isfinite(omega_hat) ? std::min(1.0, std::max(lower, omega_hat)) : lower;
}

// Z_j times a with the means fixed: e_j becomes a e_j + (a - 1) mu_j
// (latent_sums.h). Not a rescaling of S: its factor and inverse are formed
// again (O(p^3) per accepted move), false if rounding left S' without a
// factor.
bool shift_response(double* S, const mean_sums& means, int j, double a, const move_problem& pr,
                    response_expansion_workspace& ws) {
  const int p = pr.p;
  latent_sums{S, means.M, means.G, p}.shift_response(j, a);
  if (!dense::cholesky(S, p, ws.L.data())) return false;
  dense::inverse_from_cholesky(ws.L.data(), p, ws.S_inverse.data(), ws.work.data());
  return true;
}

}  // namespace

response_expansion_workspace::response_expansion_workspace(int p, int k)
    : L(p * p), S_inverse(p * p), R_factor(p * p), K(p * p), normals(p), y(p), gamma(p),
      gamma_new(p), R_gamma(p), change(p), product(p),
      work(std::max(p * (p - 1) / 2, std::max(k, p))), coefficient_gap(k),
      correlation_gap(p * (p - 1) / 2), correlation_work(p * (p - 1) / 2), delta(k),
      own(k), own_start(p + 1), pairs(p) {}

int response_expansion_pass(double* R, double* beta, double* S, const mean_sums* means,
                            double* scale, const move_problem& pr, ZEVUVU::rng& gen,
                            response_expansion_workspace& ws) {
  const int p = pr.p;
  double* L = ws.L.data();
  double* Sinv = ws.S_inverse.data();
  double* K = ws.K.data();
  if (!dense::cholesky(S, p, L)) return 0;
  dense::inverse_from_cholesky(L, p, Sinv, ws.work.data());
  if (!dense::cholesky(R, p, ws.R_factor.data())) return 0;
  dense::inverse_from_cholesky(ws.R_factor.data(), p, K, ws.work.data());
  list_own_coefficients(pr, ws);
  set_prior_gaps(R, beta, pr, ws);

  int accepted = 0;
  for (int j = 0; j < p; ++j) {
    const double omega = regression_of_row(K, p, j, ws.gamma.data());
    const double omega_hat = means == nullptr
                                 ? 1.0 / (S[j * p + j] * Sinv[j * p + j])
                                 : fixed_mean_omega_hat(S, *means, Sinv, j, pr, ws);
    const double g = (p + 1) * omega_hat / pr.subjects;
    const proposal q = propose(R, K, L, Sinv, S[j * p + j], j, g, pr, gen, ws);
    const double s = q.d / q.d_new;
    double log_alpha = correlation_log_ratio(R, S, j, omega, q, pr, ws);
    log_alpha += means == nullptr
                     ? own_coefficients_log_ratio(beta, j, s, pr, ws)
                     : fixed_mean_log_ratio(S, *means, Sinv, j, omega, q, pr, ws);
    if (pr.cutpoints != nullptr) log_alpha += cutpoint_log_ratio(pr, j, scale, s);
    const double u = gen.runif();
    if (!(std::log(u) < log_alpha)) continue;
    accept_row(R, K, j, omega, q, pr, ws);
    if (means == nullptr) {
      rescale_response(beta, S, j, s, pr, ws);
      scale[j] *= s;
    } else {
      scale[j] *= s;
      // Without a factor of S' no further move can be proposed.
      if (!shift_response(S, *means, j, s, pr, ws)) return accepted + 1;
    }
    ++accepted;
  }
  return accepted;
}

}  // namespace mvk
