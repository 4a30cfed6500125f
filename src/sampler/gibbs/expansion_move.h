// A parameter-expanded move of the correlation matrix, the latent data and
// the coefficients together, with its exact Metropolis-Hastings correction.
//
// Parameter-expanded and marginal data augmentation (Liu and Wu, 1999; Imai
// and van Dyk, 2005; Talhouk, Doucet and Murphy, 2012) loosen the coupling
// of the latent data Z and R by moving through the covariance
// Sigma = D R D, D = diag(d_1, ..., d_p) > 0, under a working prior
// Sigma ~ IW(nu, I). One attempt:
//   1. d_j^2 ~ InvGamma(nu / 2, (R^-1)_jj / 2), independently: D from its
//      conditional given R under the working prior.
//   2. Expand: W_i = D Z_i, and the coefficients of response j alone
//      times d_j (coefficients shared by responses cannot be expanded, so
//      the move needs every coefficient to belong to one response).
//   3. Sigma' ~ IW(nu + n, I + D S D), S = sum_i w_i e_i e_i' the data sum
//      of the correlation's conditional (D S D is the same sum over the
//      expanded residuals); in fact from that law tilted toward the move's
//      target (expansion_tilt.h), whose terms then join alpha.
//   4. Map back with d'_j = sqrt(Sigma'_jj): R' = D'^-1 Sigma' D'^-1,
//      Z' = D'^-1 W, and the coefficients of response j divided by d'_j.
//      The signs of Z, hence the data, are unchanged.
//   5. Accept with probability min(1, alpha),
//        alpha = rho(R') / rho(R) prod_j (d_j / d'_j)^k_j
//                N(beta'; b0, B0^-1) / N(beta; b0, B0^-1),
//      rho(R) = pi(R) / pi_IW(R): the fit's prior on the correlations over
//      the density that IW(nu, I) implies for R (Barnard, McCulloch and
//      Meng, 2000),
//        pi_IW(R) ~ |R|^(-(nu + p + 1) / 2) prod_j ((R^-1)_jj)^(-nu / 2),
//      and k_j the number of coefficients of response j.
// Step 1 draws D from its exact conditional, so the move is a
// Metropolis-Hastings step in the variables (beta~, W, Sigma) augmented by
// D; step 3 proposes from exactly the factors IW(Sigma) prod_i N(W_i;
// X_i beta~, Sigma / w_i) of the target there, and alpha is what is left.
// The ratio of the priors on R alone is not enough: the Jacobian of the
// coefficients' expansion and their prior enter it too.
//
// After an accepted move every residual of response j is scaled by
// s_j = d_j / d'_j, so S becomes diag(s) S diag(s) without a pass over the
// subjects; the caller rescales the latent data by s.
#ifndef MORVAK_SAMPLER_GIBBS_EXPANSION_MOVE_H
#define MORVAK_SAMPLER_GIBBS_EXPANSION_MOVE_H

#include <vector>

#include "library/rng.h"
#include "sampler/gibbs/correlation_conditional.h"
#include "sampler/gibbs/expansion_tilt.h"
#include "sampler/gibbs/move_problem.h"

namespace mvk {

struct expansion_workspace {
  expansion_workspace(int p, int k);
  std::vector<double> L, K, d, dnew, Psi, C, A, Ainv, T, Sigma, Rnew, beta_new,
      scale, work, residual, kwork;
  correlation_workspace correlation;
  tilt_workspace tilt;
};

// Sigma ~ IW(df, Psi) (density proportional to
// |Sigma|^(-(df + p + 1) / 2) exp(-tr(Psi Sigma^-1) / 2)) by Bartlett's
// decomposition: with Psi = C C' and A lower triangular, A_ii^2 ~
// chi^2(df - i) (i from 0) and A_ij ~ N(0, 1) below the diagonal,
// Sigma = (C A'^-1)(C A'^-1)'. Draws the p(p-1)/2 normals row by row, then
// the p chi-squares. Returns false if Psi is not positive definite.
bool draw_inverse_wishart(double df, const double* Psi, int p,
                          ZEVUVU::rng& gen, double* Sigma,
                          expansion_workspace& ws);

// The log of rho(R) = pi(R) / pi_IW(R) up to a constant, or -infinity if R
// is not positive definite.
double log_expansion_ratio(const double* R, const move_problem& problem,
                           expansion_workspace& ws);

// One attempt of the move on R (p x p), beta (k) and S (p x p). On
// acceptance replaces them and multiplies scale[j] by s_j (the factor of
// response j's latent values); returns whether it accepted. Draws p gammas,
// then what draw_inverse_wishart draws, then one uniform.
bool expansion_move(double* R, double* beta, double* S, double* scale,
                    const move_problem& problem, ZEVUVU::rng& gen,
                    expansion_workspace& ws);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_EXPANSION_MOVE_H
