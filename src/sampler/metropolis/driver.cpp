#include "sampler/metropolis/driver.h"

#include <cmath>
#include <vector>

#include "library/ide.h"
#include "sampler/metropolis/beta_update.h"
#include "sampler/metropolis/correlation_step.h"
#include "sampler/metropolis/latent_update.h"
#include "sampler/shared/kernels.h"
#include "sampler/shared/progress.h"
#include "sampler/metropolis/sparse_design.h"
#include "sampler/shared/weight_update.h"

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

}  // namespace

// The sampler sweeps the responses and latent vectors of all subjects as
// contiguous blocks of p values. The latent vectors are copied from the
// state at the start and back into it when the driver is destroyed, whether
// the run ended normally or by an error.
class metropolis_driver::flat_latents {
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

metropolis_driver::metropolis_driver(fit_state& state,
                                     const fit_settings& settings,
                                     Matrix<double>& draws, ZEVUVU::rng& gen)
    : state_(state),
      settings_(settings),
      draws_(draws),
      gen_(gen),
      latent_(state.p),
      weight_(state.p),
      terms_(state.p, state.k),
      A_(state.k, state.k, true, 0.0),
      a_(state.k, 1, true, 0.0),
      shape_(weight_shape(state.p)),
      design_(state.X.data(), state.n, state.p, state.k),
      means_(static_cast<std::size_t>(state.n) * state.p),
      work_(static_cast<std::size_t>(state.k) * state.p),
      Zi_(state.p, 1, true, 0.0),
      correlation_(state.p),
      latents_(new flat_latents(state)) {
  // The means X[i] beta for the current beta: the latent and weight updates
  // of an iteration use the beta of the previous one, which the correlation
  // step of the previous iteration used too.
  if (settings.burnin + settings.mcmc > 0)
    compute_means(state, design_, settings.sparse_products, means_.data());
}

metropolis_driver::~metropolis_driver() = default;

bool metropolis_driver::iterate() {
  fit_state& state = state_;
  const int n = state.n, p = state.p, k = state.k;
  const int iter = summary_.done;
  for (int e = 0; e < k * k; ++e) A_[e] = 0.0;
  for (int e = 0; e < k; ++e) a_[e] = 0.0;
  const Matrix<double>& Rinv = correlation_.inverse(state.R);
  latent_.new_inverse();
  const bool sparse_terms =
      settings_.sparse_products && design_.usable_with(Rinv);
  if (sparse_terms) design_.gather(Rinv, gathered_);

  for (int i = 0; i < n; ++i) {
    const double* mu = means_.data() + static_cast<std::size_t>(i) * p;
    double* z = latents_->Z(i);
    update_latent_given_mean(latents_->Y(i), mu, Rinv, state.lambda[i], z,
                             gen_, latent_);
    if (settings_.tlink) {
      state.lambda[i] = draw_weight(z, mu, Rinv, shape_, gen_, weight_);
    }
    if (sparse_terms && std::isfinite(state.lambda[i]) && all_finite(z, p)) {
      design_.accumulate(i, Rinv.data(), gathered_, z, state.lambda[i],
                         A_.data(), a_.data(), work_.data());
    } else {
      for (int j = 0; j < p; ++j) Zi_[j] = z[j];
      accumulate_beta_terms(state.X[i], Zi_, Rinv, state.lambda[i], A_, a_,
                            terms_);
    }
  }

  draw_beta(A_, a_, state.b0, state.B0, gen_, state.beta);
  compute_means(state, design_, settings_.sparse_products, means_.data());

  const bool accepted =
      correlation_step(state.R, state.r0, state.R0, means_.data(),
                       latents_->Z(), state.lambda, settings_.tune, gen_,
                       correlation_);
  if (accepted) ++summary_.accepted;

  if (is_retained(iter, settings_.burnin, settings_.thin) &&
      summary_.stored < draws_.rows()) {
    store_draw(state, summary_.stored, draws_);
    ++summary_.stored;
  }
  ++summary_.done;
  return accepted;
}

fit_summary run_sampler(fit_state& state, const fit_settings& settings,
                        Matrix<double>& draws, ZEVUVU::rng& gen,
                        console& out) {
  const int total = settings.burnin + settings.mcmc;
  fit_summary summary;
  {
    metropolis_driver driver(state, settings, draws, gen);
    progress_schedule progress(total);
    for (int iter = 0; iter < total; ++iter) {
      driver.iterate();
      int percent = 0;
      if (progress.due(iter + 1, percent)) {
        print_progress_line(out, percent,
                            driver.summary().accepted * 100.0 / (iter + 1));
      }
    }
    summary = driver.summary();
  }
  print_final_report(out, settings.tlink, summary.accepted, total);
  out.poll_interrupt();
  return summary;
}

}  // namespace mvk
