// The Gibbs sampler with an ordinal response, against exact posteriors.
//
// Tiny data: response 1 ordinal with three categories (one free cutpoint g
// above the fixed 0), response 2 binary, a few responses missing. The
// posterior of (beta_1, beta_2, r, g) with an intercept per response, and
// of (beta, r, g) with one intercept shared by both, is computed by
// quadrature from the bivariate normal probabilities of the response
// patterns (for the t-link, integrated over its mixing weight); the chains'
// posterior means and standard deviations must lie
// within three Monte Carlo standard errors of it, with every move and with
// each move that rescales the latent data (and so the cutpoints) as the
// only update of R. A fit whose responses all have two categories draws
// exactly what the binary fit draws.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "library/quadrature.h"
#include "sampler/gibbs/gibbs_chain.h"
#include "sampler/shared/chain.h"
#include "sampler/shared/model_constants.h"
#include "support/grid_law.h"
#include "support/posterior_grid.h"
#include "support/stacked_data.h"

namespace {

using morvak_test::bivariate_cdf;
using morvak_test::moments;
using morvak_test::goodness::normal_cdf;
using morvak_test::stacked_data;

constexpr double infinity = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The counts of each pattern (y1 in 0, 1, 2 or missing; y2 in 0, 1 or
// missing).
struct pattern { int count; double y1, y2; };
const pattern patterns[] = {{10, 0, 0}, {5, 0, 1}, {8, 1, 0}, {10, 1, 1}, {4, 2, 0},
                            {13, 2, 1}, {2, 1, nan}, {2, nan, 1}};

stacked_data ordinal_data(bool shared) {
  return morvak_test::two_response_groups(patterns, shared);
}

// The priors: beta ~ N(0.2, 2) (and N(-0.1, 2) for the second intercept),
// r ~ N(0.3, 1/2), log g ~ N(0.1, 1/1.5).
const int categories[] = {3, 2};
const double g0[] = {0.1}, G0[] = {1.5};

void set_priors(mvk::chain_setup& s) {
  s.b0[0] = 0.2;
  s.B0(0, 0) = 0.5;
  if (s.k > 1) {
    s.b0[1] = -0.1;
    s.B0(1, 1) = 0.5;
  }
  s.r0(0, 1) = 0.3;
  s.R0[0] = 2.0;
  s.ordinal.categories = categories;
  s.ordinal.g0 = g0;
  s.ordinal.G0 = G0;
}

// P(X in (a, b], Y < k) for the standard bivariate normal F of correlation
// rho (a, b may be infinite).
double strip(const bivariate_cdf& F, double a, double b, double k) {
  const double upper = b == infinity ? normal_cdf(k) : F(b, k);
  const double lower = a == -infinity ? 0.0 : F(a, k);
  return std::max(1e-300, upper - lower);
}

// The probability of each pattern at means (mu1, mu2), correlation r (F and
// opposite are the cdfs of r and -r) and cutpoint g, for latent data of
// standard deviation 1 / root (each limit standardised by root), added with
// weight w into probability[].
void add_pattern_probabilities(double mu1, double mu2, double g, double root,
                               const bivariate_cdf& F, const bivariate_cdf& opposite, double w,
                               double* probability) {
  const double limits[] = {-infinity, 0.0, g, infinity};
  int e = 0;
  for (const pattern& p : patterns) {
    double q;
    if (std::isnan(p.y1)) {
      q = normal_cdf(mu2 * root);  // y2 = 1
    } else {
      const int c = static_cast<int>(p.y1);
      const double a = (limits[c] - mu1) * root, b = (limits[c + 1] - mu1) * root;
      if (std::isnan(p.y2))
        q = (b == infinity ? 1.0 : normal_cdf(b)) - (a == -infinity ? 0.0 : normal_cdf(a));
      else if (p.y2 == 0)
        q = strip(F, a, b, -mu2 * root);
      else
        q = strip(opposite, a, b, mu2 * root);  // (X, -Y) has correlation -r
    }
    probability[e++] += w * q;
  }
}

constexpr int pattern_count = sizeof(patterns) / sizeof(patterns[0]);

double log_likelihood_of(const double* probability) {
  double sum = 0.0;
  for (int e = 0; e < pattern_count; ++e) sum += patterns[e].count * std::log(probability[e]);
  return sum;
}

// The probit log likelihood.
double log_likelihood(double mu1, double mu2, double g, const bivariate_cdf& F,
                      const bivariate_cdf& opposite) {
  double probability[pattern_count] = {};
  add_pattern_probabilities(mu1, mu2, g, 1.0, F, opposite, 1.0, probability);
  return log_likelihood_of(probability);
}

// The t-link's: given its mixing weight lambda ~ Gamma(nu / 2, nu / 2) the
// latent data are normal with covariance (sigma2 / lambda) R; lambda is
// integrated out by Gauss-Legendre quadrature over its distribution
// function (lambda at the quantiles of the rule's nodes).
class tlink_likelihood {
 public:
  tlink_likelihood() : rule_(ZEVUVU::gauss_legendre(20)) {
    const double half = 0.5 * mvk::tlink_nu;
    for (double u : rule_.nodes) {
      double lo = 0.0, hi = 50.0;
      for (int step = 0; step < 200; ++step) {
        const double mid = 0.5 * (lo + hi);
        (morvak_test::goodness::gamma_cdf(mid, half, half) < u ? lo : hi) = mid;
      }
      roots_.push_back(std::sqrt(0.5 * (lo + hi) / mvk::latent_scale));
    }
  }
  double operator()(double mu1, double mu2, double g, const bivariate_cdf& F,
                    const bivariate_cdf& opposite) const {
    double probability[pattern_count] = {};
    for (std::size_t q = 0; q < roots_.size(); ++q)
      add_pattern_probabilities(mu1, mu2, g, roots_[q], F, opposite, rule_.weights[q],
                                probability);
    return log_likelihood_of(probability);
  }

 private:
  ZEVUVU::quadrature_rule rule_;
  std::vector<double> roots_;
};

double log_prior_gap(double g) {
  const double t = std::log(g) - g0[0];
  return -0.5 * G0[0] * t * t - std::log(g);
}

// A grid axis: `cells` midpoints over (lo, hi).
struct axis {
  double lo, hi;
  int cells;
  double at(int c) const { return lo + (c + 0.5) * (hi - lo) / cells; }
};

// The posterior with an intercept per response: (beta_1, beta_2, r, g).
moments own_posterior() {
  const axis b1{-0.5, 1.7, 24}, b2{-0.9, 1.1, 24}, rs{-0.95, 0.95, 40}, gs{0.0, 2.4, 32};
  std::vector<double> logs(static_cast<std::size_t>(b1.cells) * b2.cells * rs.cells * gs.cells);
  std::size_t e = 0;
  for (int c = 0; c < rs.cells; ++c) {
    const double r = rs.at(c);
    const bivariate_cdf F(r), opposite(-r);
    for (int a = 0; a < b1.cells; ++a)
      for (int b = 0; b < b2.cells; ++b)
        for (int q = 0; q < gs.cells; ++q) {
          const double x1 = b1.at(a), x2 = b2.at(b), g = gs.at(q);
          logs[e++] = -0.25 * ((x1 - 0.2) * (x1 - 0.2) + (x2 + 0.1) * (x2 + 0.1)) -
                      (r - 0.3) * (r - 0.3) + log_prior_gap(g) +
                      log_likelihood(x1, x2, g, F, opposite);
        }
  }
  return morvak_test::grid_moments(logs, 4, [&](std::size_t e, double* v) {
    const int q = static_cast<int>(e % gs.cells), b = static_cast<int>(e / gs.cells % b2.cells),
              a = static_cast<int>(e / gs.cells / b2.cells % b1.cells),
              c = static_cast<int>(e / gs.cells / b2.cells / b1.cells);
    v[0] = b1.at(a);
    v[1] = b2.at(b);
    v[2] = rs.at(c);
    v[3] = gs.at(q);
    return a == 0 || b == 0 || c == 0 || q == gs.cells - 1 || a == b1.cells - 1 ||
           b == b2.cells - 1 || c == rs.cells - 1;
  });
}

// The posterior with one intercept shared by both responses: (beta, r, g),
// under either link.
template <typename Likelihood>
moments shared_posterior(const Likelihood& log_likelihood, double scale, int cells) {
  const axis bs{-0.6 * scale, 1.4 * scale, cells}, rs{-0.95, 0.95, cells * 4 / 3},
      gs{0.0, 2.6 * scale, cells};
  std::vector<double> logs(static_cast<std::size_t>(bs.cells) * rs.cells * gs.cells);
  std::size_t e = 0;
  for (int c = 0; c < rs.cells; ++c) {
    const double r = rs.at(c);
    const bivariate_cdf F(r), opposite(-r);
    for (int a = 0; a < bs.cells; ++a)
      for (int q = 0; q < gs.cells; ++q) {
        const double x = bs.at(a), g = gs.at(q);
        logs[e++] = -0.25 * (x - 0.2) * (x - 0.2) - (r - 0.3) * (r - 0.3) + log_prior_gap(g) +
                    log_likelihood(x, x, g, F, opposite);
      }
  }
  return morvak_test::grid_moments(logs, 3, [&](std::size_t e, double* v) {
    const int q = static_cast<int>(e % gs.cells), a = static_cast<int>(e / gs.cells % bs.cells),
              c = static_cast<int>(e / gs.cells / bs.cells);
    v[0] = bs.at(a);
    v[1] = rs.at(c);
    v[2] = gs.at(q);
    return a == 0 || c == 0 || q == gs.cells - 1 || a == bs.cells - 1 || c == rs.cells - 1;
  });
}

// Runs the chain and compares the moments of its columns `columns` with the
// exact ones, in order.
void expect_posterior(mvk::chain_setup setup, const moments& exact,
                      const std::vector<int>& columns) {
  const int kept = setup.mcmc;
  std::unique_ptr<mvk::chain> chain = mvk::make_gibbs_chain(std::move(setup));
  chain->run(chain->total());
  ASSERT_EQ(chain->stored(), kept);
  for (std::size_t v = 0; v < columns.size(); ++v) {
    std::vector<double> x(kept);
    for (int t = 0; t < kept; ++t) x[t] = chain->draws()(t, columns[v]);
    const morvak_test::chain_moments m = morvak_test::moments_of(x);
    EXPECT_NEAR(m.mean, exact.mean[v], 3 * m.mean_error)
        << "parameter " << v << ": standard error " << m.mean_error;
    EXPECT_NEAR(m.sd, exact.sd[v], 3 * m.sd_error)
        << "parameter " << v << ": standard error " << m.sd_error;
  }
}

class OrdinalPosterior : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    own_ = new moments(own_posterior());
    shared_ = new moments(shared_posterior(log_likelihood, 1.0, 48));
    // The t-link's latent scale is about sqrt(sigma2) = 1.55 times the
    // probit's.
    shared_t_ = new moments(shared_posterior(tlink_likelihood(), 1.6, 28));
  }
  static void TearDownTestSuite() {
    delete own_;
    delete shared_;
    delete shared_t_;
  }
  static mvk::chain_setup setup(bool shared, unsigned long seed, bool tlink = false) {
    static const stacked_data own_data = ordinal_data(false), shared_data = ordinal_data(true);
    mvk::chain_setup s = (shared ? shared_data : own_data).setup(2000, 100000, tlink, seed);
    set_priors(s);
    return s;
  }
  // The draws' columns: beta, then r, then g.
  static std::vector<int> own_columns() { return {0, 1, 2, 3}; }
  static std::vector<int> shared_columns() { return {0, 1, 2}; }
  static moments* own_;
  static moments* shared_;
  static moments* shared_t_;
};
moments* OrdinalPosterior::own_ = nullptr;
moments* OrdinalPosterior::shared_ = nullptr;
moments* OrdinalPosterior::shared_t_ = nullptr;

TEST_F(OrdinalPosterior, QuadratureGridsCoverThePosterior) {
  EXPECT_LT(own_->edge, 1e-4);
  EXPECT_LT(shared_->edge, 1e-4);
  EXPECT_LT(shared_t_->edge, 1e-4);
}

TEST_F(OrdinalPosterior, TLinkKeepsTheExactPosterior) {
  expect_posterior(setup(true, 17, true), *shared_t_, shared_columns());
}

TEST_F(OrdinalPosterior, EveryMoveTogetherKeepsTheExactPosterior) {
  expect_posterior(setup(false, 11), *own_, own_columns());
}

TEST_F(OrdinalPosterior, CutpointStepInEveryIterationKeepsTheExactPosterior) {
  // By default the step runs in some iterations, and the sweep draws the
  // ordinal latent values in their categories' intervals in the others;
  // here it runs in every one, and the sweep never draws them.
  mvk::chain_setup s = setup(false, 18);
  s.ordinal.cutpoint_every = 1;
  expect_posterior(std::move(s), *own_, own_columns());
}

TEST_F(OrdinalPosterior, ExpandedMoveAloneKeepsTheExactPosterior) {
  mvk::chain_setup s = setup(false, 12);
  s.correlation_sweeps = false;
  s.scale_moves = false;
  expect_posterior(std::move(s), *own_, own_columns());
}

TEST_F(OrdinalPosterior, ResponseMovesAloneKeepTheExactPosterior) {
  mvk::chain_setup s = setup(false, 13);
  s.response_moves = mvk::chain_setup::use::always;
  expect_posterior(std::move(s), *own_, own_columns());
}

TEST_F(OrdinalPosterior, SharedInterceptKeepsTheExactPosterior) {
  expect_posterior(setup(true, 14), *shared_, shared_columns());
}

TEST_F(OrdinalPosterior, FixedMeanExpansionAloneKeepsTheExactPosterior) {
  mvk::chain_setup s = setup(true, 15);
  s.correlation_sweeps = false;
  s.scale_moves = false;
  expect_posterior(std::move(s), *shared_, shared_columns());
}

TEST_F(OrdinalPosterior, ResponseMovesWithTheMeansFixedKeepTheExactPosterior) {
  mvk::chain_setup s = setup(true, 16);
  s.response_moves = mvk::chain_setup::use::always;
  s.scale_moves = false;
  expect_posterior(std::move(s), *shared_, shared_columns());
}

TEST(OrdinalChain, TwoCategoriesEverywhereDrawWhatTheBinaryFitDraws) {
  // The binary tiny data given as responses of two categories each: the
  // same draws, bit for bit, on both links.
  stacked_data d(6, 2, 2);
  const double y[6][2] = {{1, 0}, {0, 0}, {1, 1}, {0, nan}, {1, 1}, {0, 1}};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 2; ++j) {
      d.y(i, j) = y[i][j];
      d.x(i, j, j) = 1.0;
    }
  const int two[] = {2, 2};
  for (bool tlink : {false, true}) {
    mvk::chain_setup binary = d.setup(10, 200, tlink, 5);
    mvk::chain_setup ordinal = d.setup(10, 200, tlink, 5);
    ordinal.ordinal.categories = two;
    auto a = mvk::make_gibbs_chain(std::move(binary));
    auto b = mvk::make_gibbs_chain(std::move(ordinal));
    a->run(a->total());
    b->run(b->total());
    ASSERT_EQ(a->draws().cols(), b->draws().cols());
    for (int t = 0; t < a->stored(); ++t)
      for (int c = 0; c < a->draws().cols(); ++c)
        ASSERT_EQ(a->draws()(t, c), b->draws()(t, c)) << "draw " << t << ", column " << c;
  }
}

TEST(OrdinalChain, RefusesACategoryOutsideTheResponsesRange) {
  stacked_data d = ordinal_data(false);
  d.y(0, 0) = 3;  // response 1 has categories 0, 1, 2
  mvk::chain_setup s = d.setup(0, 10, false, 1);
  set_priors(s);
  EXPECT_THROW(mvk::make_gibbs_chain(std::move(s)), std::invalid_argument);
}

TEST(OrdinalChain, CutpointsStayBetweenTheirNeighboursOnBothLinks) {
  for (bool tlink : {false, true}) {
    const stacked_data d = ordinal_data(false);
    mvk::chain_setup s = d.setup(100, 2000, tlink, 3);
    set_priors(s);
    auto chain = mvk::make_gibbs_chain(std::move(s));
    chain->run(chain->total());
    ASSERT_EQ(chain->failed_at(), 0);
    ASSERT_EQ(chain->draws().cols(), 4);
    for (int t = 0; t < chain->stored(); ++t) EXPECT_GT(chain->draws()(t, 3), 0.0);
  }
}

}  // namespace
