#include "sampler/gibbs/fixed_mean_expansion.h"

#include <cmath>
#include <limits>

#include "sampler/gibbs/latent_sums.h"
#include "sampler/shared/dense.h"

namespace mvk {

fixed_mean_workspace::fixed_mean_workspace(int p, int k)
    : expansion(p, k), K(p * p), LR(p * p), Psi_new(p * p), delta(p), inverse_sum(p * p),
      L(p * p), reverse_tilt(p) {}

bool fixed_mean_expansion(double* R, double* S, double* M, const double* G,
                          double* scale, const move_problem& pr,
                          ZEVUVU::rng& gen, fixed_mean_workspace& ws) {
  const int p = pr.p;
  const double nu = pr.working_df;
  expansion_workspace& ex = ws.expansion;
  const double log_rho = log_expansion_ratio(R, pr, ex);  // sets ex.K
  if (!std::isfinite(log_rho)) return false;
  for (int e = 0; e < p * p; ++e) {
    ws.K[e] = ex.K[e];
    ws.LR[e] = ex.L[e];
  }

  // 1. D given R; 3. Sigma' from IW(nu + n, I + D S D) tilted toward the
  // target.
  double* d = ex.d.data();
  for (int j = 0; j < p; ++j)
    d[j] = 1.0 / std::sqrt(gen.rgamma(0.5 * nu, 0.5 * ws.K[j * p + j]));
  double* Psi = ex.Psi.data();
  for (int a = 0; a < p; ++a)
    for (int b = 0; b < p; ++b)
      Psi[a * p + b] = (a == b ? 1.0 : 0.0) + d[a] * S[a * p + b] * d[b];
  tilt_proposal(Psi, nullptr, pr, ex.tilt);
  const double df = ex.tilt.df;
  const bool drawn =
      draw_inverse_wishart(df, ex.tilt.Psi.data(), p, gen, ex.Sigma.data(), ex);

  double log_alpha = -std::numeric_limits<double>::infinity();
  double* a_j = ex.scale.data();
  if (drawn) {
    // 4. Back to the identified scale.
    double* dnew = ex.dnew.data();
    for (int j = 0; j < p; ++j) {
      dnew[j] = std::sqrt(ex.Sigma[j * p + j]);
      a_j[j] = d[j] / dnew[j];
      ws.delta[j] = d[j] - dnew[j];
    }
    for (int a = 0; a < p; ++a)
      for (int b = 0; b < p; ++b)
        ex.Rnew[a * p + b] =
            a == b ? 1.0 : ex.Sigma[a * p + b] / (dnew[a] * dnew[b]);
    const double log_rho_new = log_expansion_ratio(ex.Rnew.data(), pr, ex);
    const double log_weight_new = tilt_log_weight(ex.L.data(), ex.K.data(), dnew, pr, ex.tilt);
    // Psi' = Psi + D M Delta + Delta M' D + Delta G Delta, and
    // Sigma^-1 + Sigma'^-1 = D^-1 K D^-1 + D'^-1 K' D'^-1.
    const double* dl = ws.delta.data();
    for (int a = 0; a < p; ++a)
      for (int b = 0; b < p; ++b) {
        ws.Psi_new[a * p + b] = Psi[a * p + b] + d[a] * M[a * p + b] * dl[b] +
                                dl[a] * M[b * p + a] * d[b] +
                                dl[a] * G[a * p + b] * dl[b];
        ws.inverse_sum[a * p + b] = ws.K[a * p + b] / (d[a] * d[b]) +
                                    ex.K[a * p + b] / (dnew[a] * dnew[b]);
      }
    double trace = 0.0;
    for (int a = 0; a < p; ++a)
      for (int b = 0; b < p; ++b)
        trace += (ws.Psi_new[a * p + b] - Psi[a * p + b]) * ws.inverse_sum[b * p + a];
    // The reverse move proposes from the tilt of Psi', positive definite
    // (a sum of outer products plus I) unless rounding says otherwise; its
    // normaliser |Psi'~|^(df / 2) against the forward one's (whose factor
    // the draw left in ex.C) enters the ratio.
    double log_weight_reverse = 0.0;
    bool reversible = std::isfinite(log_rho_new);
    if (reversible) {
      tilt_proposal(ws.Psi_new.data(), nullptr, pr, ws.reverse_tilt);
      reversible = dense::cholesky(ws.reverse_tilt.Psi.data(), p, ws.L.data());
    }
    if (reversible) {
      const double log_det_new = dense::log_det_from_cholesky(ws.L.data(), p);
      const double log_det = dense::log_det_from_cholesky(ex.C.data(), p);
      log_weight_reverse = tilt_log_weight(ws.LR.data(), ws.K.data(), d, pr, ws.reverse_tilt);
      log_alpha = log_rho_new - log_rho + 0.5 * df * (log_det_new - log_det) -
                  0.5 * trace + log_weight_new - log_weight_reverse;
      if (pr.cutpoints != nullptr) log_alpha += cutpoint_log_ratio(pr, scale, a_j);
    }
  }
  const double u = gen.runif();
  if (!(std::log(u) < log_alpha)) return false;

  latent_sums{S, M, G, p}.shift(a_j);
  for (int e = 0; e < p * p; ++e) R[e] = ex.Rnew[e];
  for (int j = 0; j < p; ++j) scale[j] *= a_j[j];
  return true;
}

}  // namespace mvk
