#include "sampler/driver.h"

#include <cmath>
#include <vector>

#include "library/ide.h"
#include "sampler/beta_update.h"
#include "sampler/correlation_step.h"
#include "sampler/latent_update.h"
#include "sampler/kernels.h"
#include "sampler/progress.h"
#include "sampler/sparse_design.h"
#include "sampler/weight_update.h"

namespace mvk {

using ZEVUVU::Matrix;

namespace {

// Writes beta and the strict upper triangle of R into row `row` of draws.
void store_draw(const fit_state& state, int row, Matrix<double>& draws) {
  int col = 0;
  for (int j = 0; j < state.k; ++j) draws(row, col++) = state.beta[j];
  for (int a = 0; a < state.p - 1; ++a)
    for (int b = a + 1; b < state.p; ++b) draws(row, col++) = state.R(a, b);
}

// The means X[i] beta of every subject into means (n blocks of p values),
// by the sparse products when they give the dense ones' bits.
void compute_means(const fit_state& state, const sparse_design& design,
                   bool allowed, double* means) {
  const int p = state.p;
  const int k = state.k;
  bool sparse = allowed && design.finite() && k > 1;
  for (int c = 0; c < k && sparse; ++c) sparse = std::isfinite(state.beta[c]);
  for (int i = 0; i < state.n; ++i) {
    double* out = means + static_cast<std::size_t>(i) * p;
    if (sparse) {
      design.mean(i, state.beta.data(), out);
    } else {
      matrix_vector(state.X[i].data(), p, k, state.beta.data(), out);
    }
  }
}

bool all_finite(const double* x, int count) {
  for (int e = 0; e < count; ++e)
    if (!std::isfinite(x[e])) return false;
  return true;
}

// The sampler sweeps the responses and latent vectors of all subjects as
// contiguous blocks of p values. The latent vectors are copied from the
// state at the start and back into it when the run ends, whether it ends
// normally or by an error.
class flat_latents {
 public:
  explicit flat_latents(fit_state& state)
      : state_(state),
        Y_(static_cast<std::size_t>(state.n) * state.p),
        Z_(Y_.size()) {
    const int p = state.p;
    for (int i = 0; i < state.n; ++i)
      for (int j = 0; j < p; ++j) {
        Y_[static_cast<std::size_t>(i) * p + j] = state.Y[i][j];
        Z_[static_cast<std::size_t>(i) * p + j] = state.Z[i][j];
      }
  }
  flat_latents(const flat_latents&) = delete;
  flat_latents& operator=(const flat_latents&) = delete;
  ~flat_latents() {
    const int p = state_.p;
    for (int i = 0; i < state_.n; ++i)
      for (int j = 0; j < p; ++j)
        state_.Z[i][j] = Z_[static_cast<std::size_t>(i) * p + j];
  }
  const double* Y(int i) const { return Y_.data() + static_cast<std::size_t>(i) * state_.p; }
  double* Z(int i) { return Z_.data() + static_cast<std::size_t>(i) * state_.p; }
  const double* Z() const { return Z_.data(); }

 private:
  fit_state& state_;
  std::vector<double> Y_;
  std::vector<double> Z_;
};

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

  // Fixed for the run: the zero pattern of the covariates. Carried from one
  // iteration to the next: the means X[i] beta for the current beta (the
  // latent and weight updates of an iteration use the beta of the previous
  // one, which the correlation step of the previous iteration used too) and
  // what the correlation step knows of the current R.
  const sparse_design design(state.X.data(), n, p, k);
  std::vector<double> means(static_cast<std::size_t>(n) * p);
  std::vector<double> work(static_cast<std::size_t>(k) * p);
  std::vector<double> gathered;
  Matrix<double> Zi(p, 1, true, 0.0);  // for the dense accumulation
  if (total > 0) compute_means(state, design, settings.sparse_products, means.data());
  correlation_cache correlation(p);
  flat_latents latents(state);

  fit_summary summary;
  progress_schedule progress(total);

  for (int iter = 0; iter < total; ++iter) {
    for (int e = 0; e < k * k; ++e) A[e] = 0.0;
    for (int e = 0; e < k; ++e) a[e] = 0.0;
    const Matrix<double>& Rinv = correlation.inverse(state.R);
    latent.new_inverse();
    const bool sparse_terms =
        settings.sparse_products && design.usable_with(Rinv);
    if (sparse_terms) design.gather(Rinv, gathered);

    for (int i = 0; i < n; ++i) {
      const double* mu = means.data() + static_cast<std::size_t>(i) * p;
      double* z = latents.Z(i);
      update_latent_given_mean(latents.Y(i), mu, Rinv, state.lambda[i], z,
                               gen, latent);
      if (settings.tlink) {
        state.lambda[i] = draw_weight(z, mu, Rinv, shape, gen, weight);
      }
      if (sparse_terms && std::isfinite(state.lambda[i]) && all_finite(z, p)) {
        design.accumulate(i, Rinv.data(), gathered, z, state.lambda[i],
                          A.data(), a.data(), work.data());
      } else {
        for (int j = 0; j < p; ++j) Zi[j] = z[j];
        accumulate_beta_terms(state.X[i], Zi, Rinv, state.lambda[i], A, a,
                              terms);
      }
    }

    draw_beta(A, a, state.b0, state.B0, gen, state.beta);
    compute_means(state, design, settings.sparse_products, means.data());

    if (correlation_step(state.R, state.r0, state.R0, means.data(),
                         latents.Z(), state.lambda, settings.tune, gen,
                         correlation)) {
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

}  // namespace mvk
