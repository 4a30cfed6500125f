// Distribution function of Student's t for one number of degrees of freedom,
// made for many evaluations (the t-link's orthant probabilities evaluate it
// at every quadrature node).
//
// For x <= 0 write y = nu / (nu + x^2) and u = x / sqrt(nu + x^2) in [-1, 0].
// Then P(T <= x) = I_y(nu/2, 1/2) / 2 = y^(nu/2) H(u), where H is analytic on
// [-1, 0]: I_y(a, 1/2) / y^a is a hypergeometric function of y whose branch
// point at y = 1 is a power series in sqrt(1 - y) = -u. H is approximated by
// a Chebyshev series on each of kPieces equal pieces of [-1, 0] (short
// series, quick to sum), so the approximation keeps full relative accuracy far
// into the lower tail, where the factor y^(nu/2) carries the decay. Above 0,
// P(T <= x) = 1 - P(T <= -x). Where the series do not converge within their
// terms (from a few tens of degrees of freedom on, where the two sums below
// cannot both be fitted to full precision) every evaluation calls the
// library's pt instead.
//
// The series is fitted at Chebyshev points to H computed from two
// convergent hypergeometric series (Abramowitz and Stegun 26.5.4 and 15.3.5,
// with a = nu/2 and B the beta function):
//   near u = 0:  P(T <= x) = 1/2 + c sqrt(nu) u F(1/2, 1 - a; 3/2; u^2),
//                c = Gamma(a + 1/2) / (sqrt(nu pi) Gamma(a)),
//   near y = 0:  H = sum_n ((1/2)_n / n!) y^n / (a + n) / (2 B(a, 1/2)).
#ifndef ZEVUVU_STUDENT_CDF_H
#define ZEVUVU_STUDENT_CDF_H

namespace ZEVUVU {

class student_cdf {
 public:
  static constexpr int kPieces = 16;
  static constexpr int kTerms = 20;  // fitted terms per piece

  // df > 0 degrees of freedom.
  explicit student_cdf(double df);

  // P(T <= x); 0 at -Inf, 1 at +Inf, NaN at NaN.
  double operator()(double x) const;

  // exp(log_factor) P(T <= x) for finite x <= 0, with one exponential for
  // both factors (the orthant integrands weight the distribution function).
  double weighted_lower_tail(double x, double log_factor) const;

  double df() const { return df_; }

 private:
  double series(double u) const;  // H(u), u in [-1, 0]

  double df_;
  bool converged_;  // false: evaluate pt directly
  int terms_[kPieces];
  double coefficients_[kPieces][kTerms];
};

}  // namespace ZEVUVU

#endif  // ZEVUVU_STUDENT_CDF_H
