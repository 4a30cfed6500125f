// Every kernel that with_fixed_p() dispatches (dispatch.h), run on the same
// input with p fixed at compile time and with p taken at run time
// (runtime_p_scope): the two paths must give the same bits, for every p the
// dispatcher fixes. The kernels of the Metropolis update are run one by
// one; those of the Gibbs sampler (its block sweep and its concordance
// moves) inside whole chains, which also hold its other moves to the same
// draws.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "library/ide.h"
#include "library/la.h"
#include "library/matrix.h"
#include "library/mersenne.h"
#include "sampler/metropolis/beta_update.h"
#include "sampler/metropolis/correlation_step.h"
#include "sampler/metropolis/latent_update.h"
#include "sampler/metropolis/sparse_design.h"
#include "sampler/shared/chain.h"
#include "sampler/shared/dispatch.h"
#include "support/stacked_data.h"
#include "support/ulps.h"

namespace {

using ZEVUVU::Matrix;
using morvak_test::same_bits;

const double nan = std::numeric_limits<double>::quiet_NaN();

// The response counts with_fixed_p() compiles for.
class FixedP : public ::testing::TestWithParam<int> {};

// A correlation matrix with unequal off-diagonal entries.
Matrix<double> correlation(int p) {
  Matrix<double> R(p, p, true, 0.0);
  for (int a = 0; a < p; ++a)
    for (int b = 0; b < p; ++b)
      R(a, b) = a == b ? 1.0 : 0.35 * std::cos(1.0 + a + b + 0.5 * a * b);
  return R;
}

// Subject i's block of a design with an intercept and a slope per response
// (p x 2p), its latent vector and its responses (1, 0 and missing).
Matrix<double> design_block(int i, int p) {
  Matrix<double> X(p, 2 * p, true, 0.0);
  for (int j = 0; j < p; ++j) {
    X(j, 2 * j) = 1.0;
    X(j, 2 * j + 1) = std::sin(0.7 * i + 0.3 * j + 0.2);
  }
  return X;
}

Matrix<double> latent(int i, int p) {
  Matrix<double> Z(p, 1, true, 0.0);
  for (int j = 0; j < p; ++j) Z[j] = 1.3 * std::cos(1.1 * i + 0.9 * j);
  return Z;
}

Matrix<double> responses(int i, int p) {
  Matrix<double> Y(p, 1, true, 0.0);
  for (int j = 0; j < p; ++j) {
    const int code = (i + 2 * j) % 5;
    Y[j] = code == 4 ? nan : code % 2;
  }
  return Y;
}

void expect_same_bits(const Matrix<double>& fixed, const Matrix<double>& runtime,
                      const char* what) {
  ASSERT_EQ(fixed.size(), runtime.size()) << what;
  for (int e = 0; e < static_cast<int>(fixed.size()); ++e)
    EXPECT_TRUE(same_bits(fixed[e], runtime[e]))
        << what << " entry " << e << ": " << fixed[e] << " and " << runtime[e];
}

// The latent sweep: the components, and the generator's state after them.
TEST_P(FixedP, LatentSweepGivesTheSameDrawsBothWays) {
  const int p = GetParam();
  const Matrix<double> Rinv = ZEVUVU::invpd(correlation(p));
  Matrix<double> beta(2 * p, 1, true, 0.0);
  for (int c = 0; c < 2 * p; ++c) beta[c] = 0.4 - 0.15 * c;
  auto run = [&] {
    ZEVUVU::mersenne gen;
    gen.initialize(2718UL);
    mvk::latent_workspace ws(p);
    Matrix<double> all(12 * p + 1, 1, true, 0.0);
    for (int i = 0; i < 12; ++i) {
      Matrix<double> Z = latent(i, p);
      // the weight changes every third subject (the t-link's case)
      mvk::update_latent(responses(i, p), design_block(i, p), beta, Rinv,
                         1.0 + (i / 3) * 0.25, Z, gen, ws);
      for (int j = 0; j < p; ++j) all[i * p + j] = Z[j];
    }
    all[12 * p] = gen.runif();
    return all;
  };
  const Matrix<double> fixed = run();
  mvk::runtime_p_scope runtime;
  expect_same_bits(fixed, run(), "latent draws");
}

// The coefficients' sums A += lambda Xi' Rinv Xi and a += lambda Xi' Rinv Zi,
// dense and with the design's zeros skipped.
TEST_P(FixedP, CoefficientSumsAreTheSameBothWays) {
  const int p = GetParam(), k = 2 * p, n = 9;
  const Matrix<double> Rinv = ZEVUVU::invpd(correlation(p));
  std::vector<Matrix<double>> X;
  for (int i = 0; i < n; ++i) X.push_back(design_block(i, p));
  const mvk::sparse_design design(X.data(), n, p, k);
  ASSERT_TRUE(design.usable_with(Rinv));
  auto sums = [&](bool sparse) {
    Matrix<double> A(k, k, true, 0.5), a(k, 1, true, -0.25);
    mvk::beta_workspace ws(p, k);
    std::vector<double> gathered, work(static_cast<std::size_t>(k) * p);
    design.gather(Rinv, gathered);
    for (int i = 0; i < n; ++i) {
      const Matrix<double> Z = latent(i, p);
      const double lambda = 0.75 + 0.1 * i;
      if (sparse)
        design.accumulate(i, Rinv.data(), gathered, Z.data(), lambda, A.data(),
                          a.data(), work.data());
      else
        mvk::accumulate_beta_terms(X[i], Z, Rinv, lambda, A, a, ws);
    }
    return std::vector<Matrix<double>>{A, a};
  };
  for (const bool sparse : {false, true}) {
    const std::vector<Matrix<double>> fixed = sums(sparse);
    mvk::runtime_p_scope runtime;
    const std::vector<Matrix<double>> runtime_sums = sums(sparse);
    const char* what = sparse ? "sparse" : "dense";
    SCOPED_TRACE(what);
    expect_same_bits(fixed[0], runtime_sums[0], "A");
    expect_same_bits(fixed[1], runtime_sums[1], "a");
  }
}

// The correlation step's target for one matrix, and its steps (which
// evaluate the current and the proposed matrix together).
TEST_P(FixedP, CorrelationTargetAndStepsAreTheSameBothWays) {
  const int p = GetParam(), n = 15, ncorr = p * (p - 1) / 2;
  std::vector<Matrix<double>> X, Z;
  Matrix<double> lambda(n, 1, true, 1.0);
  for (int i = 0; i < n; ++i) {
    X.push_back(design_block(i, p));
    Z.push_back(latent(i, p));
    if (i % 4 == 0) lambda[i] = 0.6 + 0.05 * i;
  }
  Matrix<double> beta(2 * p, 1, true, 0.1);
  const Matrix<double> r0(p, p, true, 0.0);
  const Matrix<double> R0 = 0.5 * ZEVUVU::eye<double>(ncorr);
  auto run = [&] {
    const Matrix<double> R_start = correlation(p);
    const mvk::logp_pieces pieces =
        mvk::logp_R_pieces(R_start, r0, R0, X.data(), beta, Z.data(), lambda, 0.5, 0.2);
    Matrix<double> out(4 + 8 * p * p, 1, true, 0.0);
    out[0] = pieces.eigen_term;
    out[1] = pieces.prior;
    out[2] = pieces.data;
    ZEVUVU::mersenne gen;
    gen.initialize(31415UL);
    Matrix<double> R = R_start;
    int accepted = 0;
    for (int s = 0; s < 8; ++s) {
      accepted += mvk::correlation_step(R, r0, R0, X.data(), beta, Z.data(), lambda, 0.2, gen);
      for (int e = 0; e < p * p; ++e) out[4 + s * p * p + e] = R[e];
    }
    out[3] = accepted;
    return out;
  };
  const Matrix<double> fixed = run();
  EXPECT_GT(fixed[3], 0) << "no step accepted: the steps compare nothing";
  mvk::runtime_p_scope runtime;
  expect_same_bits(fixed, run(), "target pieces, acceptances and matrices");
}

// Whole chains of the R interface on data with missing responses: the
// Gibbs sampler's block sweep (coefficients per response), its concordance
// moves (an intercept per response and a shared slope), and the Metropolis
// update, on both links.
morvak_test::stacked_data chain_data(int p, bool shared_slope) {
  const int n = 40, k = shared_slope ? p + 1 : 2 * p;
  morvak_test::stacked_data d(n, p, k);
  for (int i = 0; i < n; ++i) {
    const Matrix<double> Y = responses(i, p);
    const double x = std::sin(0.7 * i + 0.2);
    for (int j = 0; j < p; ++j) {
      d.y(i, j) = Y[j];
      if (shared_slope) {
        d.x(i, j, j) = 1.0;
        d.x(i, j, p) = x;
      } else {
        d.x(i, j, 2 * j) = 1.0;
        d.x(i, j, 2 * j + 1) = x + 0.1 * j;
      }
    }
  }
  return d;
}

enum class sampler { gibbs, gibbs_concordance, metropolis };

Matrix<double> chain_draws(const morvak_test::stacked_data& d, sampler which, bool tlink) {
  mvk::chain_setup setup = d.setup(3, 6, tlink, 99UL);
  std::unique_ptr<mvk::chain> chain;
  if (which == sampler::metropolis) {
    chain = mvk::make_metropolis_chain(std::move(setup));
  } else {
    if (which == sampler::gibbs_concordance)
      setup.concordance_moves = mvk::chain_setup::use::always;
    chain = mvk::make_gibbs_chain(std::move(setup));
  }
  chain->run(9);
  EXPECT_EQ(chain->failed_at(), 0);
  return chain->draws();
}

TEST_P(FixedP, WholeChainsGiveTheSameDrawsBothWays) {
  const int p = GetParam();
  const struct {
    sampler which;
    bool shared_slope;
    const char* name;
  } cases[] = {{sampler::gibbs, false, "Gibbs, coefficients per response"},
               {sampler::gibbs_concordance, true, "Gibbs, concordance moves"},
               {sampler::metropolis, false, "Metropolis"}};
  for (const auto& c : cases) {
    for (const bool tlink : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (tlink ? ", t-link" : ", probit"));
      const morvak_test::stacked_data d = chain_data(p, c.shared_slope);
      const Matrix<double> fixed = chain_draws(d, c.which, tlink);
      mvk::runtime_p_scope runtime;
      expect_same_bits(fixed, chain_draws(d, c.which, tlink), "draws");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ResponseCounts, FixedP, ::testing::Values(2, 3, 4, 5, 6));

// The scope restores what it found, so scopes nest.
TEST(RuntimePScope, SendsEveryPToTheRunTimePathWhileItLives) {
  auto chosen = [](int p) { return mvk::with_fixed_p(p, [](auto P) { return decltype(P)::value; }); };
  EXPECT_EQ(chosen(4), 4);
  EXPECT_EQ(chosen(9), 0);
  {
    mvk::runtime_p_scope outer;
    EXPECT_EQ(chosen(4), 0);
    {
      mvk::runtime_p_scope inner;
      EXPECT_EQ(chosen(3), 0);
    }
    EXPECT_EQ(chosen(3), 0);
  }
  EXPECT_EQ(chosen(4), 4);
}

}  // namespace
