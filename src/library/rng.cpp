// Univariate and matrix-filling variate methods of `rng`.
//
// Every method draws through the generator's runif(); draws are taken in
// separate statements wherever two of them meet in one expression, so the
// order of the uniforms never depends on the compiler's evaluation order.
#include "library/rng.h"

#include <cmath>

#include "library/constants.h"
#include "library/distributions.h"
#include "library/exceptions.h"
#include "library/matrix.h"

namespace ZEVUVU {

namespace {

// Best's algorithm XG works with sqrt((3 a - 0.75) / w), w <= 1/4. When even
// the largest candidate 4 (3 a - 0.75) is not finite (a infinite, NaN or
// beyond about 1.5e307) every proposal is infinite or NaN and none is ever
// accepted, so such shapes are refused before anything is drawn.
inline bool gamma_shape_drawable(const double& a) {
  return std::isfinite(4.0 * (3.0 * a - 0.75));
}

// Marsaglia's polar method: a uniform point of the unit disc gives two
// independent normals; the second one is kept in the generator's cache
// (flag 1 empty, 2 holding cache) for the next call. Shared by rnorm1() and
// rnorm().
inline double polar_normal(rng& gen, int& flag, double& cache) {
  if (flag != 1) {
    flag = 1;
    return cache;
  }
  double x1;
  double x2;
  double w;
  do {
    x1 = 2.0 * gen.runif() - 1.0;
    x2 = 2.0 * gen.runif() - 1.0;
    w = x1 * x1 + x2 * x2;
  } while (w >= 1.0 || w == 0.0);
  const double y = std::sqrt(-2.0 * std::log(w) / w);
  cache = x2 * y;
  flag = 2;
  return x1 * y;
}

// Raises zevuvu_invalid_arg for the member whose signature text and line are
// passed, out of line so that a hot caller builds no message string.
[[noreturn, gnu::cold, gnu::noinline]] void raise_invalid_arg(
    const char* function, unsigned int line, const char* message) {
  raise_error<zevuvu_invalid_arg>("rng", function, line, message);
}

}  // namespace

// ---------------------------------------------------------------------------
// Uniforms
// ---------------------------------------------------------------------------

Matrix<double> rng::runif(const int& rows, const int& cols) {
  if (rows < 1 || cols < 1)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng",
                 "Attempted to create Matrix of size <= 0");
  Matrix<double> result(rows, cols, false, 0.0);
  const int n = result.size();
  for (int k = 0; k < n; ++k) result[k] = runif();
  return result;
}

// ---------------------------------------------------------------------------
// Normal family
// ---------------------------------------------------------------------------

// Marsaglia's polar method (see polar_normal).
double rng::rnorm1() {
  return polar_normal(*this, normal_cache_flag_, normal_cache_);
}

double rng::rnorm(const double& mu, const double& sigma) {
  if (sigma <= 0)
    raise_invalid_arg(__PRETTY_FUNCTION__, __LINE__, "Negative variance");
  return mu + sigma * polar_normal(*this, normal_cache_flag_, normal_cache_);
}

double rng::rlnorm(const double& logmean, const double& logsd) {
  if (logsd < 0)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "standard deviation < 0");
  return std::exp(rnorm(logmean, logsd));
}

// ---------------------------------------------------------------------------
// Gamma family
// ---------------------------------------------------------------------------

namespace {

// Best (1978), algorithm XG, for a checked shape alpha > 1.
double best_xg(rng& gen, double alpha) {
  const double b = alpha - 1.0;
  const double c = 3.0 * alpha - 0.75;
  for (;;) {
    const double u = gen.runif();
    const double v = gen.runif();
    const double w = u * (1.0 - u);
    const double y = std::sqrt(c / w) * (u - 0.5);
    const double x = b + y;
    if (x > 0.0) {
      // The three factors 64, v^2 and w^3 are formed first and multiplied
      // left to right; rounding differs from a running product.
      const double z = 64.0 * (v * v) * (w * w * w);
      if (1.0 - 2.0 * y * y / x >= z) return x;
      if (2.0 * (b * std::log(x / b) - y) >= std::log(z)) return x;
    }
  }
}

// Gamma(alpha, beta) for checked parameters: the one body behind rgamma,
// rigamma, rchisq and richisq, which check their own arguments once and
// call it directly rather than through each other.
double gamma_draw(rng& gen, double alpha, double beta) {
  if (alpha > 1.0) return best_xg(gen, alpha) / beta;
  if (alpha == 1.0) return -std::log(gen.runif()) / beta;
  // Stuart's theorem: Gamma(a) = Gamma(a + 1) U^(1/a); gamma draw first.
  const double g = best_xg(gen, alpha + 1.0);
  const double u = gen.runif();
  return g * std::pow(u, 1.0 / alpha) / beta;
}

}  // namespace

double rng::rgamma1(const double& alpha) {
  if (alpha <= 1) ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "alpha < 1");
  if (!gamma_shape_drawable(alpha))
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "alpha not finite or too large");
  return best_xg(*this, alpha);
}

double rng::rgamma(const double& alpha, const double& beta) {
  if (alpha <= 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "alpha <= 0");
  if (beta <= 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "beta <= 0");
  if (!gamma_shape_drawable(alpha))
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "alpha not finite or too large");
  return gamma_draw(*this, alpha, beta);
}

double rng::rigamma(const double& alpha, const double& beta) {
  if (alpha <= 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "alpha <= 0");
  if (beta <= 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "beta <= 0");
  if (!gamma_shape_drawable(alpha))
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "alpha not finite or too large");
  return 1.0 / gamma_draw(*this, alpha, beta);
}

double rng::rchisq(const double& nu) {
  if (nu <= 0)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "Degrees of freedom <= 0");
  if (!gamma_shape_drawable(nu / 2.0))
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng",
                 "Degrees of freedom not finite or too large");
  return gamma_draw(*this, nu / 2.0, 0.5);
}

double rng::richisq(const double& nu) {
  if (nu <= 0)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "Degrees of freedom <= 0");
  if (!gamma_shape_drawable(nu / 2.0))
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng",
                 "Degrees of freedom not finite or too large");
  return 1.0 / gamma_draw(*this, nu / 2.0, 0.5);
}

double rng::rt(const double& mu, const double& sigma2, const double& nu) {
  if (sigma2 <= 0)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "Variance parameter sigma2 <= 0");
  if (nu <= 0)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "D.O.F parameter nu <= 0");
  if (!gamma_shape_drawable(nu / 2.0))
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng",
                 "D.O.F parameter nu not finite or too large");
  const double z = rnorm1();
  const double c = rchisq(nu);
  return mu + std::sqrt(sigma2) * z * std::sqrt(nu) / std::sqrt(c);
}

double rng::rf(const double& n1, const double& n2) {
  if (n1 <= 0 || n2 <= 0)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "n1 or n2 <= 0");
  if (!gamma_shape_drawable(n1 / 2.0) || !gamma_shape_drawable(n2 / 2.0))
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng",
                 "n1 or n2 not finite or too large");
  const double a = rchisq(n1);
  const double b = rchisq(n2);
  return (a / n1) / (b / n2);
}

double rng::rbeta(const double& alpha, const double& beta) {
  if (alpha <= 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "alpha <= 0");
  if (beta <= 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "beta <= 0");
  if (!gamma_shape_drawable(alpha))
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "alpha not finite or too large");
  if (!gamma_shape_drawable(beta))
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "beta not finite or too large");
  const double x = rchisq(2.0 * alpha);
  const double y = rchisq(2.0 * beta);
  return x / (x + y);
}

// ---------------------------------------------------------------------------
// Other continuous variates
// ---------------------------------------------------------------------------

double rng::rexp(const double& beta) {
  if (beta <= 0)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng",
                 "Inverse scale parameter beta <= 0");
  return -std::log(runif()) / beta;
}

double rng::rweibull(const double& shape, const double& scale) {
  if (shape <= 0 || scale <= 0)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "shape or scale <= 0");
  return scale * std::pow(-std::log(runif()), 1.0 / shape);
}

double rng::rlogis(const double& alpha, const double& beta) {
  if (beta <= 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "beta <= 0");
  const double u = runif();
  return alpha + beta * std::log(u / (1.0 - u));
}

// ---------------------------------------------------------------------------
// Discrete variates
// ---------------------------------------------------------------------------

int rng::rbern(const double& p) {
  if (p < 0 || p > 1)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "p parameter not in[0,1]");
  return runif() < p ? 1 : 0;
}

int rng::rbinom(const int& n, const double& p) {
  if (n < 1) ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "n <= 0");
  if (p < 0 || p > 1)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "p not in [0,1]");
  int count = 0;
  for (int i = 0; i < n; ++i)
    if (runif() < p) ++count;
  return count;
}

// Small means: multiplication of uniforms (Knuth). Large means: Atkinson
// (1979), rejection method PA with a logistic envelope.
int rng::rpois(const double& lambda) {
  if (lambda <= 0) ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "lambda <= 0");
  if (!std::isfinite(lambda))
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "lambda not finite");
  if (lambda < 33) {
    const double limit = std::exp(-lambda);
    int k = -1;
    double q = 1.0;
    do {
      ++k;
      q *= runif();
    } while (q > limit);
    return k;
  }
  const double c = 0.767 - 3.36 / lambda;
  const double beta = kPi / std::sqrt(3.0 * lambda);
  const double alpha = beta * lambda;
  const double k0 = std::log(c) - lambda - std::log(beta);
  const double log_lambda = std::log(lambda);
  for (;;) {
    double x;
    do {
      const double u = runif();
      x = (alpha - std::log((1.0 - u) / u)) / beta;
    } while (!(x > -0.5));
    // A count beyond the int range cannot be returned (and converting it
    // would be undefined); it arises only for means near or above 2^31.
    if (!(x + 0.5 < 2147483648.0))
      ZEVUVU_RAISE(zevuvu_invalid_arg, "rng",
                   "lambda too large for an int count");
    const int n = static_cast<int>(x + 0.5);
    const double v = runif();
    const double y = alpha - beta * x;
    const double t = 1.0 + std::exp(y);
    const double lhs = y + std::log(v / (t * t));
    const double rhs = k0 + n * log_lambda - lnfactorial(n);
    if (lhs <= rhs) return n;
  }
}

double rng::rnbinom(const double& n, const double& p) {
  if (n <= 0 || p <= 0 || p > 1)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "n <= 0, p <= 0, or p > 1");
  if (!gamma_shape_drawable(n) || std::isnan(p))
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng",
                 "n or p not finite, or n too large");
  const double lambda = rgamma(n, (1.0 - p) / p);
  return static_cast<double>(rpois(lambda));
}

// ---------------------------------------------------------------------------
// Matrix-filling forms: rows x cols independent draws in storage order.
// ---------------------------------------------------------------------------

// Body of a matrix-filling member: size check (raised with the member's own
// signature text), then one draw per element, row by row.
#define ZEVUVU_RNG_FILL(message, draw)                                   \
  do {                                                                   \
    if (rows < 1 || cols < 1)                                            \
      ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", message);                  \
    Matrix<double> result(rows, cols, false, 0.0);                       \
    const int count = result.size();                                     \
    for (int k = 0; k < count; ++k) result[k] = (draw);                  \
    return result;                                                       \
  } while (false)

#define ZEVUVU_RNG_SIZE_MESSAGE "Attempted to create Matrix of size <= 0"
#define ZEVUVU_RNG_SIZE_MESSAGE2 "Tried to create matrix of size <= 0"

Matrix<double> rng::rnorm(const int& rows, const int& cols, const double& mu,
                          const double& sigma) {
  ZEVUVU_RNG_FILL(ZEVUVU_RNG_SIZE_MESSAGE, rnorm(mu, sigma));
}

Matrix<double> rng::rgamma(const int& rows, const int& cols,
                           const double& alpha, const double& beta) {
  ZEVUVU_RNG_FILL(ZEVUVU_RNG_SIZE_MESSAGE, rgamma(alpha, beta));
}

Matrix<double> rng::rigamma(const int& rows, const int& cols,
                            const double& alpha, const double& beta) {
  ZEVUVU_RNG_FILL(ZEVUVU_RNG_SIZE_MESSAGE, rigamma(alpha, beta));
}

Matrix<double> rng::rchisq(const int& rows, const int& cols,
                           const double& nu) {
  ZEVUVU_RNG_FILL(ZEVUVU_RNG_SIZE_MESSAGE, rchisq(nu));
}

Matrix<double> rng::richisq(const int& rows, const int& cols,
                            const double& nu) {
  ZEVUVU_RNG_FILL(ZEVUVU_RNG_SIZE_MESSAGE, richisq(nu));
}

Matrix<double> rng::rexp(const int& rows, const int& cols,
                         const double& beta) {
  ZEVUVU_RNG_FILL(ZEVUVU_RNG_SIZE_MESSAGE, rexp(beta));
}

Matrix<double> rng::rbern(const int& rows, const int& cols, const double& p) {
  ZEVUVU_RNG_FILL(ZEVUVU_RNG_SIZE_MESSAGE, static_cast<double>(rbern(p)));
}

Matrix<double> rng::rbinom(const int& rows, const int& cols, const int& n,
                           const double& p) {
  ZEVUVU_RNG_FILL(ZEVUVU_RNG_SIZE_MESSAGE, static_cast<double>(rbinom(n, p)));
}

Matrix<double> rng::rlnorm(const int& rows, const int& cols,
                           const double& logmean, const double& logsd) {
  ZEVUVU_RNG_FILL(ZEVUVU_RNG_SIZE_MESSAGE, rlnorm(logmean, logsd));
}

Matrix<double> rng::rlogis(const int& rows, const int& cols,
                           const double& alpha, const double& beta) {
  ZEVUVU_RNG_FILL(ZEVUVU_RNG_SIZE_MESSAGE, rlogis(alpha, beta));
}

Matrix<double> rng::rt(const int& rows, const int& cols, const double& mu,
                       const double& sigma2, const double& nu) {
  ZEVUVU_RNG_FILL(ZEVUVU_RNG_SIZE_MESSAGE, rt(mu, sigma2, nu));
}

Matrix<double> rng::rf(const int& rows, const int& cols, const double& n1,
                       const double& n2) {
  ZEVUVU_RNG_FILL(ZEVUVU_RNG_SIZE_MESSAGE, rf(n1, n2));
}

Matrix<double> rng::rbeta(const int& rows, const int& cols,
                          const double& alpha, const double& beta) {
  ZEVUVU_RNG_FILL(ZEVUVU_RNG_SIZE_MESSAGE, rbeta(alpha, beta));
}

Matrix<double> rng::rnchypgeom(const int& rows, const int& cols,
                               const double& m1, const double& n1,
                               const double& n2, const double& psi,
                               const double& delta) {
  ZEVUVU_RNG_FILL(ZEVUVU_RNG_SIZE_MESSAGE, rnchypgeom(m1, n1, n2, psi, delta));
}

Matrix<double> rng::rweibull(const int& rows, const int& cols,
                             const double& shape, const double& scale) {
  ZEVUVU_RNG_FILL(ZEVUVU_RNG_SIZE_MESSAGE2, rweibull(shape, scale));
}

Matrix<double> rng::rnbinom(const int& rows, const int& cols, const double& n,
                            const double& p) {
  ZEVUVU_RNG_FILL(ZEVUVU_RNG_SIZE_MESSAGE2, rnbinom(n, p));
}

Matrix<int> rng::rpois(const int& rows, const int& cols,
                       const double& lambda) {
  if (rows < 1 || cols < 1)
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", ZEVUVU_RNG_SIZE_MESSAGE2);
  Matrix<double> draws(rows, cols, false, 0.0);
  const int count = draws.size();
  for (int k = 0; k < count; ++k)
    draws[k] = static_cast<double>(rpois(lambda));
  return Matrix<int>(draws);
}

#undef ZEVUVU_RNG_SIZE_MESSAGE2
#undef ZEVUVU_RNG_SIZE_MESSAGE
#undef ZEVUVU_RNG_FILL

}  // namespace ZEVUVU
