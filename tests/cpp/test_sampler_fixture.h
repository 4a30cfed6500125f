// A small synthetic model-fit state for the sampler tests: fixed covariates
// and responses (a few missing), then the weights and latent start values
// as every fit sets them (sampler/shared/start_state.h), from the given generator.
#ifndef MORVAK_TESTS_TEST_SAMPLER_FIXTURE_H
#define MORVAK_TESTS_TEST_SAMPLER_FIXTURE_H

#include <cmath>
#include <limits>

#include "library/la.h"
#include "library/matrix.h"
#include "library/rng.h"
#include "sampler/shared/fit_state.h"
#include "sampler/shared/start_state.h"

namespace morvak_test {

inline mvk::fit_state make_fit_state(int n, int p, int k, bool tlink,
                                        ZEVUVU::rng& gen,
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

}  // namespace morvak_test

#endif  // MORVAK_TESTS_TEST_SAMPLER_FIXTURE_H
