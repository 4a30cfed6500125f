// The random-number generator interface of the ZEVUVU library.
//
// `rng` is an abstract generator: a concrete generator supplies one virtual
// operation, runif(), the next uniform deviate strictly inside (0, 1). Every
// variate method below is an ordinary member that draws its uniforms through
// that one virtual call, so a method behaves identically on every generator
// and differs only in the uniforms it receives.
//
// The only state of `rng` itself is the one-value cache of the polar normal
// method used by rnorm1(). It belongs to the generator object: a new
// generator starts with an empty cache and a copied generator copies it, so
// a seeded generator always produces the same normals no matter what other
// generators did before.
//
// Errors are raised as zevuvu_invalid_arg (or the class named with the
// method) from the source file "rng"; nothing is drawn before a method's own
// checks. Parameters that would make a rejection loop run forever (an
// infinite or NaN gamma shape or Poisson mean, or a gamma shape so large that
// the rejection step overflows) are refused the same way.
#ifndef ZEVUVU_RNG_H
#define ZEVUVU_RNG_H

#if __has_include("library/matrix.h")
#include "library/matrix.h"
#else
namespace ZEVUVU {
template <typename T>
class Matrix;
}
#endif

namespace ZEVUVU {

class rng {
 public:
  rng() = default;
  rng(const rng&) = default;
  rng& operator=(const rng&) = default;
  virtual ~rng() = default;

  // Next uniform deviate, strictly between 0 and 1.
  virtual double runif() = 0;

  // rows x cols matrix of successive runif() draws, in storage order.
  virtual Matrix<double> runif(const int& rows, const int& cols);

  // -------------------------------------------------------------------------
  // Univariate variates (rng.cpp)
  // -------------------------------------------------------------------------

  // Standard normal by Marsaglia's polar method; every second call returns
  // the cached partner of the previous pair.
  double rnorm1();
  // Normal with mean mu and standard deviation sigma (> 0).
  double rnorm(const double& mu, const double& sigma);
  // Gamma(alpha, 1) for alpha > 1 (Best's rejection algorithm XG).
  double rgamma1(const double& alpha);
  // Gamma with shape alpha and rate beta (mean alpha / beta).
  double rgamma(const double& alpha, const double& beta);
  // 1 / Gamma(alpha, beta).
  double rigamma(const double& alpha, const double& beta);
  // Chi-square with nu degrees of freedom, and its reciprocal.
  double rchisq(const double& nu);
  double richisq(const double& nu);
  // Exponential with rate beta.
  double rexp(const double& beta);
  // 1 with probability p, else 0.
  int rbern(const double& p);
  // Binomial count of n trials with success probability p.
  int rbinom(const int& n, const double& p);
  // Poisson count with mean lambda.
  int rpois(const double& lambda);
  // Negative binomial as a Poisson-gamma mixture (a whole number).
  double rnbinom(const double& n, const double& p);
  // Weibull with shape k and scale lambda.
  double rweibull(const double& shape, const double& scale);
  // Logistic with location alpha and scale beta.
  double rlogis(const double& alpha, const double& beta);
  // Log-normal with log-mean mu and log-standard-deviation sigma.
  double rlnorm(const double& logmean, const double& logsd);
  // Student t with location mu, scale-squared sigma2 and nu degrees.
  double rt(const double& mu, const double& sigma2, const double& nu);
  // F with n1 and n2 degrees of freedom.
  double rf(const double& n1, const double& n2);
  // Beta(alpha, beta).
  double rbeta(const double& alpha, const double& beta);

  // -------------------------------------------------------------------------
  // Truncated normal variates (rng_truncated.cpp)
  // -------------------------------------------------------------------------
  // All take the mean m and the variance v of the untruncated normal.

  // [below, above] by inversion of the normal distribution function.
  double rtnorm(const double& m, const double& v, const double& below,
                const double& above);
  // [below, above] by rejection when cheap, otherwise by inversion.
  double rtnorm_combo(const double& m, const double& v, const double& below,
                      const double& above);
  // (-inf, above], above <= m, by iter steps of a slice sampler.
  double rtanorm_slice(const double& m, const double& v, const double& above,
                       const int& iter);
  // [below, inf), below >= m, by iter steps of a slice sampler.
  double rtbnorm_slice(const double& m, const double& v, const double& below,
                       const int& iter);
  // (-inf, above] by rejection, inversion or the slice sampler.
  double rtanorm_combo(const double& m, const double& v, const double& above,
                       const int& iter);
  // [below, inf) by rejection, inversion or the slice sampler.
  double rtbnorm_combo(const double& m, const double& v, const double& below,
                       const int& iter);

  // [lower, upper] for the normal with mean `mean` and standard deviation
  // `sd` (not the variance), by the cheapest exact method for the region:
  // rejection from the normal, the half-normal, the uniform or Robert's
  // exponential (rng_truncated_auto.cpp). Either bound may be infinite;
  // lower == upper (finite) returns that bound. A non-positive or infinite
  // sd, a mean that is not finite, and lower > upper (or a NaN bound) are
  // refused with zevuvu_invalid_arg. Allocates nothing.
  double rtnorm_auto(double mean, double sd, double lower, double upper);

  // -------------------------------------------------------------------------
  // Multivariate variates (rng_multivariate.cpp)
  // -------------------------------------------------------------------------

  // k x 1 normal with mean mu (k x 1) and covariance sigma (k x k).
  Matrix<double> rmvnorm(const Matrix<double>& mu, const Matrix<double>& sigma);
  // k x 1 central multivariate t with scale matrix sigma and nu degrees.
  Matrix<double> rmvt(const Matrix<double>& sigma, const double& nu);
  // k x 1 Dirichlet with parameters alpha (k x 1).
  Matrix<double> rdirich(const Matrix<double>& alpha);
  // k x k Wishart with v degrees of freedom and scale matrix S.
  Matrix<double> rwish(const int& v, const Matrix<double>& S);

  // -------------------------------------------------------------------------
  // Noncentral hypergeometric variate (rng_hypergeometric.cpp)
  // -------------------------------------------------------------------------

  // Count in the first cell of a 2 x 2 table with margins m1, n1, n2 and odds
  // ratio psi; delta > 0 truncates the tails to that accuracy. One uniform.
  // Margins that are not whole numbers in [0, 2^53] or with m1 > n1 + n2, a
  // psi that is not positive and finite, a NaN delta, and a mass function
  // that overflows are refused with zevuvu_invalid_arg.
  double rnchypgeom(const double& m1, const double& n1, const double& n2,
                    const double& psi, const double& delta);

  // -------------------------------------------------------------------------
  // Matrix-filling variates (rng.cpp)
  // -------------------------------------------------------------------------
  // rows x cols matrices of independent draws with the given parameters,
  // filled in storage order (row by row). The parameters are checked by the
  // scalar method at the first draw.

  Matrix<double> rnorm(const int& rows, const int& cols, const double& mu,
                       const double& sigma);
  Matrix<double> rgamma(const int& rows, const int& cols, const double& alpha,
                        const double& beta);
  Matrix<double> rigamma(const int& rows, const int& cols,
                         const double& alpha, const double& beta);
  Matrix<double> rchisq(const int& rows, const int& cols, const double& nu);
  Matrix<double> richisq(const int& rows, const int& cols, const double& nu);
  Matrix<double> rexp(const int& rows, const int& cols, const double& beta);
  Matrix<double> rbern(const int& rows, const int& cols, const double& p);
  Matrix<double> rbinom(const int& rows, const int& cols, const int& n,
                        const double& p);
  Matrix<double> rlnorm(const int& rows, const int& cols,
                        const double& logmean, const double& logsd);
  Matrix<double> rlogis(const int& rows, const int& cols, const double& alpha,
                        const double& beta);
  Matrix<double> rt(const int& rows, const int& cols, const double& mu,
                    const double& sigma2, const double& nu);
  Matrix<double> rf(const int& rows, const int& cols, const double& n1,
                    const double& n2);
  Matrix<double> rbeta(const int& rows, const int& cols, const double& alpha,
                       const double& beta);
  Matrix<double> rnchypgeom(const int& rows, const int& cols, const double& m1,
                            const double& n1, const double& n2,
                            const double& psi, const double& delta);
  Matrix<double> rweibull(const int& rows, const int& cols,
                          const double& shape, const double& scale);
  Matrix<double> rnbinom(const int& rows, const int& cols, const double& n,
                         const double& p);
  Matrix<int> rpois(const int& rows, const int& cols, const double& lambda);

 private:
  // Normal-pair cache of rnorm1(): flag 1 empty, 2 holding normal_cache_.
  int normal_cache_flag_ = 1;
  double normal_cache_ = 0.0;
};

}  // namespace ZEVUVU

#endif  // ZEVUVU_RNG_H
