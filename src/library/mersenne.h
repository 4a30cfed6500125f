// The Mersenne twister MT19937 of Matsumoto and Nishimura (1998) as a
// concrete `rng`: 624 words of state, tempered 32-bit outputs, and the
// standard seeding recurrence with multiplier 1812433253.
#ifndef ZEVUVU_MERSENNE_H
#define ZEVUVU_MERSENNE_H

#include <cstdint>

#include "library/rng.h"

namespace ZEVUVU {

class mersenne : public rng {
 public:
  // Unseeded: the first draw seeds the generator with 5489.
  mersenne() = default;
  // Whole-state copy: the copy continues with the same sequence.
  mersenne(const mersenne&) = default;
  mersenne& operator=(const mersenne&) = default;
  ~mersenne() override = default;

  // Seeds with the low 32 bits of s; restarts the sequence at any time.
  void initialize(const unsigned long& s);

  // Next 32-bit output, 0 to 4294967295. The block holds it as the uniform
  // (y + 0.5) * 2^-32, from which y comes back exactly.
  unsigned long genrand_int32() {
    if (mti_ >= N) next_block();
    return static_cast<std::uint32_t>(uniform_[mti_++] * 4294967296.0 - 0.5);
  }

  // (genrand_int32() + 0.5) * 2^-32: never 0 or 1.
  double runif() override {
    if (mti_ >= N) next_block();
    return uniform_[mti_++];
  }

  Matrix<double> runif(const int& rows, const int& cols) override;

 private:
  static constexpr int N = 624;
  static constexpr int M = 397;

  // Regenerates the block of N words (seeding first if never seeded) and
  // tempers each into its uniform.
  void next_block();

  std::uint32_t mt_[N] = {};
  // uniform_[i] = (tempered mt_[i] + 0.5) * 2^-32, exact in a double; the
  // tempering and conversion are done for a whole block at once, off the
  // path of every single draw.
  double uniform_[N] = {};
  int mti_ = N + 1;  // N + 1: never seeded; N: block used up
};

}  // namespace ZEVUVU

#endif  // ZEVUVU_MERSENNE_H
