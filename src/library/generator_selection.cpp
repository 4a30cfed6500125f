#include "library/generator_selection.h"

#include <cstdint>
#include <memory>

#include "library/lecuyer.h"
#include "library/mersenne.h"

namespace ZEVUVU {

rng* DEVOvova_get_rng(int uselecuyer, const int* seedarray, int lecuyerstream) {
  unsigned long seeds[6];
  for (int i = 0; i < 6; ++i) {
    // A negative int wraps modulo 2^32.
    seeds[i] = static_cast<std::uint32_t>(seedarray[i]);
  }

  if (uselecuyer == 1) {
    lecuyer::SetPackageSeed(seeds);
    // The package seed moves on by lecuyerstream - 1 streams, where the same
    // number of constructions would have left it, and the construction
    // hands out the stream after them.
    if (lecuyerstream > 1) {
      lecuyer::SkipStreams(static_cast<unsigned long>(lecuyerstream) - 1);
    }
    return new lecuyer("");
  }

  std::unique_ptr<mersenne> twister(new mersenne());
  twister->initialize(seeds[0]);
  return twister.release();
}

}  // namespace ZEVUVU
