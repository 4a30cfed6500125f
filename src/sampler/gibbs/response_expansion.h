// A parameter-expanded move of one response: its row of the correlation
// matrix, its latent data and its own coefficients together, with the exact
// Metropolis-Hastings correction. A pass makes the move for every response
// in turn; each move costs O(p^2) and nothing in n, so a pass costs O(p^3),
// where a sweep of one-correlation updates costs O(p^4).
//
// The expanded move of the whole matrix (expansion_move.h) redraws all
// p(p-1)/2 correlations at once, and its ratio, carrying terms whose
// exponents grow with p, is almost never accepted beyond p = 15 or so. This
// move expands one response j only and holds everything of the others
// fixed: their latent data, their coefficients and the correlations among
// them, R_AA (A: the other responses). Given R_AA, row j of R is the
// regression of response j's latent value on the others':
//   e_ij | e_iA ~ N(gamma' e_iA, omega / w_i),
//   gamma = R_AA^-1 R_Aj,  omega = 1 - R_jA R_AA^-1 R_Aj = 1 / (R^-1)_jj,
// with e_i = Z_i - X_i beta and w_i the subject's weight, so that row j and
// (gamma, omega) are one another's functions. Expanded by a scale d > 0
// (the latent values and own coefficients of response j times d), the
// regression's parameters gamma~ = d gamma and omega~ = d^2 omega are free,
// and the residual sums of the move's regression are all in the data sum
// S = sum_i w_i e_i e_i'.
//
// The working prior is a conjugate one in those free parameters:
//   omega~ ~ InvGamma(nu / 2, psi / 2),
//   gamma~ | omega~ ~ N(0, (omega~ / g) S_AA^-1),
// a g-prior (Zellner, 1986) relative to the other responses' own sum S_AA,
// which the move does not change. One move:
//   1. d^2 ~ InvGamma(nu / 2, psi (R^-1)_jj / 2): d from its conditional
//      given R under the working prior.
//   2. Expand: the residuals of response j become d e_j.
//   3. omega~' ~ InvGamma((nu + n) / 2, (psi + d^2 Q) / 2),
//      Q = S_jj - S_jA S_AA^-1 S_Aj / (1 + g), and
//      gamma~' | omega~' ~ N(d S_AA^-1 S_Aj / (1 + g), omega~' S_AA^-1 / (1 + g)):
//      the posterior of the regression given the expanded residuals.
//   4. Back: d'^2 = omega~' + gamma~'' R_AA gamma~', gamma' = gamma~' / d',
//      omega' = omega~' / d'^2, R'_Aj = R_AA gamma'; response j's latent
//      values and own coefficients times s = d / d'. The signs of the latent
//      data, hence the data, are unchanged.
//   5. Accept with probability min(1, alpha),
//        alpha = rho(R') / rho(R) s^k_j N(beta'; b0, B0^-1) / N(beta; b0, B0^-1),
//      k_j the number of response j's own coefficients and rho = pi / pi_W:
//      the fit's prior on the correlations over the density the working
//      prior induces on row j given R_AA,
//        pi_W(R) ~ omega^(-(p + 1) / 2) exp(-g gamma' S_AA gamma / (2 omega)),
//      which integrating d out of the Jacobian 2 d^p of
//      (R_jA, d) -> (gamma~, omega~) gives (nu and psi drop out).
// As for the expanded move of the whole matrix, step 1 draws d from its
// exact conditional, so the move is a Metropolis-Hastings step in the
// expanded variables augmented by d; step 3 proposes from exactly the
// factors of the target there that the working prior and the likelihood of
// response j given the others make, and alpha is what is left. The working
// prior may depend on whatever the move leaves unchanged: S_AA, and
// statistics of response j's residuals that do not change when they are
// rescaled. So g is chosen per move from the sample's own fit of that
// regression, omega^ = 1 / (S_jj (S^-1)_jj) (one minus its R^2), as
// g = (p + 1) omega^ / n: the two terms of log pi_W then cancel to first
// order at omega = omega^, near which the posterior of omega lies, and the
// ratio's spread no longer grows with p.
//
// The draws of step 3 come from one Cholesky factor of S and from S^-1 for
// every response: S_AA^-1 S_Aj = -(S^-1)_Aj / (S^-1)_jj, and a draw of
// N(0, S_AA^-1) is that of N(0, S^-1) conditioned on its component j being
// 0. An accepted move rescales row and column j of S (and of S^-1 and row j
// of the factor), and changes R^-1 by a rank-two update; nothing is
// factored again within a pass.
//
// Expanding the coefficients with the response needs every coefficient of
// response j to be its own (a shared coefficient would not scale with
// response j alone). Where responses share coefficients the move holds them
// fixed instead: the expanded means are then d mu_j, so the regression's
// data depend on d, the reverse move proposes from d' mu_j, and the ratio
// gains the likelihoods' and the proposals' normalisers' terms (as the
// expanded move of the whole matrix with beta fixed does,
// fixed_mean_expansion.h). Neither form takes an offset, which would not
// scale with the latent data.
#ifndef MORVAK_SAMPLER_GIBBS_RESPONSE_EXPANSION_H
#define MORVAK_SAMPLER_GIBBS_RESPONSE_EXPANSION_H

#include <vector>

#include "library/rng.h"
#include "sampler/gibbs/move_problem.h"

namespace mvk {

struct response_expansion_workspace {
  response_expansion_workspace(int p, int k);
  std::vector<double> L, S_inverse, R_factor, K, normals, y, gamma, gamma_new,
      R_gamma, change, product, work, coefficient_gap, correlation_gap, correlation_work, delta;
  // The coefficients of each response alone: those of response j are
  // own[own_start[j]] ... own[own_start[j + 1] - 1]; pairs: the positions
  // of one row's correlations in the prior's vector.
  std::vector<int> own, own_start, pairs;
};

// The working prior's degrees of freedom nu and scale psi. Any nu, psi > 0
// give a valid move; they enter the move's ratio only through the
// coefficients' Jacobian, by O(nu / n).
constexpr double response_working_df = 3.0;
constexpr double response_working_scale = 1.0;

// The sums of the subjects' means for the move with the coefficients held
// fixed: M = sum_i w_i e_i mu_i' and G = sum_i w_i mu_i mu_i' (p x p).
struct mean_sums {
  double* M = nullptr;
  const double* G = nullptr;
};

// One move of every response j = 0, ..., p - 1 in turn on R (p x p), beta
// (k) and S (p x p); an accepted move of response j multiplies scale[j] by
// its s. With means null, each response's own coefficients are expanded
// with it; with the means' sums given, beta stays as it is (responses that
// share coefficients) and the move rescales the latent data alone, with
// the ratio of the fixed-mean form (see response_expansion.cpp), and keeps
// S and M those of the rescaled latent data. Each move draws two gammas, p
// normals and one uniform. Makes no move, and draws nothing, unless S and
// R are positive definite. Returns the number of moves accepted.
int response_expansion_pass(double* R, double* beta, double* S, const mean_sums* means,
                            double* scale, const move_problem& problem, ZEVUVU::rng& gen,
                            response_expansion_workspace& ws);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_RESPONSE_EXPANSION_H
