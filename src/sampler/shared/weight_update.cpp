/*
 * Draws one subject's mixing weight by reducing its residual to a quadratic form that sets the
 * gamma rate.
 */
#include "sampler/shared/weight_update.h"

#include "sampler/shared/kernels.h"
#include "sampler/shared/model_constants.h"

namespace mvk {

using ZEVUVU::Matrix;

double weight_shape(int p) { return (p + tlink_nu) * 0.5; }

weight_workspace::weight_workspace(int p)
    : residual(p, 1, true, 0.0), work(1, p, true, 0.0) {}

double draw_weight(const Matrix<double>& Zi, const Matrix<double>& mu,
                   const Matrix<double>& Rinv, double shape, ZEVUVU::rng& gen,
                   weight_workspace& ws) {
  return draw_weight(Zi.data(), mu.data(), Rinv, shape, gen, ws);
}

double draw_weight(const double* Zi, const double* mu,
                   const Matrix<double>& Rinv, double shape, ZEVUVU::rng& gen,
                   weight_workspace& ws) {
  // The workspace must have been built for this p, and shape must come from weight_shape with the
  // same p.
  const int p = Rinv.rows();
  for (int j = 0; j < p; ++j) ws.residual[j] = Zi[j] - mu[j];
  const double q =
      quadratic_form(ws.residual.data(), Rinv.data(), p, ws.work.data());
  // A larger q raises the rate and so favours smaller weights; q = 0 gives 7.3 * 0.5 = 3.65.
  const double rate = (inverse_latent_scale * q + tlink_nu) * 0.5;
  return gen.rgamma(shape, rate);
}

}  // namespace mvk
