#include "sampler/correlation_step.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "library/add.h"
#include "library/distributions.h"
#include "library/ide.h"
#include "library/la.h"
#include "sampler/kernels.h"
#include "sampler/model_constants.h"
#include "sampler/simd.h"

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

// The latent part of the target, p fixed at compile time (P > 0) or at run
// time (P = 0):
//   -sum_i [p log(sigma2 / lambda_i) + ld + e_i' ((lambda_i / sigma2) Rinv) e_i]
// with e_i = Z[i] - means[i], the sum taken over i in order starting at 0,
// each bracket added up left to right and each quadratic form as
// (e_i' P) e_i. The terms of a subject depend only on its weight's bits, so
// they are formed again only when the weight changes.
template <int P>
double data_sum(int n, int p_rt, const double* means, const double* Z,
                const Matrix<double>& lambda, const double* Rinv, double ld) {
  const int p = summation_length<P>(p_rt);
  const int pp = p * p;
  std::vector<double> work(static_cast<std::size_t>(pp) + 2 * p);
  double* precision = work.data();
  double* e = precision + pp;
  double* row = e + p;

  double acc = 0.0;
  double log_scale = 0.0;
  double scale = 0.0;
  for (int i = 0; i < n; ++i) {
    const double w = lambda[i];
    if (i == 0 || !same_bits(w, lambda[i - 1])) {
      log_scale = p * std::log(latent_scale / w);
      const double next_scale = w / latent_scale;
      if (i == 0 || !same_bits(next_scale, scale)) {
        for (int x = 0; x < pp; ++x) precision[x] = next_scale * Rinv[x];
      }
      scale = next_scale;
    }
    const double* z = Z + static_cast<std::size_t>(i) * p;
    const double* mu = means + static_cast<std::size_t>(i) * p;
    for (int j = 0; j < p; ++j) e[j] = z[j] - mu[j];
    for (int j = 0; j < p; ++j) {
      double sum = 0.0;
      MORVAK_UNROLL
      for (int l = 0; l < p; ++l) sum += precision[l * p + j] * e[l];
      row[j] = sum;
    }
    double q = 0.0;
    MORVAK_UNROLL
    for (int j = 0; j < p; ++j) q += e[j] * row[j];
    double h = log_scale + ld;
    h = h + q;
    acc = acc - h;
  }
  return acc;
}

// The same sums for two matrices at once: lane m of every pair computes
// exactly what data_sum<P> computes for matrix m.
template <int P>
void data_sums_pair(int n, int p_rt, const double* means, const double* Z,
                    const Matrix<double>& lambda, const double* const* Rinv,
                    const double* ld, double* sums) {
  const int p = summation_length<P>(p_rt);
  const int pp = p * p;
  std::vector<double2> work(static_cast<std::size_t>(pp) + p);
  double2* precision = work.data();  // precision[x] = (P_0[x], P_1[x])
  double2* row = precision + pp;
  std::vector<double> residual(p);
  double* e = residual.data();

  double2 acc = broadcast2(0.0);
  const double2 ld2 = double2{ld[0], ld[1]};
  double log_scale = 0.0;
  double scale = 0.0;
  for (int i = 0; i < n; ++i) {
    const double w = lambda[i];
    if (i == 0 || !same_bits(w, lambda[i - 1])) {
      log_scale = p * std::log(latent_scale / w);
      const double next_scale = w / latent_scale;
      if (i == 0 || !same_bits(next_scale, scale)) {
        const double2 s2 = broadcast2(next_scale);
        for (int x = 0; x < pp; ++x)
          precision[x] = s2 * double2{Rinv[0][x], Rinv[1][x]};
      }
      scale = next_scale;
    }
    const double* z = Z + static_cast<std::size_t>(i) * p;
    const double* mu = means + static_cast<std::size_t>(i) * p;
    for (int j = 0; j < p; ++j) e[j] = z[j] - mu[j];
    for (int j = 0; j < p; ++j) {
      double2 sum = broadcast2(0.0);
      MORVAK_UNROLL
      for (int l = 0; l < p; ++l) sum = sum + precision[l * p + j] * broadcast2(e[l]);
      row[j] = sum;
    }
    double2 q = broadcast2(0.0);
    MORVAK_UNROLL
    for (int j = 0; j < p; ++j) q = q + broadcast2(e[j]) * row[j];
    double2 h = broadcast2(log_scale) + ld2;
    h = h + q;
    acc = acc - h;
  }
  double out[2];
  store2(out, acc);
  sums[0] = out[0];
  sums[1] = out[1];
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
  switch (p) {
    case 2: pieces.data = data_sum<2>(n, p, means.data(), latents.data(), lambda, Rinv.data(), ld); break;
    case 3: pieces.data = data_sum<3>(n, p, means.data(), latents.data(), lambda, Rinv.data(), ld); break;
    default: pieces.data = data_sum<0>(n, p, means.data(), latents.data(), lambda, Rinv.data(), ld); break;
  }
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
  Matrix<double> D = 0.0 * ZEVUVU::eye<double>(p);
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
    switch (p) {
      case 2: data_sums_pair<2>(lambda.rows(), p, means, Z, lambda, inverses, ld, sums); break;
      case 3: data_sums_pair<3>(lambda.rows(), p, means, Z, lambda, inverses, ld, sums); break;
      case 4: data_sums_pair<4>(lambda.rows(), p, means, Z, lambda, inverses, ld, sums); break;
      case 6: data_sums_pair<6>(lambda.rows(), p, means, Z, lambda, inverses, ld, sums); break;
      default: data_sums_pair<0>(lambda.rows(), p, means, Z, lambda, inverses, ld, sums); break;
    }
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
