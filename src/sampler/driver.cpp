#include "sampler/driver.h"

#include "library/ide.h"
#include "sampler/beta_update.h"
#include "sampler/correlation_step.h"
#include "sampler/latent_update.h"
#include "sampler/progress.h"
#include "sampler/weight_update.h"

namespace morvak {

using ZEVUVU::Matrix;

namespace {

// Writes beta and the strict upper triangle of R into row `row` of draws.
void store_draw(const fit_state& state, int row, Matrix<double>& draws) {
  int col = 0;
  for (int j = 0; j < state.k; ++j) draws(row, col++) = state.beta[j];
  for (int a = 0; a < state.p - 1; ++a)
    for (int b = a + 1; b < state.p; ++b) draws(row, col++) = state.R(a, b);
}

}  // namespace

fit_summary run_sampler(fit_state& state, const fit_settings& settings,
                        Matrix<double>& draws, ZEVUVU::rng& gen,
                        console& out) {
  const int n = state.n;
  const int p = state.p;
  const int k = state.k;
  const int total = settings.burnin + settings.mcmc;

  latent_workspace latent(p);
  weight_workspace weight(p);
  beta_workspace terms(p, k);
  Matrix<double> A(k, k, true, 0.0);
  Matrix<double> a(k, 1, true, 0.0);
  const double shape = weight_shape(p);

  fit_summary summary;
  progress_schedule progress(total);

  for (int iter = 0; iter < total; ++iter) {
    for (int e = 0; e < k * k; ++e) A[e] = 0.0;
    for (int e = 0; e < k; ++e) a[e] = 0.0;
    const Matrix<double> Rinv = ZEVUVU::invpd(state.R);
    latent.new_inverse();

    for (int i = 0; i < n; ++i) {
      update_latent(state.Y[i], state.X[i], state.beta, Rinv, state.lambda[i],
                    state.Z[i], gen, latent);
      if (settings.tlink) {
        state.lambda[i] =
            draw_weight(state.Z[i], latent.mu, Rinv, shape, gen, weight);
      }
      accumulate_beta_terms(state.X[i], state.Z[i], Rinv, state.lambda[i], A,
                            a, terms);
    }

    draw_beta(A, a, state.b0, state.B0, gen, state.beta);

    if (correlation_step(state.R, state.r0, state.R0, state.X.data(),
                         state.beta, state.Z.data(), state.lambda,
                         settings.tune, gen)) {
      ++summary.accepted;
    }

    if (is_retained(iter, settings.burnin, settings.thin) &&
        summary.stored < draws.rows()) {
      store_draw(state, summary.stored, draws);
      ++summary.stored;
    }

    int percent = 0;
    if (progress.due(iter + 1, percent)) {
      print_progress_line(out, percent, summary.accepted * 100.0 / (iter + 1));
    }
  }

  print_final_report(out, settings.tlink, summary.accepted, total);
  out.poll_interrupt();
  return summary;
}

}  // namespace morvak
