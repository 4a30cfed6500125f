// Multivariate variates of the generator class rng: the multivariate normal
// and t, the Dirichlet and the Wishart. All are built from the scalar draws
// and the matrix-filling normal of rng and from the dense matrix operations
// of the library (Cholesky factor, product, sum, transpose).

#include <cmath>

#include "library/add.h"
#include "library/exceptions.h"
#include "library/ide.h"
#include "library/matrix.h"
#include "library/rng.h"

namespace ZEVUVU {

// mu + L z with L the lower Cholesky factor of sigma and z a column of k
// independent standard normals (drawn before the factorisation).
Matrix<double> rng::rmvnorm(const Matrix<double>& mu,
                            const Matrix<double>& sigma) {
  if (mu.cols() != 1) {
    ZEVUVU_RAISE(zevuvu_dimension_error, "rng", "mu not column vector");
  }
  if (sigma.rows() != sigma.cols()) {
    ZEVUVU_RAISE(zevuvu_dimension_error, "rng", "sigma not square");
  }
  if (mu.rows() != sigma.rows()) {
    ZEVUVU_RAISE(zevuvu_dimension_error, "rng",
                 "mu and sigma not conformable");
  }
  const int k = mu.rows();
  const Matrix<double> z = rnorm(k, 1, 0.0, 1.0);
  const Matrix<double> L = cholesky(sigma);
  return mu + L * z;
}

// A multivariate normal with covariance sigma divided by the square root of
// an independent chi-square over its degrees of freedom.
Matrix<double> rng::rmvt(const Matrix<double>& sigma, const double& nu) {
  if (nu <= 0) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "D.O.F parameter nu <= 0");
  }
  const Matrix<double> zero(sigma.rows(), 1, true, 0.0);
  const Matrix<double> x = rmvnorm(zero, sigma);
  const double c = rchisq(nu);
  return x / std::sqrt(c / nu);
}

// Independent Gamma(alpha_i, 1) draws normalised by their sum.
Matrix<double> rng::rdirich(const Matrix<double>& alpha) {
  if (min(alpha) <= 0) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "alpha has elements < 0");
  }
  if (alpha.cols() > 1) {
    ZEVUVU_RAISE(zevuvu_dimension_error, "rng", "alpha not column vector");
  }
  const int k = alpha.rows();
  Matrix<double> y(k, 1, false, 0.0);
  double s = 0.0;
  for (int i = 0; i < k; ++i) {
    y[i] = rgamma(alpha[i], 1.0);
    s += y[i];
  }
  for (int i = 0; i < k; ++i) y[i] = y[i] / s;
  return y;
}

// The defining sum of v outer products x x' with x = L z normal with
// covariance S (not the Bartlett decomposition): v k standard normals.
Matrix<double> rng::rwish(const int& v, const Matrix<double>& S) {
  if (S.rows() != S.cols()) {
    ZEVUVU_RAISE(zevuvu_dimension_error, "rng", "S not square");
  }
  if (v < S.rows()) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "v < S.rows()");
  }
  const int k = S.rows();
  Matrix<double> W(k, k, true, 0.0);
  const Matrix<double> L = cholesky(S);
  for (int i = 0; i < v; ++i) {
    const Matrix<double> z = rnorm(k, 1, 0.0, 1.0);
    const Matrix<double> x = L * z;
    W = W + x * (!x);
  }
  return W;
}

}  // namespace ZEVUVU
