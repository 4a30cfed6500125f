#include "sampler/metropolis/correlation_step.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "library/add.h"
#include "library/distributions.h"
#include "library/ide.h"
#include "library/la.h"
#include "sampler/shared/dispatch.h"
#include "sampler/shared/kernels.h"
#include "sampler/shared/model_constants.h"
#include "sampler/shared/simd.h"

using ZEVUVU::Matrix;

namespace mvk {

namespace {

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// log(Phi(a) - Phi(-a)) with a = m / (sqrt(2) c).
double eigen_term(double m, double c) {
  const double a = m / (sqrt_two * c);
  return std::log(ZEVUVU::pnorm(a, 0.0, 1.0) - ZEVUVU::pnorm(-a, 0.0, 1.0));
}

// -0.5 (r - r0)' R0 (r - r0) for r and r0 the strict upper triangles.
double prior_term(const Matrix<double>& R, const Matrix<double>& r0,
                  const Matrix<double>& R0) {
  const Matrix<double> e0 = ZEVUVU::UNIK(R) - ZEVUVU::UNIK(r0);
  return -0.5 * ((ZEVUVU::t(e0) * R0) * e0)[0];
}

double log_det(const Matrix<double>& R) { return std::log(std::fabs(~R)); }

// Lane types of the data sums below: L = 1 evaluates the target for one
// matrix, L = 2 for two at once, lane m of every pair computing exactly what
// the one-lane form computes for matrix m.
template <int L>
struct lanes;

template <>
struct lanes<1> {
  using type = double;
  static double broadcast(double x) { return x; }
  static double gather(const double* const* M, int x) { return M[0][x]; }
  static double load(const double* v) { return v[0]; }
  static void store(double* out, double v) { out[0] = v; }
};

template <>
struct lanes<2> {
  using type = double2;
  static double2 broadcast(double x) { return broadcast2(x); }
  static double2 gather(const double* const* M, int x) {
    return double2{M[0][x], M[1][x]};
  }
  static double2 load(const double* v) { return double2{v[0], v[1]}; }
  static void store(double* out, double2 v) { store2(out, v); }
};

// The latent part of the target for L matrices (inverses Rinv[m], log
// determinants ld[m]), p fixed at compile time (P > 0) or at run time
// (P = 0):
//   sums[m] = -sum_i [p log(sigma2 / lambda_i) + ld[m]
//                     + e_i' ((lambda_i / sigma2) Rinv[m]) e_i]
// with e_i = Z[i] - means[i], the sum taken over i in order starting at 0,
// each bracket added up left to right and each quadratic form as
// (e_i' P) e_i. The terms of a subject depend only on its weight's bits, so
// they are formed again only when the weight changes.
template <int P, int L>
void data_sums_fixed(int n, int p_rt, const double* means, const double* Z,
                     const Matrix<double>& lambda, const double* const* Rinv,
                     const double* ld, double* sums) {
  using lane = lanes<L>;
  using value = typename lane::type;
  const int p = summation_length<P>(p_rt);
  const int pp = p * p;
  std::vector<value> work(static_cast<std::size_t>(pp) + p);
  value* precision = work.data();  // lane m: (lambda_i / sigma2) Rinv[m]
  value* row = precision + pp;
  std::vector<double> residual(p);
  double* e = residual.data();

  value acc = lane::broadcast(0.0);
  const value ld_lanes = lane::load(ld);
  double log_scale = 0.0;
  double scale = 0.0;
  for (int i = 0; i < n; ++i) {
    const double w = lambda[i];
    if (i == 0 || !same_bits(w, lambda[i - 1])) {
      log_scale = p * std::log(latent_scale / w);
      const double next_scale = w / latent_scale;
      if (i == 0 || !same_bits(next_scale, scale)) {
        const value s = lane::broadcast(next_scale);
        for (int x = 0; x < pp; ++x) precision[x] = s * lane::gather(Rinv, x);
      }
      scale = next_scale;
    }
    const double* z = Z + static_cast<std::size_t>(i) * p;
    const double* mu = means + static_cast<std::size_t>(i) * p;
    for (int j = 0; j < p; ++j) e[j] = z[j] - mu[j];
    for (int j = 0; j < p; ++j) {
      value sum = lane::broadcast(0.0);
      MORVAK_UNROLL
      for (int l = 0; l < p; ++l)
        sum = sum + precision[l * p + j] * lane::broadcast(e[l]);
      row[j] = sum;
    }
    value q = lane::broadcast(0.0);
    MORVAK_UNROLL
    for (int j = 0; j < p; ++j) q = q + lane::broadcast(e[j]) * row[j];
    value h = lane::broadcast(log_scale) + ld_lanes;
    h = h + q;
    acc = acc - h;
  }
  lane::store(sums, acc);
}

// data_sums_fixed for L matrices, with P chosen for p.
template <int L>
void data_sums(int n, int p, const double* means, const double* Z,
               const Matrix<double>& lambda, const double* const* Rinv,
               const double* ld, double* sums) {
  with_fixed_p(p, [&](auto P) {
    data_sums_fixed<decltype(P)::value, L>(n, p, means, Z, lambda, Rinv, ld,
                                           sums);
  });
}

// The means X[i] beta of all subjects, n blocks of p values.
std::vector<double> all_means(int p, const Matrix<double>* X,
                              const Matrix<double>& beta, int n) {
  const int k = beta.rows();
  std::vector<double> means(static_cast<std::size_t>(n) * p);
  for (int i = 0; i < n; ++i)
    matrix_vector(X[i].data(), p, k, beta.data(),
                  means.data() + static_cast<std::size_t>(i) * p);
  return means;
}

// The latent vectors Z[i] of all subjects, n blocks of p values.
std::vector<double> all_latents(int p, const Matrix<double>* Z, int n) {
  std::vector<double> flat(static_cast<std::size_t>(n) * p);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < p; ++j) flat[static_cast<std::size_t>(i) * p + j] = Z[i][j];
  return flat;
}

}  // namespace

correlation_cache::correlation_cache(int p) : Rinv(p, p, true, 0.0) {}

const Matrix<double>& correlation_cache::inverse(const Matrix<double>& R) {
  if (!has_inverse) {
    Rinv = ZEVUVU::invpd(R);
    has_inverse = true;
  }
  return Rinv;
}

logp_pieces logp_R_pieces(const Matrix<double>& R, const Matrix<double>& r0,
                          const Matrix<double>& R0, const Matrix<double>* X,
                          const Matrix<double>& beta, const Matrix<double>* Z,
                          const Matrix<double>& lambda, double m, double c) {
  const int p = R.rows();
  const int n = lambda.rows();
  const std::vector<double> means = all_means(p, X, beta, n);
  const std::vector<double> latents = all_latents(p, Z, n);
  logp_pieces pieces{};
  pieces.eigen_term = eigen_term(m, c);
  pieces.prior = prior_term(R, r0, R0);
  const Matrix<double> Rinv = ZEVUVU::invpd(R);
  const double ld = log_det(R);
  const double* inverse = Rinv.data();
  data_sums<1>(n, p, means.data(), latents.data(), lambda, &inverse, &ld,
               &pieces.data);
  return pieces;
}

bool correlation_step(Matrix<double>& R, const Matrix<double>& r0,
                      const Matrix<double>& R0, const Matrix<double>* X,
                      const Matrix<double>& beta, const Matrix<double>* Z,
                      const Matrix<double>& lambda, double c,
                      ZEVUVU::rng& gen) {
  const int p = R.rows();
  const int n = lambda.rows();
  const std::vector<double> means = all_means(p, X, beta, n);
  const std::vector<double> latents = all_latents(p, Z, n);
  correlation_cache cache(p);
  return correlation_step(R, r0, R0, means.data(), latents.data(), lambda, c,
                          gen, cache);
}

bool correlation_step(Matrix<double>& R, const Matrix<double>& r0,
                      const Matrix<double>& R0, const double* means,
                      const double* Z, const Matrix<double>& lambda, double c,
                      ZEVUVU::rng& gen, correlation_cache& cache) {
  const int p = R.rows();
  const int ncorr = p * (p - 1) / 2;

  // Direction.
  const Matrix<double> u = gen.rnorm(ncorr, 1, 0.0, 1.0);

  // Smallest eigenvalue of the current matrix.
  if (!cache.has_min_eigenvalue) {
    Matrix<double> ev(p, 1, true, 0.0);
    Matrix<double> vectors = ZEVUVU::eye<double>(p);
    ZEVUVU::JACOBI(R, ev, vectors);
    cache.min_eigenvalue = ZEVUVU::min(ev);
    cache.has_min_eigenvalue = true;
  }
  const double m_current = cache.min_eigenvalue;

  // Step length, truncated to +-m / sqrt(2).
  const double d = gen.rtnorm(0.0, c * c, m_current / -sqrt_two,
                              m_current / sqrt_two);

  // Symmetric perturbation with zero diagonal, laid out like UNIK.
  Matrix<double> D(p, p, true, 0.0);
  const double w = (ZEVUVU::t(u) * u)[0];
  int idx = -1;
  for (int a = 0; a < p - 1; ++a) {
    for (int b = a + 1; b < p; ++b) {
      ++idx;
      D(a, b) = (d * u[idx]) / std::sqrt(w);
      D(b, a) = D(a, b);
    }
  }
  const Matrix<double> candidate = R + D;

  Matrix<double> ev_candidate(p, 1, true, 0.0);
  Matrix<double> vectors_candidate = ZEVUVU::eye<double>(p);
  ZEVUVU::JACOBI(candidate, ev_candidate, vectors_candidate);
  const double m_candidate = ZEVUVU::min(ev_candidate);

  if (!ZEVUVU::ispd(candidate)) return false;

  // The reverse move needs |d| within the candidate's own bound.
  const bool reversible = std::fabs(d) <= m_candidate / sqrt_two;
  double alpha = 0.0;
  Matrix<double> Rinv_candidate;
  double ld_candidate = 0.0;
  if (reversible) {
    // The pieces of the current matrix, then of the candidate, in the order
    // in which evaluating the target raises its errors.
    logp_pieces now{};
    now.eigen_term = eigen_term(m_current, c);
    now.prior = prior_term(R, r0, R0);
    const Matrix<double>& Rinv_current = cache.inverse(R);
    if (!cache.has_log_det) {
      cache.log_det = log_det(R);
      cache.has_log_det = true;
    }
    logp_pieces next{};
    next.eigen_term = eigen_term(m_candidate, c);
    next.prior = prior_term(candidate, r0, R0);
    Rinv_candidate = ZEVUVU::invpd(candidate);
    ld_candidate = log_det(candidate);

    // beta, Z and lambda are the same for both matrices: one pass.
    const double* inverses[2] = {Rinv_current.data(), Rinv_candidate.data()};
    const double ld[2] = {cache.log_det, ld_candidate};
    double sums[2] = {0.0, 0.0};
    data_sums<2>(lambda.rows(), p, means, Z, lambda, inverses, ld, sums);
    now.data = sums[0];
    next.data = sums[1];

    const double log_ratio = (next.target() - now.target()) +
                             (now.eigen_term - next.eigen_term);
    if (!std::isnan(log_ratio)) {
      const double ratio = std::exp(log_ratio);
      alpha = ratio < 1.0 ? ratio : 1.0;
    }
  }
  const double v = gen.runif();
  if (alpha > v) {
    // alpha > 0 only on the reversible branch, which computed all three.
    R = candidate;
    cache.Rinv = Rinv_candidate;
    cache.min_eigenvalue = m_candidate;
    cache.log_det = ld_candidate;
    cache.has_inverse = cache.has_min_eigenvalue = cache.has_log_det = true;
    return true;
  }
  return false;
}

}  // namespace mvk

double logp_R(const Matrix<double>& R, const Matrix<double>& r0,
              const Matrix<double>& R0, const Matrix<double>* X,
              const Matrix<double>& beta, const Matrix<double>* Z,
              const Matrix<double>& lambda, const double& m, const double& c) {
  const mvk::logp_pieces pieces =
      mvk::logp_R_pieces(R, r0, R0, X, beta, Z, lambda, m, c);
  return (pieces.eigen_term + pieces.prior) + 0.5 * pieces.data;
}
