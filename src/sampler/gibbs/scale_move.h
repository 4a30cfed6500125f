// Scale moves of the latent data and the coefficients (generalised Gibbs
// sampling on the multiplicative group, Liu and Sabatti, 2000).
//
// If x follows the target pi and s > 0 is drawn from a density proportional
// to pi(g_s(x)) |J_s(x)| / s, then g_s(x) follows pi too. Here g_s
// multiplies a set of latent columns (all n values of each, missing
// responses included) and the coefficients that enter only those columns by
// s: the signs, hence the data, are unchanged, and the Jacobian is
// s^(number of values scaled). Two sets are used:
//   - one response j and the coefficients that belong to it alone (needs
//     every coefficient of response j to be its own);
//   - every response and every coefficient (any design).
// The residuals scale with the latent data, so with K = R^-1, the data sum
// S, u the part of beta that scales and v the rest (zero where u is not),
// in t = log s
//   log q(t) = a t - c e^(2t) + d e^t + const,
//   a = values scaled, c = (A + u' B0 u) / 2, d = B - u' B0 (v - b0),
// where A s^2 - 2 B s is the part of sum_i w_i e_i(s)' K e_i(s) that
// depends on s (response j: A = K_jj S_jj, B = -sum_{l != j} K_jl S_jl;
// every response: A = tr(K S), B = 0). t is drawn by slice sampling with
// stepping out (Neal, 2003) from t = 0, with a width of three times the
// posterior standard deviation of t at its mode; that width does not
// change when x itself is scaled (q merely shifts in t), so the move keeps
// pi invariant.
#ifndef MORVAK_SAMPLER_GIBBS_SCALE_MOVE_H
#define MORVAK_SAMPLER_GIBBS_SCALE_MOVE_H

#include <vector>

#include "library/rng.h"
#include "sampler/gibbs/move_problem.h"

namespace mvk {

struct scale_workspace {
  scale_workspace(int p, int k);
  std::vector<double> L, K, u, v, work;
};

// s drawn for response j (j >= 0) or for every response (j = -1), applied
// to beta (k) and S (p x p), and multiplied into scale (p). R is the
// current correlation matrix (positive definite). Draws one exponential and
// one uniform for the slice's position, then one uniform per point tried
// while stepping out and shrinking. Returns s.
double scale_move(int j, const double* R, double* beta, double* S,
                  double* scale, const move_problem& problem,
                  ZEVUVU::rng& gen, scale_workspace& ws);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_SCALE_MOVE_H
