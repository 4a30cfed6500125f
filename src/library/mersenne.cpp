/*
 * Seeds the generator and refills its draws a block at a time. Seeding leaves the block marked
 * used up, so the next draw triggers the refill.
 */
#include "library/mersenne.h"

#include "library/matrix.h"

namespace ZEVUVU {

void mersenne::initialize(const unsigned long& s) {
  mt_[0] = static_cast<std::uint32_t>(s & 0xffffffffUL);
  for (int i = 1; i < N; ++i) {
    mt_[i] = 1812433253u * (mt_[i - 1] ^ (mt_[i - 1] >> 30)) +
             static_cast<std::uint32_t>(i);
  }
  mti_ = N;
}

void mersenne::next_block() {
  constexpr std::uint32_t upper = 0x80000000u;
  constexpr std::uint32_t lower = 0x7fffffffu;
  constexpr std::uint32_t matrix_a = 0x9908b0dfu;
  if (mti_ == N + 1) initialize(5489UL);
  int k = 0;
  for (; k < N - M; ++k) {
    const std::uint32_t y = (mt_[k] & upper) | (mt_[k + 1] & lower);
    mt_[k] = mt_[k + M] ^ (y >> 1) ^ ((y & 1u) ? matrix_a : 0u);
  }
  // From here k + M would pass the end, so the index wraps to words already regenerated: k = 227
  // reads mt_[0].
  for (; k < N - 1; ++k) {
    const std::uint32_t y = (mt_[k] & upper) | (mt_[k + 1] & lower);
    mt_[k] = mt_[k + (M - N)] ^ (y >> 1) ^ ((y & 1u) ? matrix_a : 0u);
  }
  const std::uint32_t y = (mt_[N - 1] & upper) | (mt_[0] & lower);
  mt_[N - 1] = mt_[M - 1] ^ (y >> 1) ^ ((y & 1u) ? matrix_a : 0u);
  // Tempers a copy, because the next block's recurrence needs the untempered words in mt_.
  for (int i = 0; i < N; ++i) {
    std::uint32_t t = mt_[i];
    t ^= t >> 11;
    t ^= (t << 7) & 0x9d2c5680u;
    t ^= (t << 15) & 0xefc60000u;
    t ^= t >> 18;
    uniform_[i] = (static_cast<double>(t) + 0.5) * (1.0 / 4294967296.0);
  }
  mti_ = 0;
}

// Without the rng:: qualifier this would call itself endlessly.
Matrix<double> mersenne::runif(const int& rows, const int& cols) {
  return rng::runif(rows, cols);
}

}  // namespace ZEVUVU
