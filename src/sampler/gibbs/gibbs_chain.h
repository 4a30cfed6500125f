// The Gibbs sampler of the R interface, for both links, on the same
// posterior as the .C entry point's sampler (the same likelihood, beta ~
// N(b0, B0^-1), the correlations ~ N(r0, R0^-1) restricted to positive
// definite R).
//
// Ordinal responses (cutpoints.h) add a step before the others, in every
// few iterations: each one's free cutpoints drawn with its latent data
// integrated out, then its latent data drawn given them
// (cutpoint_update.h); the sweep of step 1 then leaves those values as they
// are, and draws them in their categories' intervals otherwise. Every move that rescales a response's latent
// data rescales its cutpoints with them, and the concordance moves, which
// rescale some subjects' values and not others', are left out.
//
// One iteration:
//   1. For each subject, block by block (subject_blocks.h): the latent
//      vector component by component from its truncated conditional normal
//      (latent_draw.h), then in the t-link model the mixing weight from its
//      gamma full conditional; the subject's terms of the data sum S =
//      sum_i w_i e_i e_i' of R's conditional (e_i = Z_i - mu_i, w_i =
//      lambda_i / sigma2; correlation_conditional.h) and of the cross
//      products sum_i w_i (Z_i - o_i) x_i', from which the normal equations
//      of beta follow for any R.
//   2. Moves given S, none of them with a pass over the subjects: where
//      coefficients are shared, first the concordance move of each
//      correlation with the latent data of the subjects whose two responses
//      agree or disagree (concordance_move.h, which needs the sums of step 1
//      per response pattern); the parameter-expanded
//      move of R, Z and beta (expansion_move.h) where every coefficient
//      belongs to one response, and otherwise that of R and Z alone with
//      beta fixed (fixed_mean_expansion.h, which needs the sums M and G of
//      the subjects' means as well); every correlation drawn from its exact
//      conditional (correlation_conditional.h); scale moves of the latent
//      data and the coefficients (scale_move.h), per response where the
//      coefficients allow it, of all responses at once otherwise. From 12
//      responses on, where every coefficient belongs to one response,
//      passes of the expanded move of one response at a time
//      (response_expansion.h) replace the expanded move of the whole
//      matrix, the sweeps and the scale moves. A move
//      that rescales the latent data records the factors: they are applied
//      to the cross products at once and to Z as the next sweep reads each
//      subject.
//   3. beta from its normal full conditional given the new R. In the probit
//      model the precision X'(I (x) R^-1)X is assembled from the Gram
//      matrix of the covariates, computed once, instead of a pass over the
//      subjects.
// So each iteration reads the data once. The sweep of step 1 is in
// latent_sweep.cpp, the cutpoint step in cutpoint_step.cpp, the coding of
// the responses in coded_responses.h.
// An offset o_i enters the mean, mu_i = X_i beta + o_i; the moves that
// rescale the latent data are then left out, since they would rescale the
// offset too.
//
// Every draw of step 1 comes from the streams of the subject blocks, the
// rest from the chain's own generator; the blocks' partial sums are added in
// block order. So step 1 runs block by block on as many threads as the
// chain is given (block_threads.h) with the same draws whatever their
// number; steps 2 and 3 run on the calling thread. The memory beyond the
// compact covariates is O(n p), and per block O(1) (O(p (p + m)) for each
// response pattern with the concordance moves, m the compact covariates'
// width) and nothing per thread besides.
#ifndef MORVAK_SAMPLER_GIBBS_GIBBS_CHAIN_H
#define MORVAK_SAMPLER_GIBBS_GIBBS_CHAIN_H

#include <memory>
#include <vector>

#include "sampler/gibbs/block_sums.h"
#include "sampler/gibbs/chain_state.h"
#include "sampler/shared/chain.h"
#include "sampler/gibbs/compact_design.h"
#include "sampler/gibbs/move_plan.h"
#include "sampler/shared/response_coding.h"
#include "sampler/gibbs/response_patterns.h"
#include "sampler/gibbs/subject_blocks.h"

namespace mvk {

class gibbs_chain final : public chain {
 public:
  // Throws std::invalid_argument for shapes that do not fit.
  explicit gibbs_chain(chain_setup setup);

  const ZEVUVU::Matrix<double>& draws() const override { return draws_; }
  int stored() const override { return stored_; }
  move_counts counts() const override;

  // The current state, for tests.
  const std::vector<double>& beta() const { return state_.beta; }
  const std::vector<double>& correlation() const { return state_.R; }
  const ordinal_cutpoints& cutpoints() const { return ordinal_.cuts; }
  // Whether the expanded move and the per-response scale moves apply.
  bool expands() const { return plan_.expands; }

 protected:
  bool iterate() override;

 private:
  // The constructor's parts (gibbs_chain.cpp).
  void set_priors(const chain_setup& setup);
  void set_move_problem();
  void set_sums(const chain_setup& setup);
  void set_ordinal(const chain_setup& setup);
  void start_latent_data(const chain_setup& setup);
  void set_conditionals();
  void sweep_block(int b);
  template <int P>
  void sweep_block_fixed(int b);
  void combine_blocks();
  // With the concordance moves: the patterns' sums from the sweep's, and
  // their totals (S, G; then M and the cross products, which the moves
  // change).
  void combine_patterns();
  void pattern_totals();
  void move_correlations();
  void draw_beta();
  void store_draw();
  // Ordinal responses: the factors of the last moves applied to Z, then
  // each response's cutpoints drawn with its latent data integrated out and
  // its latent data redrawn given them (cutpoint_update.h).
  void apply_pending_scale();
  void update_cutpoints();
  void conditionals_of_response(int j, int b);
  void redraw_response(int j, int b);

  const int n_, p_, k_;
  const bool tlink_;
  const compact_design design_;
  std::vector<response_value> y_;  // n p
  std::vector<double> offset_;     // n p, or empty
  chain_state state_;
  ordinal_state ordinal_;
  std::unique_ptr<ZEVUVU::rng> gen_;
  subject_blocks blocks_;
  // The subjects' response patterns where the concordance moves run (none
  // otherwise).
  const response_patterns patterns_;
  // Which moves run, and how often.
  const move_plan plan_;
  // Per block (block 0 also holds their sum once combined): the cross
  // products sum_i w_i (Z_i - o_i) x_i' (p x width), the upper triangle of
  // S, the Gram matrix sum_i w_i x_i x_i' when it is not fixed, with the
  // fixed-mean expansion sum_i w_i e_i m_i' (p x p) and the upper triangle
  // of sum_i w_i m_i m_i', and 3 p scratch values; the sums once for each
  // response pattern where the concordance moves run.
  block_sums sums_;

  std::vector<double> b0_, B0_, B0b0_;
  correlation_prior prior_;
  std::vector<char> used_;          // k: coefficient enters some row
  std::vector<int> owner_, owned_;  // compact_design's owner and owned_count

  // Per iteration: the latent values' conditional coefficients and standard
  // deviations given the others, the covariates' Gram matrix (probit), the
  // beta draw's buffers, the concordance moves' sums per pattern.
  std::vector<double> coef_, sd_;
  std::vector<double> gram_;
  std::vector<double> precision_, rhs_, L_, normals_;
  pattern_sums pattern_sums_;
  move_problem moves_;
  move_workspaces ws_;

  ZEVUVU::Matrix<double> draws_;
  int stored_ = 0;
  // The expanded moves: of the whole matrix, or of one response each.
  double expansions_proposed_ = 0, expansions_accepted_ = 0;
  double slice_points_ = 0;
  double cutpoint_points_ = 0;
};

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_GIBBS_CHAIN_H
