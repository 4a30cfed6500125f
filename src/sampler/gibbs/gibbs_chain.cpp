#include "sampler/gibbs/gibbs_chain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "library/distributions.h"
#include "sampler/shared/block_threads.h"
#include "sampler/shared/checks.h"
#include "sampler/shared/dense.h"
#include "sampler/shared/dispatch.h"
#include "sampler/shared/kernels.h"
#include "sampler/gibbs/latent_draw.h"
#include "sampler/shared/model_constants.h"
#include "sampler/shared/simd.h"
#include "sampler/shared/weight_update.h"

namespace mvk {

using ZEVUVU::Matrix;

namespace {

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

// sum_i w_i e_i m_i' (p x p) and the upper triangle of sum_i w_i m_i m_i'.
int mean_sums_size(int p) { return p * p + p * (p + 1) / 2; }

// Whether the parameter-expanded move runs with beta fixed: without an
// offset, where coefficients are shared between responses (the move that
// rescales beta with each response needs each column to belong to one).
bool expands_with_fixed_mean(bool offset, const compact_design& d, int p) {
  return !offset && !d.responses_own_their_columns() && p > 1;
}

// e' K e for a p-vector e, p fixed at compile time (P > 0) or not.
template <int P>
double quadratic(const double* K, int p_rt, const double* e) {
  const int p = summation_length<P>(p_rt);
  double q = 0.0;
  MORVAK_UNROLL
  for (int j = 0; j < p; ++j) {
    double row = 0.0;
    MORVAK_UNROLL
    for (int l = 0; l < p; ++l) row += K[j * p + l] * e[l];
    q += e[j] * row;
  }
  return q;
}

// From this many responses on (where p is not fixed at compile time) the
// latent sweep keeps v = K e, K = R^-1, instead of forming each conditional
// mean from a dot product: the conditional mean of z_j given the others is
// mu_j + e_j - v_j / K_jj, and after e_j moves by delta, v gains delta
// times column j of K. Both are loops of independent multiply-adds, which
// vectorise, where the dot products' sums would have to keep their order;
// at p = 100 the sweep takes about half the time. e' K e for the t-link
// weight comes out as e' v.
constexpr int wide_sweep_from = 8;

// The ordinal responses, for the latent sweep: which responses the cutpoint
// update has just drawn (p flags, or nullptr where every response is
// binary).
struct ordinal_view {
  const unsigned char* drawn;
  // The latent value of response j, now `current`: a binary response's
  // draw; an ordinal response's value stays as the cutpoint update drew it
  // given the other responses' values (a scan that leaves the sweep's draw
  // of it out, since it has just been drawn).
  template <typename G>
  [[gnu::always_inline]] double draw(G& gen, response_value y, int j, double m, double s,
                                     double current) const {
    if (drawn == nullptr || drawn[j] == 0) return draw_latent(gen, y, m, s);
    return current;
  }
};

// One subject's latent vector drawn component by component in that form;
// returns e' K e of the new residuals. v holds p doubles.
template <typename Generator>
double sweep_wide(int p, const double* __restrict K, const double* __restrict sd, double spread,
                  const double* __restrict mu, const response_value* __restrict y,
                  const ordinal_view& ordinal, Generator& gen, double* __restrict z,
                  double* __restrict e, double* __restrict v) {
  for (int l = 0; l < p; ++l) v[l] = 0.0;
  // K is symmetric: its row m is its column m.
  for (int m = 0; m < p; ++m) add_scaled(v, e[m], K + m * p, p);
  for (int j = 0; j < p; ++j) {
    const double variance = sd[j] * sd[j];
    const double mean = mu[j] + e[j] - v[j] * variance;
    z[j] = ordinal.draw(gen, y[j], j, mean, sd[j] * spread, z[j]);
    const double moved = z[j] - mu[j];
    const double delta = moved - e[j];
    e[j] = moved;
    add_scaled(v, delta, K + j * p, p);
  }
  double q = 0.0;
  for (int l = 0; l < p; ++l) q += e[l] * v[l];
  return q;
}

// The subject's terms w e m' and w m m' (upper triangle) of the fixed-mean
// expansion's sums.
template <int P>
void add_mean_sums(int p_rt, double w, const double* e, const double* m,
                   double* sums) {
  const int p = summation_length<P>(p_rt);
  double* cross = sums;
  double* square = sums + p * p;
  MORVAK_UNROLL
  for (int a = 0; a < p; ++a) {
    const double we = w * e[a];
    const double wm = w * m[a];
    MORVAK_UNROLL
    for (int c = 0; c < p; ++c) cross[a * p + c] += we * m[c];
    MORVAK_UNROLL
    for (int c = a; c < p; ++c) *square++ += wm * m[c];
  }
}

// The same sums where every response has the one mean m (common rows): only
// column 0 of w e m' and the first value of the triangle are summed, each
// term as add_mean_sums forms it; spread_common_mean_sums then copies them
// to the values they equal.
template <int P>
void add_common_mean_sums(int p_rt, double w, const double* e, double m,
                          double* sums) {
  const int p = summation_length<P>(p_rt);
  MORVAK_UNROLL
  for (int a = 0; a < p; ++a) sums[a * p] += w * e[a] * m;
  sums[p * p] += w * m * m;
}

void spread_common_mean_sums(int p, double* sums) {
  for (int a = 0; a < p; ++a)
    for (int c = 1; c < p; ++c) sums[a * p + c] = sums[a * p];
  double* square = sums + p * p;
  for (int e = 1; e < p * (p + 1) / 2; ++e) square[e] = square[0];
}

// Whether response j of the setup is ordinal with more than two categories.
bool ordinal_response(const chain_setup& s, int j) {
  return s.ordinal.categories != nullptr && s.ordinal.categories[j] > 2;
}

bool any_ordinal(const chain_setup& s) {
  for (int j = 0; j < s.p; ++j)
    if (ordinal_response(s, j)) return true;
  return false;
}

// The response patterns of the subjects where the concordance moves run:
// where the expanded move keeps beta fixed, and where the moves cost at most
// about a quarter of the latent sweep; they mix the correlations about a
// quarter better per iteration (the shared designs of bench/ess_vs_bayesm.R:
// at n = 500, near that bound, a tenth more effective draws per second, at
// n = 2500 a third more). Measured there, at p = 4, the moves take about
// 0.1 us per pair and pattern plus 1.5 us per pair, the sweep about 0.04 us
// per latent value. The sweep's copies of the sums, one per pattern in each
// block, may take at most as much memory as the latent data and the compact
// covariates. No patterns otherwise.
response_patterns concordance_patterns(const chain_setup& s, const compact_design& d,
                                       const response_value* y, int blocks) {
  // They rescale the latent data of some subjects and not others, which
  // would move an ordinal response's values across its cutpoints.
  if (s.concordance_moves == chain_setup::use::never || any_ordinal(s) ||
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


// The category of an ordinal response's value y: 0 .. K - 1, or -1 where
// it is missing (NA or NaN); refuses any other value.
int category_of(double y, int K, std::size_t e, int p) {
  if (std::isnan(y)) return -1;
  if (!(y >= 0.0 && y < K && y == std::floor(y)))
    refuse("response " + std::to_string(e % p + 1) + " of subject " +
           std::to_string(e / p + 1) + " must be a category 0 to " + std::to_string(K - 1) +
           " or missing");
  return static_cast<int>(y);
}

// The n p responses of the setup, coded: an ordinal response's lowest
// category as a zero (z <= 0), its others as missing (their limits come from
// category_codes).
std::vector<response_value> coded_responses(const chain_setup& s) {
  const std::size_t np = static_cast<std::size_t>(s.n) * s.p;
  std::vector<response_value> y(np);
  for (std::size_t e = 0; e < np; ++e) {
    const int j = static_cast<int>(e % s.p);
    if (ordinal_response(s, j)) {
      const int c = category_of(s.Y[e], s.ordinal.categories[j], e, s.p);
      y[e] = c == 0 ? response_value::zero : response_value::missing;
    } else {
      y[e] = code_response(s.Y[e]);
    }
  }
  return y;
}

// The categories of the ordinal responses, n p values: -1 where the response
// is missing or binary.
std::vector<int> category_codes(const chain_setup& s) {
  const std::size_t np = static_cast<std::size_t>(s.n) * s.p;
  std::vector<int> codes(np, -1);
  for (std::size_t e = 0; e < np; ++e) {
    const int j = static_cast<int>(e % s.p);
    if (ordinal_response(s, j)) codes[e] = category_of(s.Y[e], s.ordinal.categories[j], e, s.p);
  }
  return codes;
}

ordinal_cutpoints cutpoints_of(const chain_setup& s) {
  if (!any_ordinal(s)) return ordinal_cutpoints();
  const double unit = s.tlink ? std::sqrt(latent_scale) : 1.0;
  return ordinal_cutpoints(s.p, s.ordinal.categories, s.ordinal.g0, s.ordinal.G0,
                           s.ordinal.start, unit);
}

// The number of copies of the sums the sweep keeps: one per pattern.
int sum_copies(const response_patterns& patterns) {
  return std::max(1, patterns.count());
}

}  // namespace

gibbs_chain::gibbs_chain(chain_setup setup)
    : chain(setup.burnin, setup.mcmc, setup.thin),
      n_(setup.n), p_(setup.p), k_(setup.k), tlink_(setup.tlink),
      design_(setup.X, setup.X_rows, setup.n, setup.p, setup.k),
      y_(coded_responses(setup)),
      cuts_(cutpoints_of(setup)),
      gen_(std::move(setup.gen)),
      blocks_(setup.n, *gen_, block_limit(design_)),
      patterns_(concordance_patterns(setup, design_, y_.data(), blocks_.count())),
      sums_(blocks_.count(), setup.p * design_.width() * sum_copies(patterns_),
            setup.p * (setup.p + 1) / 2 * sum_copies(patterns_),
            fixed_gram(setup.tlink, design_, setup.n) ? 0 : design_.gram_size(),
            expands_with_fixed_mean(setup.offset != nullptr, design_, setup.p)
                ? mean_sums_size(setup.p) * sum_copies(patterns_) : 0,
            4 * setup.p + design_.width()),
      scale_moves_(setup.scale_moves),
      K_(p_ * p_), coef_(p_ * p_), sd_(p_), scale_(p_, 1.0),
      expansion_ws_(p_, k_), fixed_mean_ws_(p_, k_),
      concordance_ws_(p_, patterns_), correlation_ws_(p_),
      scale_ws_(p_, k_), response_ws_(p_, k_) {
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
  if (tlink_) lambda_.assign(n, 1.0);

  beta_ = values_of(setup.beta);
  R_ = values_of(setup.R);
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

  used_.assign(k, 0);
  for (int e = 0; e < design_.width(); ++e) used_[design_.column(e)] = 1;
  rescales_ = offset_.empty();
  expands_ = rescales_ && design_.responses_own_their_columns();
  expands_fixed_mean_ = expands_with_fixed_mean(!offset_.empty(), design_, p);
  // With an expanded move one sweep of the correlations suffices; without
  // one (an offset), R's own autocorrelation given the latent data is what
  // is left to remove, and further sweeps do (two sweeps per move measured
  // best on designs with shared coefficients before the fixed-mean move).
  // On the shared design of bench/ess_vs_bayesm.R, the fixed-mean move with
  // one sweep gave as many effective draws per iteration as four sweeps
  // without it, in about 20% less time per iteration.
  expansion_attempts_ = expands_ || expands_fixed_mean_ ? setup.correlation_moves : 0;
  correlation_sweeps_ = !setup.correlation_sweeps ? 0
                        : expands_ || expands_fixed_mean_ ? 1
                                                          : 2 * setup.correlation_moves;
  response_moves_ = uses_response_moves(setup.response_moves, expands_,
                                        expands_fixed_mean_ && patterns_.count() == 0, n, p);
  if (response_moves_) {
    // The moves of one response at a time replace the expanded move of the
    // whole matrix and the sweeps over the correlations: each pass redraws
    // every row of R with its response's scale, so R's own autocorrelation
    // given the latent data goes with it, and the sweeps would cost O(p^4)
    // per iteration. Where each response has its coefficients the moves
    // rescale them too, and the per-response scale moves (O(p^4) as well)
    // go; where responses share them, the scale move of all responses at
    // once stays, the one move that rescales the shared coefficients.
    response_passes_ = std::max(1, setup.correlation_moves);  // R must move
    expansion_attempts_ = 0;
    correlation_sweeps_ = 0;
    if (expands_) scale_moves_ = false;
  }

  std::vector<int> owner(k), owned(p);
  for (int c = 0; c < k; ++c) owner[c] = design_.owner(c);
  for (int j = 0; j < p; ++j) owned[j] = design_.owned_count(j);
  owner_ = std::move(owner);
  owned_ = std::move(owned);
  moves_.p = p;
  moves_.k = k;
  moves_.subjects = n;
  moves_.b0 = b0_.data();
  moves_.B0 = B0_.data();
  moves_.owner = owner_.data();
  moves_.owned = owned_.data();
  moves_.used = used_.data();
  moves_.correlations = &prior_;
  moves_.working_df = p + 1.0;

  const int nb = blocks_.count();
  if (fixed_gram(tlink_, design_, n)) {
    gram_.assign(design_.gram_size(), 0.0);
    for (int i = 0; i < n; ++i) design_.add_gram(i, 1.0, gram_.data());
  }
  if (expands_fixed_mean_) {
    M_.assign(p * p, 0.0);
    G_.assign(p * p, 0.0);
  }
  concords_ = patterns_.count() > 0;
  if (concords_) {
    pattern_sums_ = pattern_sums(patterns_.count(), p, design_.width());
    H_.assign(p * design_.width(), 0.0);
  }
  precision_.assign(k * k, 0.0);
  rhs_.assign(k, 0.0);
  L_.assign(k * k, 0.0);
  normals_.assign(k, 0.0);
  S_.assign(p * p, 0.0);
  draws_ = Matrix<double>(setup.mcmc / setup.thin, k + ncorr + cuts_.free_count(), true, 0.0);

  std::vector<int> categories;
  if (cuts_.free_count() > 0) {
    categories = category_codes(setup);
    category_.assign(np, 0);
    for (std::size_t e = 0; e < np; ++e)
      if (categories[e] > 0) category_[e] = static_cast<unsigned char>(categories[e]);
    std::vector<int> bounds(nb + 1);
    for (int b = 0; b <= nb; ++b) bounds[b] = b < nb ? blocks_.begin(b) : n;
    cutpoint_update_ = cutpoint_update(categories.data(), n, p, cuts_, std::move(bounds));
    drawn_.assign(p, 0);
    for (int j = 0; j < p; ++j) drawn_[j] = cuts_.ordinal(j) ? 1 : 0;
    means_.assign(np, 0.0);
    conditional_mean_.assign(n, 0.0);
    conditional_sd_.assign(n, 0.0);
    coef_values_.assign(design_.width(), 0.0);
    moves_.cutpoints = &cuts_;
  }

  // Start values: a standard normal signed by each response, drawn block by
  // block from the blocks' streams; in a category of an ordinal response
  // above the lowest, a point inside its interval.
  z_.resize(np);
  for (int b = 0; b < nb; ++b) {
    ZEVUVU::rng& g = blocks_.stream(b);
    for (std::size_t e = static_cast<std::size_t>(blocks_.begin(b)) * p;
         e < static_cast<std::size_t>(blocks_.end(b)) * p; ++e) {
      const double draw = g.rnorm1();
      const int c = category_.empty() ? 0 : category_[e];
      if (c == 0) {
        z_[e] = signed_by_response(y_[e] == response_value::zero ? 0.0 : setup.Y[e], draw);
        continue;
      }
      const double* limits = cuts_.limits(static_cast<int>(e % p));
      z_[e] = limits[c + 1] == std::numeric_limits<double>::infinity()
                  ? limits[c] + std::fabs(draw)
                  : limits[c] + (limits[c + 1] - limits[c]) *
                                    (0.25 + 0.5 * ZEVUVU::pnorm(draw, 0.0, 1.0));
    }
  }
  set_conditionals();
}

chain::move_counts gibbs_chain::counts() const {
  move_counts c;
  c.add("expansions proposed", expansions_proposed_);
  c.add("expansions accepted", expansions_accepted_);
  c.add("slice points", slice_points_);
  if (cuts_.free_count() > 0) c.add("cutpoint points", cutpoint_points_);
  return c;
}

void gibbs_chain::set_conditionals() {
  const int p = p_;
  double* L = correlation_ws_.L.data();
  if (!dense::cholesky(R_.data(), p, L))
    throw std::runtime_error("the correlation matrix is not positive definite");
  dense::inverse_from_cholesky(L, p, K_.data(), correlation_ws_.work.data());
  for (int j = 0; j < p; ++j) {
    const double kjj = K_[j * p + j];
    sd_[j] = 1.0 / std::sqrt(kjj);
    for (int l = 0; l < p; ++l)
      coef_[j * p + l] = l == j ? 0.0 : -K_[j * p + l] / kjj;
  }
}

void gibbs_chain::sweep_block(int b) {
  with_fixed_p(p_, [&](auto P) { sweep_block_fixed<decltype(P)::value>(b); });
}

template <int P>
void gibbs_chain::sweep_block_fixed(int b) {
  // Every array in local variables: the generator's calls would make the
  // compiler load members again after each draw.
  const int p = summation_length<P>(p_);
  const bool tlink = tlink_;
  const compact_design::view X = design_.products();
  const bool common_rows = X.common;
  block_stream& gen = blocks_.stream(b);
  const int m = design_.width();
  // Each subject's terms go into its pattern's copy of the sums, where the
  // concordance moves keep them per pattern.
  const int copies = sum_copies(patterns_);
  const int* pattern_of = concords_ ? patterns_.of_subjects() : nullptr;
  const int cross_size = p * m, triangle_size = p * (p + 1) / 2;
  double* const H_first = sums_.cross(b);
  std::fill(H_first, H_first + cross_size * copies, 0.0);
  double* const S_first = sums_.triangle(b);
  std::fill(S_first, S_first + triangle_size * copies, 0.0);
  const int gram_size = design_.gram_size();
  double* gram = sums_.gram(b);
  if (gram != nullptr) std::fill(gram, gram + gram_size, 0.0);
  double* const means_first = sums_.means(b);
  if (means_first != nullptr)
    std::fill(means_first, means_first + mean_sums_size(p) * copies, 0.0);
  const double* pattern_scale = concords_ ? pattern_sums_.scale.data() : nullptr;
  const double shape = weight_shape(p);
  const double* offset = offset_.empty() ? nullptr : offset_.data();
  const double* beta = beta_.data();
  const double* K = K_.data();
  const double* coef = coef_.data();
  const double* sd = sd_.data();
  const double* scale = scale_.data();
  double* lambda = lambda_.data();
  double* latent = z_.data();
  const response_value* responses = y_.data();
  const ordinal_view ordinal{drawn_.empty() ? nullptr : drawn_.data()};
  double* mu = sums_.scratch(b);
  double* e = mu + p;
  double* u = e + p;
  double* Ke = u + p;
  double* coef_of_value = Ke + p;
  X.gather(beta, coef_of_value);
  const int end = blocks_.end(b);
  for (int i = blocks_.begin(b); i < end; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * p;
    double* z = latent + at;
    const response_value* y = responses + at;
    const double* o = offset != nullptr ? offset + at : nullptr;
    const int copy = pattern_of != nullptr ? pattern_of[i] : 0;
    double* H = H_first + copy * cross_size;
    double* S = S_first + copy * triangle_size;
    double* means = means_first != nullptr ? means_first + copy * mean_sums_size(p) : nullptr;
    X.mean<P>(i, coef_of_value, mu);
    if (o != nullptr)
      for (int j = 0; j < p; ++j) mu[j] += o[j];
    if (pattern_scale != nullptr) {
      const double* f = pattern_scale + copy * p;
      MORVAK_UNROLL
      for (int j = 0; j < p; ++j) z[j] *= scale[j] * f[j];
    } else {
      MORVAK_UNROLL
      for (int j = 0; j < p; ++j) z[j] *= scale[j];
    }
    // The latent sweep; the weight's scale 1 / sqrt(w) widens every
    // conditional standard deviation alike.
    const double spread = tlink ? std::sqrt(latent_scale / lambda[i]) : 1.0;
    // The residuals e = z - mu, each updated as its latent value is drawn.
    MORVAK_UNROLL
    for (int j = 0; j < p; ++j) e[j] = z[j] - mu[j];
    double q = 0.0;  // e' K e, for the t-link's weight
    if (P == 0 && p >= wide_sweep_from) {
      q = sweep_wide(p, K, sd, spread, mu, y, ordinal, gen, z, e, Ke);
    } else {
      MORVAK_UNROLL
      for (int j = 0; j < p; ++j) {
        const double* c = coef + j * p;
        double mean = mu[j];
        MORVAK_UNROLL
        for (int l = 0; l < p; ++l)
          if (l != j) mean += c[l] * e[l];
        z[j] = ordinal.draw(gen, y[j], j, mean, sd[j] * spread, z[j]);
        e[j] = z[j] - mu[j];
      }
      if (tlink) q = quadratic<P>(K, p, e);
    }
    double w = 1.0;
    if (tlink) {
      lambda[i] = gen.rgamma(shape, (inverse_latent_scale * q + tlink_nu) * 0.5);
      w = lambda[i] * inverse_latent_scale;
    }
    // The data sum S of R's conditional at the current beta.
    double* out = S;
    MORVAK_UNROLL
    for (int a = 0; a < p; ++a) {
      const double we = w * e[a];
      MORVAK_UNROLL
      for (int c = a; c < p; ++c) *out++ += we * e[c];
    }
    if (means != nullptr) {
      if (common_rows)
        add_common_mean_sums<P>(p, w, e, mu[0], means);
      else
        add_mean_sums<P>(p, w, e, mu, means);
    }
    // The cross products w (Z_i - o_i) x_i' that give X' (I (x) R^-1) (Z - o)
    // for whatever R the moves leave.
    MORVAK_UNROLL
    for (int j = 0; j < p; ++j) u[j] = w * (o != nullptr ? z[j] - o[j] : z[j]);
    X.add_cross<P>(i, u, H);
    if (gram != nullptr) X.add_gram(i, w, gram);
  }
  if (means_first != nullptr && common_rows)
    for (int c = 0; c < copies; ++c)
      spread_common_mean_sums(p, means_first + c * mean_sums_size(p));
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
  if (concords_) {
    combine_patterns();
    return;
  }
  unpack_triangle(sums_.triangle(0), p, S_.data());
  const double* means = sums_.means(0);
  if (means == nullptr) return;
  for (int e = 0; e < p * p; ++e) M_[e] = means[e];
  unpack_triangle(means + p * p, p, G_.data());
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
  std::fill(S_.begin(), S_.end(), 0.0);
  std::fill(G_.begin(), G_.end(), 0.0);
  for (int s = 0; s < ps.patterns; ++s)
    for (int e = 0; e < pp; ++e) {
      S_[e] += ps.S_of(s)[e];
      G_[e] += ps.G_of(s)[e];
    }
  pattern_totals();
}

void gibbs_chain::pattern_totals() {
  const int pp = p_ * p_, m = design_.width();
  pattern_sums& ps = pattern_sums_;
  std::fill(M_.begin(), M_.end(), 0.0);
  std::fill(H_.begin(), H_.end(), 0.0);
  for (int s = 0; s < ps.patterns; ++s) {
    for (int e = 0; e < pp; ++e) M_[e] += ps.M_of(s)[e];
    // H_s with the factors of its latent data.
    const double* H = ps.H_of(s);
    const double* factor = ps.scale_of(s);
    for (int a = 0; a < p_; ++a)
      for (int e = 0; e < m; ++e) H_[a * m + e] += factor[a] * H[a * m + e];
  }
}

void gibbs_chain::draw_beta() {
  const int k = k_, p = p_, m = design_.width();
  // A move may have rescaled the latent data (applied to Z in the next
  // sweep): the cross products scale with it.
  double* H = concords_ ? H_.data() : sums_.cross(0);
  for (int a = 0; a < p; ++a)
    for (int e = 0; e < m; ++e) H[a * m + e] *= scale_[a];
  // The normal equations: rhs = B0 b0 + sum_i w_i X_i' R^-1 (Z_i - o_i),
  // precision = B0 + sum_i w_i X_i' R^-1 X_i.
  rhs_ = B0b0_;
  design_.add_transpose_times(H, K_.data(), rhs_.data());
  precision_ = B0_;
  design_.add_precision(gram_.empty() ? sums_.gram(0) : gram_.data(),
                        K_.data(), precision_.data());
  // beta = P^-1 rhs + L'^-1 z with L L' = P.
  double* L = L_.data();
  if (!dense::cholesky(precision_.data(), k, L)) {
    for (int c = 0; c < k; ++c) beta_[c] = std::nan("");
    return;
  }
  dense::solve_lower(L, k, rhs_.data(), rhs_.data());
  for (int c = 0; c < k; ++c) normals_[c] = rhs_[c] + gen_->rnorm1();
  dense::solve_lower_transpose(L, k, normals_.data(), beta_.data());
}

void gibbs_chain::move_correlations() {
  const int p = p_;
  if (concords_) {
    slice_points_ += concordance_moves(R_.data(), S_.data(), pattern_sums_, n_, prior_,
                                       *gen_, concordance_ws_);
    pattern_totals();
  }
  if (expands_) {
    for (int t = 0; t < expansion_attempts_; ++t) {
      expansions_proposed_ += 1;
      expansions_accepted_ += expansion_move(R_.data(), beta_.data(), S_.data(),
                                             scale_.data(), moves_, *gen_,
                                             expansion_ws_);
    }
  }
  if (response_moves_) {
    for (int t = 0; t < response_passes_; ++t) {
      expansions_proposed_ += p;
      const mean_sums means{M_.data(), G_.data()};
      expansions_accepted_ += response_expansion_pass(
          R_.data(), beta_.data(), S_.data(), expands_ ? nullptr : &means, scale_.data(),
          moves_, *gen_, response_ws_);
    }
  }
  if (expands_fixed_mean_) {
    for (int t = 0; t < expansion_attempts_; ++t) {
      expansions_proposed_ += 1;
      expansions_accepted_ += fixed_mean_expansion(R_.data(), S_.data(), M_.data(),
                                                   G_.data(), scale_.data(), moves_,
                                                   *gen_, fixed_mean_ws_);
    }
  }
  for (int t = 0; t < correlation_sweeps_; ++t)
    slice_points_ += correlation_sweep(R_.data(), S_.data(), n_, prior_, *gen_,
                                       correlation_ws_);
  if (rescales_ && scale_moves_) {
    if (expands_) {
      for (int j = 0; j < p; ++j)
        scale_move(j, R_.data(), beta_.data(), S_.data(), scale_.data(),
                   moves_, *gen_, scale_ws_);
    } else {
      scale_move(-1, R_.data(), beta_.data(), S_.data(), scale_.data(),
                 moves_, *gen_, scale_ws_);
    }
  }
}

void gibbs_chain::store_draw() {
  int col = 0;
  for (int c = 0; c < k_; ++c) draws_(stored_, col++) = beta_[c];
  for (int a = 0; a < p_; ++a)
    for (int b = a + 1; b < p_; ++b) draws_(stored_, col++) = R_[a * p_ + b];
  if (cuts_.free_count() > 0) cuts_.copy_free(&draws_(stored_, col));
  ++stored_;
}

void gibbs_chain::apply_pending_scale() {
  const int p = p_;
  bool pending = false;
  for (int j = 0; j < p; ++j) pending = pending || scale_[j] != 1.0;
  if (!pending) return;
  const std::size_t np = z_.size();
  for (std::size_t e = 0; e < np; ++e) z_[e] *= scale_[e % p];
  std::fill(scale_.begin(), scale_.end(), 1.0);
}

// The conditional mean and standard deviation of z_ij given the subject's
// other latent values, for the subjects of block b.
void gibbs_chain::conditionals_of_response(int j, int b) {
  const int p = p_;
  const double* coef = coef_.data() + j * p;
  const double spread = tlink_ ? std::sqrt(latent_scale) : 1.0;
  for (int i = blocks_.begin(b); i < blocks_.end(b); ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * p;
    const double* z = z_.data() + at;
    const double* mu = means_.data() + at;
    double mean = mu[j];
    for (int l = 0; l < p; ++l)
      if (l != j) mean += coef[l] * (z[l] - mu[l]);
    conditional_mean_[i] = mean;
    conditional_sd_[i] = sd_[j] * (tlink_ ? spread / std::sqrt(lambda_[i]) : 1.0);
  }
}

// Response j's latent values of block b drawn given its new cutpoints.
void gibbs_chain::redraw_response(int j, int b) {
  const int p = p_;
  block_stream& gen = blocks_.stream(b);
  const double* limits = cuts_.limits(j);
  for (int i = blocks_.begin(b); i < blocks_.end(b); ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * p + j;
    const unsigned char c = category_[at];
    z_[at] = c == 0 ? draw_latent(gen, y_[at], conditional_mean_[i], conditional_sd_[i])
                    : draw_category(gen, limits, c, conditional_mean_[i], conditional_sd_[i]);
  }
}

void gibbs_chain::update_cutpoints() {
  const int p = p_, nb = blocks_.count();
  apply_pending_scale();
  const compact_design::view X = design_.products();
  X.gather(beta_.data(), coef_values_.data());
  for_each_block(nb, threads(), [&](int b) {
    for (int i = blocks_.begin(b); i < blocks_.end(b); ++i) {
      double* mu = means_.data() + static_cast<std::size_t>(i) * p;
      X.mean(i, coef_values_.data(), mu);
      if (!offset_.empty())
        for (int j = 0; j < p; ++j) mu[j] += offset_[static_cast<std::size_t>(i) * p + j];
    }
  });
  const double spread = tlink_ ? std::sqrt(latent_scale) : 1.0;
  for (int j = 0; j < p; ++j) {
    if (!cuts_.ordinal(j)) continue;
    for_each_block(nb, threads(), [&](int b) { conditionals_of_response(j, b); });
    cutpoint_points_ += cutpoint_update_.update(j, conditional_mean_.data(),
                                                conditional_sd_.data(), sd_[j] * spread, cuts_,
                                                *gen_, threads());
    for_each_block(nb, threads(), [&](int b) { redraw_response(j, b); });
  }
}

bool gibbs_chain::iterate() {
  const int iter = done();
  if (cuts_.free_count() > 0) update_cutpoints();
  for_each_block(blocks_.count(), threads(), [this](int b) { sweep_block(b); });
  std::fill(scale_.begin(), scale_.end(), 1.0);
  std::fill(pattern_sums_.scale.begin(), pattern_sums_.scale.end(), 1.0);
  combine_blocks();
  bool finite = true;
  for (int e = 0; e < p_ * p_; ++e) finite = finite && std::isfinite(S_[e]);
  if (finite) move_correlations();
  if (cuts_.free_count() > 0) cuts_.rescale(scale_.data());
  set_conditionals();
  draw_beta();
  for (int c = 0; c < k_; ++c) finite = finite && std::isfinite(beta_[c]);
  if (iter >= burnin() && iter % thin() == 0 && stored_ < draws_.rows())
    store_draw();
  return finite;
}

std::unique_ptr<chain> make_gibbs_chain(chain_setup setup) {
  return std::make_unique<gibbs_chain>(std::move(setup));
}

}  // namespace mvk
