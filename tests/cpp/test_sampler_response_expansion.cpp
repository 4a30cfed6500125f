// The expanded move of one response at a time, alone: what a pass leaves
// behind must be the state the rest of the sampler reads. An accepted move
// rescales response j's residual sums and coefficients by its factor and
// changes row j of R, keeping R^-1 by a rank-two update and the factor and
// inverse of S by rescaling; after a pass of many accepted moves these must
// still be those of the moved matrices. (Whether the move keeps the
// posterior is tested through whole chains, test_sampler_gibbs_chain.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "library/mersenne.h"
#include "sampler/shared/dense.h"
#include "sampler/gibbs/response_expansion.h"

namespace {

struct problem_data {
  int p, k;
  std::vector<double> R, S, beta, b0, B0;
  std::vector<int> owner, owned;
  std::vector<char> used;
  mvk::correlation_prior prior;
  mvk::move_problem problem;
};

// p responses with an intercept and a slope each (k = 2p), a correlation
// matrix 0.6^|a-b|, S = n R plus a perturbation (a data sum of n = 400
// subjects near R), coefficients away from their prior means.
problem_data make_problem(int p, bool diagonal_prior) {
  problem_data d;
  d.p = p;
  d.k = 2 * p;
  const int ncorr = p * (p - 1) / 2;
  d.R.resize(p * p);
  d.S.resize(p * p);
  for (int a = 0; a < p; ++a)
    for (int b = 0; b < p; ++b) {
      d.R[a * p + b] = std::pow(0.6, std::abs(a - b));
      d.S[a * p + b] = 400.0 * d.R[a * p + b] + (a == b ? 7.0 * a : 3.0 * std::cos(a + 2.0 * b) * std::cos(b + 2.0 * a));
    }
  for (int c = 0; c < d.k; ++c) {
    d.beta.push_back(0.3 + 0.1 * c);
    d.b0.push_back(0.1);
    d.owner.push_back(c / 2);
    d.used.push_back(1);
  }
  d.owned.assign(p, 2);
  d.B0.assign(d.k * d.k, 0.0);
  for (int c = 0; c < d.k; ++c) {
    d.B0[c * d.k + c] = 0.5;
    if (c + 1 < d.k) d.B0[c * d.k + c + 1] = d.B0[(c + 1) * d.k + c] = 0.1;
  }
  d.prior.p = p;
  d.prior.r0.assign(ncorr, 0.2);
  d.prior.R0.assign(ncorr * ncorr, 0.0);
  for (int c = 0; c < ncorr; ++c) {
    d.prior.R0[c * ncorr + c] = 2.0;
    if (!diagonal_prior && c + 1 < ncorr)
      d.prior.R0[c * ncorr + c + 1] = d.prior.R0[(c + 1) * ncorr + c] = 0.5;
  }
  mvk::note_diagonal_precision(d.prior);
  mvk::move_problem& pr = d.problem;
  pr.p = p;
  pr.k = d.k;
  pr.subjects = 400;
  pr.b0 = d.b0.data();
  pr.B0 = d.B0.data();
  pr.owner = d.owner.data();
  pr.owned = d.owned.data();
  pr.used = d.used.data();
  pr.correlations = &d.prior;
  return d;
}

std::vector<double> inverse(const std::vector<double>& A, int p) {
  std::vector<double> L(p * p), inv(p * p), work(p);
  EXPECT_TRUE(mvk::dense::cholesky(A.data(), p, L.data()));
  mvk::dense::inverse_from_cholesky(L.data(), p, inv.data(), work.data());
  return inv;
}

void expect_matrix_near(const std::vector<double>& a, const std::vector<double>& b,
                        double tolerance, const char* what) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t e = 0; e < a.size(); ++e)
    EXPECT_NEAR(a[e], b[e], tolerance * (1.0 + std::fabs(b[e]))) << what << ", entry " << e;
}

TEST(ResponseExpansion, APassLeavesTheMovedMatricesTheirInversesAndFactors) {
  for (bool diagonal : {true, false}) {
    const int p = 6;
    problem_data d = make_problem(p, diagonal);
    EXPECT_EQ(d.prior.diagonal, diagonal);
    const std::vector<double> S0 = d.S, beta0 = d.beta;
    std::vector<double> scale(p, 1.0);
    mvk::response_expansion_workspace ws(p, d.k);
    ZEVUVU::mersenne gen;
    gen.initialize(17);
    int accepted = 0;
    for (int pass = 0; pass < 5; ++pass)
      accepted += mvk::response_expansion_pass(d.R.data(), d.beta.data(), d.S.data(), nullptr,
                                               scale.data(), d.problem, gen, ws);
    EXPECT_GT(accepted, 20);  // of 30: the bookkeeping below is exercised
    // R stays a correlation matrix, and ws.K its inverse.
    for (int a = 0; a < p; ++a) {
      EXPECT_EQ(d.R[a * p + a], 1.0);
      for (int b = 0; b < p; ++b) EXPECT_EQ(d.R[a * p + b], d.R[b * p + a]);
    }
    expect_matrix_near(ws.K, inverse(d.R, p), 1e-9, "R^-1");
    // S and beta rescaled by the factors recorded in scale.
    std::vector<double> S_expected(p * p);
    for (int a = 0; a < p; ++a)
      for (int b = 0; b < p; ++b) S_expected[a * p + b] = scale[a] * S0[a * p + b] * scale[b];
    expect_matrix_near(d.S, S_expected, 1e-12, "S");
    for (int c = 0; c < d.k; ++c)
      EXPECT_NEAR(d.beta[c], beta0[c] * scale[d.owner[c]], 1e-12 * std::fabs(beta0[c]));
    // The factor and the inverse of S follow it.
    expect_matrix_near(ws.S_inverse, inverse(d.S, p), 1e-9, "S^-1");
    std::vector<double> LLt(p * p, 0.0);
    for (int a = 0; a < p; ++a)
      for (int b = 0; b < p; ++b)
        for (int l = 0; l < p; ++l) LLt[a * p + b] += ws.L[a * p + l] * ws.L[b * p + l];
    expect_matrix_near(LLt, d.S, 1e-12, "L L'");
  }
}

TEST(ResponseExpansion, WithTheMeansFixedTheSumsFollowTheRescaledLatentData) {
  // n = 300 subjects with latent data Z_i and means mu_i (a shared mean
  // 0.4 + 0.3 x_i for every response): after a pass, S and M must be the
  // sums of e_i' = diag(scale) Z_i - mu_i, and the coefficients unchanged.
  const int p = 5, n = 300;
  problem_data d = make_problem(p, true);
  d.problem.subjects = n;
  std::vector<double> Z(n * p), mu(n * p), L(p * p);
  ASSERT_TRUE(mvk::dense::cholesky(d.R.data(), p, L.data()));
  ZEVUVU::mersenne data_gen;
  data_gen.initialize(23);
  std::vector<double> u(p);
  for (int i = 0; i < n; ++i) {
    const double x = data_gen.rnorm1();
    for (int j = 0; j < p; ++j) u[j] = data_gen.rnorm1();
    for (int j = 0; j < p; ++j) {
      mu[i * p + j] = 0.4 + 0.3 * x;
      double z = mu[i * p + j];
      for (int l = 0; l <= j; ++l) z += L[j * p + l] * u[l];
      Z[i * p + j] = z;
    }
  }
  auto sums = [&](const std::vector<double>& scale, std::vector<double>& S,
                  std::vector<double>& M, std::vector<double>& G) {
    S.assign(p * p, 0.0);
    M.assign(p * p, 0.0);
    G.assign(p * p, 0.0);
    for (int i = 0; i < n; ++i)
      for (int a = 0; a < p; ++a)
        for (int b = 0; b < p; ++b) {
          const double ea = scale[a] * Z[i * p + a] - mu[i * p + a];
          const double eb = scale[b] * Z[i * p + b] - mu[i * p + b];
          S[a * p + b] += ea * eb;
          M[a * p + b] += ea * mu[i * p + b];
          G[a * p + b] += mu[i * p + a] * mu[i * p + b];
        }
  };
  std::vector<double> scale(p, 1.0), S, M, G;
  sums(scale, S, M, G);
  const std::vector<double> beta0 = d.beta;
  mvk::response_expansion_workspace ws(p, d.k);
  ZEVUVU::mersenne gen;
  gen.initialize(29);
  const mvk::mean_sums means{M.data(), G.data()};
  int accepted = 0;
  for (int pass = 0; pass < 5; ++pass)
    accepted += mvk::response_expansion_pass(d.R.data(), d.beta.data(), S.data(), &means,
                                             scale.data(), d.problem, gen, ws);
  EXPECT_GT(accepted, 15);  // of 25
  std::vector<double> S_expected, M_expected, G_expected;
  sums(scale, S_expected, M_expected, G_expected);
  expect_matrix_near(S, S_expected, 1e-9, "S");
  expect_matrix_near(M, M_expected, 1e-9, "M");
  EXPECT_EQ(d.beta, beta0);
  expect_matrix_near(ws.K, inverse(d.R, p), 1e-9, "R^-1");
  expect_matrix_near(ws.S_inverse, inverse(S, p), 1e-9, "S^-1");
}

TEST(ResponseExpansion, TheDiagonalPriorsShortcutGivesTheGeneralFormsMoves) {
  // The same diagonal prior, once known to be diagonal and once not: the
  // ratios agree to rounding, so the same draws accept the same moves.
  const int p = 5;
  problem_data fast = make_problem(p, true), general = make_problem(p, true);
  general.prior.diagonal = false;
  std::vector<double> scale_fast(p, 1.0), scale_general(p, 1.0);
  mvk::response_expansion_workspace ws_fast(p, fast.k), ws_general(p, general.k);
  ZEVUVU::mersenne gen_fast, gen_general;
  gen_fast.initialize(5);
  gen_general.initialize(5);
  for (int pass = 0; pass < 4; ++pass) {
    const int a = mvk::response_expansion_pass(fast.R.data(), fast.beta.data(), fast.S.data(), nullptr,
                                               scale_fast.data(), fast.problem, gen_fast, ws_fast);
    const int b = mvk::response_expansion_pass(general.R.data(), general.beta.data(),
                                               general.S.data(), nullptr, scale_general.data(),
                                               general.problem, gen_general, ws_general);
    EXPECT_EQ(a, b);
  }
  expect_matrix_near(fast.R, general.R, 1e-12, "R");
}

TEST(ResponseExpansion, MakesNoMoveWithoutPositiveDefiniteSums) {
  const int p = 3;
  problem_data d = make_problem(p, true);
  d.S.assign(p * p, 1.0);  // rank one
  const std::vector<double> R0 = d.R;
  std::vector<double> scale(p, 1.0);
  mvk::response_expansion_workspace ws(p, d.k);
  ZEVUVU::mersenne gen;
  gen.initialize(3);
  EXPECT_EQ(mvk::response_expansion_pass(d.R.data(), d.beta.data(), d.S.data(), nullptr, scale.data(),
                                         d.problem, gen, ws),
            0);
  EXPECT_EQ(d.R, R0);
}

}  // namespace
