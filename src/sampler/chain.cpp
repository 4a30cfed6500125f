/*
 * Runs a chain's iterations in resumable batches.
 */
#include "sampler/chain.h"

namespace mvk {

chain::chain(int burnin, int mcmc, int thin)
    : burnin_(burnin), thin_(thin), total_(burnin + mcmc) {}

// A non-finite iteration still counts; its 1-based number in failed_at_ stops later calls.
void chain::run(int iterations) {
  for (int t = 0; t < iterations && done_ < total_ && failed_at_ == 0; ++t) {
    const bool finite = iterate();
    ++done_;
    if (!finite) failed_at_ = done_;
  }
}

}  // namespace mvk
