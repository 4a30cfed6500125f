// The chain of the .C entry point's update: the same state, built in the
// same order from the same generator, run by the same driver, so it gives
// the entry point's draws for the same seeds. It only prints nothing.
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

#include "sampler/chain.h"
#include "sampler/driver.h"
#include "sampler/start_state.h"

namespace mvk {

namespace {

using ZEVUVU::Matrix;

bool finite_state(const fit_state& s) {
  for (int c = 0; c < s.k; ++c)
    if (!std::isfinite(s.beta[c])) return false;
  for (int e = 0; e < s.p * s.p; ++e)
    if (!std::isfinite(s.R[e])) return false;
  return true;
}

class metropolis_chain final : public chain {
 public:
  explicit metropolis_chain(chain_spec spec)
      : chain(spec.burnin, spec.mcmc, spec.thin), gen_(std::move(spec.gen)) {
    if (spec.offset != nullptr)
      throw std::invalid_argument(
          "the Metropolis update cannot take an offset");
    state_.n = spec.n;
    state_.p = spec.p;
    state_.k = spec.k;
    state_.beta = std::move(spec.beta);
    state_.R = std::move(spec.R);
    state_.b0 = std::move(spec.b0);
    state_.B0 = std::move(spec.B0);
    state_.r0 = std::move(spec.r0);
    state_.R0 = std::move(spec.R0);
    settings_.burnin = spec.burnin;
    settings_.mcmc = spec.mcmc;
    settings_.thin = spec.thin;
    settings_.tlink = spec.tlink;
    settings_.tune = spec.tune;
    add_subject_blocks(state_, spec.Y, spec.X, static_cast<int>(spec.X_rows));
    draws_ = Matrix<double>(spec.mcmc / spec.thin,
                            spec.k + spec.p * (spec.p - 1) / 2, true, 0.0);
    set_start_values(state_, settings_.tlink, *gen_);
    driver_ = std::make_unique<metropolis_driver>(state_, settings_, draws_, *gen_);
  }

  const Matrix<double>& draws() const override { return draws_; }
  int stored() const override { return driver_->summary().stored; }
  move_counts counts() const override {
    move_counts c;
    c.add("proposed", done());
    c.add("accepted", driver_->summary().accepted);
    return c;
  }

 protected:
  bool iterate() override {
    driver_->iterate();
    return finite_state(state_);
  }

 private:
  std::unique_ptr<ZEVUVU::rng> gen_;
  fit_state state_;
  fit_settings settings_;
  Matrix<double> draws_;
  std::unique_ptr<metropolis_driver> driver_;  // last: uses all of the above
};

}  // namespace

std::unique_ptr<chain> make_metropolis_chain(chain_spec spec) {
  return std::make_unique<metropolis_chain>(std::move(spec));
}

}  // namespace mvk
