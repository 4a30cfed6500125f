// The sums of the latent data that the moves rescaling them keep up to date
// without a pass over the subjects. With e_i = Z_i - mu_i the residuals of
// the subjects behind the sums (mu_i = X_i beta, w_i their weights):
//   S = sum_i w_i e_i e_i',  M = sum_i w_i e_i mu_i',  G = sum_i w_i mu_i mu_i'.
// A move multiplies the latent values of response u by a_u (A = diag(a)):
//   - with the means rescaled too (the coefficients expanded with the
//     responses, or no means): e' = A e, so S' = A S A;
//   - with the means fixed: e' = A e + (A - I) mu, so
//       S' = A S A + A M (A - I) + (A - I) M' A + (A - I) G (A - I),
//       M' = A M + (A - I) G,
//     and G does not change.
// For a pair {j, l} multiplied by 1 + eps (the concordance moves), the
// second form is S' = S + eps P + eps^2 Q with
//   P = E S + S E + M E + E M',  Q = E (S + M + M' + G) E,
// E the projection on {j, l}: P vanishes outside rows and columns j and l,
// Q outside their block, and the moves project P and Q on their
// conditionals before adding them (the pair's terms below).
#ifndef MORVAK_SAMPLER_GIBBS_LATENT_SUMS_H
#define MORVAK_SAMPLER_GIBBS_LATENT_SUMS_H

#include <initializer_list>

#include "sampler/shared/kernels.h"

namespace mvk {

struct latent_sums {
  double* S = nullptr;        // p x p, both triangles
  double* M = nullptr;        // p x p, or null where the means scale along
  const double* G = nullptr;  // p x p, or null
  int p = 0;

  // S' = A S A, a_u = factor[u].
  void scale(const double* factor) const;
  // The same for response j alone, by a.
  void scale_response(int j, double a) const;
  // S' and M' with the means fixed, a_u = factor[u].
  void shift(const double* factor) const;
  // The same for response j alone, by a.
  void shift_response(int j, double a) const;

  // The rows j and l of P and the block {j, l} of Q (qjj, qjl, qll) into
  // terms (2 p + 3 values). J, L >= 0 fix the pair and P > 0 the size at
  // compile time, for the patterns' short loops.
  template <int P, int J, int L>
  void pair_terms(int j, int l, double* terms) const;
  // S + eps P + eps^2 Q into S, from a pair's terms (summed over several
  // sums' where S is their total).
  template <int P, int J, int L>
  void add_pair_terms(int j, int l, double eps, const double* terms) const;
  // M' = A M + (A - I) G for rows j and l, a = kappa = 1 + eps.
  template <int P, int J, int L>
  void shift_pair_means(int j, int l, double kappa, double eps) const;
};

// Response j of a pair: J when the pair is fixed at compile time (J >= 0),
// the run-time value otherwise; the patterns' loops then index the sums by
// constants.
template <int J>
constexpr int pair_member(int runtime) {
  return J >= 0 ? J : runtime;
}

template <int P, int J, int L>
void latent_sums::pair_terms(int j_rt, int l_rt, double* terms) const {
  const int n = summation_length<P>(p);
  const int j = pair_member<J>(j_rt);
  const int l = pair_member<L>(l_rt);
  for (int h = 0; h < 2; ++h) {
    const int u = h == 0 ? j : l;
    double* row = terms + h * n;
    MORVAK_UNROLL
    for (int v = 0; v < n; ++v) row[v] = S[u * n + v] + M[v * n + u];
    for (int v : {j, l}) row[v] += S[u * n + v] + M[u * n + v];
  }
  const int jj = j * n + j, jl = j * n + l, lj = l * n + j, ll = l * n + l;
  double* q = terms + 2 * n;
  q[0] = S[jj] + 2.0 * M[jj] + G[jj];
  q[1] = S[jl] + M[jl] + M[lj] + G[jl];
  q[2] = S[ll] + 2.0 * M[ll] + G[ll];
}

template <int P, int J, int L>
void latent_sums::add_pair_terms(int j_rt, int l_rt, double eps, const double* terms) const {
  const int n = summation_length<P>(p);
  const int j = pair_member<J>(j_rt);
  const int l = pair_member<L>(l_rt);
  const double* row_j = terms;
  const double* row_l = terms + n;
  const double* q = terms + 2 * n;
  MORVAK_UNROLL
  for (int v = 0; v < n; ++v) {
    if (v == j || v == l) continue;
    S[j * n + v] = S[v * n + j] = S[j * n + v] + eps * row_j[v];
    S[l * n + v] = S[v * n + l] = S[l * n + v] + eps * row_l[v];
  }
  S[j * n + j] += eps * row_j[j] + eps * eps * q[0];
  S[j * n + l] = S[l * n + j] = S[j * n + l] + eps * row_j[l] + eps * eps * q[1];
  S[l * n + l] += eps * row_l[l] + eps * eps * q[2];
}

template <int P, int J, int L>
void latent_sums::shift_pair_means(int j_rt, int l_rt, double kappa, double eps) const {
  const int n = summation_length<P>(p);
  const int j = pair_member<J>(j_rt);
  const int l = pair_member<L>(l_rt);
  for (int u : {j, l}) {
    MORVAK_UNROLL
    for (int v = 0; v < n; ++v) M[u * n + v] = kappa * M[u * n + v] + eps * G[u * n + v];
  }
}

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_LATENT_SUMS_H
