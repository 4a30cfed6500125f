// The iteration loop of the model fit.
//
// Each iteration inverts R once, then for every subject redraws its latent
// vector, in the t-link model its mixing weight, and adds its terms to the
// normal equations of beta; then draws beta and makes one Metropolis-Hastings
// proposal for R. Iterations at or after the burn-in whose index is a
// multiple of thin are retained as one row of draws: beta_1 ... beta_k, then
// the strict upper triangle of R row by row.
#ifndef MORVAK_SAMPLER_METROPOLIS_DRIVER_H
#define MORVAK_SAMPLER_METROPOLIS_DRIVER_H

#include <memory>
#include <vector>

#include "library/matrix.h"
#include "library/rng.h"
#include "sampler/metropolis/beta_update.h"
#include "sampler/shared/console.h"
#include "sampler/metropolis/correlation_step.h"
#include "sampler/shared/fit_state.h"
#include "sampler/metropolis/latent_update.h"
#include "sampler/metropolis/sparse_design.h"
#include "sampler/shared/weight_update.h"

namespace mvk {

// Whether iteration iter (counted from 0) is retained.
inline bool is_retained(int iter, int burnin, int thin) {
  return iter >= burnin && iter % thin == 0;
}

struct fit_summary {
  int accepted = 0;  // accepted proposals for R, burn-in included
  int stored = 0;    // rows of draws written
  int done = 0;      // iterations run
};

// The iterations of a fit one at a time, on state and gen, writing the
// retained draws into the rows of draws (never more rows than it has). It
// prints nothing and polls nothing. Everything the loop carries from one
// iteration to the next lives here, so a fit run in pieces gives the same
// draws as one run in a single loop. The latent vectors are kept in the
// driver while it runs and written back into state when it is destroyed.
class metropolis_driver {
 public:
  metropolis_driver(fit_state& state, const fit_settings& settings,
                    ZEVUVU::Matrix<double>& draws, ZEVUVU::rng& gen);
  metropolis_driver(const metropolis_driver&) = delete;
  metropolis_driver& operator=(const metropolis_driver&) = delete;
  ~metropolis_driver();

  // Runs the next iteration; returns whether its proposal for R was
  // accepted.
  bool iterate();
  const fit_summary& summary() const { return summary_; }

 private:
  class flat_latents;

  fit_state& state_;
  const fit_settings settings_;
  ZEVUVU::Matrix<double>& draws_;
  ZEVUVU::rng& gen_;
  latent_workspace latent_;
  weight_workspace weight_;
  beta_workspace terms_;
  ZEVUVU::Matrix<double> A_, a_;  // the normal equations of beta
  double shape_;                  // of the weights' full conditionals
  // Fixed for the run: the zero pattern of the covariates.
  const sparse_design design_;
  // The means X[i] beta for the current beta, n blocks of p values.
  std::vector<double> means_;
  std::vector<double> work_;
  std::vector<double> gathered_;
  ZEVUVU::Matrix<double> Zi_;  // for the dense accumulation
  correlation_cache correlation_;
  std::unique_ptr<flat_latents> latents_;
  fit_summary summary_;
};

// Runs burnin + mcmc iterations on state with a metropolis_driver, printing
// the progress lines and the final report through out and polling it once
// for an interrupt at the end.
fit_summary run_sampler(fit_state& state, const fit_settings& settings,
                        ZEVUVU::Matrix<double>& draws, ZEVUVU::rng& gen,
                        console& out);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_METROPOLIS_DRIVER_H
