// A parameter-expanded move of the correlation matrix and the latent data
// with the coefficients held fixed, for designs where coefficients are
// shared by several responses (one outcome measured repeatedly), where the
// move of expansion_move.h, which expands each response's own
// coefficients, does not apply.
//
// As there, the move passes through Sigma = D R D, D = diag(d) > 0, under a
// working prior Sigma ~ IW(nu, I):
//   1. d_j^2 ~ InvGamma(nu / 2, (R^-1)_jj / 2), D from its conditional
//      given R under the working prior.
//   2. W_i = D Z_i; the means m_i = X_i beta stay as they are, so the
//      expanded means are D m_i.
//   3. Sigma' ~ IW(nu + n, Psi), Psi = I + sum_i w_i (W_i - D m_i)(...)'
//      = I + D S D.
//   4. d'_j = sqrt(Sigma'_jj), R' = D'^-1 Sigma' D'^-1, Z' = D'^-1 W: every
//      latent value of response j times a_j = d_j / d'_j, so the signs,
//      hence the data, are unchanged; beta is not touched.
// In the variables (W, Sigma, beta) the target augmented by D is
//   rho(R) pi(beta) IW(Sigma; nu, I) prod_i N(W_i; D m_i, Sigma / w_i)
//   ~ rho(R) pi(beta) |Psi_D|^(-(nu + n) / 2) IW(Sigma; nu + n, Psi_D),
// with rho(R) = pi(R) / pi_IW(R) as in expansion_move.h and Psi_D the
// matrix of step 3 for the D that Sigma implies (the Jacobians of the
// change of variables cancel, as there). Unlike there, the proposal of
// step 3 depends on the current Sigma through D, and the reverse move
// proposes from Psi' = Psi_D' = I + sum_i w_i (W_i - D' m_i)(...)'. The
// Metropolis-Hastings ratio is then
//   alpha = rho(R') / rho(R) (|Psi'| / |Psi|)^((nu + n) / 2)
//           exp(-tr((Psi' - Psi)(Sigma^-1 + Sigma'^-1)) / 2),
//   Psi' - Psi = D M Delta + Delta M' D + Delta G Delta, Delta = D - D',
// where M = sum_i w_i e_i m_i' and G = sum_i w_i m_i m_i' (e_i = Z_i - m_i)
// come with S from the sweep over the subjects. Where the means are
// nearly equal across responses the mismatch D m_i against D' m_i is
// small, and most moves are accepted.
//
// Step 3 in fact proposes from IW(nu + n, Psi_D) tilted toward the target
// (expansion_tilt.h, with no coefficients rescaled), IW(m, Psi_D - 2 G_D),
// and the reverse move from the tilt of Psi_D'. With w(Sigma; G) =
// (m - nu - n) / 2 log|Sigma| - tr(G Sigma^-1) the ratio becomes
//   alpha = rho(R') / rho(R) (|Psi'~| / |Psi~|)^(m / 2)
//           exp(-tr((Psi' - Psi)(Sigma^-1 + Sigma'^-1)) / 2)
//           exp(w(Sigma'; G_D) - w(Sigma; G_D')),
// Psi~ and Psi'~ the two tilted scales (the form above when G = 0 and
// m = nu + n).
//
// After an accepted move the caller rescales the latent data of response j
// by a_j; S and M follow without a pass over the subjects (latent_sums.h).
#ifndef MORVAK_SAMPLER_GIBBS_FIXED_MEAN_EXPANSION_H
#define MORVAK_SAMPLER_GIBBS_FIXED_MEAN_EXPANSION_H

#include <vector>

#include "library/rng.h"
#include "sampler/gibbs/expansion_move.h"
#include "sampler/gibbs/move_problem.h"

namespace mvk {

struct fixed_mean_workspace {
  fixed_mean_workspace(int p, int k);
  expansion_workspace expansion;
  std::vector<double> K, LR, Psi_new, delta, inverse_sum, L;
  tilt_workspace reverse_tilt;
};

// One attempt on R, S and M (each p x p, S and G symmetric); on acceptance
// replaces R, S and M and multiplies scale[j] by a_j. Returns whether it
// accepted. Draws p gammas, then what draw_inverse_wishart draws, then one
// uniform.
bool fixed_mean_expansion(double* R, double* S, double* M, const double* G,
                          double* scale, const move_problem& problem,
                          ZEVUVU::rng& gen, fixed_mean_workspace& ws);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_FIXED_MEAN_EXPANSION_H
