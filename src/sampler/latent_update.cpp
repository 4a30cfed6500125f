/*
 * Redraws one subject's latent vector in place, component by component, each from its normal
 * conditional on the others, with the response deciding the side of zero.
 */
#include "sampler/latent_update.h"

#include <cmath>
#include <cstring>

#include "sampler/kernels.h"
#include "sampler/model_constants.h"

namespace morvak {

using ZEVUVU::Matrix;

latent_workspace::latent_workspace(int p)
    : mu(p, 1, true, 0.0), precision(p, p, true, 0.0) {}

void update_latent(const Matrix<double>& Yi, const Matrix<double>& Xi,
                   const Matrix<double>& beta, const Matrix<double>& Rinv,
                   double lambda_i, Matrix<double>& Zi, ZEVUVU::rng& gen,
                   latent_workspace& ws) {
  const int p = Zi.rows();
  const int k = beta.rows();

  // mu = Xi * beta
  matrix_vector(Xi.data(), p, k, beta.data(), ws.mu.data());

  // P = (lambda / sigma2) * R^-1, element by element as scalar * matrix.
  const double scale = lambda_i / latent_scale;
  // Only the scale is compared, bit for bit, so precision_valid must be cleared whenever Rinv
  // changes, or the old product is reused.
  if (!ws.precision_valid ||
      std::memcmp(&scale, &ws.precision_scale, sizeof scale) != 0) {
    const int pp = p * p;
    for (int e = 0; e < pp; ++e) ws.precision[e] = scale * Rinv[e];
    ws.precision_scale = scale;
    ws.precision_valid = true;
  }

  for (int j = 0; j < p; ++j) {
    double m = 0.0;
    double v = 0.0;
    // Components before j already hold their new draws here; v is a variance, hence the square
    // root below.
    ZEVUVU::cndnorm(Zi, ws.mu, ws.precision, p, j + 1, m, v);
    const double y = Yi[j];
    if (y == 1.0) {
      const double draw = gen.rtbnorm_combo(m, v, 0.0, latent_slice_steps);
      // An infinite draw would spoil the later conditionals, so a finite value of the right sign
      // replaces it.
      Zi[j] = std::isinf(draw) ? 1.0 : draw;
    } else if (y == 0.0) {
      const double draw = gen.rtanorm_combo(m, v, 0.0, latent_slice_steps);
      Zi[j] = std::isinf(draw) ? -1.0 : draw;
    } else {
      Zi[j] = gen.rnorm(m, std::sqrt(v));
    }
  }
}

}  // namespace morvak
