// The state of one model fit: data blocks, current values, priors and
// settings, as the entry point builds them and the driver updates them.
#ifndef MORVAK_SAMPLER_SHARED_FIT_STATE_H
#define MORVAK_SAMPLER_SHARED_FIT_STATE_H

#include <vector>

#include "library/matrix.h"

namespace mvk {

struct fit_state {
  int n = 0;  // subjects
  int p = 0;  // binary responses per subject (>= 2)
  int k = 0;  // coefficients

  // Per subject i: responses Y[i] (p x 1), covariates X[i] (p x k) and the
  // latent vector Z[i] (p x 1, updated).
  std::vector<ZEVUVU::Matrix<double>> Y;
  std::vector<ZEVUVU::Matrix<double>> X;
  std::vector<ZEVUVU::Matrix<double>> Z;

  ZEVUVU::Matrix<double> lambda;  // n x 1 mixing weights
  ZEVUVU::Matrix<double> beta;    // k x 1 coefficients
  ZEVUVU::Matrix<double> R;       // p x p correlation matrix

  // Priors: beta ~ N(b0, B0^-1); the correlations ~ N(UNIK(r0), R0^-1).
  ZEVUVU::Matrix<double> b0;  // k x 1
  ZEVUVU::Matrix<double> B0;  // k x k
  ZEVUVU::Matrix<double> r0;  // p x p, strict upper triangle used
  ZEVUVU::Matrix<double> R0;  // p(p-1)/2 x p(p-1)/2
};

struct fit_settings {
  int burnin = 0;
  int mcmc = 0;
  int thin = 1;
  bool tlink = false;  // false: probit
  double tune = 0.0;   // standard deviation of the correlation step
  // Whether the products with the covariate blocks may skip their zero
  // entries. They give the same bits either way; false forces the dense
  // products everywhere (a check for tests and benchmarks).
  bool sparse_products = true;
};

}  // namespace mvk

#endif  // MORVAK_SAMPLER_SHARED_FIT_STATE_H
