// The data and priors of the reference fits shared by
// tests/cpp/test_sampler_gibbs_chain.cpp and tools/sampler_reference.cpp
// (which computes their posterior means with the .C entry point's update run
// long, into tests/cpp/reference/gibbs_reference.inc and
// gibbs_shared_reference.inc): n = 60 subjects, p = 3 responses, an
// intercept and a slope per response, or one intercept and one slope shared
// by all three, five responses missing, made without a generator so that
// both programs build the same data; beta ~ N(0, 4 I) and the correlations
// ~ N(0, I).
#ifndef MORVAK_TESTS_SUPPORT_REFERENCE_FIT_H
#define MORVAK_TESTS_SUPPORT_REFERENCE_FIT_H

#include <cmath>
#include <limits>

#include "support/stacked_data.h"

namespace morvak_test {

inline stacked_data reference_data(bool tlink, bool shared = false) {
  const int n = 60, p = 3;
  stacked_data d(n, p, shared ? 2 : 2 * p);
  const double beta[6] = {0.3, 0.8, -0.4, 0.5, 0.2, -0.6};
  for (int i = 0; i < n; ++i) {
    const double x = std::sin(2.1 * i + 0.5) * 1.2;
    // Residuals with correlations near (0.6, 0.3, 0.5) and, for the t-link,
    // heavier tails.
    const double u = std::cos(1.7 * i), v = std::sin(3.1 * i + 1.0),
                 w = std::cos(4.3 * i + 2.0);
    const double heavy = tlink ? 1.0 + 0.8 * std::fabs(std::sin(0.9 * i)) : 1.0;
    const double e[3] = {heavy * u, heavy * (0.6 * u + 0.8 * v),
                         heavy * (0.3 * u + 0.45 * v + 0.84 * w)};
    for (int j = 0; j < p; ++j) {
      const int c = shared ? 0 : 2 * j;
      d.x(i, j, c) = 1.0;
      d.x(i, j, c + 1) = x;
      d.y(i, j) = beta[c] + beta[c + 1] * x + e[j] > 0.0 ? 1.0 : 0.0;
      if ((i * p + j) % 37 == 11)
        d.y(i, j) = std::numeric_limits<double>::quiet_NaN();
    }
  }
  return d;
}

// The reference fit's setup: beta ~ N(0, 4 I), the correlations ~ N(0, I).
inline mvk::chain_setup reference_spec(const stacked_data& d, int burnin, int mcmc,
                                      bool tlink, unsigned long seed) {
  return d.setup(burnin, mcmc, tlink, seed, 0.25, 1.0);
}

}  // namespace morvak_test

#endif  // MORVAK_TESTS_SUPPORT_REFERENCE_FIT_H
