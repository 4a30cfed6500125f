// The Gibbs sampler of the R interface as a whole.
//
// Its moves change the latent data, the coefficients and R together, so no
// fixed conditional can check them; whole chains are held to exact
// posteriors instead. On a tiny data set (p = 2, n = 50, an intercept per
// response, two responses missing) the posterior of (beta_1, beta_2, r) is
// computed by quadrature from the bivariate normal probabilities of the
// response patterns, and the chain's posterior means and standard
// deviations must lie within three Monte Carlo standard errors of it: with
// the expanded move as the only update of R, and with every move. The same
// for one intercept shared by both responses, whose posterior of (beta, r)
// checks the expanded move with beta fixed and the concordance move, each
// as the only update of R. On fits
// with p = 3 (tests/cpp/support/reference_fit.h), coefficients per response
// or shared, the posterior means of both links must agree with those of the
// .C entry point's update run long (tests/cpp/reference/gibbs_reference.inc
// and gibbs_shared_reference.inc, by tools/sampler_reference.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "library/mersenne.h"
#include "sampler/shared/chain.h"
#include "sampler/shared/dense.h"
#include "sampler/gibbs/gibbs_chain.h"
#include "support/grid_law.h"
#include "support/posterior_grid.h"
#include "support/reference_fit.h"
#include "support/stacked_data.h"

namespace {

#include "reference/gibbs_reference.inc"
#include "reference/gibbs_shared_reference.inc"

using morvak_test::bivariate_cdf;
using morvak_test::grid_moments;
using morvak_test::moments;
using morvak_test::goodness::normal_cdf;
using morvak_test::stacked_data;

const double nan = std::numeric_limits<double>::quiet_NaN();

// Fifty subjects: 18 with responses (1, 1), 9 (1, 0), 8 (0, 1), 11 (0, 0),
// 2 (1, missing) and 2 (0, missing); X_i = I (an intercept per response).
stacked_data tiny_data() {
  const struct { int count; double y1, y2; } groups[] = {
      {18, 1, 1}, {9, 1, 0}, {8, 0, 1}, {11, 0, 0}, {2, 1, nan}, {2, 0, nan}};
  return morvak_test::two_response_groups(groups, false);
}

// The priors of the tiny fit: beta ~ N((0.2, -0.1), 2 I), r ~ N(0.3, 1/2).
void set_tiny_priors(mvk::chain_setup& s) {
  s.b0[0] = 0.2;
  s.b0[1] = -0.1;
  s.B0(0, 0) = s.B0(1, 1) = 0.5;
  s.r0(0, 1) = 0.3;
  s.R0[0] = 2.0;
}

// The tiny fit's exact posterior moments by quadrature on a grid of
// (beta_1, beta_2, r) over seven posterior standard deviations of the betas
// and |r| < 0.95; on the border the density is below 1e-4 of its largest
// value (checked below), so what lies beyond moves the moments by far less
// than the chains' Monte Carlo errors.
moments tiny_posterior(bool uniform_r = false) {
  const int nb = 48, nr = 96;
  const double lo = -1.1, hi = 1.5, r_edge = 0.95;
  std::vector<double> logs(static_cast<std::size_t>(nb) * nb * nr);
  auto at = [&](int a, int b, int c) { return (static_cast<std::size_t>(a) * nb + b) * nr + c; };
  auto beta_at = [&](int a) { return lo + (a + 0.5) * (hi - lo) / nb; };
  auto r_at = [&](int c) { return -r_edge + (c + 0.5) * 2.0 * r_edge / nr; };
  for (int c = 0; c < nr; ++c) {
    const double r = r_at(c);
    const bivariate_cdf same(r), opposite(-r);
    for (int a = 0; a < nb; ++a)
      for (int b = 0; b < nb; ++b) {
        const double b1 = beta_at(a), b2 = beta_at(b);
        double l = -0.25 * ((b1 - 0.2) * (b1 - 0.2) + (b2 + 0.1) * (b2 + 0.1));
        if (!uniform_r) l -= (r - 0.3) * (r - 0.3);
        l += 18 * std::log(same(b1, b2)) + 9 * std::log(opposite(b1, -b2)) +
             8 * std::log(opposite(-b1, b2)) + 11 * std::log(same(-b1, -b2)) +
             2 * std::log(normal_cdf(b1)) + 2 * std::log(normal_cdf(-b1));
        logs[at(a, b, c)] = l;
      }
  }
  return grid_moments(logs, 3, [&](std::size_t e, double* v) {
    const int c = static_cast<int>(e % nr), b = static_cast<int>(e / nr % nb),
              a = static_cast<int>(e / nr / nb);
    v[0] = beta_at(a);
    v[1] = beta_at(b);
    v[2] = r_at(c);
    return a == 0 || b == 0 || c == 0 || a == nb - 1 || b == nb - 1 || c == nr - 1;
  });
}

// Runs a chain and checks the moments of its first columns against the
// quadrature's (named by names, as many as there are).
template <int Count>
void expect_posterior(mvk::chain_setup setup, const moments& exact,
                      const char* const (&names)[Count]) {
  const int kept = setup.mcmc;
  std::unique_ptr<mvk::chain> chain = mvk::make_gibbs_chain(std::move(setup));
  chain->run(chain->total());
  ASSERT_EQ(chain->stored(), kept);
  for (int j = 0; j < Count; ++j) {
    std::vector<double> x(kept);
    for (int t = 0; t < kept; ++t) x[t] = chain->draws()(t, j);
    const morvak_test::chain_moments m = morvak_test::moments_of(x);
    EXPECT_NEAR(m.mean, exact.mean[j], 3 * m.mean_error)
        << names[j] << ": standard error " << m.mean_error;
    EXPECT_NEAR(m.sd, exact.sd[j], 3 * m.sd_error)
        << names[j] << ": standard error " << m.sd_error;
  }
}

// The tiny fit with its priors, against the quadrature.
void expect_tiny_posterior(mvk::chain_setup setup, const moments& exact) {
  set_tiny_priors(setup);
  expect_posterior(std::move(setup), exact, {"beta_1", "beta_2", "r"});
}

class TinyPosterior : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { exact_ = new moments(tiny_posterior()); }
  static void TearDownTestSuite() { delete exact_; }
  static moments* exact_;
};
moments* TinyPosterior::exact_ = nullptr;

TEST_F(TinyPosterior, QuadratureGridCoversThePosterior) {
  EXPECT_LT(exact_->edge, 1e-4);
}

TEST_F(TinyPosterior, ExpandedMoveAloneKeepsTheExactPosterior) {
  const stacked_data d = tiny_data();
  mvk::chain_setup setup = d.setup(2000, 100000, false, 20240611);
  setup.correlation_sweeps = false;
  setup.scale_moves = false;
  expect_tiny_posterior(std::move(setup), *exact_);
}

TEST(TinyPosteriorUniform, MarginallyUniformPriorKeepsTheExactPosterior) {
  // With p = 2 the prior that IW(3, I) induces on r is uniform on (-1, 1):
  // the quadrature without the normal prior's term, against the chain
  // whose one update of R is then the expanded move of the whole matrix.
  const moments exact = tiny_posterior(true);
  EXPECT_LT(exact.edge, 1e-4);
  const stacked_data d = tiny_data();
  mvk::chain_setup setup = d.setup(2000, 100000, false, 20270106);
  setup.uniform_correlations = true;
  expect_tiny_posterior(std::move(setup), exact);
}

TEST_F(TinyPosterior, ResponseMovesAloneKeepTheExactPosterior) {
  // The expanded move of one response at a time as the only update of R
  // besides the latent sweep (it replaces the sweeps and the scale moves).
  const stacked_data d = tiny_data();
  mvk::chain_setup setup = d.setup(2000, 100000, false, 20270105);
  setup.response_moves = mvk::chain_setup::use::always;
  expect_tiny_posterior(std::move(setup), *exact_);
}

TEST_F(TinyPosterior, EveryMoveTogetherKeepsTheExactPosterior) {
  const stacked_data d = tiny_data();
  expect_tiny_posterior(d.setup(2000, 100000, false, 7), *exact_);
}

// Fifty subjects answering twice, one intercept shared by both answers:
// 20 with responses (1, 1), 7 (1, 0), 9 (0, 1), 10 (0, 0), 2 (1, missing)
// and 2 (0, missing).
stacked_data shared_data() {
  const struct { int count; double y1, y2; } groups[] = {
      {20, 1, 1}, {7, 1, 0}, {9, 0, 1}, {10, 0, 0}, {2, 1, nan}, {2, 0, nan}};
  return morvak_test::two_response_groups(groups, true);
}

// Its priors: beta ~ N(0.2, 2), r ~ N(0.3, 1/2).
void set_shared_priors(mvk::chain_setup& s) {
  s.b0[0] = 0.2;
  s.B0(0, 0) = 0.5;
  s.r0(0, 1) = 0.3;
  s.R0[0] = 2.0;
}

// The exact posterior moments of (beta, r) for shared_data(), by quadrature
// on a grid over beta in [-0.7, 1.1] (about seven posterior standard
// deviations) and |r| < 0.95, in slots 0 and 1 of the result.
moments shared_posterior() {
  const int nb = 160, nr = 96;
  const double lo = -0.7, hi = 1.1, r_edge = 0.95;
  std::vector<double> logs(static_cast<std::size_t>(nb) * nr);
  for (int c = 0; c < nr; ++c) {
    const double r = -r_edge + (c + 0.5) * 2.0 * r_edge / nr;
    const bivariate_cdf same(r), opposite(-r);
    for (int a = 0; a < nb; ++a) {
      const double b = lo + (a + 0.5) * (hi - lo) / nb;
      double l = -0.25 * (b - 0.2) * (b - 0.2) - (r - 0.3) * (r - 0.3);
      l += 20 * std::log(same(b, b)) + 7 * std::log(opposite(b, -b)) +
           9 * std::log(opposite(-b, b)) + 10 * std::log(same(-b, -b)) +
           2 * std::log(normal_cdf(b)) + 2 * std::log(normal_cdf(-b));
      logs[static_cast<std::size_t>(a) * nr + c] = l;
    }
  }
  return grid_moments(logs, 2, [&](std::size_t e, double* v) {
    const int a = static_cast<int>(e / nr), c = static_cast<int>(e % nr);
    v[0] = lo + (a + 0.5) * (hi - lo) / nb;
    v[1] = -r_edge + (c + 0.5) * 2.0 * r_edge / nr;
    return a == 0 || c == 0 || a == nb - 1 || c == nr - 1;
  });
}

void expect_shared_posterior(mvk::chain_setup setup, const moments& exact) {
  set_shared_priors(setup);
  expect_posterior(std::move(setup), exact, {"beta", "r"});
}

class SharedPosterior : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { exact_ = new moments(shared_posterior()); }
  static void TearDownTestSuite() { delete exact_; }
  static moments* exact_;
};
moments* SharedPosterior::exact_ = nullptr;

TEST_F(SharedPosterior, QuadratureGridCoversThePosterior) {
  EXPECT_LT(exact_->edge, 1e-4);
}

// A chain on shared_data() whose only update of R besides the latent sweep
// is one kind of move: the expanded move with beta fixed, or the concordance
// move.
mvk::chain_setup one_update_of_R(const stacked_data& d, bool expanded,
                                 unsigned long seed) {
  mvk::chain_setup setup = d.setup(2000, 100000, false, seed);
  if (!expanded) setup.correlation_moves = 0;  // no expanded move
  setup.correlation_sweeps = false;
  setup.scale_moves = false;
  setup.concordance_moves =
      expanded ? mvk::chain_setup::use::never : mvk::chain_setup::use::always;
  return setup;
}

TEST_F(SharedPosterior, FixedMeanExpansionAloneKeepsTheExactPosterior) {
  // (A shared coefficient rules out the per-response expansion.)
  const stacked_data d = shared_data();
  expect_shared_posterior(one_update_of_R(d, true, 20251222), *exact_);
}

TEST_F(SharedPosterior, ResponseMovesWithTheMeansFixedKeepTheExactPosterior) {
  // The expanded move of one response at a time with the shared intercept
  // held fixed, as the only update of R besides the latent sweep (and the
  // scale move of both responses at once, which rescales the intercept).
  const stacked_data d = shared_data();
  mvk::chain_setup setup = d.setup(2000, 100000, false, 20270106);
  setup.response_moves = mvk::chain_setup::use::always;
  setup.concordance_moves = mvk::chain_setup::use::never;
  setup.scale_moves = false;
  expect_shared_posterior(std::move(setup), *exact_);
}

TEST_F(SharedPosterior, ConcordanceMoveAloneKeepsTheExactPosterior) {
  const stacked_data d = shared_data();
  expect_shared_posterior(one_update_of_R(d, false, 20261222), *exact_);
}

TEST_F(SharedPosterior, EveryMoveTogetherKeepsTheExactPosterior) {
  const stacked_data d = shared_data();
  mvk::chain_setup setup = d.setup(2000, 100000, false, 8);
  setup.concordance_moves = mvk::chain_setup::use::always;
  expect_shared_posterior(std::move(setup), *exact_);
}

// The moments of column j of a chain's draws.
morvak_test::chain_moments column_moments(const mvk::chain& c, int j) {
  std::vector<double> x(c.stored());
  for (int t = 0; t < c.stored(); ++t) x[t] = c.draws()(t, j);
  return morvak_test::moments_of(x);
}

TEST(GibbsChain, AnOffsetShiftsTheInterceptItAppliesTo) {
  // An offset of 0.5 on response 1 is absorbed by that response's
  // intercept (under a nearly flat prior): its posterior moves by -0.5,
  // nothing else moves.
  morvak_test::stacked_data plain = morvak_test::reference_data(false);
  morvak_test::stacked_data offset = plain;
  offset.offset.assign(plain.n * plain.p, 0.0);
  for (int i = 0; i < plain.n; ++i) offset.offset[i * plain.p] = 0.5;
  auto fit = [](const morvak_test::stacked_data& d, unsigned long seed) {
    mvk::chain_setup setup = d.setup(1000, 15000, false, seed, 1e-6, 1.0);
    auto c = std::make_unique<mvk::gibbs_chain>(std::move(setup));
    c->run(c->total());
    return c;
  };
  const auto a = fit(plain, 11), b = fit(offset, 12);
  EXPECT_TRUE(a->expands());
  EXPECT_FALSE(b->expands());  // the moves that rescale the latent data are out
  for (int j = 0; j < 9; ++j) {
    const morvak_test::chain_moments ma = column_moments(*a, j), mb = column_moments(*b, j);
    const double shift = j == 0 ? -0.5 : 0.0;
    EXPECT_NEAR(mb.mean - ma.mean, shift,
                4 * std::hypot(ma.mean_error, mb.mean_error))
        << "column " << j;
  }
}

TEST(GibbsChain, AgreesWithTheEntryPointsSamplerRunLongOnBothLinks) {
  using use = mvk::chain_setup::use;
  const struct {
    bool shared, tlink;
    const double (*reference)[2];
    use concordance;
    unsigned long seed;
  } cases[] = {{false, false, probit_reference, use::where_it_pays, 30},
               {false, true, tlink_reference, use::where_it_pays, 31},
               {true, false, shared_probit_reference, use::never, 32},
               {true, true, shared_tlink_reference, use::never, 33},
               {true, false, shared_probit_reference, use::always, 34},
               {true, true, shared_tlink_reference, use::always, 35}};
  // The same fits with the moves of one response at a time.
  for (bool tlink : {false, true}) {
    const stacked_data d = morvak_test::reference_data(tlink, false);
    mvk::chain_setup setup = morvak_test::reference_spec(d, 1000, 30000, tlink, 36 + tlink);
    setup.response_moves = use::always;
    auto chain = std::make_unique<mvk::gibbs_chain>(std::move(setup));
    chain->run(chain->total());
    const double (*reference)[2] = tlink ? tlink_reference : probit_reference;
    for (int j = 0; j < d.k + 3; ++j) {
      const morvak_test::chain_moments m = column_moments(*chain, j);
      EXPECT_NEAR(m.mean, reference[j][0], 4 * std::hypot(m.mean_error, reference[j][1]))
          << (tlink ? "t-link" : "probit") << ", moves of one response, column " << j;
    }
  }
  for (const auto& c : cases) {
    const stacked_data d = morvak_test::reference_data(c.tlink, c.shared);
    mvk::chain_setup setup = morvak_test::reference_spec(d, 1000, 30000, c.tlink, c.seed);
    setup.concordance_moves = c.concordance;
    auto chain = std::make_unique<mvk::gibbs_chain>(std::move(setup));
    chain->run(chain->total());
    for (int j = 0; j < d.k + 3; ++j) {
      const morvak_test::chain_moments m = column_moments(*chain, j);
      EXPECT_NEAR(m.mean, c.reference[j][0], 4 * std::hypot(m.mean_error, c.reference[j][1]))
          << (c.tlink ? "t-link" : "probit") << (c.shared ? ", shared" : "")
          << (c.concordance == use::always ? ", concordance moves" : "") << ", column " << j;
    }
  }
}

// p = 12 responses with an intercept and a slope each, or one intercept and
// one slope shared by all, n = 150, responses from R = 0.8 * 0.5^|a - b|
// plus a common correlation of 0.2, one response in ten missing: the moves
// of one response at a time (the default from 12 responses on) against the
// sweeps and the expanded move of the whole matrix (the default below), each
// chain run long, on both links. The chains' posterior means must agree
// within 4.5 combined standard errors.
stacked_data many_responses_data(bool shared) {
  const int n = 150, p = 12;
  stacked_data d(n, p, shared ? 2 : 2 * p);
  std::vector<double> R(p * p), L(p * p);
  for (int a = 0; a < p; ++a)
    for (int b = 0; b < p; ++b)
      R[a * p + b] = a == b ? 1.0 : 0.8 * std::pow(0.5, std::abs(a - b)) + 0.2;
  EXPECT_TRUE(mvk::dense::cholesky(R.data(), p, L.data()));
  ZEVUVU::mersenne gen;
  gen.initialize(1212);
  std::vector<double> u(p);
  for (int i = 0; i < n; ++i) {
    const double x = gen.rnorm1();
    for (int j = 0; j < p; ++j) u[j] = gen.rnorm1();
    for (int j = 0; j < p; ++j) {
      double z = shared ? 0.3 + 0.5 * x : 0.4 - 0.2 * j / p + (j % 2 == 0 ? 0.6 : -0.6) * x;
      for (int l = 0; l <= j; ++l) z += L[j * p + l] * u[l];
      d.x(i, j, shared ? 0 : 2 * j) = 1.0;
      d.x(i, j, shared ? 1 : 2 * j + 1) = x;
      d.y(i, j) = gen.runif() < 0.1 ? nan : (z > 0 ? 1.0 : 0.0);
    }
  }
  return d;
}

TEST(GibbsChain, ResponseMovesAgreeWithTheWholeMatrixMovesAtTwelveResponses) {
  using use = mvk::chain_setup::use;
  for (bool shared : {false, true})
  for (bool tlink : {false, true}) {
    const stacked_data d = many_responses_data(shared);
    auto run = [&](use response_moves, unsigned long seed) {
      mvk::chain_setup setup = d.setup(1000, 20000, tlink, seed);
      setup.response_moves = response_moves;
      auto c = std::make_unique<mvk::gibbs_chain>(std::move(setup));
      c->run(c->total());
      return c;
    };
    const auto a = run(use::where_it_pays, 41), b = run(use::never, 42);
    // 316 columns over the four cases: at 4.5 standard errors a correct
    // sampler fails a run about once in 450 (at 4, once in 50).
    const int columns = d.k + d.p * (d.p - 1) / 2;
    for (int j = 0; j < columns; ++j) {
      const morvak_test::chain_moments ma = column_moments(*a, j), mb = column_moments(*b, j);
      EXPECT_NEAR(ma.mean, mb.mean, 4.5 * std::hypot(ma.mean_error, mb.mean_error))
          << (tlink ? "t-link" : "probit") << (shared ? ", shared" : "") << ", column " << j;
    }
  }
}


TEST(GibbsChain, MarginallyUniformPriorGivesEveryCorrelationUniformMarginals) {
  // No response observed: the chain samples the prior. Under the prior that
  // IW(p + 1, I) induces on R every correlation is uniform on (-1, 1), with
  // mean 0 and standard deviation 1 / sqrt(3) = 0.577; the normal prior of
  // small precision, nearly flat over the 3 x 3 correlation matrices,
  // gives each a Beta(3/2, 3/2) law on (-1, 1), standard deviation 0.5
  // (the chains then find 0.49 to 0.50). On both links.
  for (bool tlink : {false, true}) {
    const int n = 10, p = 3;
    stacked_data d(n, p, p);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < p; ++j) {
        d.y(i, j) = nan;
        d.x(i, j, j) = 1.0;
      }
    mvk::chain_setup setup = d.setup(1000, 40000, tlink, 62, 1.0);
    setup.uniform_correlations = true;
    auto c = std::make_unique<mvk::gibbs_chain>(std::move(setup));
    c->run(c->total());
    for (int j = p; j < p + 3; ++j) {
      const morvak_test::chain_moments m = column_moments(*c, j);
      const char* where = tlink ? "t-link" : "probit";
      EXPECT_NEAR(m.mean, 0.0, 4 * m.mean_error) << where << ", column " << j;
      EXPECT_NEAR(m.sd, 1.0 / std::sqrt(3.0), 4 * m.sd_error) << where << ", column " << j;
    }
  }
}

TEST(GibbsChain, MarginallyUniformPriorIsRefusedWithSharedCoefficients) {
  stacked_data d(10, 3, 1);
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 3; ++j) d.x(i, j, 0) = 1.0;
  mvk::chain_setup setup = d.setup(10, 10, false, 1);
  setup.uniform_correlations = true;
  EXPECT_THROW(mvk::gibbs_chain(std::move(setup)), std::invalid_argument);
}

}  // namespace
