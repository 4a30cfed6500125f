// A small synthetic model-fit state for the sampler tests, built the way the
// entry point builds it: fixed covariates and responses (a few missing),
// weights 2.3885344 (probit) or 1 (t-link), latent start values from signed
// standard normals of the given generator.
#ifndef MORVAK_TESTS_TEST_SAMPLER_FIXTURE_H
#define MORVAK_TESTS_TEST_SAMPLER_FIXTURE_H

#include <cmath>
#include <limits>

#include "library/la.h"
#include "library/matrix.h"
#include "library/rng.h"
#include "sampler/fit_state.h"
#include "sampler/model_constants.h"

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
  const int ncorr = p * (p - 1) / 2;
  s.beta = Matrix<double>(k, 1, true, 0.0);
  s.R = ZEVUVU::eye<double>(p);
  s.b0 = Matrix<double>(k, 1, true, 0.0);
  s.B0 = 0.01 * ZEVUVU::eye<double>(k);
  s.r0 = Matrix<double>(p, p, true, 0.0);
  s.R0 = 0.5 * ZEVUVU::eye<double>(ncorr);
  s.lambda = ZEVUVU::ones<double>(n, 1);
  if (!tlink) s.lambda = mvk::latent_scale * s.lambda;
  for (int i = 0; i < n; ++i) {
    Matrix<double> Zi(p, 1, true, 0.0);
    for (int j = 0; j < p; ++j) {
      const double draw = gen.rnorm(0.0, 1.0);
      const double y = s.Y[i][j];
      Zi[j] = y == 1.0 ? std::fabs(draw) : y == 0.0 ? -std::fabs(draw) : draw;
    }
    s.Z.push_back(Zi);
  }
  return s;
}

}  // namespace morvak_test

#endif  // MORVAK_TESTS_TEST_SAMPLER_FIXTURE_H
