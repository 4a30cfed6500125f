// Multivariate draws into caller storage, for callers that draw many
// variates with one covariance or scale matrix: the Cholesky factor is taken
// once and nothing is allocated per draw. Each gives exactly the numbers of
// the rng member it names (rng_multivariate.cpp builds those members on
// these): the same normals in the same order, and every sum formed in the
// order of the matrix product.
#ifndef ZEVUVU_RNG_MULTIVARIATE_H
#define ZEVUVU_RNG_MULTIVARIATE_H

#include <vector>

#include "library/matrix.h"
#include "library/rng.h"

namespace ZEVUVU {

// Normal vectors L z with L the lower Cholesky factor of a k x k covariance
// matrix (factored by cholesky(), whose errors it raises).
class correlated_normals {
 public:
  explicit correlated_normals(const Matrix<double>& sigma);
  int dim() const { return k_; }

  // rng::rmvnorm(mu, sigma): mu + L z, k values from mu to out.
  void mvnorm(rng& gen, const double* mu, double* out);
  // rng::rmvt(sigma, nu) for nu > 0: L z / sqrt(c / nu) with c = rchisq(nu)
  // drawn after the normals.
  void mvt(rng& gen, double nu, double* out);
  // Adds x x' for `count` draws x = L z to the symmetric k x k matrix W
  // (row-major): the steps of rng::rwish.
  void add_outer_products(rng& gen, long count, double* W);

 private:
  // z_ = k standard normals, x_ = L z_.
  void draw(rng& gen);

  int k_;
  Matrix<double> L_;
  std::vector<double> z_;
  std::vector<double> x_;
};

// rng::rdirich for the k parameters alpha (all positive): k gamma draws
// normalised by their sum, to out; from their logarithms where the draws
// underflow to 0 together (shapes far below 1) or their sum overflows.
void dirichlet_into(rng& gen, const double* alpha, int k, double* out);

}  // namespace ZEVUVU

#endif  // ZEVUVU_RNG_MULTIVARIATE_H
