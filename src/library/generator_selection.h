// Builds the generator for one host call from the caller's three generator
// arguments: the choice (1 for the multiple-stream generator `lecuyer`, any
// other value for the Mersenne twister `mersenne`), the six seeds, and the
// stream number counted from 1.
#ifndef ZEVUVU_GENERATOR_SELECTION_H
#define ZEVUVU_GENERATOR_SELECTION_H

#include "library/rng.h"

namespace ZEVUVU {

// Returns a new, seeded generator that the caller owns and deletes through
// rng*. seedarray points to six ints, each taken as an unsigned 32-bit value.
//
// uselecuyer == 1: the six seeds become the package seed of `lecuyer` (a
// refused seed raises zevuvu_randseed_error and creates nothing), and the
// generator starts at stream number lecuyerstream (1 or less: the stream that
// starts at the seeds themselves), reached in time logarithmic in the stream
// number. The package seed is left at the start of the following stream.
// Otherwise: a `mersenne` seeded with seedarray[0]; the package seed is not
// touched.
rng* DEVOvova_get_rng(int uselecuyer, const int* seedarray, int lecuyerstream);

}  // namespace ZEVUVU

#endif  // ZEVUVU_GENERATOR_SELECTION_H
