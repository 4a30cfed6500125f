// Fits of the entry point's update (sampler/metropolis/driver.h) on small
// synthetic data: the model-fit state (fixed covariates and responses, a few
// missing, then the weights and latent start values as every fit sets them,
// sampler/shared/start_state.h), the generator it is drawn from, the
// settings of a run and the storage of its draws.
#ifndef MORVAK_TESTS_SUPPORT_FIT_FIXTURE_H
#define MORVAK_TESTS_SUPPORT_FIT_FIXTURE_H

#include <cmath>
#include <limits>

#include "library/la.h"
#include "library/matrix.h"
#include "library/mersenne.h"
#include "library/rng.h"
#include "sampler/shared/fit_state.h"
#include "sampler/shared/start_state.h"

namespace morvak_test {

// A Mersenne twister seeded with seed, as the fits of these tests use.
inline ZEVUVU::mersenne twister(unsigned long seed) {
  ZEVUVU::mersenne gen;
  gen.initialize(seed);
  return gen;
}

// n subjects with p responses and k covariates (the first an intercept);
// every seventh response missing unless with_missing is false.
inline mvk::fit_state make_fit_state(int n, int p, int k, bool tlink, ZEVUVU::rng& gen,
                                     bool with_missing = true) {
  using ZEVUVU::Matrix;
  mvk::fit_state s;
  s.n = n;
  s.p = p;
  s.k = k;
  for (int i = 0; i < n; ++i) {
    Matrix<double> Yi(p, 1, true, 0.0);
    Matrix<double> Xi(p, k, true, 0.0);
    for (int j = 0; j < p; ++j) {
      for (int l = 0; l < k; ++l)
        Xi(j, l) = l == 0 ? 1.0 : std::cos(1.3 * i + 0.7 * j + 2.1 * l);
      const double signal = 0.4 + Xi(j, k - 1) + 0.3 * std::sin(2.9 * i + j);
      Yi[j] = signal > 0.0 ? 1.0 : 0.0;
      if (with_missing && (i * p + j) % 7 == 3)
        Yi[j] = std::numeric_limits<double>::quiet_NaN();
    }
    s.Y.push_back(Yi);
    s.X.push_back(Xi);
  }
  mvk::set_zero_start_and_priors(s, 0.01, 0.5);
  mvk::set_start_values(s, tlink, gen);
  return s;
}

// The settings of a run of burnin + mcmc iterations that keeps every
// thin-th after the burn-in, for the link and the correlation step's scale
// tune; the other settings keep their defaults.
inline mvk::fit_settings fit_settings_of(int burnin, int mcmc, int thin, bool tlink,
                                         double tune) {
  mvk::fit_settings cfg;
  cfg.burnin = burnin;
  cfg.mcmc = mcmc;
  cfg.thin = thin;
  cfg.tlink = tlink;
  cfg.tune = tune;
  return cfg;
}

// Storage for the draws such a run of s keeps: mcmc / thin rows of the k
// coefficients and then the correlations.
inline ZEVUVU::Matrix<double> draw_storage(const mvk::fit_state& s,
                                           const mvk::fit_settings& cfg) {
  return ZEVUVU::Matrix<double>(cfg.mcmc / cfg.thin, s.k + s.p * (s.p - 1) / 2, true, 0.0);
}

}  // namespace morvak_test

#endif  // MORVAK_TESTS_SUPPORT_FIT_FIXTURE_H
