// The latent sweep of the Gibbs chain over one block of subjects (step 1 of
// gibbs_chain.h): each subject's latent vector component by component from
// its truncated conditional normal, the t-link's weight, and the subject's
// terms of the sums the other updates read.
#include <cmath>
#include <cstddef>

#include "sampler/gibbs/gibbs_chain.h"
#include "sampler/gibbs/latent_draw.h"
#include "sampler/shared/dispatch.h"
#include "sampler/shared/kernels.h"
#include "sampler/shared/model_constants.h"
#include "sampler/shared/simd.h"
#include "sampler/shared/weight_update.h"

namespace mvk {

namespace {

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
// vectorise, where the dot products' sums would have to keep their order
// (bench/bench_sampler.cpp times an iteration at 40 responses). e' K e for the
// t-link weight comes out as e' v.
constexpr int wide_sweep_from = 8;

// The ordinal responses, for the latent sweep: the subject's categories
// (nullptr where every response is binary), all responses' limits and where
// each response's begin (cutpoints.h), and the responses the cutpoint step
// has just drawn in this iteration (p flags, or nullptr where it did not
// run).
struct ordinal_view {
  const unsigned char* category;
  const double* limits;
  const int* starts;
  const unsigned char* drawn;
  // The latent value of response j, now `current`: a binary response's
  // draw; an ordinal response's in its category's interval, or, where the
  // cutpoint step has just drawn it given the other responses' values, the
  // value as it is (a scan that leaves the sweep's draw of it out).
  template <typename G>
  [[gnu::always_inline]] double draw(G& gen, response_value y, int j, double m, double s,
                                     double current) const {
    if (category == nullptr) return draw_latent(gen, y, m, s);
    if (drawn != nullptr && drawn[j] != 0) return current;
    const unsigned char c = category[j];
    return c == 0 ? draw_latent(gen, y, m, s) : draw_category(gen, limits + starts[j], c, m, s);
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

// The latent data's pending factors (those of the moves since the last
// sweep, and of the subject's pattern where the concordance moves keep one).
template <int P>
[[gnu::always_inline]] inline void apply_factors(int p_rt, const double* scale,
                                                 const double* pattern_factor, double* z) {
  const int p = summation_length<P>(p_rt);
  if (pattern_factor != nullptr) {
    MORVAK_UNROLL
    for (int j = 0; j < p; ++j) z[j] *= scale[j] * pattern_factor[j];
  } else {
    MORVAK_UNROLL
    for (int j = 0; j < p; ++j) z[j] *= scale[j];
  }
}

// The subject's latent vector drawn component by component, each from its
// conditional given the others (coefficients coef, standard deviations sd
// widened by spread), the residuals e = z - mu kept in step; returns
// e' K e where the t-link's weight needs it (0 otherwise). Ke holds p
// doubles.
template <int P, typename Generator>
[[gnu::always_inline]] inline double draw_subject(
    int p_rt, const double* K, const double* coef, const double* sd, double spread,
    const double* mu, const response_value* y, const ordinal_view& ordinal, bool tlink,
    Generator& gen, double* z, double* e, double* Ke) {
  const int p = summation_length<P>(p_rt);
  if (P == 0 && p >= wide_sweep_from)
    return sweep_wide(p, K, sd, spread, mu, y, ordinal, gen, z, e, Ke);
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
  return tlink ? quadratic<P>(K, p, e) : 0.0;
}

// The subject's terms, with weight w, of the data sum S of R's conditional
// (upper triangle), of the means' sums (where means is not null) and of the
// cross products w (Z_i - o_i) x_i' that give X' (I (x) R^-1) (Z - o) for
// whatever R the moves leave. u holds p doubles.
template <int P>
[[gnu::always_inline]] inline void add_subject_terms(
    int p_rt, int i, double w, const double* z, const double* e, const double* mu,
    const double* o, const compact_design::view& X, double* S, double* means, double* u,
    double* H) {
  const int p = summation_length<P>(p_rt);
  double* out = S;
  MORVAK_UNROLL
  for (int a = 0; a < p; ++a) {
    const double we = w * e[a];
    MORVAK_UNROLL
    for (int c = a; c < p; ++c) *out++ += we * e[c];
  }
  if (means != nullptr) {
    if (X.common)
      add_common_mean_sums<P>(p, w, e, mu[0], means);
    else
      add_mean_sums<P>(p, w, e, mu, means);
  }
  MORVAK_UNROLL
  for (int j = 0; j < p; ++j) u[j] = w * (o != nullptr ? z[j] - o[j] : z[j]);
  X.add_cross<P>(i, u, H);
}

}  // namespace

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
  block_stream& gen = blocks_.stream(b);
  // Each subject's terms go into its pattern's copy of the sums, where the
  // concordance moves keep them per pattern.
  const int* pattern_of = plan_.concords ? patterns_.of_subjects() : nullptr;
  const int cross_size = p * design_.width(), triangle_size = p * (p + 1) / 2;
  sums_.clear(b);
  double* const H_first = sums_.cross(b);
  double* const S_first = sums_.triangle(b);
  double* const gram = sums_.gram(b);
  double* const means_first = sums_.means(b);
  const double* pattern_scale = plan_.concords ? pattern_sums_.scale.data() : nullptr;
  const double shape = weight_shape(p);
  const double* offset = offset_.empty() ? nullptr : offset_.data();
  const double* K = state_.K.data();
  const double* coef = coef_.data();
  const double* sd = sd_.data();
  const double* scale = state_.scale.data();
  double* lambda = state_.lambda.data();
  double* latent = state_.z.data();
  const response_value* responses = y_.data();
  const unsigned char* categories = ordinal_.category.empty() ? nullptr : ordinal_.category.data();
  ordinal_view ordinal{nullptr, ordinal_.cuts.all_limits(), ordinal_.cuts.starts(),
                       ordinal_.drawn_now ? ordinal_.drawn.data() : nullptr};
  double* mu = sums_.scratch(b);
  double* e = mu + p;
  double* u = e + p;
  double* Ke = u + p;
  double* coef_of_value = Ke + p;
  X.gather(state_.beta.data(), coef_of_value);
  const int end = blocks_.end(b);
  for (int i = blocks_.begin(b); i < end; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * p;
    double* z = latent + at;
    if (categories != nullptr) ordinal.category = categories + at;
    const double* o = offset != nullptr ? offset + at : nullptr;
    const int copy = pattern_of != nullptr ? pattern_of[i] : 0;
    X.mean<P>(i, coef_of_value, mu);
    if (o != nullptr)
      for (int j = 0; j < p; ++j) mu[j] += o[j];
    apply_factors<P>(p, scale, pattern_scale != nullptr ? pattern_scale + copy * p : nullptr, z);
    // The weight's scale 1 / sqrt(w) widens every conditional standard
    // deviation alike.
    const double spread = tlink ? std::sqrt(latent_scale / lambda[i]) : 1.0;
    MORVAK_UNROLL
    for (int j = 0; j < p; ++j) e[j] = z[j] - mu[j];
    const double q =
        draw_subject<P>(p, K, coef, sd, spread, mu, responses + at, ordinal, tlink, gen, z, e, Ke);
    double w = 1.0;
    if (tlink) {
      lambda[i] = gen.rgamma(shape, (inverse_latent_scale * q + tlink_nu) * 0.5);
      w = lambda[i] * inverse_latent_scale;
    }
    add_subject_terms<P>(p, i, w, z, e, mu, o, X, S_first + copy * triangle_size,
                         means_first != nullptr ? means_first + copy * mean_sums_size(p) : nullptr,
                         u, H_first + copy * cross_size);
    if (gram != nullptr) X.add_gram(i, w, gram);
  }
  if (means_first != nullptr && X.common)
    for (int c = 0; c < patterns_.sum_copies(); ++c)
      spread_common_mean_sums(p, means_first + c * mean_sums_size(p));
}

}  // namespace mvk
