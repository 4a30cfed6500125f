// Data of a model fit in the stacked form the R interface passes to a chain
// (responses subject by subject, covariates column-major with n p rows), and
// the chain_setup that reads them.
#ifndef MORVAK_TESTS_SUPPORT_STACKED_DATA_H
#define MORVAK_TESTS_SUPPORT_STACKED_DATA_H

#include <cstddef>
#include <memory>
#include <vector>

#include "library/la.h"
#include "library/matrix.h"
#include "library/mersenne.h"
#include "sampler/shared/chain.h"

namespace morvak_test {

struct stacked_data {
  stacked_data(int n, int p, int k)
      : n(n), p(p), k(k), Y(static_cast<std::size_t>(n) * p, 0.0),
        X(static_cast<std::size_t>(n) * p * k, 0.0) {}

  // Response j and covariate c of subject i.
  double& y(int i, int j) { return Y[static_cast<std::size_t>(i) * p + j]; }
  double& x(int i, int j, int c) {
    return X[static_cast<std::size_t>(c) * n * p + static_cast<std::size_t>(i) * p + j];
  }

  // A setup over these arrays: beta = 0 and R = I to start, priors with
  // zero means and precisions B0 = beta_precision I and R0 =
  // correlation_precision I, a Mersenne twister seeded with seed.
  mvk::chain_setup setup(int burnin, int mcmc, bool tlink, unsigned long seed,
                       double beta_precision = 0.01,
                       double correlation_precision = 0.01) const {
    mvk::chain_setup s;
    s.n = n;
    s.p = p;
    s.k = k;
    s.Y = Y.data();
    s.X = X.data();
    s.X_rows = static_cast<std::size_t>(n) * p;
    s.offset = offset.empty() ? nullptr : offset.data();
    const int ncorr = p * (p - 1) / 2;
    s.beta = ZEVUVU::Matrix<double>(k, 1, true, 0.0);
    s.R = ZEVUVU::eye<double>(p);
    s.b0 = ZEVUVU::Matrix<double>(k, 1, true, 0.0);
    s.B0 = beta_precision * ZEVUVU::eye<double>(k);
    s.r0 = ZEVUVU::Matrix<double>(p, p, true, 0.0);
    s.R0 = correlation_precision * ZEVUVU::eye<double>(ncorr);
    s.burnin = burnin;
    s.mcmc = mcmc;
    s.thin = 1;
    s.tlink = tlink;
    s.tune = 0.2;
    auto twister = std::make_unique<ZEVUVU::mersenne>();
    twister->initialize(seed);
    s.gen = std::move(twister);
    return s;
  }

  int n, p, k;
  std::vector<double> Y, X, offset;  // offset: n p values, or empty
};

// Two responses, given as groups of identical subjects ({count, y1, y2}
// each), with an intercept per response, or one shared by both.
template <typename Groups>
stacked_data two_response_groups(const Groups& groups, bool shared) {
  int n = 0;
  for (const auto& g : groups) n += g.count;
  stacked_data d(n, 2, shared ? 1 : 2);
  int i = 0;
  for (const auto& g : groups)
    for (int c = 0; c < g.count; ++c, ++i) {
      d.y(i, 0) = g.y1;
      d.y(i, 1) = g.y2;
      d.x(i, 0, 0) = 1.0;
      d.x(i, 1, shared ? 0 : 1) = 1.0;
    }
  return d;
}

}  // namespace morvak_test

#endif  // MORVAK_TESTS_SUPPORT_STACKED_DATA_H
