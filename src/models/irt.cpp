// Gibbs steps of the one-dimensional item-response model with a probit link
// (Albert, 1992): latent utilities, abilities and item parameters.
#include <cmath>

#include "library/ide.h"
#include "models/draw_support.h"
#include "models/full_conditionals.h"
#include "sampler/shared/model_constants.h"
#include "sampler/shared/response_coding.h"

namespace ZEVUVU {

namespace {

// The truncated draws of the utilities and abilities are the latent draws of
// a probit model, as in the multivariate sampler: far beyond the truncation
// point they fall back on a slice sampler of the same number of steps.
constexpr int slice_steps = mvk::latent_slice_steps;

}  // namespace

void irt_Z_update1(Matrix<double>& Z, const Matrix<int>& X,
                   const Matrix<double>& theta, const Matrix<double>& eta,
                   rng* stream) {
  const int J = theta.rows();
  const int K = eta.rows();
  for (int i = 0; i < J; ++i) {
    for (int j = 0; j < K; ++j) {
      const double mean = -eta(j, 0) + eta(j, 1) * theta[i];
      switch (mvk::code_response(X(i, j))) {
        case mvk::response_value::one:
          Z(i, j) = stream->rtbnorm_combo(mean, 1.0, 0.0, slice_steps);
          break;
        case mvk::response_value::zero:
          Z(i, j) = stream->rtanorm_combo(mean, 1.0, 0.0, slice_steps);
          break;
        case mvk::response_value::missing:
          Z(i, j) = stream->rnorm(mean, 1.0);
          break;
      }
    }
  }
}

void irt_theta_update1(Matrix<double>& theta, const Matrix<double>& Z,
                       const Matrix<double>& eta, const double& t0,
                       const double& T0, const Matrix<double>& theta_eq,
                       const Matrix<double>& theta_ineq, rng* stream) {
  const int J = Z.rows();
  const int K = Z.cols();
  double sum_sq_discrimination = 0.0;
  for (int k = 0; k < K; ++k) sum_sq_discrimination += std::pow(eta(k, 1), 2.0);
  const double post_var = 1.0 / (T0 + sum_sq_discrimination);
  const double post_sd = std::sqrt(post_var);

  for (int i = 0; i < J; ++i) {
    if (theta_eq[i] != irt_free_ability) {
      theta[i] = theta_eq[i];
      continue;
    }
    double sum = 0.0;
    for (int k = 0; k < K; ++k) sum += (eta(k, 0) + Z(i, k)) * eta(k, 1);
    const double mean = (sum + t0 * T0) * post_var;
    if (theta_ineq[i] == 0)
      theta[i] = mean + stream->rnorm(0.0, post_sd);
    else if (theta_ineq[i] > 0)
      theta[i] = stream->rtbnorm_combo(mean, post_var, 0.0, slice_steps);
    else
      theta[i] = stream->rtanorm_combo(mean, post_var, 0.0, slice_steps);
  }
}

void irt_eta_update1(Matrix<double>& eta, const Matrix<double>& Z,
                     const Matrix<double>& theta, const Matrix<double>& AB0,
                     const Matrix<double>& AB0ab, rng* stream) {
  const int J = theta.rows();
  const int K = Z.cols();
  const Matrix<double> prior_term = AB0ab * AB0;

  // Cross-product of the design rows (-1, theta[j]).
  Matrix<double> S(2, 2, true, 0.0);
  for (int j = 0; j < J; ++j) {
    S(0, 0) += 1.0;
    S(0, 1) += -theta[j];
    S(1, 0) += -theta[j];
    S(1, 1) += std::pow(theta[j], 2.0);
  }
  const Matrix<double> post_var = invpd(S + AB0ab);
  const Matrix<double> C = cholesky(post_var);

  Matrix<double> r(2, 1, false, 0.0);
  for (int k = 0; k < K; ++k) {
    double sum_z = 0.0, sum_z_theta = 0.0;
    for (int j = 0; j < J; ++j) {
      sum_z += Z(j, k);
      sum_z_theta += Z(j, k) * theta[j];
    }
    r[0] = -sum_z;
    r[1] = sum_z_theta;
    const Matrix<double> mean = post_var * (r + prior_term);
    const Matrix<double> draw = INTERNAL::normal_draw(C, mean, stream);
    eta(k, 0) = draw[0];
    eta(k, 1) = draw[1];
  }
}

}  // namespace ZEVUVU
