#include "sampler/gibbs/move_plan.h"

#include <algorithm>

#include "sampler/gibbs/block_sums.h"
#include "sampler/gibbs/coded_responses.h"

namespace mvk {

namespace {

// Whether the expanded moves of one response at a time run: where no offset
// is given and every coefficient belongs to one response (expands) or
// responses share coefficients without the concordance moves
// (expands_fixed_mean), from 12 responses on, unless a test asks otherwise.
// Below that the expanded move of the whole matrix is accepted most of the
// time and mixes as well; from about p = 14 on it is accepted ever less
// often (at p = 20, 2% of the time with coefficients per response, 0.01%
// with shared ones) while the moves of one response are accepted 95-98% of
// the time up to p = 40 (n = 1000, a factor-structured R): at p = 14 they
// gave a quarter more effective draws of the median correlation per
// iteration, at p = 20 three times as many (and five times those of the
// least mixing one), in less time per iteration.
// The moves need the data sum S positive definite, so more subjects than
// responses.
bool uses_response_moves(chain_setup::use use, bool expands, bool expands_fixed_mean, int n,
                         int p) {
  constexpr int from_responses = 12;
  if (!(expands || expands_fixed_mean) || p < 2 || n <= p || use == chain_setup::use::never)
    return false;
  return use == chain_setup::use::always || p >= from_responses;
}

}  // namespace

// Whether the parameter-expanded move runs with beta fixed: without an
// offset, where coefficients are shared between responses (the move that
// rescales beta with each response needs each column to belong to one).
bool expands_with_fixed_mean(bool offset, const compact_design& d, int p) {
  return !offset && !d.responses_own_their_columns() && p > 1;
}

// The response patterns of the subjects where the concordance moves run:
// where the expanded move keeps beta fixed, and where the moves cost at most
// about a quarter of the latent sweep; they mix the correlations about a
// quarter better per iteration (the shared designs of bench/ess_vs_bayesm.R:
// at n = 500, near that bound, a tenth more effective draws per second, at
// n = 2500 a third more). There, at p = 4, the moves of a pair cost about
// as much as 2.5 latent draws of the sweep per pattern, and 15 patterns'
// worth besides: the bound below. The sweep's copies of the sums, one per pattern in each
// block, may take at most as much memory as the latent data and the compact
// covariates. No patterns otherwise.
response_patterns concordance_patterns(const chain_setup& s, const compact_design& d,
                                       const response_value* y, int blocks) {
  // They rescale the latent data of some subjects and not others, which
  // would move an ordinal response's values across its cutpoints.
  if (s.concordance_moves == chain_setup::use::never || any_ordinal(s) ||
      s.uniform_correlations ||
      !expands_with_fixed_mean(s.offset != nullptr, d, s.p))
    return response_patterns();
  response_patterns patterns(y, s.n, s.p);
  const double pairs = 0.5 * s.p * (s.p - 1);
  const bool pays = pairs * (patterns.count() + 15.0) <= 0.1 * s.n * s.p;
  const double copies = static_cast<double>(blocks) * patterns.count() *
                        (s.p * d.width() + s.p * (s.p + 1) / 2 + mean_sums_size(s.p));
  const bool fits = copies <= static_cast<double>(s.n) * (s.p + d.width());
  return (pays && fits) || s.concordance_moves == chain_setup::use::always
             ? patterns
             : response_patterns();
}

move_plan plan_moves(const chain_setup& s, const compact_design& d,
                     const response_patterns& patterns) {
  move_plan plan;
  plan.scale_moves = s.scale_moves;
  plan.rescales = s.offset == nullptr;
  plan.expands = plan.rescales && d.responses_own_their_columns();
  plan.expands_fixed_mean = expands_with_fixed_mean(s.offset != nullptr, d, s.p);
  // With an expanded move one sweep of the correlations suffices; without
  // one (an offset), R's own autocorrelation given the latent data is what
  // is left to remove, and further sweeps do (two sweeps per move measured
  // best on designs with shared coefficients before the fixed-mean move).
  // On the shared design of bench/ess_vs_bayesm.R, the fixed-mean move with
  // one sweep gave as many effective draws per iteration as four sweeps
  // without it, in about 20% less time per iteration.
  plan.expansion_attempts = plan.expands || plan.expands_fixed_mean ? s.correlation_moves : 0;
  plan.correlation_sweeps = !s.correlation_sweeps                         ? 0
                            : plan.expands || plan.expands_fixed_mean ? 1
                                                                      : 2 * s.correlation_moves;
  plan.response_moves = uses_response_moves(s.response_moves, plan.expands,
                                            plan.expands_fixed_mean && patterns.count() == 0,
                                            s.n, s.p);
  if (plan.response_moves) {
    // The moves of one response at a time replace the expanded move of the
    // whole matrix and the sweeps over the correlations: each pass redraws
    // every row of R with its response's scale, so R's own autocorrelation
    // given the latent data goes with it, and the sweeps would cost O(p^4)
    // per iteration. Where each response has its coefficients the moves
    // rescale them too, and the per-response scale moves (O(p^4) as well)
    // go; where responses share them, the scale move of all responses at
    // once stays, the one move that rescales the shared coefficients.
    plan.response_passes = std::max(1, s.correlation_moves);  // R must move
    plan.expansion_attempts = 0;
    plan.correlation_sweeps = 0;
    if (plan.expands) plan.scale_moves = false;
  }
  if (s.uniform_correlations) {
    // The one move whose ratio has no term of the prior on R: the expanded
    // move of the whole matrix, the only update of R (the chain refuses
    // designs where it does not expand the coefficients).
    plan.response_moves = false;
    plan.response_passes = 0;
    plan.correlation_sweeps = 0;
    plan.expansion_attempts = std::max(1, s.correlation_moves);
  }
  plan.concords = patterns.count() > 0;
  return plan;
}

}  // namespace mvk
