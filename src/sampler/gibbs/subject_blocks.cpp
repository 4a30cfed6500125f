#include "sampler/gibbs/subject_blocks.h"

#include <algorithm>
#include <cmath>

#include "library/lecuyer.h"

namespace mvk {

namespace {

// The moduli of MRG32k3a's two components: a seed's first three values lie
// below the first, the last three below the second.
constexpr double first_modulus = 4294967087.0;
constexpr double second_modulus = 4294944443.0;

}  // namespace

subject_blocks::subject_blocks(int n, ZEVUVU::rng& gen, int limit) {
  const int count =
      std::max(1, std::min({max_blocks, limit, n / min_subjects}));
  bounds_.reserve(count + 1);
  for (int b = 0; b <= count; ++b)
    bounds_.push_back(static_cast<int>(static_cast<long long>(n) * b / count));

  unsigned long seed[6];
  for (int i = 0; i < 6; ++i) {
    const double modulus = i < 3 ? first_modulus : second_modulus;
    seed[i] = static_cast<unsigned long>(std::floor(gen.runif() * modulus));
  }
  // A triple of zeros is no valid seed (chance about 1e-29).
  if (seed[0] == 0 && seed[1] == 0 && seed[2] == 0) seed[0] = 1;
  if (seed[3] == 0 && seed[4] == 0 && seed[5] == 0) seed[3] = 1;
  ZEVUVU::lecuyer::SetPackageSeed(seed);
  streams_.reserve(count);
  for (int b = 0; b < count; ++b) streams_.emplace_back();
}

}  // namespace mvk
