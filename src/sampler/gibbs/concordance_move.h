// A joint move of one correlation and the latent data of the subjects whose
// two responses agree or disagree, for designs where the responses share
// coefficients (beta is held fixed).
//
// Data augmentation mixes the correlations slowly because R follows the
// latent data's own correlation, and the latent data follow R: the slow
// direction moves both together. For the pair (j, l) the subjects who
// answer both split into those whose answers agree and those whose answers
// disagree. A higher r_jl goes with larger latent values, in the same
// direction, for the first and smaller ones for the second. The move follows
// that direction along a one-parameter group (t real, kappa = e^t):
//   - the latent values j and l of the agreeing subjects times kappa, of the
//     disagreeing ones times 1 / kappa (every sign, hence the data, kept);
//   - atanh(r_jl) plus c t (the rest of R as it is).
// By generalised Gibbs sampling (Liu and Sabatti, 2000) t is drawn from
//   q(t) ~ pi(g_t(x)) |J_t(x)|   (the additive group's Haar measure is dt),
//   |J_t| = kappa^(2 n_agree - 2 n_disagree) (1 - r'^2) / (1 - r^2),
// and g_t(x) follows the target pi when x does; the move needs no
// acceptance step. Its target is the posterior given beta and the weights:
//   log pi = -(n/2) log |R| - tr(R^-1 S) / 2 + log prior(R),
// S = sum_i w_i e_i e_i', e_i = Z_i - m_i. With E the projection on {j, l}
// and A = I + eps E (eps = kappa - 1 for a group), each group's part of S
// becomes S_g + eps P_g + eps^2 Q_g,
//   P = E S + S E + M E + E M',  Q = E (S + M + M' + G) E,
// from its sums S_g, M_g = sum w e m' and G_g = sum w m m'; so with the
// projections of one_correlation every point of q costs O(1). t is drawn by
// slice sampling (Neal, 2003) with stepping out and shrinkage.
//
// The sums are kept per response pattern (response_patterns.h): a pair's
// groups are unions of patterns. The move rescales the patterns' sums and
// records each pattern's factors for the latent data, applied as the next
// sweep reads each subject.
#ifndef MORVAK_SAMPLER_GIBBS_CONCORDANCE_MOVE_H
#define MORVAK_SAMPLER_GIBBS_CONCORDANCE_MOVE_H

#include <vector>

#include "library/rng.h"
#include "sampler/gibbs/correlation_conditional.h"
#include "sampler/gibbs/response_patterns.h"

namespace mvk {

// The sums of every response pattern's subjects: S, M and G (p x p each,
// both triangles), the cross products H = sum w Z x' (p x m) and the
// factors of the latent data (p), pattern after pattern. S, M and G follow
// the moves; H stays as the sweep left it, and its total is
// sum_s diag(factors_s) H_s.
struct pattern_sums {
  pattern_sums() = default;
  pattern_sums(int patterns, int p, int m);
  int patterns = 0, p = 0, m = 0;
  std::vector<double> S, M, G, H, scale;
  double* S_of(int s) { return S.data() + s * p * p; }
  double* M_of(int s) { return M.data() + s * p * p; }
  double* G_of(int s) { return G.data() + s * p * p; }
  double* H_of(int s) { return H.data() + s * p * m; }
  const double* S_of(int s) const { return S.data() + s * p * p; }
  const double* M_of(int s) const { return M.data() + s * p * p; }
  const double* G_of(int s) const { return G.data() + s * p * p; }
  double* scale_of(int s) { return scale.data() + s * p; }
};

// The workspace of the moves on the patterns of a fit, and each pair's
// groups: for the q-th pair (j, l) (in the order of the moves) the patterns
// that answer both responses alike (group 0) and those that answer them
// differently (group 1), in increasing order, and their subjects.
struct concordance_workspace {
  concordance_workspace(int p, const response_patterns& patterns);
  std::vector<double> groups;  // each group's rows of P and block of Q
  std::vector<double> terms;   // each pattern's rows of P and block of Q
  std::vector<double> subjects;  // 2 per pair: group 0, group 1
  correlation_workspace correlation;

  struct pattern_range {
    const int* first;
    const int* last;
    const int* begin() const { return first; }
    const int* end() const { return last; }
  };
  // The patterns of group h of pair q.
  pattern_range members(int q, int h) const {
    const int* list = group_patterns[h].data();
    return {list + (q == 0 ? 0 : group_end[h][q - 1]), list + group_end[h][q]};
  }

 private:
  std::vector<int> group_patterns[2];  // the pairs' lists, pair after pair
  std::vector<int> group_end[2];       // where each pair's list ends
};

// What tr(R(delta)^-1 X) needs of the matrices X = P and X = Q of a pair
// (j, l), for one_correlation at that pair with K = R^-1: P given by its rows
// j and l (2 p values), Q by its block (qjj, qjl, qll). O(p) each, where
// one_correlation::project of the full matrices takes O(p^2).
one_correlation::block project_linear_terms(const double* K, int p, int j, int l,
                                            const double* rows);
one_correlation::block project_square_terms(const double* K, int p, int j, int l,
                                            const double* q);

// The factor by which atanh(r_jl) moves per unit of log kappa: the best of
// 1, 2, 3 and 4 on the shared design of bench/ess_vs_bayesm.R.
constexpr double concordance_rate = 3.0;

// One move for each pair (j, l), j < l, in order, on R (p x p) and the sums
// of the patterns ws was made for; S (p x p) is their total over the
// patterns and is kept so. Returns the number of points evaluated.
int concordance_moves(double* R, double* S, pattern_sums& sums, double subjects,
                      const correlation_prior& prior, ZEVUVU::rng& gen,
                      concordance_workspace& ws);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_CONCORDANCE_MOVE_H
