// Gibbs steps of the normal factor-analysis model X(i, .) = Lambda phi(i, .)'
// + e with e ~ N(0, Psi), Psi diagonal: uniquenesses, loadings and factor
// scores.
#include <algorithm>

#include "library/exceptions.h"
#include "library/ide.h"
#include "library/la.h"
#include "models/draw_support.h"
#include "models/full_conditionals.h"

namespace ZEVUVU {

// Given phi and Lambda the columns of X are independent, since Psi is diagonal, so each variance
// is drawn by itself from its inverse gamma. Only the diagonal of Psi is written.
void NormIGfactanal_Psi_draw(Matrix<double>& Psi, const Matrix<double>& X,
                             const Matrix<double>& phi,
                             const Matrix<double>& Lambda,
                             const Matrix<double>& a0, const Matrix<double>& b0,
                             const int& K, const int& N, rng* stream) {
  for (int i = 0; i < K; ++i) {
    // Residuals of variable i over the observations: column i of X minus phi times row i of
    // Lambda.
    const Matrix<double> e =
        gaxpy(phi, -1.0 * t(Lambda.row(i)), INTERNAL::column(X, i));
    const Matrix<double> SSE = crossprod(e);
    // With a0 = 4, N = 100, b0 = 2 and a residual sum of squares of 50, the parameters are 52 and
    // 26.
    Psi(i, i) = stream->rigamma((a0[i] + N) * 0.5, (b0[i] + SSE[0]) * 0.5);
  }
}

namespace {

// Draws the free loadings of row `row` from N(mean, C C') into L until every
// loading paired with a nonzero sign constraint has that sign; returns false
// when kMaxLoadingDraws draws all failed. The draw's elements pair with the
// row's positions whose indicator is 1, or with every position when
// all_free.
bool draw_constrained_loadings(const Matrix<double>& C,
                               const Matrix<double>& mean,
                               const Matrix<double>& Lambda_free_indic,
                               const Matrix<double>& Lambda_ineq,
                               const int& row, const int& D,
                               const bool& all_free, rng* stream,
                               Matrix<double>& L) {
  // The whole vector is redrawn after a failure. Redrawing only the offending element would not
  // give the joint normal restricted to the required signs.
  for (int attempt = 0; attempt < kMaxLoadingDraws; ++attempt) {
    L = INTERNAL::normal_draw(C, mean, stream);
    // Starts at 0, so satisfied constraints and zero ones (product 0) leave it there. L = (0.8,
    // -0.3) with constraints (1, -1) passes; with (1, 1) the product -0.3 rejects it.
    double worst = 0.0;
    int c = 0;
    for (int p = 0; p < D; ++p) {
      // L holds free loadings only, so c moves on free positions alone: with indicators (1, 0, 1),
      // L[1] is tested at p = 2.
      if (!all_free && Lambda_free_indic(row, p) != 1) continue;
      worst = std::min(worst, L[c] * Lambda_ineq(row, p));
      ++c;
    }
    if (!(worst < 0)) return true;
  }
  return false;
}

// Takes the caller's function and line so that the error names the place of the failed draw.
[[noreturn]] void raise_unmet_signs(const int& row, const char* function,
                                    unsigned int line) {
  raise_error<zevuvu_invalid_arg>(
      "factor_analysis", function, line,
      compose_message("Sign constraints of loading row ", row,
                      " not met in ", kMaxLoadingDraws, " draws"));
}

// Precision matrix of the independent normal priors of the selected loadings.
Matrix<double> prior_precision(const Matrix<double>& selected_precisions) {
  Matrix<double> A = eye(selected_precisions.rows());
  for (int j = 0; j < selected_precisions.rows(); ++j)
    A(j, j) = selected_precisions[j];
  return A;
}

}  // namespace

// Each row of Lambda is a separate regression of one column of X on the factor scores, with a
// normal prior. If the signs of a row cannot be met, the error leaves that row as it was, but
// earlier rows already hold their new draws.
void NormNormfactanal_Lambda_draw(
    Matrix<double>& Lambda, const Matrix<double>& Lambda_free_indic,
    const Matrix<double>& Lambda_prior_mean,
    const Matrix<double>& Lambda_prior_prec, const Matrix<double>& phi,
    const Matrix<double>& X, const Matrix<double>& Psi_inv,
    const Matrix<double>& Lambda_ineq, const int& D, const int& K,
    rng* stream) {
  for (int i = 0; i < K; ++i) {
    const Matrix<double> free_indic = t(Lambda_free_indic.row(i));
    // Swaps the indicators: 1 becomes 0 and 0 becomes 1. Entries must be exactly 0 or 1, because
    // they are summed as counts, used as masks and compared with 1.
    const Matrix<double> fixed_indic = (free_indic - 1.0) * -1.0;
    const double nfree = sumc(free_indic)[0];
    const double nfixed = sumc(fixed_indic)[0];
    const Matrix<bool> free_mask(free_indic);
    const double psi_inv = Psi_inv(i, i);

    if (nfree > 0 && nfixed > 0) {
      const Matrix<bool> fixed_mask(fixed_indic);
      // selif picks rows, so phi is transposed to select factors and transposed back.
      const Matrix<double> phi_free = t(selif(t(phi), free_mask));
      const Matrix<double> phi_fixed = t(selif(t(phi), fixed_mask));
      const Matrix<double> m_free = selif(t(Lambda_prior_mean.row(i)), free_mask);
      const Matrix<double> A_free =
          prior_precision(selif(t(Lambda_prior_prec.row(i)), free_mask));
      const Matrix<double> Lambda_fixed = selif(t(Lambda.row(i)), fixed_mask);

      // Takes the fixed loadings' share out of the data, leaving a regression on the free factors
      // alone.
      const Matrix<double> X_star =
          gaxpy(-1.0 * phi_fixed, Lambda_fixed, INTERNAL::column(X, i));
      // Inverse of prior precision plus data precision; the mean below weights the prior mean and
      // the data by the same two terms.
      const Matrix<double> post_var =
          invpd(A_free + psi_inv * crossprod(phi_free));
      const Matrix<double> C = cholesky(post_var);
      const Matrix<double> mean =
          post_var * (A_free * m_free + psi_inv * t(phi_free) * X_star);

      Matrix<double> L;
      if (!draw_constrained_loadings(C, mean, Lambda_free_indic, Lambda_ineq,
                                     i, D, false, stream, L))
        raise_unmet_signs(i, __PRETTY_FUNCTION__, __LINE__);
      // Spreads the compact draw over the free positions; fixed loadings keep their values.
      int c = 0;
      for (int p = 0; p < D; ++p) {
        if (Lambda_free_indic(i, p) == 1) {
          Lambda(i, p) = L[c];
          ++c;
        }
      }
    } else if (nfree > 0) {
      // With nothing fixed, the column of X is used as it stands. A row without free loadings
      // enters neither branch, stays unchanged and uses no random numbers.
      const Matrix<double> phi_free = t(selif(t(phi), free_mask));
      const Matrix<double> m_free = selif(t(Lambda_prior_mean.row(i)), free_mask);
      const Matrix<double> A_free =
          prior_precision(selif(t(Lambda_prior_prec.row(i)), free_mask));
      const Matrix<double> post_var =
          invpd(A_free + psi_inv * crossprod(phi_free));
      const Matrix<double> C = cholesky(post_var);
      const Matrix<double> mean =
          post_var *
          (A_free * m_free + psi_inv * t(phi_free) * INTERNAL::column(X, i));

      Matrix<double> L;
      if (!draw_constrained_loadings(C, mean, Lambda_free_indic, Lambda_ineq,
                                     i, D, true, stream, L))
        raise_unmet_signs(i, __PRETTY_FUNCTION__, __LINE__);
      for (int p = 0; p < D; ++p) Lambda(i, p) = L[p];
    }
  }
}

void NormNormfactanal_phi_draw(Matrix<double>& phi,
                               const Matrix<double>& phi_prior_prec,
                               const Matrix<double>& Lambda,
                               const Matrix<double>& Psi_inv,
                               const Matrix<double>& X, const int& N,
                               const int& D, rng* stream) {
  // The elementwise root serves as the matrix root because Psi_inv is diagonal, so W'W equals
  // Lambda' Psi^-1 Lambda.
  const Matrix<double> W = sqrt(Psi_inv) * Lambda;
  // The posterior variance does not involve X, so one inversion and one Cholesky factor serve all
  // N rows.
  const Matrix<double> post_var = invpd(phi_prior_prec + crossprod(W));
  const Matrix<double> C = cholesky(post_var);
  // Lambda' Psi^-1 is the same for every row.
  const Matrix<double> loadings_precision = t(Lambda) * Psi_inv;
  for (int i = 0; i < N; ++i) {
    const Matrix<double> x = t(X.row(i));
    // The factor scores have prior mean zero, hence no prior term here.
    const Matrix<double> mean = post_var * (loadings_precision * x);
    const Matrix<double> f = INTERNAL::normal_draw(C, mean, stream);
    for (int j = 0; j < D; ++j) phi(i, j) = f[j];
  }
}

}  // namespace ZEVUVU
