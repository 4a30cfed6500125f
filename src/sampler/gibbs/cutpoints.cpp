/*
 * Stores the limits of all ordinal responses end to end in one array, with an offset per response,
 * and numbers the free cutpoints across responses for their prior. The constructor validates its
 * input and fills the layout that the other methods index. A scale move first asks log_scale_ratio
 * about factors not yet applied to the stored limits; rescale then applies them.
 */
#include "sampler/gibbs/cutpoints.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "sampler/shared/checks.h"

namespace mvk {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

}  // namespace

ordinal_cutpoints::ordinal_cutpoints(int p, const int* categories, const double* g0,
                                     const double* G0, const double* start, double unit) {
  categories_.assign(categories, categories + p);
  base_.resize(p);
  free_base_.resize(p);
  int total_free = 0, total_limits = 0;
  for (int j = 0; j < p; ++j) {
    if (categories_[j] < 2 || categories_[j] > 255)
      refuse("response " + std::to_string(j + 1) + " must have 2 to 255 categories");
    // With categories 2 and 4, the limits start at 0 and 3 (8 in all) and both free offsets are 0,
    // since a binary response adds no free cutpoint.
    base_[j] = total_limits;
    free_base_[j] = total_free;
    total_limits += categories_[j] + 1;
    total_free += categories_[j] - 2;
  }
  g0_.assign(g0, g0 + total_free);
  G0_.assign(G0, G0 + total_free);
  limits_.resize(total_limits);
  for (int f = 0; f < total_free; ++f)
    if (!std::isfinite(g0_[f]) || !(G0_[f] > 0.0) || !std::isfinite(G0_[f]))
      refuse("the cutpoints' prior needs finite means and positive finite precisions");
  for (int j = 0; j < p; ++j) {
    double* limit = limits(j);
    const int K = categories_[j];
    limit[0] = -infinity;
    limit[1] = 0.0;
    limit[K] = infinity;
    for (int c = 2; c < K; ++c) {
      // Without start values, K = 4 and unit 1.5 give the limits -Inf, 0, 1.5, 3, +Inf. Each value
      // is checked against the one just stored, the first against 0.
      const double value = start != nullptr ? start[free_base_[j] + c - 2] : (c - 1) * unit;
      if (!(value > limit[c - 1]) || !std::isfinite(value))
        refuse("the start values of the cutpoints must be finite, positive and increasing");
      limit[c] = value;
    }
  }
}

double ordinal_cutpoints::log_gap_prior(int f, double gap) const {
  // The negated test also catches NaN, before the logarithm is taken.
  if (!(gap > 0.0)) return -infinity;
  const double t = std::log(gap) - g0_[f];
  return -0.5 * G0_[f] * t * t - std::log(gap);
}

double ordinal_cutpoints::log_scale_ratio(int j, double current, double factor) const {
  const int K = categories_[j];
  if (K <= 2) return 0.0;
  const double* limit = limits(j);
  const double shift = std::log(factor), at = std::log(current);
  double sum = 0.0;
  for (int c = 2; c < K; ++c) {
    const int f = free_base_[j] + c - 2;
    // Scaling every cutpoint, the fixed 0 included, scales each gap alike, so its logarithm only
    // shifts.
    const double t = std::log(limit[c] - limit[c - 1]) + at - g0_[f];
    sum -= 0.5 * G0_[f] * ((t + shift) * (t + shift) - t * t);
  }
  return sum;
}

void ordinal_cutpoints::rescale(const double* scale) {
  for (int j = 0; j < responses(); ++j) {
    double* limit = limits(j);
    // The limits skipped, 0 and the infinities, are unchanged by a positive factor.
    for (int c = 2; c < categories_[j]; ++c) limit[c] *= scale[j];
  }
}

void ordinal_cutpoints::copy_free(double* out) const {
  for (int j = 0; j < responses(); ++j) {
    const double* limit = limits(j);
    for (int c = 2; c < categories_[j]; ++c) *out++ = limit[c];
  }
}

}  // namespace mvk
