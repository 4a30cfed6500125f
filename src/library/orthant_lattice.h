// Normal orthant probabilities from five dimensions on, for
// orthant_probability: Genz's separation-of-variables integral (A. Genz,
// "Numerical computation of multivariate normal probabilities", J. Comput.
// Graph. Statist. 1, 1992) on a fixed shifted Richtmyer lattice with the
// baker's transformation.
//
// prepare() reorders the variables so that the one least likely to stay
// below its limit, given the earlier ones at their truncated means, comes
// next (the prioritisation of Genz and Bretz, 2002), which makes the
// integrand nearly constant in the first coordinates, and factors the
// reordered correlation matrix. probability(s) then integrates with the
// limits scaled by s, which the t's mixing integral needs.
#ifndef ZEVUVU_ORTHANT_LATTICE_H
#define ZEVUVU_ORTHANT_LATTICE_H

#include <vector>

namespace ZEVUVU {

namespace INTERNAL {

class orthant_lattice {
 public:
  // max_dim >= 4 (or the dimensions that will be asked) and points >= 1.
  orthant_lattice(int max_dim, int points);

  // Takes finite limits b and the d x d row-major correlation matrix R
  // (strict upper triangle read), 4 <= d <= max_dim. Raises when R is not
  // positive definite.
  void prepare(const double* b, const double* R, int d);

  // P(X < s b) for the prepared b and R.
  double probability(double s);

 private:
  int points_;
  int dim_ = 0;
  std::vector<double> generator_;   // the lattice's generating vector
  std::vector<double> shift_;       // its fixed shift
  std::vector<double> covariance_;  // d x d, reordered
  std::vector<double> factor_;      // lower Cholesky factor, d x d
  std::vector<double> limits_;      // reordered limits
  std::vector<double> draws_;       // the conditioning values y_i
};

}  // namespace INTERNAL

}  // namespace ZEVUVU

#endif  // ZEVUVU_ORTHANT_LATTICE_H
