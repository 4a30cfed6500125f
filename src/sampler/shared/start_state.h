// The start of a model fit: the subjects' data blocks, the mixing weights and
// the latent start values, built the same way wherever a fit begins (the
// entry point, the R interface's chains, the benchmarks and the tests).
#ifndef MORVAK_SAMPLER_SHARED_START_STATE_H
#define MORVAK_SAMPLER_SHARED_START_STATE_H

#include "library/rng.h"
#include "sampler/shared/fit_state.h"

namespace mvk {

// Appends the blocks Y[i] (p x 1) and X[i] (p x k) of state.n subjects with
// state.p responses and state.k coefficients, read from stacked column-major
// arrays: Y holds response j of subject i at position i * p + j; X has
// X_rows rows (at least n * p), and covariate l of that response is at
// position l * X_rows + i * p + j.
void add_subject_blocks(fit_state& state, const double* Y, const double* X,
                        int X_rows);

// Start values beta = 0 and R = I (the R interface's defaults) and priors
// with zero means and diagonal precisions B0 = beta_precision * I and
// R0 = correlation_precision * I, for state.k and state.p.
void set_zero_start_and_priors(fit_state& state, double beta_precision,
                               double correlation_precision);

// Sets the mixing weights (every weight latent_scale for the probit model,
// 1 for the t-link) and the latent start values: for each subject in turn
// and each response, one standard normal draw signed by the response
// (signed_by_response). state.Y must be filled; state.Z is replaced.
void set_start_values(fit_state& state, bool tlink, ZEVUVU::rng& gen);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_SHARED_START_STATE_H
