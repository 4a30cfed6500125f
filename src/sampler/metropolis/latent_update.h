// Latent-variable update of the multivariate binary model.
//
// Every binary response is the sign of a latent normal variable. A subject's
// latent vector Z (p x 1) has mean X * beta and precision
// (lambda / sigma2) * R^-1; it is redrawn one component at a time from its
// conditional normal given the other components, truncated to (0, inf) for a
// response of 1, to (-inf, 0) for a response of 0 and left unrestricted for a
// missing response (response_coding.h).
#ifndef MORVAK_SAMPLER_METROPOLIS_LATENT_UPDATE_H
#define MORVAK_SAMPLER_METROPOLIS_LATENT_UPDATE_H

#include "library/matrix.h"
#include "library/rng.h"

namespace mvk {

// Mean and variance of component j (1-based) of a normal vector with mean mu
// and precision matrix P (p columns) given the other components of z:
//   var  = 1 / P(a, a)
//   mean = mu[a] + sum over i != a of (-var * P(a, i)) * (z[i] - mu[i])
// with a = j - 1, the sum taken in increasing i and mu[a] added last.
// z, mu and P are addressed by storage position; nothing is checked.
template <typename T>
void cndnorm(const ZEVUVU::Matrix<T>& z, const ZEVUVU::Matrix<T>& mu,
             const ZEVUVU::Matrix<T>& P, const int& p, const int& j, T& mean,
             T& var) {
  const int a = j - 1;
  var = 1 / P[a * p + a];
  T sum = 0;
  for (int i = 0; i < p; ++i) {
    if (i == a) continue;
    sum += (-var * P[a * p + i]) * (z[i] - mu[i]);
  }
  mean = sum + mu[a];
}

// Storage reused by every subject's update (p responses). The scaled
// precision, and with it the conditional variances and regression
// coefficients that cndnorm would form from it, are kept from one subject to
// the next while the weight has the same bits; call new_inverse() whenever
// R^-1 changes.
struct latent_workspace {
  explicit latent_workspace(int p);
  void new_inverse() { precision_valid = false; }
  ZEVUVU::Matrix<double> mu;         // p x 1: X * beta of the last subject
  ZEVUVU::Matrix<double> precision;  // p x p: (lambda / sigma2) * R^-1
  ZEVUVU::Matrix<double> variance;   // p x 1: 1 / precision(a, a)
  ZEVUVU::Matrix<double> coef;       // p x p: -variance[a] * precision(a, i)
  double precision_scale = 0.0;
  double precision_weight = 0.0;  // the weight precision_scale came from
  bool precision_valid = false;
};

// Redraws Zi in place, component by component, for a subject with responses
// Yi (p x 1), covariates Xi (p x k), coefficients beta (k x 1), the inverse
// correlation matrix Rinv (p x p) and mixing weight lambda_i (for tests: the
// driver calls update_latent_given_mean below). Each component
// takes exactly one variate call: rtbnorm_combo(m, v, 0, 10) for a 1 (an
// infinite result becomes 1.0), rtanorm_combo(m, v, 0, 10) for a 0 (an
// infinite result becomes -1.0), rnorm(m, sqrt(v)) for a missing response.
// Afterwards ws.mu holds Xi * beta. ws must have been given new_inverse()
// since Rinv last changed (a new workspace needs none).
void update_latent(const ZEVUVU::Matrix<double>& Yi,
                   const ZEVUVU::Matrix<double>& Xi,
                   const ZEVUVU::Matrix<double>& beta,
                   const ZEVUVU::Matrix<double>& Rinv, double lambda_i,
                   ZEVUVU::Matrix<double>& Zi, ZEVUVU::rng& gen,
                   latent_workspace& ws);

// The same update with the responses, the mean Xi * beta and the latent
// vector given as p values each (p the rows of Rinv); ws.mu is left alone.
void update_latent_given_mean(const double* Yi, const double* mu,
                              const ZEVUVU::Matrix<double>& Rinv,
                              double lambda_i, double* Zi, ZEVUVU::rng& gen,
                              latent_workspace& ws);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_METROPOLIS_LATENT_UPDATE_H
