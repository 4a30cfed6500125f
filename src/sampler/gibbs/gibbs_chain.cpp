#include "sampler/gibbs/gibbs_chain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "library/distributions.h"
#include "sampler/gibbs/coded_responses.h"
#include "sampler/gibbs/move_plan.h"
#include "sampler/shared/block_threads.h"
#include "sampler/shared/checks.h"
#include "sampler/shared/dense.h"
#include "sampler/shared/model_constants.h"

namespace mvk {

using ZEVUVU::Matrix;

namespace {

// Iterations per cutpoint step (cutpoint_step.cpp) by default; the sweep
// draws the ordinal latent values in the others. The cutpoints mix far
// faster per iteration than the rest, and the step is most of an
// iteration's work: on bench/ordinal.R's data (p = 3 with 5, 4 and 3
// categories, n = 1000 and 5000) one step in four iterations instead of one
// in each gave the coefficients and correlations about twice the effective
// draws per second, the cutpoints as many as before.
constexpr int default_cutpoint_every = 4;

void require_shape(const Matrix<double>& m, int rows, int cols, const char* name) {
  mvk::require_shape(name, m.rows(), m.cols(), rows, cols);
}

std::vector<double> values_of(const Matrix<double>& m) {
  return std::vector<double>(m.data(), m.data() + m.size());
}

// The Gram matrices of the blocks take at most about half the memory of the
// compact covariates: fewer blocks when the Gram matrix is large.
int block_limit(const compact_design& d) {
  const double budget = 0.5 * d.subjects() * static_cast<double>(d.width());
  const double per_block = std::max(1, d.gram_size());
  return static_cast<int>(std::max(1.0, std::min<double>(subject_blocks::max_blocks,
                                                         budget / per_block)));
}

// Whether the probit Gram matrix of the covariates is computed once, rather
// than summed in each sweep: in the t-link model the weights change it, and
// it pays only when the subjects outnumber its values.
bool fixed_gram(bool tlink, const compact_design& d, int n) {
  return !tlink && d.width() < std::max(1, n / 2);
}

}  // namespace

gibbs_chain::gibbs_chain(chain_setup setup)
    : chain(setup.burnin, setup.mcmc, setup.thin),
      n_(setup.n), p_(setup.p), k_(setup.k), tlink_(setup.tlink),
      design_(setup.X, setup.X_rows, setup.n, setup.p, setup.k),
      y_(coded_responses(setup)),
      ordinal_(cutpoints_of(setup)),
      gen_(std::move(setup.gen)),
      blocks_(setup.n, *gen_, block_limit(design_)),
      patterns_(concordance_patterns(setup, design_, y_.data(), blocks_.count())),
      plan_(plan_moves(setup, design_, patterns_)),
      sums_(blocks_.count(), setup.p * design_.width() * patterns_.sum_copies(),
            setup.p * (setup.p + 1) / 2 * patterns_.sum_copies(),
            fixed_gram(setup.tlink, design_, setup.n) ? 0 : design_.gram_size(),
            plan_.expands_fixed_mean ? mean_sums_size(setup.p) * patterns_.sum_copies() : 0,
            4 * setup.p + design_.width()),
      coef_(p_ * p_), sd_(p_), ws_(p_, k_, patterns_) {
  const int p = p_, k = k_, n = n_;
  const int ncorr = p * (p - 1) / 2;
  require_shape(setup.beta, k, 1, "the start value of beta");
  require_shape(setup.R, p, p, "the start value of R");
  require_shape(setup.b0, k, 1, "b0");
  require_shape(setup.B0, k, k, "B0");
  require_shape(setup.r0, p, p, "r0");
  require_shape(setup.R0, ncorr, ncorr, "R0");

  const std::size_t np = static_cast<std::size_t>(n) * p;
  if (setup.offset != nullptr) offset_.assign(setup.offset, setup.offset + np);
  if (tlink_) state_.lambda.assign(n, 1.0);
  state_.K.assign(static_cast<std::size_t>(p) * p, 0.0);
  state_.scale.assign(p, 1.0);
  set_priors(setup);
  set_move_problem();
  set_sums(setup);
  if (ordinal_.cuts.free_count() > 0) set_ordinal(setup);
  start_latent_data(setup);
  set_conditionals();
}

// The start values of beta and R and the priors of beta and the
// correlations.
void gibbs_chain::set_priors(const chain_setup& setup) {
  const int p = p_, k = k_;
  state_.beta = values_of(setup.beta);
  state_.R = values_of(setup.R);
  b0_ = values_of(setup.b0);
  B0_ = values_of(setup.B0);
  B0b0_.assign(k, 0.0);
  for (int c = 0; c < k; ++c)
    for (int e = 0; e < k; ++e) B0b0_[c] += B0_[c * k + e] * b0_[e];
  prior_.p = p;
  for (int a = 0; a < p; ++a)
    for (int b = a + 1; b < p; ++b) prior_.r0.push_back(setup.r0(a, b));
  prior_.R0 = values_of(setup.R0);
  note_diagonal_precision(prior_);
  prior_.marginally_uniform = setup.uniform_correlations;
  if (setup.uniform_correlations && !plan_.expands)
    throw std::invalid_argument(
        "the marginally uniform prior on the correlations needs every coefficient to belong to "
        "one response, and no offset");
}

// What the moves that rescale the latent data need to know (move_problem.h).
void gibbs_chain::set_move_problem() {
  const int p = p_, k = k_;
  used_.assign(k, 0);
  for (int e = 0; e < design_.width(); ++e) used_[design_.column(e)] = 1;
  std::vector<int> owner(k), owned(p);
  for (int c = 0; c < k; ++c) owner[c] = design_.owner(c);
  for (int j = 0; j < p; ++j) owned[j] = design_.owned_count(j);
  owner_ = std::move(owner);
  owned_ = std::move(owned);
  moves_.p = p;
  moves_.k = k;
  moves_.subjects = n_;
  moves_.b0 = b0_.data();
  moves_.B0 = B0_.data();
  moves_.owner = owner_.data();
  moves_.owned = owned_.data();
  moves_.used = used_.data();
  moves_.correlations = &prior_;
  moves_.working_df = p + 1.0;
}

// The totals of the sums, the beta draw's buffers and the draws' matrix.
void gibbs_chain::set_sums(const chain_setup& setup) {
  const int p = p_, k = k_, n = n_;
  if (fixed_gram(tlink_, design_, n)) {
    gram_.assign(design_.gram_size(), 0.0);
    for (int i = 0; i < n; ++i) design_.add_gram(i, 1.0, gram_.data());
  }
  if (plan_.expands_fixed_mean) {
    state_.M.assign(p * p, 0.0);
    state_.G.assign(p * p, 0.0);
  }
  if (plan_.concords) {
    pattern_sums_ = pattern_sums(patterns_.count(), p, design_.width());
    state_.H.assign(p * design_.width(), 0.0);
  }
  precision_.assign(k * k, 0.0);
  rhs_.assign(k, 0.0);
  L_.assign(k * k, 0.0);
  normals_.assign(k, 0.0);
  state_.S.assign(p * p, 0.0);
  draws_ = Matrix<double>(setup.mcmc / setup.thin, k + p * (p - 1) / 2 + ordinal_.cuts.free_count(),
                          true, 0.0);
}

// The ordinal responses' categories and the cutpoint step's state.
void gibbs_chain::set_ordinal(const chain_setup& setup) {
  const int p = p_, n = n_, nb = blocks_.count();
  const std::size_t np = static_cast<std::size_t>(n) * p;
  const std::vector<int> categories = category_codes(setup);
  ordinal_.category.assign(np, 0);
  for (std::size_t e = 0; e < np; ++e)
    if (categories[e] > 0) ordinal_.category[e] = static_cast<unsigned char>(categories[e]);
  std::vector<int> bounds(nb + 1);
  for (int b = 0; b <= nb; ++b) bounds[b] = b < nb ? blocks_.begin(b) : n;
  ordinal_.update = cutpoint_update(categories.data(), n, p, ordinal_.cuts, std::move(bounds));
  ordinal_.every = setup.ordinal.cutpoint_every > 0 ? setup.ordinal.cutpoint_every
                                                     : default_cutpoint_every;
  ordinal_.drawn.assign(p, 0);
  for (int j = 0; j < p; ++j) ordinal_.drawn[j] = ordinal_.cuts.ordinal(j) ? 1 : 0;
  ordinal_.means.assign(np, 0.0);
  ordinal_.conditional_mean.assign(n, 0.0);
  ordinal_.conditional_sd.assign(n, 0.0);
  ordinal_.coef_values.assign(design_.width(), 0.0);
  moves_.cutpoints = &ordinal_.cuts;
}

// Start values: a standard normal signed by each response, drawn block by
// block from the blocks' streams; in a category of an ordinal response
// above the lowest, a point inside its interval.
void gibbs_chain::start_latent_data(const chain_setup& setup) {
  const int p = p_;
  state_.z.resize(static_cast<std::size_t>(n_) * p);
  for (int b = 0; b < blocks_.count(); ++b) {
    ZEVUVU::rng& g = blocks_.stream(b);
    for (std::size_t e = static_cast<std::size_t>(blocks_.begin(b)) * p;
         e < static_cast<std::size_t>(blocks_.end(b)) * p; ++e) {
      const double draw = g.rnorm1();
      const int c = ordinal_.category.empty() ? 0 : ordinal_.category[e];
      if (c == 0) {
        state_.z[e] = signed_by_response(y_[e] == response_value::zero ? 0.0 : setup.Y[e], draw);
        continue;
      }
      const double* limits = ordinal_.cuts.limits(static_cast<int>(e % p));
      state_.z[e] = limits[c + 1] == std::numeric_limits<double>::infinity()
                  ? limits[c] + std::fabs(draw)
                  : limits[c] + (limits[c + 1] - limits[c]) *
                                    (0.25 + 0.5 * ZEVUVU::pnorm(draw, 0.0, 1.0));
    }
  }
}


chain::move_counts gibbs_chain::counts() const {
  move_counts c;
  c.add("expansions proposed", expansions_proposed_);
  c.add("expansions accepted", expansions_accepted_);
  c.add("slice points", slice_points_);
  if (ordinal_.cuts.free_count() > 0) c.add("cutpoint points", cutpoint_points_);
  return c;
}

void gibbs_chain::set_conditionals() {
  const int p = p_;
  double* L = ws_.correlation.L.data();
  if (!dense::cholesky(state_.R.data(), p, L))
    throw std::runtime_error("the correlation matrix is not positive definite");
  dense::inverse_from_cholesky(L, p, state_.K.data(), ws_.correlation.work.data());
  for (int j = 0; j < p; ++j) {
    const double kjj = state_.K[j * p + j];
    sd_[j] = 1.0 / std::sqrt(kjj);
    for (int l = 0; l < p; ++l)
      coef_[j * p + l] = l == j ? 0.0 : -state_.K[j * p + l] / kjj;
  }
}

namespace {

// The full p x p matrix of an upper triangle stored row by row.
void unpack_triangle(const double* upper, int p, double* full) {
  for (int a = 0; a < p; ++a)
    for (int c = a; c < p; ++c) full[a * p + c] = full[c * p + a] = *upper++;
}

}  // namespace

void gibbs_chain::combine_blocks() {
  const int p = p_;
  sums_.combine();
  if (plan_.concords) {
    combine_patterns();
    return;
  }
  unpack_triangle(sums_.triangle(0), p, state_.S.data());
  const double* means = sums_.means(0);
  if (means == nullptr) return;
  for (int e = 0; e < p * p; ++e) state_.M[e] = means[e];
  unpack_triangle(means + p * p, p, state_.G.data());
}

void gibbs_chain::combine_patterns() {
  const int p = p_, pp = p * p, cross_size = p * design_.width();
  const int triangle_size = p * (p + 1) / 2, means_size = mean_sums_size(p);
  pattern_sums& ps = pattern_sums_;
  for (int s = 0; s < ps.patterns; ++s) {
    unpack_triangle(sums_.triangle(0) + s * triangle_size, p, ps.S_of(s));
    const double* means = sums_.means(0) + s * means_size;
    std::copy(means, means + pp, ps.M_of(s));
    unpack_triangle(means + pp, p, ps.G_of(s));
    const double* H = sums_.cross(0) + s * cross_size;
    std::copy(H, H + cross_size, ps.H_of(s));
  }
  std::fill(state_.S.begin(), state_.S.end(), 0.0);
  std::fill(state_.G.begin(), state_.G.end(), 0.0);
  for (int s = 0; s < ps.patterns; ++s)
    for (int e = 0; e < pp; ++e) {
      state_.S[e] += ps.S_of(s)[e];
      state_.G[e] += ps.G_of(s)[e];
    }
  pattern_totals();
}

void gibbs_chain::pattern_totals() {
  const int pp = p_ * p_, m = design_.width();
  pattern_sums& ps = pattern_sums_;
  std::fill(state_.M.begin(), state_.M.end(), 0.0);
  std::fill(state_.H.begin(), state_.H.end(), 0.0);
  for (int s = 0; s < ps.patterns; ++s) {
    for (int e = 0; e < pp; ++e) state_.M[e] += ps.M_of(s)[e];
    // H_s with the factors of its latent data.
    const double* H = ps.H_of(s);
    const double* factor = ps.scale_of(s);
    for (int a = 0; a < p_; ++a)
      for (int e = 0; e < m; ++e) state_.H[a * m + e] += factor[a] * H[a * m + e];
  }
}

void gibbs_chain::draw_beta() {
  const int k = k_, p = p_, m = design_.width();
  // A move may have rescaled the latent data (applied to Z in the next
  // sweep): the cross products scale with it.
  double* H = plan_.concords ? state_.H.data() : sums_.cross(0);
  for (int a = 0; a < p; ++a)
    for (int e = 0; e < m; ++e) H[a * m + e] *= state_.scale[a];
  // The normal equations: rhs = B0 b0 + sum_i w_i X_i' R^-1 (Z_i - o_i),
  // precision = B0 + sum_i w_i X_i' R^-1 X_i.
  rhs_ = B0b0_;
  design_.add_transpose_times(H, state_.K.data(), rhs_.data());
  precision_ = B0_;
  design_.add_precision(gram_.empty() ? sums_.gram(0) : gram_.data(),
                        state_.K.data(), precision_.data());
  // beta = P^-1 rhs + L'^-1 z with L L' = P.
  double* L = L_.data();
  if (!dense::cholesky(precision_.data(), k, L)) {
    for (int c = 0; c < k; ++c) state_.beta[c] = std::nan("");
    return;
  }
  dense::solve_lower(L, k, rhs_.data(), rhs_.data());
  for (int c = 0; c < k; ++c) normals_[c] = rhs_[c] + gen_->rnorm1();
  dense::solve_lower_transpose(L, k, normals_.data(), state_.beta.data());
}

void gibbs_chain::move_correlations() {
  const int p = p_;
  if (plan_.concords) {
    slice_points_ += concordance_moves(state_.R.data(), state_.S.data(), pattern_sums_, n_, prior_,
                                       *gen_, ws_.concordance);
    pattern_totals();
  }
  if (plan_.expands) {
    for (int t = 0; t < plan_.expansion_attempts; ++t) {
      expansions_proposed_ += 1;
      expansions_accepted_ += expansion_move(state_.R.data(), state_.beta.data(), state_.S.data(),
                                             state_.scale.data(), moves_, *gen_,
                                             ws_.expansion);
    }
  }
  if (plan_.response_moves) {
    for (int t = 0; t < plan_.response_passes; ++t) {
      expansions_proposed_ += p;
      const mean_sums means{state_.M.data(), state_.G.data()};
      expansions_accepted_ += response_expansion_pass(
          state_.R.data(), state_.beta.data(), state_.S.data(), plan_.expands ? nullptr : &means, state_.scale.data(),
          moves_, *gen_, ws_.response);
    }
  }
  if (plan_.expands_fixed_mean) {
    for (int t = 0; t < plan_.expansion_attempts; ++t) {
      expansions_proposed_ += 1;
      expansions_accepted_ += fixed_mean_expansion(state_.R.data(), state_.S.data(), state_.M.data(),
                                                   state_.G.data(), state_.scale.data(), moves_,
                                                   *gen_, ws_.fixed_mean);
    }
  }
  for (int t = 0; t < plan_.correlation_sweeps; ++t)
    slice_points_ += correlation_sweep(state_.R.data(), state_.S.data(), n_, prior_, *gen_,
                                       ws_.correlation);
  if (plan_.rescales && plan_.scale_moves) {
    if (plan_.expands) {
      for (int j = 0; j < p; ++j)
        scale_move(j, state_.R.data(), state_.beta.data(), state_.S.data(), state_.scale.data(),
                   moves_, *gen_, ws_.scale);
    } else {
      scale_move(-1, state_.R.data(), state_.beta.data(), state_.S.data(), state_.scale.data(),
                 moves_, *gen_, ws_.scale);
    }
  }
}

void gibbs_chain::store_draw() {
  int col = 0;
  for (int c = 0; c < k_; ++c) draws_(stored_, col++) = state_.beta[c];
  for (int a = 0; a < p_; ++a)
    for (int b = a + 1; b < p_; ++b) draws_(stored_, col++) = state_.R[a * p_ + b];
  if (ordinal_.cuts.free_count() > 0) ordinal_.cuts.copy_free(&draws_(stored_, col));
  ++stored_;
}

bool gibbs_chain::iterate() {
  const int iter = done();
  ordinal_.drawn_now = ordinal_.cuts.free_count() > 0 && iter % ordinal_.every == 0;
  if (ordinal_.drawn_now) update_cutpoints();
  for_each_block(blocks_.count(), threads(), [this](int b) { sweep_block(b); });
  std::fill(state_.scale.begin(), state_.scale.end(), 1.0);
  std::fill(pattern_sums_.scale.begin(), pattern_sums_.scale.end(), 1.0);
  combine_blocks();
  bool finite = true;
  for (int e = 0; e < p_ * p_; ++e) finite = finite && std::isfinite(state_.S[e]);
  if (finite) move_correlations();
  if (ordinal_.cuts.free_count() > 0) ordinal_.cuts.rescale(state_.scale.data());
  set_conditionals();
  draw_beta();
  for (int c = 0; c < k_; ++c) finite = finite && std::isfinite(state_.beta[c]);
  if (iter >= burnin() && iter % thin() == 0 && stored_ < draws_.rows())
    store_draw();
  return finite;
}

std::unique_ptr<chain> make_gibbs_chain(chain_setup setup) {
  return std::make_unique<gibbs_chain>(std::move(setup));
}

}  // namespace mvk
