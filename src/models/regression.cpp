// Gibbs steps of the normal linear regression with a normal prior on the
// coefficients and an inverse-gamma prior on the error variance.
#include "library/ide.h"
#include "library/la.h"
#include "models/draw_support.h"
#include "models/full_conditionals.h"

namespace ZEVUVU {

double NormIGregress_sigma2_draw(const Matrix<double>& X,
                                 const Matrix<double>& Y,
                                 const Matrix<double>& beta, const double& c0,
                                 const double& d0, rng* stream) {
  // gaxpy(A, B, C) forms A * B + C, so negating beta gives the residuals Y - X beta in one call.
  const Matrix<double> e = gaxpy(X, -1.0 * beta, Y);
  const double SSE = crossprod(e)[0];
  // With 10 rows, c0 = 2, SSE = 7 and d0 = 1, the parameters passed are 6 and 4.
  return stream->rigamma((X.rows() + c0) * 0.5, (SSE + d0) * 0.5);
}

Matrix<double> NormNormregress_beta_draw(const Matrix<double>& XpX,
                                         const Matrix<double>& XpY,
                                         const Matrix<double>& b0,
                                         const Matrix<double>& B0,
                                         const double& sigma2, rng* stream) {
  const int k = XpX.cols();
  const double sig2_inv = 1.0 / sigma2;
  // Where X has collinear columns, XpX alone is singular; a positive definite B0 keeps the sum
  // invertible.
  const Matrix<double> post_var = invpd(B0 + XpX * sig2_inv);
  const Matrix<double> C = cholesky(post_var);
  const Matrix<double> mean = post_var * gaxpy(B0, b0, XpY * sig2_inv);
  // C C' = post_var, so C times k independent standard normals has covariance post_var.
  return gaxpy(C, stream->rnorm(k, 1, 0.0, 1.0), mean);
}

}  // namespace ZEVUVU
