// Gibbs steps for samplers of other models: draws from the full conditional
// distributions of the one-dimensional probit item-response model, the
// normal factor-analysis model and the normal linear regression with a
// normal prior on the coefficients and an inverse-gamma prior on the
// variance. Prefixes name the priors: NormIG for a normal likelihood with an
// inverse-gamma prior, NormNorm for a normal likelihood with a normal prior.
//
// Every step draws from the generator passed last, in a fixed order (row by
// row, element by element), so a sampler assembled from these steps repeats
// its chain exactly from the same seeds. Outputs are updated in place; the
// steps check no shapes themselves (a misfit surfaces as the matrix
// library's error).
#ifndef ZEVUVU_FULL_CONDITIONALS_H
#define ZEVUVU_FULL_CONDITIONALS_H

#include "library/matrix.h"
#include "library/rng.h"

namespace ZEVUVU {

// Marks a free ability in theta_eq; any other value fixes the ability.
constexpr double irt_free_ability = -999;

// Item-response model: X (J x K) responses (1, 0, anything else missing),
// Z (J x K) latent utilities, theta (J x 1) abilities, eta (K x 2) item
// difficulty (column 0) and discrimination (column 1).

// Redraws every latent utility Z(i, j) from its normal full conditional,
// truncated to the side that the response X(i, j) gives.
void irt_Z_update1(Matrix<double>& Z, const Matrix<int>& X,
                   const Matrix<double>& theta, const Matrix<double>& eta,
                   rng* stream);

// Redraws every free ability (theta_eq[i] == irt_free_ability) under the
// prior N(t0, 1 / T0), restricted to the positive (theta_ineq[i] > 0) or
// negative (< 0) half-line; fixed abilities are set to theta_eq[i].
void irt_theta_update1(Matrix<double>& theta, const Matrix<double>& Z,
                       const Matrix<double>& eta, const double& t0,
                       const double& T0, const Matrix<double>& theta_eq,
                       const Matrix<double>& theta_ineq, rng* stream);

// Redraws both parameters of every item under the prior N(AB0, AB0ab^-1)
// (AB0 2 x 1 prior mean, AB0ab 2 x 2 prior precision).
void irt_eta_update1(Matrix<double>& eta, const Matrix<double>& Z,
                     const Matrix<double>& theta, const Matrix<double>& AB0,
                     const Matrix<double>& AB0ab, rng* stream);

// Factor analysis: X (N x K) data, phi (N x D) factor scores, Lambda (K x D)
// loadings, Psi (K x K, diagonal) uniquenesses.

// Redraws the K diagonal elements of Psi from their inverse-gamma full
// conditionals with prior parameters a0[i], b0[i] (K x 1 each).
void NormIGfactanal_Psi_draw(Matrix<double>& Psi, const Matrix<double>& X,
                             const Matrix<double>& phi,
                             const Matrix<double>& Lambda,
                             const Matrix<double>& a0, const Matrix<double>& b0,
                             const int& K, const int& N, rng* stream);

// Largest number of draws the loading step makes for one row before it gives
// up on sign constraints (Lambda_ineq) that its full conditional can hardly
// or never meet.
constexpr int kMaxLoadingDraws = 100000;

// Redraws the free loadings (Lambda_free_indic 1; 0 keeps the current value)
// of every row under independent normal priors (means Lambda_prior_mean,
// precisions Lambda_prior_prec, K x D each), redrawing a row until every
// free loading with a nonzero Lambda_ineq entry has that entry's sign.
// Raises zevuvu_invalid_arg after kMaxLoadingDraws draws of one row.
void NormNormfactanal_Lambda_draw(
    Matrix<double>& Lambda, const Matrix<double>& Lambda_free_indic,
    const Matrix<double>& Lambda_prior_mean,
    const Matrix<double>& Lambda_prior_prec, const Matrix<double>& phi,
    const Matrix<double>& X, const Matrix<double>& Psi_inv,
    const Matrix<double>& Lambda_ineq, const int& D, const int& K, rng* stream);

// Redraws every row of phi under the prior N(0, phi_prior_prec^-1).
void NormNormfactanal_phi_draw(Matrix<double>& phi,
                               const Matrix<double>& phi_prior_prec,
                               const Matrix<double>& Lambda,
                               const Matrix<double>& Psi_inv,
                               const Matrix<double>& X, const int& N,
                               const int& D, rng* stream);

// Regression Y = X beta + e, e ~ N(0, sigma2).

// A draw of sigma2 from its inverse-gamma full conditional with prior
// parameters c0 / 2 and d0 / 2.
double NormIGregress_sigma2_draw(const Matrix<double>& X,
                                 const Matrix<double>& Y,
                                 const Matrix<double>& beta, const double& c0,
                                 const double& d0, rng* stream);

// A draw of beta (D x 1) from its normal full conditional under the prior
// N(b0, B0^-1), given the cross-products XpX = X'X and XpY = X'Y.
Matrix<double> NormNormregress_beta_draw(const Matrix<double>& XpX,
                                         const Matrix<double>& XpY,
                                         const Matrix<double>& b0,
                                         const Matrix<double>& B0,
                                         const double& sigma2, rng* stream);

}  // namespace ZEVUVU

#endif  // ZEVUVU_FULL_CONDITIONALS_H
