/*
 * Proposes a new correlation matrix with matching coefficients by way of an unrestricted
 * covariance, and accepts or rejects them together. expansion_move draws scales from the current
 * correlations, draws a covariance through draw_inverse_wishart, maps it back to unit diagonal and
 * compares the prior ratios of log_expansion_ratio at both ends. Proposals and intermediate
 * matrices live in the shared workspace, so the caller's arrays change only on acceptance.
 */
#include "sampler/gibbs/expansion_move.h"

#include <cmath>
#include <limits>

#include "sampler/gibbs/latent_sums.h"
#include "sampler/shared/dense.h"

namespace mvk {

namespace {

constexpr double minus_infinity = -std::numeric_limits<double>::infinity();

// -(beta - b0)' B0 (beta - b0) / 2; work holds k doubles.
double coefficient_log_prior(const double* beta, const move_problem& pr,
                             double* work) {
  for (int c = 0; c < pr.k; ++c) work[c] = beta[c] - pr.b0[c];
  return -0.5 * dense::quadratic_form(pr.B0, pr.k, work);
}

}  // namespace

// The buffers are sized once and the functions below index them without checks, so p and k must
// match the move_problem. The residual buffer has one slot per pair of responses, 6 for p = 4.
expansion_workspace::expansion_workspace(int p, int k)
    : L(p * p), K(p * p), d(p), dnew(p), Psi(p * p), C(p * p), A(p * p),
      Ainv(p * p), T(p * p), Sigma(p * p), Rnew(p * p), beta_new(k), scale(p), work(p),
      residual(p * (p - 1) / 2), kwork(k), correlation(p), tilt(p) {}

bool draw_inverse_wishart(double df, const double* Psi, int p,
                          ZEVUVU::rng& gen, double* Sigma,
                          expansion_workspace& ws) {
  double* C = ws.C.data();
  // Failure here comes before any random draw and leaves Sigma untouched.
  if (!dense::cholesky(Psi, p, C)) return false;
  double* A = ws.A.data();
  for (int e = 0; e < p * p; ++e) A[e] = 0.0;
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < i; ++j) A[i * p + j] = gen.rnorm1();
  // The degrees of freedom fall to df - p + 1 in the last row, so df must exceed p - 1.
  for (int i = 0; i < p; ++i) A[i * p + i] = std::sqrt(gen.rchisq(df - i));
  // A^-1, lower triangular, column by column by forward substitution.
  double* Ainv = ws.Ainv.data();
  for (int c = 0; c < p; ++c)
    for (int i = 0; i < p; ++i) {
      if (i < c) {
        Ainv[i * p + c] = 0.0;
        continue;
      }
      double s = i == c ? 1.0 : 0.0;
      // For A with rows (2, 0) and (1, 4), the first column is 0.5 and then (0 - 1 * 0.5) / 4 =
      // -0.125.
      for (int l = c; l < i; ++l) s -= A[i * p + l] * Ainv[l * p + c];
      Ainv[i * p + c] = s / A[i * p + i];
    }
  // T = C (A^-1)', both factors lower triangular; then Sigma = T T'.
  double* T = ws.T.data();
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < p; ++j) {
      double s = 0.0;
      // Terms past the smaller of i and j vanish because both factors are lower triangular. T
      // itself is full, so the product below runs over all p columns.
      for (int l = 0; l <= i && l <= j; ++l) s += C[i * p + l] * Ainv[j * p + l];
      T[i * p + j] = s;
    }
  for (int i = 0; i < p; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = 0.0;
      for (int l = 0; l < p; ++l) s += T[i * p + l] * T[j * p + l];
      Sigma[i * p + j] = Sigma[j * p + i] = s;
    }
  return true;
}

double log_expansion_ratio(const double* R, const move_problem& pr,
                           expansion_workspace& ws) {
  const int p = pr.p;
  // The Cholesky factor and the inverse of R stay in ws.L and ws.K for the caller, until the next
  // call overwrites them.
  if (!dense::cholesky(R, p, ws.L.data())) return minus_infinity;
  dense::inverse_from_cholesky(ws.L.data(), p, ws.K.data(), ws.work.data());
  const double log_det = dense::log_det_from_cholesky(ws.L.data(), p);
  // log pi_IW(R) for IW(nu, I), up to a constant.
  auto log_induced = [&](double nu) {
    // For p = 2, correlation 0.5 and nu = 3, the determinant is 0.75 and both diagonal entries of
    // the inverse are 4/3, so the two parts, 0.863 and -0.863, cancel: at nu = p + 1 a single
    // correlation has a flat density.
    double log_iw = -0.5 * (nu + p + 1) * log_det;
    for (int j = 0; j < p; ++j) log_iw -= 0.5 * nu * std::log(ws.K[j * p + j]);
    return log_iw;
  };
  const double log_prior = pr.correlations->marginally_uniform
                               ? log_induced(p + 1.0)
                               : correlation_log_prior(R, *pr.correlations, ws.residual.data());
  // Under the marginally uniform prior this is 0 when working_df is p + 1.
  return log_prior - log_induced(pr.working_df);
}

bool expansion_move(double* R, double* beta, double* S, double* scale,
                    const move_problem& pr, ZEVUVU::rng& gen,
                    expansion_workspace& ws) {
  const int p = pr.p, k = pr.k;
  const double nu = pr.working_df;
  const double log_rho = log_expansion_ratio(R, pr, ws);  // sets ws.K
  // A current state without a finite ratio ends the attempt before any random number is drawn.
  if (!std::isfinite(log_rho)) return false;

  // 1. D given R.
  for (int j = 0; j < p; ++j)
    ws.d[j] = 1.0 / std::sqrt(gen.rgamma(0.5 * nu, 0.5 * ws.K[j * p + j]));
  // 3. Sigma' from IW(nu + n, I + D S D) tilted toward the target.
  for (int a = 0; a < p; ++a)
    for (int b = 0; b < p; ++b)
      ws.Psi[a * p + b] = (a == b ? 1.0 : 0.0) + ws.d[a] * S[a * p + b] * ws.d[b];
  // This sets the tilt that both weights read, so it must come first. It works in the buffers of
  // ws.tilt, leaving ws.L and ws.K as those of the current R.
  tilt_proposal(ws.Psi.data(), pr.owned, pr, ws.tilt);
  // The weight of the current state has to be taken now, while ws.L and ws.K still describe R and
  // not the proposal.
  const double log_weight = tilt_log_weight(ws.L.data(), ws.K.data(), ws.d.data(), pr, ws.tilt);
  const bool drawn =
      draw_inverse_wishart(ws.tilt.df, ws.tilt.Psi.data(), p, gen, ws.Sigma.data(), ws);
  // 4. Back to the identified scale: d'_j = sqrt(Sigma'_jj), s_j = d_j / d'_j.
  double log_alpha = minus_infinity;
  if (drawn) {
    double* dnew = ws.dnew.data();
    for (int j = 0; j < p; ++j) {
      // With d_j = 1 and a drawn variance of 4, dnew is 2 and the response's scale is 0.5.
      dnew[j] = std::sqrt(ws.Sigma[j * p + j]);
      ws.scale[j] = ws.d[j] / dnew[j];
    }
    // The diagonal is set to exactly 1, so rounding in the division cannot make it drift over many
    // moves.
    for (int a = 0; a < p; ++a)
      for (int b = 0; b < p; ++b)
        ws.Rnew[a * p + b] =
            a == b ? 1.0 : ws.Sigma[a * p + b] / (dnew[a] * dnew[b]);
    // A coefficient with a negative owner keeps its value.
    for (int c = 0; c < k; ++c)
      ws.beta_new[c] = pr.owner[c] >= 0 ? beta[c] * ws.scale[pr.owner[c]] : beta[c];
    // 5. The ratio.
    log_alpha = log_expansion_ratio(ws.Rnew.data(), pr, ws) - log_rho +
                tilt_log_weight(ws.L.data(), ws.K.data(), dnew, pr, ws.tilt) - log_weight;
    // Three coefficients scaled by 0.5 add 3 log 0.5, about -2.08.
    for (int j = 0; j < p; ++j) log_alpha += pr.owned[j] * std::log(ws.scale[j]);
    // Both calls can share kwork, as each fills it before reading it and returns a plain number.
    log_alpha += coefficient_log_prior(ws.beta_new.data(), pr, ws.kwork.data()) -
                 coefficient_log_prior(beta, pr, ws.kwork.data());
    // Here scale still holds the factors from before this attempt; they are updated only on
    // acceptance.
    if (pr.cutpoints != nullptr) log_alpha += cutpoint_log_ratio(pr, scale, ws.scale.data());
  }
  // The uniform is drawn even if the covariance draw failed; log_alpha is then -infinity and the
  // test below rejects. A NaN log_alpha is rejected too, because the comparison is negated.
  const double u = gen.runif();
  if (!(std::log(u) < log_alpha)) return false;

  // From here on the caller's state is overwritten, and all four arrays must change together to
  // describe the same scaled data.
  for (int e = 0; e < p * p; ++e) R[e] = ws.Rnew[e];
  for (int c = 0; c < k; ++c) beta[c] = ws.beta_new[c];
  latent_sums{S, nullptr, nullptr, p}.scale(ws.scale.data());
  for (int j = 0; j < p; ++j) scale[j] *= ws.scale[j];
  return true;
}

}  // namespace mvk
