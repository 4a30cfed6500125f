// Orthant probabilities of the multivariate normal and t distributions:
//
//   P(X_1 < b_1, ..., X_d < b_d)
//
// for X with mean zero and correlation matrix R, standard normal (df = 0) or
// multivariate t with df degrees of freedom (X = Z / sqrt(W / df) with Z
// normal and W an independent chi-square on df degrees of freedom).
//
// Up to three dimensions the probability is a one-dimensional integral along
// a path of correlation matrices (Plackett, 1954); see orthant.cpp. It
// carries about ten significant digits. In four dimensions it is the
// integral over the first variable of the three-dimensional probability of
// the others given it (about eight digits). From five dimensions on it is
// Genz's separation-of-variables integral on lattice rules with as many
// points as the tolerance needs (orthant_lattice.h): three standard errors
// below the tolerance relative to the probability, into the far tails, up to
// the largest rule; reached() and relative_error() tell how close the last
// probability came. All results are deterministic. A long lattice sum calls
// poll_work() (work_poll.h) every few milliseconds.
//
// Many probabilities with one R (every subject of one posterior draw) are
// cheapest through prepare(R) followed by probability(b) for each b: the
// preparation tabulates everything along the path that depends on R alone.
#ifndef ZEVUVU_ORTHANT_H
#define ZEVUVU_ORTHANT_H

#include <memory>
#include <vector>

#include "library/matrix.h"
#include "library/quadrature.h"
#include "library/student_cdf.h"

namespace ZEVUVU {

namespace INTERNAL {
class orthant_lattice;
struct orthant_path;
}  // namespace INTERNAL

class orthant_probability {
 public:
  // From five dimensions on, the lattice rules stop once three estimated
  // standard errors are below this fraction of the probability.
  static constexpr double kDefaultTolerance = 1e-3;

  // df: 0 for the normal distribution, otherwise the t's degrees of freedom
  // (positive, finite). max_dim: the largest dimension to be asked for.
  orthant_probability(double df, int max_dim, double tolerance = kDefaultTolerance);
  ~orthant_probability();
  orthant_probability(const orthant_probability&) = delete;
  orthant_probability& operator=(const orthant_probability&) = delete;

  // Takes the d x d correlation matrix R in row-major order, of which the
  // strict upper triangle is read and the diagonal taken to be 1, for the
  // probabilities that follow. Raises when d is outside 0 .. max_dim or R is
  // not a correlation matrix.
  void prepare(const double* R, int d);

  // The probability for the d limits b (each may be -Inf or +Inf) and the
  // prepared R. Allocates nothing.
  double probability(const double* b);

  // prepare(R, d) and then probability(b).
  double operator()(const double* b, const double* R, int d);

  // The same for a d x 1 matrix b and a d x d matrix R.
  double operator()(const Matrix<double>& b, const Matrix<double>& R);

  double df() const { return df_; }
  int max_dim() const { return max_dim_; }

  // Whether the last probability reached the tolerance: false only when the
  // largest lattice rule fell short of it.
  bool reached() const { return reached_; }
  // Three estimated standard errors of the last probability over the
  // probability (0 when it did not come from the lattice rules, whose
  // methods carry eight digits or more, or when it is 0).
  double relative_error() const { return relative_error_; }

 private:
  double reduced_probability(const double* b);
  double low_dimension(const double* b, const double* R, int d);
  double lattice_probability(const double* b, const double* R, int d);
  double four_dimensions(const double* b, const double* R);

  double df_;
  int max_dim_;
  bool reached_ = true;         // by the last probability
  double relative_error_ = 0;  // of the last probability
  int dim_ = 0;                     // dimension of the prepared R
  std::vector<double> prepared_R_;  // the prepared R, d x d
  std::unique_ptr<student_cdf> student_;
  quadrature_rule mixing_;  // t: Gauss rule of the mixing variable
  std::unique_ptr<INTERNAL::orthant_path> path_;
  std::unique_ptr<INTERNAL::orthant_lattice> lattice_;
  // In four dimensions: the three others given the first (for the t, a t
  // with df + 1 degrees of freedom).
  std::unique_ptr<orthant_probability> conditional_;
  std::vector<double> limits_;       // the finite limits, in order
  std::vector<double> correlation_;  // their correlation matrix, row-major
};

}  // namespace ZEVUVU

#endif  // ZEVUVU_ORTHANT_H
