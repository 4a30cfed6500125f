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

using ZEVUVU::Matrix;

namespace morvak {

namespace {

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// What the latent term of the target needs from each subject, fixed while R
// varies: the residual Z[i] - X[i] beta, p log(sigma2 / lambda_i) and the
// precision scale lambda_i / sigma2.
struct subject_terms {
  int n = 0;
  int p = 0;
  std::vector<double> residuals;  // n x p
  std::vector<double> log_scale;  // n
  std::vector<double> scale;      // n
};

void compute_subject_terms(int p, const Matrix<double>* X,
                           const Matrix<double>& beta, const Matrix<double>* Z,
                           const Matrix<double>& lambda, subject_terms& out) {
  const int n = lambda.rows();
  const int k = beta.rows();
  out.n = n;
  out.p = p;
  out.residuals.resize(static_cast<std::size_t>(n) * p);
  out.log_scale.resize(n);
  out.scale.resize(n);
  std::vector<double> mean(p);
  for (int i = 0; i < n; ++i) {
    matrix_vector(X[i].data(), p, k, beta.data(), mean.data());
    double* e = out.residuals.data() + static_cast<std::size_t>(i) * p;
    for (int j = 0; j < p; ++j) e[j] = Z[i][j] - mean[j];
    // Weights repeat (all of them in the probit model): reuse the terms of
    // the previous subject when its weight has the same bits.
    if (i > 0 && same_bits(lambda[i], lambda[i - 1])) {
      out.log_scale[i] = out.log_scale[i - 1];
      out.scale[i] = out.scale[i - 1];
    } else {
      out.log_scale[i] = p * std::log(latent_scale / lambda[i]);
      out.scale[i] = lambda[i] / latent_scale;
    }
  }
}

logp_pieces pieces_from_terms(const Matrix<double>& R, const Matrix<double>& r0,
                              const Matrix<double>& R0, const subject_terms& s,
                              double m, double c) {
  const int p = R.rows();
  logp_pieces pieces{};
  const double a = m / (sqrt_two * c);
  pieces.eigen_term =
      std::log(ZEVUVU::pnorm(a, 0.0, 1.0) - ZEVUVU::pnorm(-a, 0.0, 1.0));

  const Matrix<double> e0 = ZEVUVU::UNIK(R) - ZEVUVU::UNIK(r0);
  pieces.prior = -0.5 * ((ZEVUVU::t(e0) * R0) * e0)[0];

  const Matrix<double> Rinv = ZEVUVU::invpd(R);
  const double ld = std::log(std::fabs(~R));

  // The scaled precision and the row vector of the quadratic form.
  std::vector<double> work(static_cast<std::size_t>(p) * p + p);
  double* precision = work.data();
  double* row = precision + p * p;
  const int pp = p * p;

  double sum = 0.0;
  for (int i = 0; i < s.n; ++i) {
    const double scale = s.scale[i];
    if (i == 0 || !same_bits(scale, s.scale[i - 1])) {
      for (int e = 0; e < pp; ++e) precision[e] = scale * Rinv[e];
    }
    double h = s.log_scale[i] + ld;
    h = h + quadratic_form(s.residuals.data() + static_cast<std::size_t>(i) * p,
                           precision, p, row);
    sum = sum - h;
  }
  pieces.data = sum;
  return pieces;
}

}  // namespace

logp_pieces logp_R_pieces(const Matrix<double>& R, const Matrix<double>& r0,
                          const Matrix<double>& R0, const Matrix<double>* X,
                          const Matrix<double>& beta, const Matrix<double>* Z,
                          const Matrix<double>& lambda, double m, double c) {
  subject_terms terms;
  compute_subject_terms(R.rows(), X, beta, Z, lambda, terms);
  return pieces_from_terms(R, r0, R0, terms, m, c);
}

bool correlation_step(Matrix<double>& R, const Matrix<double>& r0,
                      const Matrix<double>& R0, const Matrix<double>* X,
                      const Matrix<double>& beta, const Matrix<double>* Z,
                      const Matrix<double>& lambda, double c,
                      ZEVUVU::rng& gen) {
  const int p = R.rows();
  const int ncorr = p * (p - 1) / 2;

  // Direction.
  const Matrix<double> u = gen.rnorm(ncorr, 1, 0.0, 1.0);

  // Smallest eigenvalue of the current matrix.
  Matrix<double> ev(p, 1, true, 0.0);
  Matrix<double> vectors = ZEVUVU::eye<double>(p);
  ZEVUVU::JACOBI(R, ev, vectors);
  const double m_current = ZEVUVU::min(ev);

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
  if (reversible) {
    // beta, Z and lambda are the same for both matrices.
    subject_terms terms;
    compute_subject_terms(p, X, beta, Z, lambda, terms);
    const logp_pieces now = pieces_from_terms(R, r0, R0, terms, m_current, c);
    const logp_pieces next =
        pieces_from_terms(candidate, r0, R0, terms, m_candidate, c);
    const double log_ratio = (next.target() - now.target()) +
                             (now.eigen_term - next.eigen_term);
    if (!std::isnan(log_ratio)) {
      const double ratio = std::exp(log_ratio);
      alpha = ratio < 1.0 ? ratio : 1.0;
    }
  }
  const double v = gen.runif();
  if (alpha > v) {
    R = candidate;
    return true;
  }
  return false;
}

}  // namespace morvak

double logp_R(const Matrix<double>& R, const Matrix<double>& r0,
              const Matrix<double>& R0, const Matrix<double>* X,
              const Matrix<double>& beta, const Matrix<double>* Z,
              const Matrix<double>& lambda, const double& m, const double& c) {
  const morvak::logp_pieces pieces =
      morvak::logp_R_pieces(R, r0, R0, X, beta, Z, lambda, m, c);
  return (pieces.eigen_term + pieces.prior) + 0.5 * pieces.data;
}
