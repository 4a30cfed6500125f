// Full-conditional draws of the item-response, factor-analysis and
// regression models. Each step is replayed against a second generator that
// makes the draws the step should make, in the order it should make them:
// equal values prove the draw order, the parameters and the number of draws.
#include <gtest/gtest.h>

#include <cmath>

#include "library/ide.h"
#include "library/la.h"
#include "library/matrix.h"
#include "library/mersenne.h"
#include "models/full_conditionals.h"
#include "support/expect_error.h"
#include "support/matrix_literal.h"

using namespace ZEVUVU;
using morvak_test::column_of;
using morvak_test::matrix_of;

namespace {

// Two generators seeded alike yield the same sequence, so a test hands one to the library and
// keeps the other as the reference to replay the expected draws.
mersenne seeded(unsigned long seed) {
  mersenne g;
  g.initialize(seed);
  return g;
}

// The next uniforms of two generators agree: both consumed the same draws.
void expect_same_position(mersenne& a, mersenne& b) {
  // A step that took one draw too many or too few leaves its generator shifted against the
  // reference, and the next uniforms then differ. Both generators move on by three draws here, so
  // they stay in step.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(a.runif(), b.runif());
}

}  // namespace

// The reference loop below visits persons in the outer loop and items in the inner one, so the
// test also fixes the order in which the cells of Z are filled.
TEST(IrtZUpdate, DrawsEachUtilityFromTheSideItsResponseGives) {
  Matrix<int> X(2, 3, false, 0);
  const int responses[] = {1, 0, 9, 0, 1, -1};  // 9 and -1 are missing
  for (int k = 0; k < 6; ++k) X[k] = responses[k];
  const Matrix<double> theta = column_of({0.4, -1.2});
  // Each row is one item, with its difficulty in column 0 and its slope in column 1.
  const Matrix<double> eta = matrix_of(3, 2, {0.5, 1.0, -0.3, 2.0, 0.0, 0.7});
  Matrix<double> Z(2, 3, true, 0.0);

  mersenne g = seeded(11), ref = seeded(11);
  irt_Z_update1(Z, X, theta, eta, &g);
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 3; ++j) {
      // For person 0 and item 0 this is -0.5 + 1.0 * 0.4 = -0.1; for person 1 and item 1 it is 0.3
      // + 2.0 * -1.2 = -2.1.
      const double mean = -eta(j, 0) + eta(j, 1) * theta[i];
      double expected;
      // A response of 1 asks for a normal cut off below at 0, a response of 0 for one cut off
      // above at 0. Any other code carries no information about the side, so the draw is an
      // untruncated normal.
      if (X(i, j) == 1)
        expected = ref.rtbnorm_combo(mean, 1.0, 0.0, 10);
      else if (X(i, j) == 0)
        expected = ref.rtanorm_combo(mean, 1.0, 0.0, 10);
      else
        expected = ref.rnorm(mean, 1.0);
      // The comparison is exact, so it also depends on the mean being formed in the same
      // floating-point order as above.
      EXPECT_EQ(Z(i, j), expected) << i << "," << j;
    }
  }
  expect_same_position(g, ref);

  // The signs must hold for many draws, not just the replayed ones. Cells (0, 2) and (1, 2) are
  // missing responses and may take either sign, so they are not checked.
  for (int rep = 0; rep < 200; ++rep) {
    irt_Z_update1(Z, X, theta, eta, &g);
    EXPECT_GT(Z(0, 0), 0);
    EXPECT_LT(Z(0, 1), 0);
    EXPECT_LT(Z(1, 0), 0);
    EXPECT_GT(Z(1, 1), 0);
  }
}

TEST(IrtThetaUpdate, FixesRestrictsAndDrawsAbilities) {
  const Matrix<double> Z = matrix_of(3, 2, {0.3, -0.1, 1.2, 0.8, -0.5, 0.2});
  const Matrix<double> eta = matrix_of(2, 2, {0.2, 1.5, -0.4, 0.6});
  // The value -999 marks an ability that is not fixed; here only ability 0 is held, at 0.5.
  const Matrix<double> theta_eq = column_of({0.5, -999, -999});
  // A 1 restricts the ability to positive values and a 0 leaves it unrestricted, so the three rows
  // cover the fixed, the restricted and the free case.
  const Matrix<double> theta_ineq = column_of({0, 1, 0});
  const double t0 = 0.1, T0 = 2.0;
  Matrix<double> theta(3, 1, true, 0.0);

  mersenne g = seeded(5), ref = seeded(5);
  irt_theta_update1(theta, Z, eta, t0, T0, theta_eq, theta_ineq, &g);
  // The fixed ability must not use up a draw: the reference starts with ability 1, so an extra
  // draw here would upset every later comparison.
  EXPECT_EQ(theta[0], 0.5);

  // Posterior of a free ability: variance 1 / (T0 + sum beta^2), mean
  // (sum (alpha + z) beta + t0 T0) times that variance.
  const double post_var = 1.0 / (T0 + (1.5 * 1.5 + 0.6 * 0.6));
  // With a precision of 2.0 + 2.25 + 0.36 = 4.61, this is (2.1 + 0.24 + 0.2) / 4.61, about 0.551.
  const double mean1 = ((0.2 + 1.2) * 1.5 + (-0.4 + 0.8) * 0.6 + t0 * T0) * post_var;
  // The same formula with the third row of Z gives (-0.45 - 0.12 + 0.2) / 4.61, about -0.080.
  const double mean2 = ((0.2 - 0.5) * 1.5 + (-0.4 + 0.2) * 0.6 + t0 * T0) * post_var;
  // The truncated draw takes the variance, while rnorm below takes the standard deviation. Mixing
  // them up would go unnoticed in the utility test, where both are 1.
  EXPECT_NEAR(theta[1], ref.rtbnorm_combo(mean1, post_var, 0.0, 10), 1e-12);
  EXPECT_NEAR(theta[2], mean2 + ref.rnorm(0.0, std::sqrt(post_var)), 1e-12);
  expect_same_position(g, ref);

  for (int rep = 0; rep < 200; ++rep) {
    irt_theta_update1(theta, Z, eta, t0, T0, theta_eq, theta_ineq, &g);
    EXPECT_EQ(theta[0], 0.5);
    EXPECT_GT(theta[1], 0);
  }
}

TEST(IrtEtaUpdate, OneItemConsumesTwoNormalsFromTheSharedPosterior) {
  const Matrix<double> theta = column_of({-1.0, 0.0, 0.5, 2.0});
  const Matrix<double> Z = column_of({-0.7, 0.1, 0.4, 1.9});
  const Matrix<double> prior_mean = column_of({0.0, 1.0});
  const Matrix<double> prior_prec = matrix_of(2, 2, {1.0, 0.0, 0.0, 4.0});
  Matrix<double> eta(1, 2, true, 0.0);

  // With a single item the step must take exactly two normals, one for each item parameter.
  mersenne g = seeded(21), ref = seeded(21);
  irt_eta_update1(eta, Z, theta, prior_mean, prior_prec, &g);

  // Design rows (-1, theta_j): S = [[J, -sum theta], [-sum theta, sum theta^2]].
  const Matrix<double> S = matrix_of(2, 2, {4.0, -1.5, -1.5, 5.25});
  const Matrix<double> post_var = invpd(S + prior_prec);
  // This is the design matrix transposed times Z: (-1.7, 4.7).
  const Matrix<double> r = column_of({-(-0.7 + 0.1 + 0.4 + 1.9),
                                      0.7 + 0.0 + 0.2 + 3.8});
  // The prior contributes its precision times its mean, (0, 4), so the posterior variance is
  // applied to (-1.7, 8.7).
  const Matrix<double> mean = post_var * (r + prior_prec * prior_mean);
  // With C the lower Cholesky factor, C times a vector of standard normals has covariance C C' =
  // post_var. C(0, 1) is zero, which is why the first parameter below uses z0 alone.
  const Matrix<double> C = cholesky(post_var);
  // The declarators are evaluated left to right, so z0 is the earlier draw. Swapping them would
  // break the replay.
  const double z0 = ref.rnorm(0.0, 1.0), z1 = ref.rnorm(0.0, 1.0);
  EXPECT_NEAR(eta(0, 0), C(0, 0) * z0 + mean[0], 1e-12);
  EXPECT_NEAR(eta(0, 1), C(1, 0) * z0 + C(1, 1) * z1 + mean[1], 1e-12);
  expect_same_position(g, ref);
}

TEST(FactorPsiDraw, RedrawsOnlyTheDiagonalFromTheResidualSums) {
  const Matrix<double> X = matrix_of(3, 2, {1.0, 0.5, -0.2, 1.4, 0.7, -0.9});
  const Matrix<double> phi = column_of({0.8, -0.3, 0.4});
  const Matrix<double> Lambda = column_of({1.1, -0.6});
  const Matrix<double> a0 = column_of({2.0, 3.0});
  const Matrix<double> b0 = column_of({1.0, 0.5});
  // The off-diagonal 7 and 8 are markers: they must survive the call, which shows that only the
  // diagonal is written.
  Matrix<double> Psi = matrix_of(2, 2, {1.0, 7.0, 8.0, 1.0});

  mersenne g = seeded(3), ref = seeded(3);
  NormIGfactanal_Psi_draw(Psi, X, phi, Lambda, a0, b0, 2, 3, &g);
  EXPECT_EQ(Psi(0, 1), 7.0);
  EXPECT_EQ(Psi(1, 0), 8.0);
  for (int i = 0; i < 2; ++i) {
    double sse = 0;
    for (int n = 0; n < 3; ++n) {
      // For variable 0 the residuals are 0.12, 0.13 and 0.26, so the sum of squares is 0.0989.
      const double e = X(n, i) - phi[n] * Lambda[i];
      sse += e * e;
    }
    // Variable 0 thus draws with shape (2 + 3) / 2 = 2.5 and scale (1 + 0.0989) / 2 = 0.54945. The
    // tolerance is relative to the draw, as its size depends on the data.
    EXPECT_NEAR(Psi(i, i), ref.rigamma((a0[i] + 3) * 0.5, (b0[i] + sse) * 0.5),
                1e-12 * Psi(i, i));
  }
  expect_same_position(g, ref);
}

namespace {

// Two variables, two factors; enough data that the loadings are well
// determined.
struct loading_fixture {
  Matrix<double> phi{40, 2, false, 0.0};
  Matrix<double> X{40, 2, false, 0.0};
  // Unit error precisions match the unit-variance noise added to X in the constructor.
  Matrix<double> Psi_inv = eye(2);
  Matrix<double> prior_mean{2, 2, true, 0.0};
  // These are separate precisions, one for each loading, not a joint precision matrix; all ones
  // means an independent unit-variance prior on each.
  Matrix<double> prior_prec{2, 2, true, 1.0};
  loading_fixture() {
    // The fixed seed gives every test that builds this fixture the same data.
    mersenne g = seeded(99);
    for (int n = 0; n < 40; ++n) {
      phi(n, 0) = g.rnorm(0, 1);
      phi(n, 1) = g.rnorm(0, 1);
      X(n, 0) = 0.8 * phi(n, 0) - 0.5 * phi(n, 1) + g.rnorm(0, 1);
      X(n, 1) = -0.4 * phi(n, 0) + 0.9 * phi(n, 1) + g.rnorm(0, 1);
    }
  }
};

}  // namespace

TEST(FactorLambdaDraw, KeepsFixedLoadingsAndRespectsSigns) {
  loading_fixture f;
  // Row 0: no free loading. Row 1: loading 0 free and constrained to be
  // negative, loading 1 fixed.
  const Matrix<double> free_indic = matrix_of(2, 2, {0, 0, 1, 0});
  // A -1 demands a negative loading and a 0 sets no condition. The data were generated with -0.4
  // for this loading, so the constraint agrees with them.
  const Matrix<double> ineq = matrix_of(2, 2, {0, 0, -1, 0});
  Matrix<double> Lambda = matrix_of(2, 2, {3.0, 4.0, 0.0, 0.9});
  mersenne g = seeded(8);
  bool moved = false;
  for (int rep = 0; rep < 200; ++rep) {
    const double before = Lambda(1, 0);
    NormNormfactanal_Lambda_draw(Lambda, free_indic, f.prior_mean, f.prior_prec,
                                 f.phi, f.X, f.Psi_inv, ineq, 2, 2, &g);
    // Without this flag the test would also pass if the step never touched the free loading, since
    // its starting value 0 satisfies the sign check.
    moved = moved || Lambda(1, 0) != before;
    EXPECT_LE(Lambda(1, 0), 0);
    EXPECT_EQ(Lambda(1, 1), 0.9);
    EXPECT_EQ(Lambda(0, 0), 3.0);
    EXPECT_EQ(Lambda(0, 1), 4.0);
  }
  EXPECT_TRUE(moved);
}

TEST(FactorLambdaDraw, ARowWithoutFreeLoadingsDrawsNothing) {
  loading_fixture f;
  const Matrix<double> free_indic(2, 2, true, 0.0);
  const Matrix<double> ineq(2, 2, true, 0.0);
  Matrix<double> Lambda = matrix_of(2, 2, {1, 2, 3, 4});
  mersenne g = seeded(8), ref = seeded(8);
  NormNormfactanal_Lambda_draw(Lambda, free_indic, f.prior_mean, f.prior_prec,
                               f.phi, f.X, f.Psi_inv, ineq, 2, 2, &g);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Lambda[k], k + 1);
  expect_same_position(g, ref);
}

TEST(FactorLambdaDraw, AllFreeRowIsCentredOnItsPosteriorMean) {
  loading_fixture f;
  const Matrix<double> free_indic(2, 2, true, 1.0);
  const Matrix<double> ineq(2, 2, true, 0.0);
  Matrix<double> Lambda(2, 2, true, 0.0);
  // Posterior of row 0: precision I + phi'phi, mean (phi'phi + I)^-1 phi'x.
  Matrix<double> x0(40, 1, false, 0.0);
  for (int n = 0; n < 40; ++n) x0[n] = f.X(n, 0);
  const Matrix<double> post_var = invpd(eye(2) + crossprod(f.phi));
  // The prior mean is zero and the error precision is one, so neither appears in the right-hand
  // side.
  const Matrix<double> mean = post_var * (t(f.phi) * x0);
  mersenne g = seeded(17);
  double sum0 = 0, sum1 = 0;
  const int draws = 4000;
  for (int rep = 0; rep < draws; ++rep) {
    NormNormfactanal_Lambda_draw(Lambda, free_indic, f.prior_mean, f.prior_prec,
                                 f.phi, f.X, f.Psi_inv, ineq, 2, 2, &g);
    sum0 += Lambda(0, 0);
    sum1 += Lambda(0, 1);
  }
  // The draws are independent given the data, so the standard error of their average is
  // sqrt(variance / draws); four of them are allowed.
  EXPECT_NEAR(sum0 / draws, mean[0], 4 * std::sqrt(post_var(0, 0) / draws));
  EXPECT_NEAR(sum1 / draws, mean[1], 4 * std::sqrt(post_var(1, 1) / draws));
}

TEST(FactorLambdaDraw, UnmeetableSignsRaiseInsteadOfLoopingForever) {
  loading_fixture f;
  // A prior so tight around +5 that a negative draw never comes.
  const Matrix<double> free_indic = matrix_of(2, 2, {1, 0, 0, 0});
  const Matrix<double> ineq = matrix_of(2, 2, {-1, 0, 0, 0});
  const Matrix<double> prior_mean = matrix_of(2, 2, {5, 0, 0, 0});
  // A precision of 1e6 is a standard deviation of 0.001, which puts zero about 5000 standard
  // deviations below the prior mean. Forty observations cannot pull the posterior noticeably away
  // from it.
  const Matrix<double> prior_prec = matrix_of(2, 2, {1e6, 1, 1, 1});
  Matrix<double> Lambda(2, 2, true, 0.0);
  mersenne g = seeded(8);
  expect_zevuvu_error<zevuvu_invalid_arg>(
      [&] {
        NormNormfactanal_Lambda_draw(Lambda, free_indic, prior_mean, prior_prec,
                                     f.phi, f.X, f.Psi_inv, ineq, 2, 2, &g);
      },
      "factor_analysis",
      "void ZEVUVU::NormNormfactanal_Lambda_draw(ZEVUVU::Matrix<double>&, const "
      "ZEVUVU::Matrix<double>&, const ZEVUVU::Matrix<double>&, const "
      "ZEVUVU::Matrix<double>&, const ZEVUVU::Matrix<double>&, const "
      "ZEVUVU::Matrix<double>&, const ZEVUVU::Matrix<double>&, const "
      "ZEVUVU::Matrix<double>&, const int&, const int&, ZEVUVU::rng*)",
      "Sign constraints of loading row 0 not met in 100000 draws");
}

TEST(FactorPhiDraw, DrawsEveryRowFromTheSharedPosterior) {
  const Matrix<double> Lambda = matrix_of(3, 2, {0.9, 0.1, 0.2, 0.7, -0.5, 0.4});
  const Matrix<double> Psi_inv = matrix_of(3, 3, {2, 0, 0, 0, 0.5, 0, 0, 0, 1});
  const Matrix<double> prior_prec = eye(2);
  const Matrix<double> X = matrix_of(2, 3, {1.0, 0.3, -0.8, -0.4, 1.1, 0.2});
  Matrix<double> phi(2, 2, true, 0.0);

  mersenne g = seeded(4), ref = seeded(4);
  NormNormfactanal_phi_draw(phi, prior_prec, Lambda, Psi_inv, X, 2, 2, &g);
  // The posterior variance does not depend on the observation, so one factor serves all rows and
  // only the mean changes.
  const Matrix<double> post_var = invpd(prior_prec + t(Lambda) * Psi_inv * Lambda);
  const Matrix<double> C = cholesky(post_var);
  for (int i = 0; i < 2; ++i) {
    const Matrix<double> mean = post_var * (t(Lambda) * Psi_inv * t(X.row(i)));
    // Each row takes its two normals before the next row begins.
    const double z0 = ref.rnorm(0.0, 1.0), z1 = ref.rnorm(0.0, 1.0);
    EXPECT_NEAR(phi(i, 0), C(0, 0) * z0 + mean[0], 1e-12);
    EXPECT_NEAR(phi(i, 1), C(1, 0) * z0 + C(1, 1) * z1 + mean[1], 1e-12);
  }
  expect_same_position(g, ref);
}

TEST(RegressionDraws, SigmaSquaredFromItsInverseGammaConditional) {
  const Matrix<double> X = matrix_of(4, 2, {1, 0.5, 1, -1.0, 1, 2.0, 1, 0.0});
  const Matrix<double> Y = column_of({1.2, -0.4, 3.1, 0.9});
  const Matrix<double> beta = column_of({1.0, 1.0});
  mersenne g = seeded(6), ref = seeded(6);
  const double draw = NormIGregress_sigma2_draw(X, Y, beta, 2.0, 0.5, &g);
  // The fitted values are 1.5, 0, 3 and 1, leaving residuals -0.3, -0.4, 0.1 and -0.1. The sum is
  // 0.27, so the draw has shape 3 and scale 0.385.
  const double sse = 0.3 * 0.3 + 0.4 * 0.4 + 0.1 * 0.1 + 0.1 * 0.1;
  EXPECT_NEAR(draw, ref.rigamma((4 + 2.0) * 0.5, (sse + 0.5) * 0.5), 1e-12 * draw);
  expect_same_position(g, ref);
}

TEST(RegressionDraws, BetaWithAHugeVarianceComesFromThePrior) {
  const Matrix<double> XpX = matrix_of(2, 2, {10, 3, 3, 8});
  const Matrix<double> XpY = column_of({50, -20});
  const Matrix<double> b0 = column_of({1.0, -2.0});
  const Matrix<double> B0 = matrix_of(2, 2, {4.0, 1.0, 1.0, 2.0});
  // B0 is a precision. Its determinant is 7, so the prior variances are 2/7 and 4/7 and the
  // covariance is -1/7.
  const Matrix<double> prior_var = invpd(B0);
  mersenne g = seeded(12);
  const int draws = 20000;
  double sum0 = 0, sum1 = 0, sq0 = 0, cross = 0;
  for (int rep = 0; rep < draws; ++rep) {
    // Dividing XpX and XpY by an error variance of 1e12 makes the data negligible beside the
    // prior.
    const Matrix<double> b = NormNormregress_beta_draw(XpX, XpY, b0, B0, 1e12, &g);
    ASSERT_EQ(b.rows(), 2);
    ASSERT_EQ(b.cols(), 1);
    sum0 += b[0];
    sum1 += b[1];
    sq0 += (b[0] - b0[0]) * (b[0] - b0[0]);
    cross += (b[0] - b0[0]) * (b[1] - b0[1]);
  }
  EXPECT_NEAR(sum0 / draws, b0[0], 4 * std::sqrt(prior_var(0, 0) / draws));
  EXPECT_NEAR(sum1 / draws, b0[1], 4 * std::sqrt(prior_var(1, 1) / draws));
  // The relative standard error of a normal variance estimate is sqrt(2 / 20000) = 0.01, so 5
  // percent leaves five of them.
  EXPECT_NEAR(sq0 / draws, prior_var(0, 0), 0.05 * prior_var(0, 0));
  // The covariance is -1/7 with a standard error near 0.003. A draw that multiplied by the wrong
  // triangle or ignored the correlation would miss it.
  EXPECT_NEAR(cross / draws, prior_var(0, 1), 0.02);
}

TEST(RegressionDraws, BetaWithAFlatPriorCentresOnLeastSquares) {
  const Matrix<double> XpX = matrix_of(2, 2, {10, 3, 3, 8});
  const Matrix<double> XpY = column_of({50, -20});
  const Matrix<double> b0 = column_of({0.0, 0.0});
  // Precisions of 1e-10 leave the prior practically without weight, so the posterior mean is the
  // least-squares solution.
  const Matrix<double> B0 = matrix_of(2, 2, {1e-10, 0, 0, 1e-10});
  // The determinant of XpX is 71, giving 460 / 71, about 6.48, and -350 / 71, about -4.93.
  const Matrix<double> ls = invpd(XpX) * XpY;
  mersenne g = seeded(13);
  const int draws = 20000;
  double sum0 = 0, sum1 = 0;
  for (int rep = 0; rep < draws; ++rep) {
    const Matrix<double> b = NormNormregress_beta_draw(XpX, XpY, b0, B0, 0.5, &g);
    sum0 += b[0];
    sum1 += b[1];
  }
  // Here 0.5 is the error variance passed to each draw, so the posterior variance is 0.5 times the
  // inverse of XpX.
  const Matrix<double> post_var = invpd(XpX) * 0.5;
  EXPECT_NEAR(sum0 / draws, ls[0], 4 * std::sqrt(post_var(0, 0) / draws));
  EXPECT_NEAR(sum1 / draws, ls[1], 4 * std::sqrt(post_var(1, 1) / draws));
}
