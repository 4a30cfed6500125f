// The chain of the .C entry point's update: the same state, built in the
// same order from the same generator, run by the same driver, so it gives
// the entry point's draws for the same seeds. It only prints nothing.
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

#include "sampler/shared/chain.h"
#include "sampler/metropolis/driver.h"
#include "sampler/shared/start_state.h"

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
  explicit metropolis_chain(chain_setup setup)
      : chain(setup.burnin, setup.mcmc, setup.thin), gen_(std::move(setup.gen)) {
    if (setup.offset != nullptr)
      throw std::invalid_argument(
          "the Metropolis update cannot take an offset");
    state_.n = setup.n;
    state_.p = setup.p;
    state_.k = setup.k;
    state_.beta = std::move(setup.beta);
    state_.R = std::move(setup.R);
    state_.b0 = std::move(setup.b0);
    state_.B0 = std::move(setup.B0);
    state_.r0 = std::move(setup.r0);
    state_.R0 = std::move(setup.R0);
    settings_.burnin = setup.burnin;
    settings_.mcmc = setup.mcmc;
    settings_.thin = setup.thin;
    settings_.tlink = setup.tlink;
    settings_.tune = setup.tune;
    add_subject_blocks(state_, setup.Y, setup.X, static_cast<int>(setup.X_rows));
    draws_ = Matrix<double>(setup.mcmc / setup.thin,
                            setup.k + setup.p * (setup.p - 1) / 2, true, 0.0);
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

std::unique_ptr<chain> make_metropolis_chain(chain_setup setup) {
  return std::make_unique<metropolis_chain>(std::move(setup));
}

}  // namespace mvk
