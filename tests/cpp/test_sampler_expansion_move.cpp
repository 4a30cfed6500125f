// The pieces of the parameter-expanded move: the inverse-Wishart draw
// against its exact marginal laws, and the ratio rho(R) = pi(R) / pi_IW(R)
// against the form of Barnard, McCulloch and Meng (2000) written with
// principal minors, and the tilted proposal's weight against the
// inverse-Wishart densities it stands for. The move itself changes R, the
// latent data and the coefficients together; test_sampler_gibbs_chain.cpp
// holds whole chains that use it to exact posteriors.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "library/ide.h"
#include "library/matrix.h"
#include "library/mersenne.h"
#include "sampler/gibbs/expansion_move.h"
#include "sampler/gibbs/expansion_tilt.h"
#include "sampler/shared/dense.h"
#include "support/goodness_of_fit.h"

namespace {

using ZEVUVU::Matrix;
namespace goodness = morvak_test::goodness;

TEST(InverseWishart, DiagonalEntriesFollowTheirInverseGammaMarginals) {
  // Sigma ~ IW_p(df, Psi) has Sigma_jj ~ InvGamma((df - p + 1) / 2, Psi_jj / 2).
  const int p = 3;
  const double df = 9.0;
  const std::vector<double> Psi = {2.0, 0.6, -0.3, 0.6, 1.5, 0.4, -0.3, 0.4, 0.8};
  ZEVUVU::mersenne gen;
  gen.initialize(99);
  mvk::expansion_workspace ws(p, 1);
  std::vector<double> Sigma(p * p);
  std::vector<std::vector<double>> diagonal(p);
  std::vector<double> mean(p * p, 0.0);
  const int draws = 20000;
  for (int t = 0; t < draws; ++t) {
    ASSERT_TRUE(mvk::draw_inverse_wishart(df, Psi.data(), p, gen, Sigma.data(), ws));
    for (int j = 0; j < p; ++j) diagonal[j].push_back(Sigma[j * p + j]);
    for (int e = 0; e < p * p; ++e) mean[e] += Sigma[e] / draws;
  }
  for (int j = 0; j < p; ++j) {
    const double shape = (df - p + 1) / 2, scale = Psi[j * p + j] / 2;
    EXPECT_GT(goodness::ks_test_pvalue(diagonal[j],
                                       [&](double x) {
                                         return goodness::gamma_q(shape, scale / x);
                                       }),
              1e-3)
        << "Sigma_" << j << j;
  }
  // E Sigma = Psi / (df - p - 1), the off-diagonal entries included.
  for (int e = 0; e < p * p; ++e)
    EXPECT_NEAR(mean[e], Psi[e] / (df - p - 1), 0.05 * std::fabs(Psi[e]) + 0.01) << e;
}

TEST(InverseWishart, ScaleThatIsNotPositiveDefiniteIsRefused) {
  ZEVUVU::mersenne gen;
  gen.initialize(1);
  mvk::expansion_workspace ws(2, 1);
  const std::vector<double> Psi = {1.0, 2.0, 2.0, 1.0};
  std::vector<double> Sigma(4);
  EXPECT_FALSE(mvk::draw_inverse_wishart(5.0, Psi.data(), 2, gen, Sigma.data(), ws));
}

// log |M| of the principal submatrix of M (p x p) without row and column j
// (j = -1: M itself), by the library's determinant.
double log_minor(const std::vector<double>& M, int p, int j) {
  const int q = j < 0 ? p : p - 1;
  Matrix<double> sub(q, q, true, 0.0);
  for (int a = 0, r = 0; a < p; ++a) {
    if (a == j) continue;
    for (int b = 0, c = 0; b < p; ++b) {
      if (b == j) continue;
      sub(r, c++) = M[a * p + b];
    }
    ++r;
  }
  return std::log(~sub);
}

TEST(ExpansionRatio, IsThePriorOverTheWorkingPriorsCorrelationDensity) {
  // pi_IW(R) ~ |R|^((nu - 1)(p - 1)/2 - 1) prod_j |R_(jj)|^(-nu/2): the
  // ratio's differences between two matrices must match that form.
  struct matrices { int p; std::vector<double> R1, R2; };
  const matrices cases[] = {
      {2, {1, 0.3, 0.3, 1}, {1, -0.7, -0.7, 1}},
      {3, {1, 0.5, 0.2, 0.5, 1, -0.1, 0.2, -0.1, 1}, {1, 0.1, 0.6, 0.1, 1, 0.4, 0.6, 0.4, 1}},
      {4, {1, .3, .2, .1, .3, 1, .3, .2, .2, .3, 1, .3, .1, .2, .3, 1},
       {1, -.2, .4, .1, -.2, 1, .1, -.3, .4, .1, 1, .2, .1, -.3, .2, 1}}};
  for (const matrices& c : cases) {
    const int p = c.p, ncorr = p * (p - 1) / 2;
    mvk::correlation_prior prior;
    prior.p = p;
    for (int u = 0; u < ncorr; ++u) prior.r0.push_back(0.1 * u - 0.2);
    prior.R0.assign(ncorr * ncorr, 0.3);
    for (int u = 0; u < ncorr; ++u) prior.R0[u * ncorr + u] = 2.0;
    mvk::move_problem problem;
    problem.p = p;
    problem.working_df = p + 1.5;
    problem.correlations = &prior;
    mvk::expansion_workspace ws(p, 1);
    const double nu = problem.working_df;
    auto direct = [&](const std::vector<double>& R) {
      std::vector<double> residual;
      for (int a = 0; a < p; ++a)
        for (int b = a + 1; b < p; ++b) residual.push_back(R[a * p + b]);
      double q = 0.0;
      for (int u = 0; u < ncorr; ++u)
        for (int v = 0; v < ncorr; ++v)
          q += (residual[u] - prior.r0[u]) * prior.R0[u * ncorr + v] *
               (residual[v] - prior.r0[v]);
      double log_iw = ((nu - 1) * (p - 1) / 2 - 1) * log_minor(R, p, -1);
      for (int j = 0; j < p; ++j) log_iw -= nu / 2 * log_minor(R, p, j);
      return -0.5 * q - log_iw;
    };
    const double got = mvk::log_expansion_ratio(c.R1.data(), problem, ws) -
                       mvk::log_expansion_ratio(c.R2.data(), problem, ws);
    EXPECT_NEAR(got, direct(c.R1) - direct(c.R2), 1e-10) << "p = " << p;
  }
}

}  // namespace

// The tilted proposal's weight log q_IW(Sigma) - log q(Sigma) against the
// two inverse-Wishart densities written out with the library's inverse and
// determinant: their differences between two matrices Sigma = D R D must
// agree (the normalisers cancel in the move's ratio, as here).
TEST(ExpansionTilt, WeightIsTheLogRatioOfTheTwoInverseWishartDensities) {
  const int p = 3;
  const std::vector<int> owned = {2, 1, 2};
  mvk::correlation_prior prior;  // normal, the default
  prior.p = p;
  mvk::move_problem problem;
  problem.p = p;
  problem.correlations = &prior;
  problem.subjects = 40;
  problem.working_df = p + 1.0;
  problem.owned = owned.data();
  const std::vector<double> Psi = {41.0, 12.0, -6.0, 12.0, 35.0, 8.0, -6.0, 8.0, 50.0};
  mvk::tilt_workspace tilt(p);
  mvk::tilt_proposal(Psi.data(), owned.data(), problem, tilt);
  EXPECT_EQ(tilt.df, 41.0);  // n + the fewest coefficients of a response
  double size = 0.0;
  for (double g : tilt.G) size += std::fabs(g);
  EXPECT_GT(size, 1.0);  // the tilt acts
  std::vector<double> L(p * p);
  ASSERT_TRUE(mvk::dense::cholesky(tilt.Psi.data(), p, L.data()));

  auto inverse_wishart = [&](double df, const std::vector<double>& scale,
                             const Matrix<double>& Sigma) {
    const Matrix<double> inverse = ZEVUVU::invpd(Sigma);
    double trace = 0.0;
    for (int a = 0; a < p; ++a)
      for (int b = 0; b < p; ++b) trace += scale[a * p + b] * inverse(b, a);
    return -0.5 * (df + p + 1) * std::log(~Sigma) - 0.5 * trace;
  };
  struct point { std::vector<double> R, d; };
  const point points[] = {{{1, 0.3, -0.2, 0.3, 1, 0.25, -0.2, 0.25, 1}, {0.9, 1.3, 1.1}},
                          {{1, 0.5, -0.1, 0.5, 1, 0.1, -0.1, 0.1, 1}, {1.2, 0.8, 1.0}}};
  double weight[2], direct[2];
  for (int t = 0; t < 2; ++t) {
    const point& x = points[t];
    std::vector<double> LR(p * p), K(p * p), work(p);
    ASSERT_TRUE(mvk::dense::cholesky(x.R.data(), p, LR.data()));
    mvk::dense::inverse_from_cholesky(LR.data(), p, K.data(), work.data());
    weight[t] = mvk::tilt_log_weight(LR.data(), K.data(), x.d.data(), problem, tilt);
    Matrix<double> Sigma(p, p, true, 0.0);
    for (int a = 0; a < p; ++a)
      for (int b = 0; b < p; ++b) Sigma(a, b) = x.d[a] * x.R[a * p + b] * x.d[b];
    direct[t] = inverse_wishart(problem.working_df + problem.subjects, Psi, Sigma) -
                inverse_wishart(tilt.df, tilt.Psi, Sigma);
  }
  EXPECT_NEAR(weight[1] - weight[0], direct[1] - direct[0], 1e-9);
}
