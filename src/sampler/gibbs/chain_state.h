// What the Gibbs chain (gibbs_chain.h) carries from one iteration to the
// next, in three parts: the state proper, the ordinal responses' state and
// the moves' workspaces.
#ifndef MORVAK_SAMPLER_GIBBS_CHAIN_STATE_H
#define MORVAK_SAMPLER_GIBBS_CHAIN_STATE_H

#include <utility>
#include <vector>

#include "sampler/gibbs/concordance_move.h"
#include "sampler/gibbs/correlation_conditional.h"
#include "sampler/gibbs/cutpoint_update.h"
#include "sampler/gibbs/cutpoints.h"
#include "sampler/gibbs/expansion_move.h"
#include "sampler/gibbs/fixed_mean_expansion.h"
#include "sampler/gibbs/response_expansion.h"
#include "sampler/gibbs/response_patterns.h"
#include "sampler/gibbs/scale_move.h"

namespace mvk {

// The latent data, the weights, the parameters and the sums the updates
// read (latent_sums.h), each subject by subject or p x p as noted.
struct chain_state {
  std::vector<double> z;       // n p latent values
  std::vector<double> lambda;  // n weights (t-link), or empty
  std::vector<double> beta, R, K;  // k; p x p and its inverse
  // The factors of the moves since the last sweep, per response, which the
  // sweep applies to the latent data.
  std::vector<double> scale;
  std::vector<double> S;     // the data sum of R's conditional
  std::vector<double> M, G;  // the means' sums (fixed-mean expansion)
  std::vector<double> H;     // concordance moves: the cross products' total
};

// The ordinal responses: their cutpoints; n p categories from 1 on of the
// ordinal responses (0 elsewhere: the binary coding of the responses holds,
// which codes an ordinal response's lowest category as a zero); p flags,
// the responses whose cutpoints are updated; the collapsed cutpoint update
// and its buffers (the subjects' means, n p, and their latent values'
// conditional means and standard deviations, n each); how often the step
// runs (every `every` iterations from the first) and whether it ran in this
// one.
struct ordinal_state {
  explicit ordinal_state(ordinal_cutpoints c) : cuts(std::move(c)) {}
  ordinal_cutpoints cuts;
  std::vector<unsigned char> category, drawn;
  cutpoint_update update;
  std::vector<double> means, conditional_mean, conditional_sd, coef_values;
  int every = 1;
  bool drawn_now = false;
};

struct move_workspaces {
  move_workspaces(int p, int k, const response_patterns& patterns)
      : expansion(p, k), fixed_mean(p, k), concordance(p, patterns), correlation(p),
        scale(p, k), response(p, k) {}
  expansion_workspace expansion;
  fixed_mean_workspace fixed_mean;
  concordance_workspace concordance;
  correlation_workspace correlation;
  scale_workspace scale;
  response_expansion_workspace response;
};

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_CHAIN_STATE_H
