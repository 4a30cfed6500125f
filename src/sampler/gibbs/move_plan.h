// Which of the Gibbs chain's moves run and how often (gibbs_chain.h),
// decided once from the setup, the design and the subjects' response
// patterns: every threshold that switches a move on or off is here.
#ifndef MORVAK_SAMPLER_GIBBS_MOVE_PLAN_H
#define MORVAK_SAMPLER_GIBBS_MOVE_PLAN_H

#include "sampler/gibbs/compact_design.h"
#include "sampler/gibbs/response_patterns.h"
#include "sampler/shared/chain.h"
#include "sampler/shared/response_coding.h"

namespace mvk {

struct move_plan {
  bool rescales = false;            // any move that rescales the latent data
  bool expands = false;             // expanded and per-response scale moves
  bool expands_fixed_mean = false;  // the expanded move with beta fixed
  bool concords = false;            // the concordance moves
  bool response_moves = false;      // the expanded moves of one response
  bool scale_moves = true;          // the scale moves
  // Per iteration: expanded moves of the whole matrix, sweeps over the
  // correlations, passes of the moves of one response.
  int expansion_attempts = 0, correlation_sweeps = 0, response_passes = 0;
};

// Whether the parameter-expanded move runs with beta fixed (below).
bool expands_with_fixed_mean(bool offset, const compact_design& d, int p);

// The response patterns of the subjects (coded y, n p values) where the
// concordance moves run, none otherwise; `blocks` copies of their sums are
// kept.
response_patterns concordance_patterns(const chain_setup& s, const compact_design& d,
                                       const response_value* y, int blocks);

// The plan for the setup, its design and the patterns above.
move_plan plan_moves(const chain_setup& s, const compact_design& d,
                     const response_patterns& patterns);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_MOVE_PLAN_H
