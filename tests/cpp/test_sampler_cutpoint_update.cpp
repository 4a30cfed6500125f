// The cutpoints of ordinal responses: their prior's terms, and the update
// with the latent data integrated out against its exact conditional.
//
// With the other responses' latent values held fixed, subject i's latent
// value is normal with a known mean m_i and standard deviation s_i, so the
// free cutpoints of one response have the conditional density
//   pi(g) prod_i [Phi((g_{c_i} - m_i) / s_i) - Phi((g_{c_i - 1} - m_i) / s_i)].
// For four categories (two free cutpoints) it is tabulated here on a grid
// from the normal distribution function, independently of the code under
// test, and a long run of the update alone must match its marginal means,
// standard deviations and distribution functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "library/mersenne.h"
#include "sampler/gibbs/cutpoint_update.h"
#include "sampler/gibbs/cutpoints.h"
#include "support/grid_law.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(LogNormalInterval, MatchesReferenceValuesIntoBothTails) {
  // log(Phi(b) - Phi(a)) from R's pnorm on the log scale, through the tail
  // nearer to the interval.
  const struct { double a, b, value; } cases[] = {
      {-1, 1, -0.38171514630212616},       {5, 6, -15.068446096529453},
      {-40, -39, -765.08315656437753},     {30, 30.5, -454.32124422188508},
      {-0.1, 0.2, -2.1278963696652227},    {-infinity, -20, -203.91715537109727},
      {3, infinity, -6.6077262215103492},  {-2, -1.999, -9.8256938122703357},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(mvk::log_normal_interval(c.a, c.b), c.value, 1e-12 * std::fabs(c.value) + 1e-14)
        << "(" << c.a << ", " << c.b << ")";
  EXPECT_NEAR(mvk::log_normal_interval(8, 8.000001), -46.734453092460427, 1e-8);
  EXPECT_EQ(mvk::log_normal_interval(-infinity, infinity), 0.0);
  EXPECT_EQ(mvk::log_normal_interval(1.0, 1.0), -infinity);
}

TEST(OrdinalCutpoints, LimitsStartAtOneUnitPerGapAndRefuseBadValues) {
  const int categories[] = {2, 4, 3};
  const double g0[] = {0, 0, 0}, G0[] = {1, 1, 1};
  const mvk::ordinal_cutpoints cuts(3, categories, g0, G0, nullptr, 1.5);
  EXPECT_EQ(cuts.free_count(), 3);
  const double* l = cuts.limits(1);
  EXPECT_EQ(l[0], -infinity);
  EXPECT_EQ(l[1], 0.0);
  EXPECT_EQ(l[2], 1.5);
  EXPECT_EQ(l[3], 3.0);
  EXPECT_EQ(l[4], infinity);
  EXPECT_EQ(cuts.limits(0)[1], 0.0);
  EXPECT_EQ(cuts.limits(0)[2], infinity);
  EXPECT_EQ(cuts.first_free(2), 2);

  const double decreasing[] = {2.0, 1.0, 1.0};
  EXPECT_THROW(mvk::ordinal_cutpoints(3, categories, g0, G0, decreasing, 1.0),
               std::invalid_argument);
  const double no_precision[] = {1, 0, 1};
  EXPECT_THROW(mvk::ordinal_cutpoints(3, categories, g0, no_precision, nullptr, 1.0),
               std::invalid_argument);
}

TEST(OrdinalCutpoints, ScaleRatioIsTheGapsNormalDensitiesShifted) {
  // Response 0 has cutpoints 0 < 0.5 < 2 (gaps 0.5 and 1.5); scaled by 3
  // after a factor 2 of earlier moves, the log gaps move from log(2 d) to
  // log(6 d), and the ratio is that of their normal densities alone: the
  // Jacobian s^2 cancels the 1 / d of the log-normal densities.
  const int categories[] = {4, 2};
  const double g0[] = {0.2, -0.3}, G0[] = {2.0, 0.5}, start[] = {0.5, 2.0};
  mvk::ordinal_cutpoints cuts(2, categories, g0, G0, start, 1.0);
  auto log_normal = [](double x, double mean, double precision) {
    return -0.5 * precision * (x - mean) * (x - mean);
  };
  const double expected = log_normal(std::log(6 * 0.5), 0.2, 2.0) -
                          log_normal(std::log(2 * 0.5), 0.2, 2.0) +
                          log_normal(std::log(6 * 1.5), -0.3, 0.5) -
                          log_normal(std::log(2 * 1.5), -0.3, 0.5);
  EXPECT_NEAR(cuts.log_scale_ratio(0, 2.0, 3.0), expected, 1e-12);
  EXPECT_EQ(cuts.log_scale_ratio(1, 2.0, 3.0), 0.0);
  EXPECT_EQ(cuts.log_scale_ratio(0, 2.0, 1.0), 0.0);

  const double scale[] = {2.0, 5.0};
  cuts.rescale(scale);
  double free[2];
  cuts.copy_free(free);
  EXPECT_EQ(free[0], 1.0);
  EXPECT_EQ(free[1], 4.0);
}

double normal_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// Forty subjects of one response with four categories, their latent values'
// conditional means and standard deviations varying as the other responses'
// values and the t-link's weights make them; two missing.
struct fixed_subjects {
  std::vector<int> category;
  std::vector<double> mean, sd;
};

fixed_subjects make_subjects() {
  fixed_subjects s;
  const int counts[] = {9, 12, 8, 9, 2};  // categories 0 .. 3, then missing
  int i = 0;
  for (int c = 0; c < 5; ++c)
    for (int t = 0; t < counts[c]; ++t, ++i) {
      s.category.push_back(c < 4 ? c : -1);
      s.mean.push_back(0.4 + 0.6 * std::sin(1.7 * i));
      s.sd.push_back(0.7 + 0.5 * std::fabs(std::cos(0.9 * i)));
    }
  return s;
}

// The prior of the log gaps: N(0.1, 1 / 1.5) each.
const double prior_mean[] = {0.1, 0.1}, prior_precision[] = {1.5, 1.5};

// The exact log conditional density of (g1, g2), independently of the code
// under test.
double exact_log_density(const fixed_subjects& s, double g1, double g2) {
  if (!(g1 > 0.0 && g2 > g1)) return -infinity;
  const double limits[] = {-infinity, 0.0, g1, g2, infinity};
  double sum = 0.0;
  for (double gap : {g1, g2 - g1}) {
    const double t = std::log(gap) - prior_mean[0];
    sum += -0.5 * prior_precision[0] * t * t - std::log(gap);
  }
  for (std::size_t i = 0; i < s.category.size(); ++i) {
    const int c = s.category[i];
    if (c < 0) continue;
    const double a = (limits[c] - s.mean[i]) / s.sd[i], b = (limits[c + 1] - s.mean[i]) / s.sd[i];
    // The top category through the upper tail, exact far into it.
    sum += std::log(b == infinity ? 0.5 * std::erfc(a / std::sqrt(2.0))
                                  : normal_cdf(b) - (a == -infinity ? 0.0 : normal_cdf(a)));
  }
  return sum;
}

// The marginal laws of g1 and g2 by quadrature on a grid.
struct marginals {
  std::vector<double> g1_log, g2_log;  // log marginal densities on the grid
};

TEST(CutpointUpdate, KeepsTheExactConditionalOfTwoCutpoints) {
  const fixed_subjects s = make_subjects();
  const int n = static_cast<int>(s.category.size());
  const int categories[] = {4};
  mvk::ordinal_cutpoints cuts(1, categories, prior_mean, prior_precision, nullptr, 1.0);
  mvk::cutpoint_update update(s.category.data(), n, 1, cuts);
  ZEVUVU::mersenne gen;
  gen.initialize(20270105);

  const int draws = 60000;
  std::vector<double> g1(draws), g2(draws);
  for (int t = 0; t < 200; ++t) update.update(0, s.mean.data(), s.sd.data(), 1.0, cuts, gen);
  for (int t = 0; t < draws; ++t) {
    update.update(0, s.mean.data(), s.sd.data(), 1.0, cuts, gen);
    g1[t] = cuts.limits(0)[2];
    g2[t] = cuts.limits(0)[3];
  }

  // The exact marginals, from a grid over (g1, g2) wide enough that the
  // density on its border is negligible.
  const double top = 4.0;
  const int cells = 400;
  auto marginal = [&](bool first) {
    return [&, first](double x) {
      double total = 0.0, base = -infinity;
      std::vector<double> logs(cells);
      for (int c = 0; c < cells; ++c) {
        const double y = (c + 0.5) * top / cells;
        logs[c] = first ? exact_log_density(s, x, y) : exact_log_density(s, y, x);
        base = std::max(base, logs[c]);
      }
      if (base == -infinity) return -infinity;
      for (double l : logs) total += std::exp(l - base);
      return base + std::log(total);
    };
  };
  const morvak_test::grid_law law1(marginal(true), 0.0, top, cells);
  const morvak_test::grid_law law2(marginal(false), 0.0, top, cells);

  const morvak_test::chain_moments m1 = morvak_test::moments_of(g1);
  const morvak_test::chain_moments m2 = morvak_test::moments_of(g2);
  EXPECT_NEAR(m1.mean, law1.mean(), 3 * m1.mean_error);
  EXPECT_NEAR(m1.sd, law1.sd(), 3 * m1.sd_error);
  EXPECT_NEAR(m2.mean, law2.mean(), 3 * m2.mean_error);
  EXPECT_NEAR(m2.sd, law2.sd(), 3 * m2.sd_error);
  // The distribution functions at their quartiles.
  for (double q : {0.25, 0.5, 0.75}) {
    for (int which = 0; which < 2; ++which) {
      const morvak_test::grid_law& law = which == 0 ? law1 : law2;
      const std::vector<double>& x = which == 0 ? g1 : g2;
      double point = 0.0;
      for (double lo = 0.0, hi = top; hi - lo > 1e-9;) {
        point = 0.5 * (lo + hi);
        (law.cdf(point) < q ? lo : hi) = point;
      }
      double below = 0.0;
      for (double v : x) below += v <= point;
      EXPECT_NEAR(below / draws, q, 0.02) << "cutpoint " << which + 1 << " at " << q;
    }
  }
}

TEST(CutpointUpdate, LogDensityIsTheConditionalUpToAConstant) {
  const fixed_subjects s = make_subjects();
  const int categories[] = {4};
  const double start[] = {0.8, 1.9};
  mvk::ordinal_cutpoints cuts(1, categories, prior_mean, prior_precision, start, 1.0);
  mvk::cutpoint_update update(s.category.data(), static_cast<int>(s.category.size()), 1,
                                    cuts);
  // Free cutpoint 1 moves with cutpoint 2 at 1.9; 2 with 1 at 0.8.
  const double base1 = update.log_density(0, 1, 0.5, s.mean.data(), s.sd.data(), cuts) -
                       exact_log_density(s, 0.5, 1.9);
  const double base2 = update.log_density(0, 2, 1.2, s.mean.data(), s.sd.data(), cuts) -
                       exact_log_density(s, 0.8, 1.2);
  for (double x : {0.1, 0.9, 1.7}) {
    EXPECT_NEAR(update.log_density(0, 1, x, s.mean.data(), s.sd.data(), cuts) -
                    exact_log_density(s, x, 1.9), base1, 1e-9);
  }
  for (double x : {0.85, 2.5, 6.0}) {
    EXPECT_NEAR(update.log_density(0, 2, x, s.mean.data(), s.sd.data(), cuts) -
                    exact_log_density(s, 0.8, x), base2, 1e-9);
  }
  EXPECT_EQ(update.log_density(0, 1, 1.95, s.mean.data(), s.sd.data(), cuts), -infinity);
  EXPECT_EQ(update.log_density(0, 2, 0.7, s.mean.data(), s.sd.data(), cuts), -infinity);
}

}  // namespace
