#include "sampler/metropolis/latent_update.h"

#include <cmath>
#include <cstring>

#include "sampler/shared/dispatch.h"
#include "sampler/shared/kernels.h"
#include "sampler/shared/model_constants.h"
#include "sampler/shared/response_coding.h"

namespace mvk {

using ZEVUVU::Matrix;

latent_workspace::latent_workspace(int p)
    : mu(p, 1, true, 0.0),
      precision(p, p, true, 0.0),
      variance(p, 1, true, 0.0),
      coef(p, p, true, 0.0) {}

namespace {

// P = (lambda / sigma2) * R^-1, element by element as scalar * matrix, and
// what cndnorm forms from it for every component a: var = 1 / P(a, a) and
// the factors -var * P(a, i).
void refresh_precision(const Matrix<double>& Rinv, double scale, int p,
                       latent_workspace& ws) {
  const int pp = p * p;
  double* P = ws.precision.data();
  for (int e = 0; e < pp; ++e) P[e] = scale * Rinv[e];
  for (int a = 0; a < p; ++a) {
    const double var = 1 / P[a * p + a];
    ws.variance[a] = var;
    for (int i = 0; i < p; ++i) ws.coef[a * p + i] = -var * P[a * p + i];
  }
  ws.precision_scale = scale;
  ws.precision_valid = true;
}

// The component sweep with the number of responses fixed at compile time
// (P > 0) or taken at run time (P = 0). The conditional mean of component j
// is cndnorm's: the sum, from 0 in increasing i != j, of
// (-var * P(j, i)) * (z[i] - mu[i]), plus mu[j].
template <int P>
void sweep(const double* __restrict Yi, const double* __restrict mu, int p_rt,
           const double* __restrict coef, const double* __restrict variance,
           double* __restrict z, ZEVUVU::rng& gen) {
  const int p = summation_length<P>(p_rt);
  MORVAK_UNROLL
  for (int j = 0; j < p; ++j) {
    const double* c = coef + j * p;
    double sum = 0;
    MORVAK_UNROLL
    for (int i = 0; i < p; ++i) {
      if (i == j) continue;
      sum += c[i] * (z[i] - mu[i]);
    }
    const double m = sum + mu[j];
    const double v = variance[j];
    switch (code_response(Yi[j])) {
      case response_value::one: {
        const double draw = gen.rtbnorm_combo(m, v, 0.0, latent_slice_steps);
        z[j] = std::isinf(draw) ? 1.0 : draw;
        break;
      }
      case response_value::zero: {
        const double draw = gen.rtanorm_combo(m, v, 0.0, latent_slice_steps);
        z[j] = std::isinf(draw) ? -1.0 : draw;
        break;
      }
      case response_value::missing:
        z[j] = gen.rnorm(m, std::sqrt(v));
        break;
    }
  }
}

}  // namespace

void update_latent_given_mean(const double* Yi, const double* mu,
                              const Matrix<double>& Rinv, double lambda_i,
                              double* Zi, ZEVUVU::rng& gen,
                              latent_workspace& ws) {
  const int p = Rinv.rows();
  // The scale is a function of the weight's bits: a repeated weight (every
  // weight of the probit model) needs no division.
  if (!ws.precision_valid ||
      std::memcmp(&lambda_i, &ws.precision_weight, sizeof lambda_i) != 0) {
    const double scale = lambda_i / latent_scale;
    if (!ws.precision_valid ||
        std::memcmp(&scale, &ws.precision_scale, sizeof scale) != 0) {
      refresh_precision(Rinv, scale, p, ws);
    }
    ws.precision_weight = lambda_i;
  }
  const double* coef = ws.coef.data();
  const double* variance = ws.variance.data();
  with_fixed_p(p, [&](auto P) {
    sweep<decltype(P)::value>(Yi, mu, p, coef, variance, Zi, gen);
  });
}

void update_latent(const Matrix<double>& Yi, const Matrix<double>& Xi,
                   const Matrix<double>& beta, const Matrix<double>& Rinv,
                   double lambda_i, Matrix<double>& Zi, ZEVUVU::rng& gen,
                   latent_workspace& ws) {
  const int p = Zi.rows();
  const int k = beta.rows();
  // mu = Xi * beta
  matrix_vector(Xi.data(), p, k, beta.data(), ws.mu.data());
  update_latent_given_mean(Yi.data(), ws.mu.data(), Rinv, lambda_i,
                           Zi.data(), gen, ws);
}

}  // namespace mvk
