// The proposal of the expanded move of the whole matrix (expansion_move.h),
// tilted toward the move's target so that its ratio stays near 1 at many
// responses.
//
// Given the expanded data W (and the expanded coefficients), the move's
// target in Sigma is
//   IW(Sigma; nu + n, Psi) g(Sigma),  Psi = I + D S D,
//   g(Sigma) = rho(R) prod_j d_j^(-k_j) N(beta~ / d; b0, B0^-1),
// with R, d the correlations and scales of Sigma. Proposing from the
// inverse-Wishart factor alone leaves g in the ratio, and log g carries
// (nu + p + 1) / 2 log|R| and nu / 2 sum_j log (R^-1)_jj: terms whose
// spread grows with p until the move is never accepted (at p = 20 it was
// accepted 2% of the time). Any proposal that depends on W and beta~ only
// keeps the move exact, since both stay the same in the reverse move; the
// ratio then gains q_IW(Sigma') q(Sigma) / (q_IW(Sigma) q(Sigma')). This
// proposal is IW(m, Psi - 2 G), which multiplies the inverse-Wishart factor
// by |Sigma|^((nu + n - m) / 2) exp(tr(G Sigma^-1)):
//   - m = n + k_min (k_min the fewest coefficients of any response) turns
//     the log|Sigma| parts of log g into c log|R|, c = (p + 1 + k_min) / 2,
//     plus (k_min - k_j) / 2 log Sigma_jj and nu / 2 log (Sigma^-1)_jj;
//   - G is the gradient in Sigma^-1 of that sum, taken at the mode of the
//     tilted proposal (found by a few fixed-point rounds from the mode of
//     IW(m, Psi)):
//       G = -c Sigma^ + sum_j c_j sigma^_j sigma^_j' / Sigma^_jj
//           + (nu / 2) diag(1 / (Sigma^-1)^_jj),  c_j = (p + 1 + k_j) / 2,
//     sigma^_j the columns of Sigma^ (d log|R| = -tr((Sigma - sum_j
//     sigma_j sigma_j' / Sigma_jj) d Sigma^-1)).
// What the ratio keeps is the curvature of those terms over the
// proposal's spread, O(p^2 / n) where the linear terms were O(p^2 / sqrt(n)),
// and the priors of R and beta. Under the marginally uniform prior on R
// (correlation_conditional.h) rho = 1 and m = nu + n: only the coefficients'
// terms, -k_j / 2 log Sigma_jj, are tilted (c = 0, c_j = k_j / 2, no
// diagonal term). The move with beta fixed
// (fixed_mean_expansion.h) has no k_j (k_min = 0), and proposes the reverse
// move from the tilt of its own Psi. Where Psi - 2 G would not be positive
// definite, G is halved until it is (at worst G = 0, the untilted
// proposal with m degrees of freedom).
#ifndef MORVAK_SAMPLER_GIBBS_EXPANSION_TILT_H
#define MORVAK_SAMPLER_GIBBS_EXPANSION_TILT_H

#include <vector>

#include "sampler/gibbs/move_problem.h"

namespace mvk {

struct tilt_workspace {
  explicit tilt_workspace(int p);
  std::vector<double> mode, L, inverse, G, Psi, weighted, work;
  double df = 0.0;  // m
};

// The tilted proposal for Psi (p x p, positive definite), k_j =
// coefficients[j] the coefficients the move rescales with response j
// (nullptr: none, the move with beta fixed): sets ws.df, ws.Psi (the
// proposal's scale matrix) and ws.G.
void tilt_proposal(const double* Psi, const int* coefficients, const move_problem& problem,
                   tilt_workspace& ws);

// log q_IW(Sigma) - log q(Sigma) up to a constant, for Sigma = D R D given
// by the Cholesky factor L_R of R, R^-1 = K and the scales d.
double tilt_log_weight(const double* L_R, const double* K, const double* d,
                       const move_problem& problem, const tilt_workspace& ws);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_EXPANSION_TILT_H
