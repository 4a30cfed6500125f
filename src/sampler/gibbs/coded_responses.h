// The responses of a chain's setup as the Gibbs chain reads them: binary
// responses coded one, zero or missing; ordinal ones by their categories,
// with the lowest coded as a zero (z <= 0) and the rest bounded by the
// response's cutpoints (cutpoints.h).
#ifndef MORVAK_SAMPLER_GIBBS_CODED_RESPONSES_H
#define MORVAK_SAMPLER_GIBBS_CODED_RESPONSES_H

#include <vector>

#include "sampler/gibbs/cutpoints.h"
#include "sampler/shared/chain.h"
#include "sampler/shared/response_coding.h"

namespace mvk {

// Whether response j of the setup is ordinal with more than two categories,
// and whether any is.
bool ordinal_response(const chain_setup& s, int j);
bool any_ordinal(const chain_setup& s);

// The n p responses, coded: an ordinal response's lowest category as a
// zero, its others as missing (their limits come from category_codes).
// Refuses an ordinal response's value that is no category.
std::vector<response_value> coded_responses(const chain_setup& s);

// The categories of the ordinal responses, n p values: -1 where the
// response is missing or binary.
std::vector<int> category_codes(const chain_setup& s);

// The setup's cutpoints (none where every response is binary).
ordinal_cutpoints cutpoints_of(const chain_setup& s);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_CODED_RESPONSES_H
