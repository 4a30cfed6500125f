// Mixing-weight update of the t-link model.
//
// Given its weight lambda ~ Gamma(nu / 2, rate nu / 2), a subject's latent
// vector is N(X beta, (sigma2 / lambda) R); integrated over lambda it is a
// multivariate Student t with nu degrees of freedom. The full conditional is
//   lambda | Z, beta, R ~ Gamma((nu + p) / 2, rate (nu + Q / sigma2) / 2),
// with Q = (Z - X beta)' R^-1 (Z - X beta).
#ifndef MORVAK_SAMPLER_SHARED_WEIGHT_UPDATE_H
#define MORVAK_SAMPLER_SHARED_WEIGHT_UPDATE_H

#include "library/matrix.h"
#include "library/rng.h"

namespace mvk {

// Gamma shape of the full conditional for p responses, (p + nu) * 0.5.
double weight_shape(int p);

// Storage reused by every subject (p responses).
struct weight_workspace {
  explicit weight_workspace(int p);
  ZEVUVU::Matrix<double> residual;  // p x 1
  ZEVUVU::Matrix<double> work;      // 1 x p
};

// For tests (the driver calls the overload below): draws a subject's new
// weight from its latent vector Zi, its mean mu = Xi * beta (p x 1), the
// inverse correlation matrix Rinv and the gamma shape:
// rgamma(shape, (inverse_latent_scale * Q + tlink_nu) * 0.5). One gamma draw.
double draw_weight(const ZEVUVU::Matrix<double>& Zi,
                   const ZEVUVU::Matrix<double>& mu,
                   const ZEVUVU::Matrix<double>& Rinv, double shape,
                   ZEVUVU::rng& gen, weight_workspace& ws);

// The same draw with the latent vector and its mean given as p values each
// (p the rows of Rinv).
double draw_weight(const double* Zi, const double* mu,
                   const ZEVUVU::Matrix<double>& Rinv, double shape,
                   ZEVUVU::rng& gen, weight_workspace& ws);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_SHARED_WEIGHT_UPDATE_H
