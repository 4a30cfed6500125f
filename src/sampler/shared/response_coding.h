// How a binary response is read: exactly 1 is a one, exactly 0 is a zero,
// and every other value (R's NA, a NaN, 0.5, 2, ...) marks the response as
// missing, so that its latent variable is drawn without truncation.
#ifndef MORVAK_SAMPLER_SHARED_RESPONSE_CODING_H
#define MORVAK_SAMPLER_SHARED_RESPONSE_CODING_H

#include <cmath>

namespace mvk {

enum class response_value : unsigned char { one, zero, missing };

// The meaning of the response value y (a double or an integer).
template <typename T>
constexpr response_value code_response(T y) {
  return y == T(1) ? response_value::one
                   : y == T(0) ? response_value::zero : response_value::missing;
}

// A latent value that agrees with the response: |draw| for a one, -|draw|
// for a zero, draw itself for a missing response.
inline double signed_by_response(double y, double draw) {
  switch (code_response(y)) {
    case response_value::one: return std::fabs(draw);
    case response_value::zero: return -std::fabs(draw);
    default: return draw;
  }
}

}  // namespace mvk

#endif  // MORVAK_SAMPLER_SHARED_RESPONSE_CODING_H
