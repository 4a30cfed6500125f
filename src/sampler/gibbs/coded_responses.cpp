/*
 * Splits each response into two parallel codings, both indexed e = i * p + j. coded_responses
 * gives the one, zero or missing form and category_codes the ordinal category; an ordinal value
 * has to be read from both, since the first alone cannot tell a higher category from a missing
 * value. Both pass ordinal values through category_of, so either one refuses a bad value.
 */
#include "sampler/gibbs/coded_responses.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "sampler/shared/checks.h"
#include "sampler/shared/model_constants.h"

namespace mvk {

namespace {

// The category of an ordinal response's value y: 0 .. K - 1, or -1 where
// it is missing (NA or NaN); refuses any other value.
int category_of(double y, int K, std::size_t e, int p) {
  if (std::isnan(y)) return -1;
  // With K = 3 this accepts 0, 1 and 2 and refuses 1.5, 3 and infinities.
  if (!(y >= 0.0 && y < K && y == std::floor(y)))
    refuse("response " + std::to_string(e % p + 1) + " of subject " +
           std::to_string(e / p + 1) + " must be a category 0 to " + std::to_string(K - 1) +
           " or missing");
  return static_cast<int>(y);
}

}  // namespace

// The null test comes first because a setup without ordinal responses may have no categories
// array; two categories count as binary.
bool ordinal_response(const chain_setup& s, int j) {
  return s.ordinal.categories != nullptr && s.ordinal.categories[j] > 2;
}

bool any_ordinal(const chain_setup& s) {
  for (int j = 0; j < s.p; ++j)
    if (ordinal_response(s, j)) return true;
  return false;
}

std::vector<response_value> coded_responses(const chain_setup& s) {
  const std::size_t np = static_cast<std::size_t>(s.n) * s.p;
  std::vector<response_value> y(np);
  for (std::size_t e = 0; e < np; ++e) {
    const int j = static_cast<int>(e % s.p);
    if (ordinal_response(s, j)) {
      const int c = category_of(s.Y[e], s.ordinal.categories[j], e, s.p);
      // Category 2 of 4 becomes missing here and keeps its 2 in category_codes.
      y[e] = c == 0 ? response_value::zero : response_value::missing;
    } else {
      y[e] = code_response(s.Y[e]);
    }
  }
  return y;
}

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

}  // namespace mvk
