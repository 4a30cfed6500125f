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
  for (int j = 0; j < p; ++j) pending = pending || scale_[j] != 1.0;
  if (!pending) return;
  for (std::size_t at = 0; at < z_.size(); at += p)
    for (int j = 0; j < p; ++j) z_[at + j] *= scale_[j];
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

}  // namespace mvk
