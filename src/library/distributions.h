// Probability density and distribution functions of the ZEVUVU library, and
// the special functions (gamma, beta, factorial) beneath them.
//
// Normal family: Cody's rational Chebyshev approximations for the normal
// integral (1969) and the AS 70 normal quantile (Odeh and Evans, 1974).
// Gamma family: W. Fullerton's SLATEC Chebyshev-series routines (DGAMMA,
// DLNGAM, D9LGMC, DLBETA, DBETA, DCSEVL); Stirling error and deviance terms of
// C. Loader's saddle-point method (2000); the Lanczos log-factorial in its
// Numerical Recipes form.
//
// Scalar functions allocate nothing and build no strings on their success
// paths: only a raise composes a message. All errors are raised from the
// source file "distributions".
#ifndef ZEVUVU_DISTRIBUTIONS_H
#define ZEVUVU_DISTRIBUTIONS_H

#include "library/matrix.h"

namespace ZEVUVU {

// ---------------------------------------------------------------------------
// Normal distribution (distributions_normal.cpp)
// ---------------------------------------------------------------------------

// Makes pnorm_both raise zevuvu_convergence_error, instead of returning the
// limiting values 0 and 1, for arguments beyond its approximation ranges.
// Process-wide; off when the library is loaded.
void throw_on_nonconv(bool);

// Standard normal distribution function (lower tail) and its complement
// (upper tail) at x. tail: 0 lower, 1 upper, 2 both; in_log gives natural
// logarithms. Writes through lower_out and upper_out; which of them is written
// depends on the region of |x| and on tail (see distributions_normal.cpp).
void pnorm_both(double x, double* lower_out, double* upper_out, int tail,
                bool in_log);

// Standard normal lower-tail (lower true) or upper-tail probability of x,
// its natural logarithm when in_log. Rejects an infinite or NaN x.
double pnorm2(const double& x, const bool& lower, const bool& in_log);

// P(X <= x) for X normal with mean and standard deviation sd > 0.
double pnorm(const double& x, const double& mean, const double& sd);

// Standard normal quantile of p by AS 70 (about seven significant digits);
// min(p, 1 - p) must be at least 1e-19.
double qnorm1(const double& p);

// Normal density, its logarithm, the log-normal density and distribution
// function (the last two parameterised by mean and sd of log x).
double dnorm(const double& x, const double& mean, const double& sd);
double lndnorm(const double& x, const double& mean, const double& sd);
double dlnorm(const double& x, const double& meanlog, const double& sdlog);
double plnorm(const double& x, const double& meanlog, const double& sdlog);

// Log density of the multivariate normal at the column vector x with mean
// column vector mu and covariance Sigma (symmetric positive definite).
double lndmvn(const Matrix<double>& x, const Matrix<double>& mu,
              const Matrix<double>& Sigma);

// Matrix-valued forms: a rows x cols matrix every element of which holds the
// scalar function's value at the same arguments.
Matrix<double> pnorm(const int& rows, const int& cols, const double& x,
                     const double& mean, const double& sd);
Matrix<double> dnorm(const int& rows, const int& cols, const double& x,
                     const double& mean, const double& sd);
Matrix<double> dlnorm(const int& rows, const int& cols, const double& x,
                      const double& meanlog, const double& sdlog);
Matrix<double> plnorm(const int& rows, const int& cols, const double& x,
                      const double& meanlog, const double& sdlog);

// ---------------------------------------------------------------------------
// Gamma and beta special functions (distributions_gamma.cpp)
// ---------------------------------------------------------------------------

// Gamma function and the logarithm of its absolute value.
double gammafn(const double& x);
double lngammafn(const double& x);

// Beta function B(a, b) and its logarithm, for a, b > 0.
double betafn(const double& a, const double& b);
double lnbetafn(const double& a, const double& b);

// n! for 0 <= n <= 12 (larger n! do not fit in an int and are rejected with
// zevuvu_range_error), and the Lanczos approximation of ln n! for n >= 0.
int factorial(const int& n);
double lnfactorial(const int& n);

namespace INTERNAL {

// Value at x in [-1.1, 1.1] of the Chebyshev series with the n (1..1000)
// coefficients a (Clenshaw recurrence, the first coefficient halved).
double chebyshev_eval(const double& x, const double* a, const int& n);

// ln Gamma(x) - (ln sqrt(2 pi) + (x - 0.5) ln x - x) for x >= 10.
double lngammacor(const double& x);

// Stirling error ln Gamma(n + 1) - (n + 0.5) ln n + n - ln sqrt(2 pi), n >= 0.
double stirlerr(const double& n);

// Deviance term x ln(x / np) + np - x, evaluated without cancellation when x
// is near np.
double bd0(const double& x, const double& np);

}  // namespace INTERNAL

// ---------------------------------------------------------------------------
// Density and distribution function family (distributions_family.cpp)
// ---------------------------------------------------------------------------
// Densities (d), distribution functions P(X <= x) (p, lower tail) and log
// densities (ln). Each checks its parameters first and raises
// zevuvu_invalid_arg naming them; points outside the support give 0 or 1.
// Parameterisations: Weibull (shape, scale); uniform (a, b); logistic
// (location, scale); exponential (rate); gamma (shape, scale); chi-square
// (df); t (df); dt1/lndt1 the t with location mu, squared scale sigma2 and
// df nu; F (df1, df2); beta (a, b); binomial (size n, prob p); negative
// binomial (size n, prob p); Poisson (lambda).
double dweibull(const double& x, const double& shape, const double& scale);
double pweibull(const double& x, const double& shape, const double& scale);
double dunif(const double& x, const double& a, const double& b);
double punif(const double& x, const double& a, const double& b);
double dlogis(const double& x, const double& location, const double& scale);
double lndlogis(const double& x, const double& location, const double& scale);
double plogis(const double& x, const double& location, const double& scale);
double dexp(const double& x, const double& beta);
double pexp(const double& x, const double& beta);
double dgamma(const double& x, const double& shape, const double& scale);
double pgamma(double x, const double& alph, const double& scale);
double dchisq(const double& x, const double& df);
double pchisq(const double& x, const double& df);
double dt(const double& x, const double& n);
double pt(const double& x, const double& n);
double lndt1(const double& x, const double& mu, const double& sigma2,
             const double& nu);
double dt1(const double& x, const double& mu, const double& sigma2,
           const double& nu);
double df(const double& x, const double& m, const double& n);
double pf(const double& x, const double& n1, const double& n2);
double dbeta(const double& x, const double& a, const double& b);
double lndbeta1(const double& x, const double& a, const double& b);
double pbeta(const double& x, const double& pin, const double& qin);
double dbinom(const double& x, const double& n, const double& p);
double pbinom(const double& x, const double& n, const double& p);
double dnbinom(const double& x, const double& n, const double& p);
double pnbinom(const double& x, const double& n, const double& p);
double dpois(const int& x, const double& lambda);
double ppois(const double& x, const double& lambda);

// Matrix-valued forms: a rows x cols matrix every element of which holds the
// scalar function's value (dpois truncates x to an int first).
Matrix<double> dweibull(const int& rows, const int& cols, const double& x,
                        const double& shape, const double& scale);
Matrix<double> pweibull(const int& rows, const int& cols, const double& x,
                        const double& shape, const double& scale);
Matrix<double> dunif(const int& rows, const int& cols, const double& x,
                     const double& a, const double& b);
Matrix<double> punif(const int& rows, const int& cols, const double& x,
                     const double& a, const double& b);
Matrix<double> dlogis(const int& rows, const int& cols, const double& x,
                      const double& location, const double& scale);
Matrix<double> lndlogis(const int& rows, const int& cols, const double& x,
                        const double& location, const double& scale);
Matrix<double> plogis(const int& rows, const int& cols, const double& x,
                      const double& location, const double& scale);
Matrix<double> dexp(const int& rows, const int& cols, const double& x,
                    const double& beta);
Matrix<double> pexp(const int& rows, const int& cols, const double& x,
                    const double& beta);
Matrix<double> dgamma(const int& rows, const int& cols, const double& x,
                      const double& shape, const double& scale);
Matrix<double> pgamma(const int& rows, const int& cols, const double& x,
                      const double& shape, const double& scale);
Matrix<double> dchisq(const int& rows, const int& cols, const double& x,
                      const double& df);
Matrix<double> pchisq(const int& rows, const int& cols, const double& x,
                      const double& df);
Matrix<double> dt(const int& rows, const int& cols, const double& x,
                  const double& n);
Matrix<double> pt(const int& rows, const int& cols, const double& x,
                  const double& n);
Matrix<double> df(const int& rows, const int& cols, const double& x,
                  const double& m, const double& n);
Matrix<double> pf(const int& rows, const int& cols, const double& x,
                  const double& n1, const double& n2);
Matrix<double> dbeta(const int& rows, const int& cols, const double& x,
                     const double& a, const double& b);
Matrix<double> pbeta(const int& rows, const int& cols, const double& x,
                     const double& pin, const double& qin);
Matrix<double> dbinom(const int& rows, const int& cols, const double& x,
                      const double& n, const double& p);
Matrix<double> pbinom(const int& rows, const int& cols, const double& x,
                      const double& n, const double& p);
Matrix<double> dnbinom(const int& rows, const int& cols, const double& x,
                       const double& n, const double& p);
Matrix<double> pnbinom(const int& rows, const int& cols, const double& x,
                       const double& n, const double& p);
Matrix<double> dpois(const int& rows, const int& cols, const double& x,
                     const double& lambda);
Matrix<double> ppois(const int& rows, const int& cols, const double& x,
                     const double& lambda);

namespace INTERNAL {

// Binomial probability of x successes in n trials, q = 1 - p passed
// separately (Loader's saddle-point form; no argument checks).
double dbinom_raw(const double& x, const double& n, const double& p,
                  const double& q);

// Poisson probability of x at mean lambda (Loader's saddle-point form).
double dpois_raw(const double& x, const double& lambda);

// Incomplete beta ratio I_x(pin, qin), lower tail (Bosten and Battiste's
// revision of ACM algorithm 179).
double pbeta_raw(const double& x, const double& pin, const double& qin);

}  // namespace INTERNAL

}  // namespace ZEVUVU

#endif  // ZEVUVU_DISTRIBUTIONS_H
