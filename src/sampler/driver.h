// The iteration loop of the model fit.
//
// Each iteration inverts R once, then for every subject redraws its latent
// vector, in the t-link model its mixing weight, and adds its terms to the
// normal equations of beta; then draws beta and makes one Metropolis-Hastings
// proposal for R. Iterations at or after the burn-in whose index is a
// multiple of thin are retained as one row of draws: beta_1 ... beta_k, then
// the strict upper triangle of R row by row.
#ifndef MORVAK_SAMPLER_DRIVER_H
#define MORVAK_SAMPLER_DRIVER_H

#include "library/matrix.h"
#include "library/rng.h"
#include "sampler/console.h"
#include "sampler/fit_state.h"

namespace mvk {

// Whether iteration iter (counted from 0) is retained.
inline bool is_retained(int iter, int burnin, int thin) {
  return iter >= burnin && iter % thin == 0;
}

struct fit_summary {
  int accepted = 0;  // accepted proposals for R, burn-in included
  int stored = 0;    // rows of draws written
};

// Runs burnin + mcmc iterations on state, writing retained draws into the
// rows of draws (never more rows than it has), printing the progress lines
// and the final report through out and polling it once for an interrupt at
// the end.
fit_summary run_sampler(fit_state& state, const fit_settings& settings,
                        ZEVUVU::Matrix<double>& draws, ZEVUVU::rng& gen,
                        console& out);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_DRIVER_H
