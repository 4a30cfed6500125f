// The cutpoint step of the Gibbs chain with ordinal responses: each ordinal
// response's cutpoints drawn with its latent data integrated out, then its
// latent data drawn given them (cutpoint_update.h).
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "sampler/gibbs/gibbs_chain.h"
#include "sampler/gibbs/latent_draw.h"
#include "sampler/shared/block_threads.h"
#include "sampler/shared/model_constants.h"

namespace mvk {

void gibbs_chain::apply_pending_scale() {
  const int p = p_;
  bool pending = false;
  for (int j = 0; j < p; ++j) pending = pending || state_.scale[j] != 1.0;
  if (!pending) return;
  for (std::size_t at = 0; at < state_.z.size(); at += p)
    for (int j = 0; j < p; ++j) state_.z[at + j] *= state_.scale[j];
  std::fill(state_.scale.begin(), state_.scale.end(), 1.0);
}

// The conditional mean and standard deviation of z_ij given the subject's
// other latent values, for the subjects of block b.
void gibbs_chain::conditionals_of_response(int j, int b) {
  const int p = p_;
  const double* coef = coef_.data() + j * p;
  const double spread = tlink_ ? std::sqrt(latent_scale) : 1.0;
  for (int i = blocks_.begin(b); i < blocks_.end(b); ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * p;
    const double* z = state_.z.data() + at;
    const double* mu = ordinal_.means.data() + at;
    double mean = mu[j];
    for (int l = 0; l < p; ++l)
      if (l != j) mean += coef[l] * (z[l] - mu[l]);
    ordinal_.conditional_mean[i] = mean;
    ordinal_.conditional_sd[i] = sd_[j] * (tlink_ ? spread / std::sqrt(state_.lambda[i]) : 1.0);
  }
}

// Response j's latent values of block b drawn given its new cutpoints.
void gibbs_chain::redraw_response(int j, int b) {
  const int p = p_;
  block_stream& gen = blocks_.stream(b);
  const double* limits = ordinal_.cuts.limits(j);
  for (int i = blocks_.begin(b); i < blocks_.end(b); ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * p + j;
    const unsigned char c = ordinal_.category[at];
    state_.z[at] = c == 0 ? draw_latent(gen, y_[at], ordinal_.conditional_mean[i], ordinal_.conditional_sd[i])
                    : draw_category(gen, limits, c, ordinal_.conditional_mean[i], ordinal_.conditional_sd[i]);
  }
}

void gibbs_chain::update_cutpoints() {
  const int p = p_, nb = blocks_.count();
  apply_pending_scale();
  const compact_design::view X = design_.products();
  X.gather(state_.beta.data(), ordinal_.coef_values.data());
  for_each_block(nb, threads(), [&](int b) {
    for (int i = blocks_.begin(b); i < blocks_.end(b); ++i) {
      double* mu = ordinal_.means.data() + static_cast<std::size_t>(i) * p;
      X.mean(i, ordinal_.coef_values.data(), mu);
      if (!offset_.empty())
        for (int j = 0; j < p; ++j) mu[j] += offset_[static_cast<std::size_t>(i) * p + j];
    }
  });
  const double spread = tlink_ ? std::sqrt(latent_scale) : 1.0;
  for (int j = 0; j < p; ++j) {
    if (!ordinal_.cuts.ordinal(j)) continue;
    for_each_block(nb, threads(), [&](int b) { conditionals_of_response(j, b); });
    cutpoint_points_ += ordinal_.update.update(j, ordinal_.conditional_mean.data(),
                                                ordinal_.conditional_sd.data(), sd_[j] * spread, ordinal_.cuts,
                                                *gen_, threads());
    for_each_block(nb, threads(), [&](int b) { redraw_response(j, b); });
  }
}

}  // namespace mvk
