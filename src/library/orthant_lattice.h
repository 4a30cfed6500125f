// Orthant probabilities of the normal and t distributions from four
// dimensions on, for orthant_probability: Genz's separation-of-variables
// integral (A. Genz, "Numerical computation of multivariate normal
// probabilities", J. Comput. Graph. Statist. 1, 1992) on embedded rank-1
// lattice rules (orthant_lattice_rules.h) with the baker's transformation,
// eight fixed shifts, and as many points as the requested relative accuracy
// needs (below).
//
// prepare() reorders the variables so that the one least likely to stay
// below its limit, given the earlier ones at their truncated means, comes
// next (the prioritisation of Genz and Bretz, 2002), which makes the
// integrand nearly constant in the later coordinates, and factors the
// reordered correlation matrix. For the t, P(X < b) = E[P(Z < s b)] with Z
// normal and s = sqrt(W / df), W chi-square on df degrees of freedom; s is
// the first coordinate of the lattice (its quantiles at the rule's points
// are tabulated as they are first needed), the normal's d - 1 conditioning
// variables the next ones.
//
// probability() sums the rule of 2^m points for m = 4, 5, ..., each rule
// reusing the points of the one before, on eight shifts, and stops as soon
// as three standard errors estimated from the shifts' spread are below the
// tolerance relative to the result, or at the largest rule (2^20 points per
// shift), where reached() then tells that the tolerance was missed. The same
// arguments always give the same result. Every few milliseconds of work it
// calls poll_work() (work_poll.h), which may throw.
//
// The same integral gives rectangle probabilities P(a < X <= b) (Genz's
// original form): each conditional factor is then Phi(b') - Phi(a'), taken
// from the tail nearer to both limits so that it keeps its relative
// accuracy, and the conditioning value is drawn from that interval. Without
// lower limits the orthant's computation is used unchanged.
#ifndef ZEVUVU_ORTHANT_LATTICE_H
#define ZEVUVU_ORTHANT_LATTICE_H

#include <vector>

namespace ZEVUVU {

namespace INTERNAL {

class orthant_lattice {
 public:
  // df: 0 for the normal, else the t's degrees of freedom (positive,
  // finite); max_dim >= 1 (the largest dimension to be asked for);
  // tolerance > 0: the relative difference at which the rules stop.
  orthant_lattice(double df, int max_dim, double tolerance);

  // Takes finite limits b and the d x d row-major correlation matrix R
  // (strict upper triangle read), 1 <= d <= max_dim. Raises when R is not
  // positive definite.
  void prepare(const double* b, const double* R, int d);

  // The same for the rectangle a < X <= b: lower limits a (finite or -Inf)
  // below the finite upper limits b. a = nullptr is the orthant above.
  void prepare(const double* a, const double* b, const double* R, int d);

  // P(X < b), or P(a < X <= b), for the prepared limits and R. Allocates
  // nothing.
  double probability();

  // The number of points of the rule that gave the last probability.
  int points() const { return points_; }
  // The standard error estimated for the last probability.
  double error() const { return error_; }
  // Whether the last probability reached the tolerance (false only when the
  // largest rule fell short of it).
  bool reached() const { return reached_; }
  // Three estimated standard errors of the last probability over it (the
  // quantity the tolerance bounds); 0 for a probability of 0.
  double relative_error() const { return relative_error_; }

 private:
  template <bool Rectangle>
  double sum_points(int level, int shift, unsigned first, unsigned step);
  double sum_rule(int level, int shift, unsigned first, unsigned step);
  double mixing_scale(int shift, unsigned k, int level, double* weight);
  void centre_mixing();
  void centre_mixing_interval();

  double df_;
  double tolerance_;
  int dim_ = 0;
  int points_ = 0;
  double error_ = 0;
  bool reached_ = true;
  double relative_error_ = 0;
  long work_ = 0;  // evaluations since poll_work() was last called
  std::vector<unsigned> generator_;  // the lattice's generating vector
  std::vector<double> shift_;        // its fixed shift
  std::vector<double> covariance_;   // d x d, reordered
  std::vector<double> factor_;       // Cholesky factor, rows divided by their diagonal
  std::vector<double> limits_;       // reordered limits over the diagonal
  std::vector<double> lower_;        // the same for the lower limits (rectangles)
  bool rectangle_ = false;           // whether lower limits were given
  bool lower_given_ = false;         // lower_ holds the next prepare's lower limits
  std::vector<double> draws_;        // the conditioning values y_i
  // t: the mixing variable's map at each point of the rules of up to 2^12
  // points of every shift, in pairs (see mixing_scale); NaN: not computed yet.
  std::vector<double> scales_;
  double mixing_constant_ = 0;  // t: the logarithm of f's constant
  double centre_ = 0;  // t: the centre of that map
};

}  // namespace INTERNAL

}  // namespace ZEVUVU

#endif  // ZEVUVU_ORTHANT_LATTICE_H
