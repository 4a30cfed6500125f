#include "sampler/shared/chain.h"

#include "library/exceptions.h"

namespace mvk {

chain::chain(int burnin, int mcmc, int thin)
    : burnin_(burnin), thin_(thin), total_(burnin + mcmc) {}

void chain::run(int iterations) {
  for (int t = 0; t < iterations && done_ < total_ && failed_at_ == 0; ++t) {
    bool finite = false;
    try {
      finite = iterate();
    } catch (const ZEVUVU::zevuvu_exception&) {
      // The numbers broke down within the iteration (a variance that
      // overflowed, a matrix no longer positive definite): as non-finite
      // draws, the chain ends here.
    }
    ++done_;
    if (!finite) failed_at_ = done_;
  }
}

}  // namespace mvk
