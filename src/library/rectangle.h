// Rectangle probabilities of the multivariate normal and t distributions:
//
//   P(a_1 < X_1 <= b_1, ..., a_d < X_d <= b_d)
//
// for X with mean zero and correlation matrix R, standard normal (df = 0) or
// multivariate t with df degrees of freedom, as for orthant_probability
// (orthant.h), of which this is the generalisation: a_j = -Inf is a one-sided
// limit, a_j = -Inf and b_j = +Inf leaves X_j out.
//
// A variable with only a lower limit is turned around (-X_j < -a_j), so that
// a rectangle without two finite limits in any variable is an orthant,
// computed by orthant_probability as it always was. Otherwise, with t
// variables limited on both sides and k variables in all:
// - k = 1: F(b) - F(a), from the tail nearer to both limits;
// - k = 2 .. 4: inclusion and exclusion over the 2^t orthants, each
//   variable turned so that its two orthants are the smaller ones. Where the
//   sum of the orthants is large against their difference (a small
//   rectangle, where the difference would lose its relative accuracy) the
//   probability is instead the integral over the limited variable least
//   likely to fall in its interval of its density times the rectangle
//   probability of the others given it (for the t, a t with df + 1 degrees
//   of freedom), of one dimension less. About eight significant digits;
// - k >= 5: Genz's separation-of-variables integral on lattice rules, which
//   takes rectangles directly (orthant_lattice.h), to the tolerance relative
//   to the probability; reached() and relative_error() tell how close it came.
// All results are deterministic; the lattice sums call poll_work().
//
// As for orthants: prepare(R) once, then probability(a, b) for each pair of
// limits, which allocates nothing. Rectangles with the same variables
// limited in the same way (and turned the same way) reuse the orthant
// preparation of the one before.
#ifndef ZEVUVU_RECTANGLE_H
#define ZEVUVU_RECTANGLE_H

#include <memory>
#include <vector>

#include "library/orthant.h"
#include "library/student_cdf.h"

namespace ZEVUVU {

namespace INTERNAL {
class orthant_lattice;
}  // namespace INTERNAL

class rectangle_probability {
 public:
  static constexpr double kDefaultTolerance = orthant_probability::kDefaultTolerance;

  // df: 0 for the normal distribution, otherwise the t's degrees of freedom
  // (positive, finite). max_dim: the largest dimension to be asked for.
  // tolerance: from five limited variables on, the lattice rules' relative
  // accuracy (three estimated standard errors).
  rectangle_probability(double df, int max_dim, double tolerance = kDefaultTolerance);
  ~rectangle_probability();
  rectangle_probability(const rectangle_probability&) = delete;
  rectangle_probability& operator=(const rectangle_probability&) = delete;

  // Takes the d x d correlation matrix R in row-major order (strict upper
  // triangle read, diagonal taken to be 1). Raises when d is outside
  // 0 .. max_dim or a correlation is outside [-1, 1]; a matrix that is not
  // positive (semi)definite raises at the first probability that needs it.
  void prepare(const double* R, int d);

  // P(a < X <= b) for the d lower limits a and upper limits b (each may be
  // infinite; 0 where some a_j >= b_j) and the prepared R. Allocates nothing.
  double probability(const double* a, const double* b);

  // prepare(R, d) and then probability(a, b).
  double operator()(const double* a, const double* b, const double* R, int d);

  double df() const { return df_; }
  int max_dim() const { return max_dim_; }

  // As for orthant_probability: whether the last probability reached the
  // tolerance (false only when the largest lattice rule fell short of it),
  // and three estimated standard errors over the probability (0 when it did
  // not come from the lattice rules).
  bool reached() const { return reached_; }
  double relative_error() const { return relative_error_; }

 private:
  // What a variable's limits leave of it.
  enum kind : signed char { kFree = 0, kUpper = 1, kLower = 2, kBoth = 3 };
  static constexpr int kMaxInclusionDim = 4;  // inclusion and exclusion up to here

  void kept_correlations(int k, unsigned turned, double* out);
  double cdf(double x) const;
  double interval(double lo, double hi) const;
  double inclusion_exclusion(int k, int t, bool* accepted);
  double conditioned(int k, int t);

  double df_;
  int max_dim_;
  bool reached_ = true;
  double relative_error_ = 0;
  int dim_ = 0;
  std::vector<double> R_;          // the prepared R, d x d
  std::vector<signed char> kinds_;  // of the last rectangle's variables
  std::vector<signed char> shape_;  // of the rectangle the orthants were prepared for
  std::vector<int> kept_;          // the variables kept, in order
  std::vector<double> lower_, upper_;  // their limits, turned where only a lower one
  std::vector<int> both_;          // positions among the kept of the two-sided ones
  std::vector<double> limits_;     // one orthant's limits
  std::vector<double> kept_R_;     // k x k scratch
  std::vector<double> signs_;      // k scratch
  std::vector<double> conditional_lower_, conditional_upper_, slopes_, scales_;
  std::unique_ptr<student_cdf> student_;
  double log_density_constant_ = 0;  // t: of the density of one variable
  // The orthants, prepared for the variables of shape_ turned as in
  // turned_ (a bit per two-sided variable) while orthant_ready_.
  std::unique_ptr<orthant_probability> orthant_;
  bool orthant_ready_ = false;
  unsigned turned_ = 0;
  std::unique_ptr<INTERNAL::orthant_lattice> lattice_;
  // The others given one limited variable (one dimension less).
  std::unique_ptr<rectangle_probability> conditional_;
};

}  // namespace ZEVUVU

#endif  // ZEVUVU_RECTANGLE_H
