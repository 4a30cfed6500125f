// Multivariate variates of the generator class rng: the multivariate normal
// and t, the Dirichlet and the Wishart. All are built from the scalar draws
// and the matrix-filling normal of rng and from the dense matrix operations
// of the library (Cholesky factor, product, sum, transpose).

#include "library/rng_multivariate.h"

#include <cmath>
#include <limits>

#include "library/add.h"
#include "library/exceptions.h"
#include "library/ide.h"
#include "library/matrix.h"
#include "library/rng.h"

namespace ZEVUVU {

correlated_normals::correlated_normals(const Matrix<double>& sigma)
    : k_(sigma.rows()),
      L_(cholesky(sigma)),
      z_(static_cast<std::size_t>(k_)),
      x_(static_cast<std::size_t>(k_)) {}

// The k normals as rnorm(k, 1, 0, 1) draws them (rnorm1() is rnorm(0, 1)
// to the bit: the polar method never yields -0), then L z as the matrix
// product forms it: each sum starts at 0 and adds z(j) L(i, j) for j = 0,
// 1, ... in order. The terms above the diagonal are zeros added to a sum,
// which change nothing, so the sum stops at the diagonal. A 1 x 1 product
// is the one multiplication.
void correlated_normals::draw(rng& gen) {
  for (int j = 0; j < k_; ++j) z_[static_cast<std::size_t>(j)] = gen.rnorm1();
  const double* L = L_.data();
  if (k_ == 1) {
    x_[0] = L[0] * z_[0];
    return;
  }
  for (int i = 0; i < k_; ++i) {
    const double* row = L + static_cast<std::ptrdiff_t>(i) * k_;
    double sum = 0;
    for (int j = 0; j <= i; ++j) {
      const double term = z_[static_cast<std::size_t>(j)] * row[j];
      sum = sum + term;
    }
    x_[static_cast<std::size_t>(i)] = sum;
  }
}

void correlated_normals::mvnorm(rng& gen, const double* mu, double* out) {
  draw(gen);
  for (int i = 0; i < k_; ++i) out[i] = mu[i] + x_[static_cast<std::size_t>(i)];
}

void correlated_normals::mvt(rng& gen, double nu, double* out) {
  draw(gen);
  const double c = gen.rchisq(nu);
  const double scale = std::sqrt(c / nu);
  for (int i = 0; i < k_; ++i) out[i] = (0.0 + x_[static_cast<std::size_t>(i)]) / scale;
}

// W(i, j) + x(j) x(i) is W(j, i) + x(i) x(j) to the bit while W is
// symmetric, so the lower triangle is formed and copied up.
void correlated_normals::add_outer_products(rng& gen, long count, double* W) {
  for (long step = 0; step < count; ++step) {
    draw(gen);
    for (int i = 0; i < k_; ++i) {
      const double xi = x_[static_cast<std::size_t>(i)];
      double* row = W + static_cast<std::ptrdiff_t>(i) * k_;
      for (int j = 0; j <= i; ++j) row[j] = row[j] + x_[static_cast<std::size_t>(j)] * xi;
    }
  }
  for (int i = 0; i < k_; ++i) {
    for (int j = 0; j < i; ++j) {
      W[static_cast<std::ptrdiff_t>(j) * k_ + i] = W[static_cast<std::ptrdiff_t>(i) * k_ + j];
    }
  }
}

namespace {

// Gamma(alpha, 1) drawn exactly as rng::rgamma draws it; where it underflows
// to 0 (a shape far below 1: Gamma(a + 1) U^(1/a)), the logarithm of the
// variate, which is negative, is returned instead.
double gamma_or_log(rng& gen, double alpha) {
  if (!(alpha > 0.0 && alpha < 1.0)) return gen.rgamma(alpha, 1.0);
  const double g = gen.rgamma1(alpha + 1.0);
  const double u = gen.runif();
  const double x = g * std::pow(u, 1.0 / alpha);
  return x > 0.0 ? x : std::log(g) + std::log(u) / alpha;
}

}  // namespace

// The gamma draws normalised by their sum. When all of them underflow (or
// their sum overflows), the fractions come from the logarithms instead.
void dirichlet_into(rng& gen, const double* alpha, int k, double* out) {
  double s = 0.0;
  for (int i = 0; i < k; ++i) {
    out[i] = gamma_or_log(gen, alpha[i]);
    if (out[i] > 0.0) s += out[i];
  }
  if (s > 0.0 && s <= std::numeric_limits<double>::max()) {
    for (int i = 0; i < k; ++i) out[i] = out[i] > 0.0 ? out[i] / s : 0.0;
    return;
  }
  double largest = -std::numeric_limits<double>::infinity();
  for (int i = 0; i < k; ++i) {
    if (out[i] > 0.0) out[i] = std::log(out[i]);
    if (out[i] > largest) largest = out[i];
  }
  double scaled = 0.0;
  for (int i = 0; i < k; ++i) {
    out[i] = std::exp(out[i] - largest);
    scaled += out[i];
  }
  for (int i = 0; i < k; ++i) out[i] = out[i] / scaled;
}

// mu + L z with L the lower Cholesky factor of sigma and z a column of k
// independent standard normals (drawn before the factorisation, which a
// failing factorisation therefore follows).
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
  dirichlet_into(*this, alpha.data(), k, y.data());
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
  correlated_normals normals(S);
  normals.add_outer_products(*this, v, W.data());
  return W;
}

}  // namespace ZEVUVU
