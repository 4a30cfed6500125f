// rng::rtnorm_auto, the exact truncated normal: Kolmogorov-Smirnov tests
// against the exact truncated law in every region its methods cover (fixed
// seeds), the power of that test against the faults it must catch, extreme
// regions, errors and the cost of a draw. The same for the sampler's
// half-line draw INTERNAL::positive_normal, on the concrete multiple-stream
// generator and through the abstract one.
//
// The same check at a million draws per region (every region, bounds 8 and
// 30 standard deviations out included) is DISABLED_MillionDrawsPerRegion:
//   test_rng_truncated_auto --gtest_also_run_disabled_tests
//     --gtest_filter='*MillionDraws*'

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "library/exceptions.h"
#include "library/lecuyer.h"
#include "library/mersenne.h"
#include "library/rng.h"
#include "library/rng_truncated_auto.h"
#include "library/ziggurat.h"
#include "support/allocation_counter.h"
#include "support/expect_error.h"
#include "support/goodness_of_fit.h"
#include "support/scripted_rng.h"
#include "support/truncated_normal.h"

namespace {

using morvak_test::scripted_rng;
using morvak_test::truncated_normal_cdf;
using morvak_test::goodness::ks_test_pvalue;

constexpr double kInf = std::numeric_limits<double>::infinity();
const char* const kRtnormAuto =
    "double ZEVUVU::rng::rtnorm_auto(double, double, double, double)";

struct Region {
  const char* name;
  double mean, sd, lower, upper;
  bool lecuyer;  // draw from the multiple-stream generator, else the twister
};

// The two generators a region's draws come from, seeded alike.
struct seeded_generators {
  explicit seeded_generators(unsigned long seed) {
    twister.initialize(seed);
    const unsigned long state[6] = {seed % 4294967087UL, 1, 2, 3, 4, 5};
    streams.SetSeed(state);
  }
  ZEVUVU::mersenne twister;
  ZEVUVU::lecuyer streams;
};

// n draws of the region from a seed of its own; every draw must lie in it.
std::vector<double> draws_of(const Region& r, int n, unsigned long seed) {
  seeded_generators gens(seed);
  ZEVUVU::rng& g = r.lecuyer ? static_cast<ZEVUVU::rng&>(gens.streams) : gens.twister;
  std::vector<double> xs(static_cast<std::size_t>(n));
  for (double& x : xs) {
    x = g.rtnorm_auto(r.mean, r.sd, r.lower, r.upper);
    EXPECT_TRUE(x >= r.lower && x <= r.upper) << r.name << ": " << x;
  }
  return xs;
}

double ks_pvalue_of(const Region& r, const std::vector<double>& xs) {
  return ks_test_pvalue(xs, [&](double x) {
    return truncated_normal_cdf(x, r.mean, r.sd, r.lower, r.upper);
  });
}

// Each row reaches one method in one orientation (standardised bounds in the
// name): normal rejection, half-normal rejection, uniform rejection around
// the mean and in a tail, and exponential rejection on half-lines and
// intervals, far out included; then scaled and shifted regions.
const Region kRegions[] = {
    {"whole_line", 0, 1, -kInf, kInf, false},
    {"half_line_from_m2", 0, 1, -2, kInf, false},
    {"half_line_from_0", 0, 1, 0, kInf, false},
    {"half_line_from_0p3", 0, 1, 0.3, kInf, false},
    {"half_line_from_0p54", 0, 1, 0.54, kInf, false},
    {"half_line_from_1", 0, 1, 1, kInf, false},
    {"half_line_from_3", 0, 1, 3, kInf, true},
    {"half_line_from_8", 0, 1, 8, kInf, false},
    {"half_line_from_30", 0, 1, 30, kInf, false},
    {"half_line_to_m8", 0, 1, -kInf, -8, true},
    {"half_line_to_m0p2", 0, 1, -kInf, -0.2, false},
    {"half_line_to_1", 0, 1, -kInf, 1, false},
    {"wide_around_mean", 0, 1, -1, 2, false},
    {"short_around_mean", 0, 1, -0.5, 0.7, true},
    {"short_near_mean", 0, 1, 0.1, 0.9, false},
    {"long_near_mean", 0, 1, 0.1, 2.5, false},
    {"short_in_tail", 0, 1, 1.5, 1.9, false},
    {"long_in_tail", 0, 1, 1.5, 4, false},
    {"short_far_out", 0, 1, 8, 8.05, false},
    {"long_far_out", 0, 1, 8, 9, false},
    {"short_below_far_out", 0, 1, -30.02, -30, true},
    {"scaled_half_line", 1000, 0.01, 1000.05, kInf, false},
    {"scaled_interval", -3, 7, -20, 1, false},
    {"sampler_positive_response", -1.3, 0.8, 0, kInf, false},
    {"sampler_negative_response", 2.1, 1.7, -kInf, 0, true},
};

class RtnormAutoLaw : public ::testing::TestWithParam<Region> {};

TEST_P(RtnormAutoLaw, MatchesTheTruncatedNormal) {
  const Region& r = GetParam();
  unsigned long seed = 20240917;
  for (const char* p = r.name; *p; ++p) seed = seed * 31 + static_cast<unsigned char>(*p);
  const std::vector<double> xs = draws_of(r, 20000, seed);
  EXPECT_GT(ks_pvalue_of(r, xs), 1e-4) << r.name;
}

INSTANTIATE_TEST_SUITE_P(
    Regions, RtnormAutoLaw, ::testing::ValuesIn(kRegions),
    [](const ::testing::TestParamInfo<Region>& i) {
      return std::string(i.param.name);
    });

// The check above at this sample size tells the exact law from the faults
// that matter: the inversion of rtnorm, whose draws 8 standard deviations
// out pile up on a handful of values, and a tail law whose bound is off by
// 0.02 standard deviations.
TEST(RtnormAutoLawPower, DetectsAPiledUpTailAndAShiftedBound) {
  ZEVUVU::mersenne g;
  g.initialize(11);
  std::vector<double> piled(20000);
  for (double& x : piled) x = g.rtnorm(0, 1, 8, kInf);
  EXPECT_LT(ks_pvalue_of({"tail_8", 0, 1, 8, kInf, false}, piled), 1e-6);

  const std::vector<double> xs = draws_of({"tail_8", 0, 1, 8, kInf, false}, 20000, 12);
  EXPECT_LT(ks_pvalue_of({"shifted", 0, 1, 8.02, kInf, false}, xs), 1e-6);
}

// The half-line [0, infinity) of positive_normal, by the mean's place in
// standard deviations: normal rejection (mean inside), half-normal rejection
// (just below the bound, up to the switch at 0.54 sd), Robert's exponential
// rejection beyond, far out included; rows on each side of the switches.
// `lecuyer` draws from the concrete generator, whose uniforms are inlined
// (the sampler's path), otherwise through rng& on the twister.
const Region kHalfLines[] = {
    {"mean_far_inside", 3, 1, 0, kInf, true},
    {"mean_inside", 0.8, 2, 0, kInf, false},
    {"mean_just_inside", 1e-3, 1, 0, kInf, true},
    {"mean_on_the_bound", 0, 0.5, 0, kInf, false},
    {"mean_just_below", -0.2, 1, 0, kInf, true},
    {"mean_below_by_0p539", -0.539, 1, 0, kInf, true},
    {"mean_below_by_0p541", -0.541, 1, 0, kInf, false},
    {"mean_below_by_2", -2, 1, 0, kInf, true},
    {"mean_below_by_8", -80, 10, 0, kInf, true},
    {"mean_below_by_30", -0.3, 0.01, 0, kInf, false},
};

std::vector<double> positive_draws_of(const Region& r, int n, unsigned long seed) {
  seeded_generators gens(seed);
  ZEVUVU::rng& abstract = gens.twister;
  std::vector<double> xs(static_cast<std::size_t>(n));
  for (double& x : xs) {
    x = r.lecuyer ? ZEVUVU::INTERNAL::positive_normal(gens.streams, r.mean, r.sd)
                  : ZEVUVU::INTERNAL::positive_normal(abstract, r.mean, r.sd);
    EXPECT_GE(x, 0.0) << r.name;
  }
  return xs;
}

class PositiveNormalLaw : public ::testing::TestWithParam<Region> {};

TEST_P(PositiveNormalLaw, MatchesTheTruncatedNormal) {
  const Region& r = GetParam();
  unsigned long seed = 20251222;
  for (const char* p = r.name; *p; ++p) seed = seed * 31 + static_cast<unsigned char>(*p);
  EXPECT_GT(ks_pvalue_of(r, positive_draws_of(r, 20000, seed)), 1e-4) << r.name;
}

INSTANTIATE_TEST_SUITE_P(
    HalfLines, PositiveNormalLaw, ::testing::ValuesIn(kHalfLines),
    [](const ::testing::TestParamInfo<Region>& i) {
      return std::string(i.param.name);
    });

// The check at this size catches the faults the methods' meeting points
// invite: the ziggurat's sign dropped with the mean inside the region (a
// half-normal from the mean, leaving [0, mean) empty), and a law whose mean
// is off by a tenth of a standard deviation.
TEST(PositiveNormalLawPower, DetectsADroppedSignAndAShiftedMean) {
  const Region inside = {"inside", 0.3, 1, 0, kInf, true};
  ZEVUVU::mersenne g;
  g.initialize(4);
  std::vector<double> unsigned_draws(20000);
  for (double& x : unsigned_draws) x = 0.3 + ZEVUVU::INTERNAL::half_normal(g);
  EXPECT_LT(ks_pvalue_of(inside, unsigned_draws), 1e-6);

  const std::vector<double> xs = positive_draws_of(inside, 20000, 5);
  EXPECT_LT(ks_pvalue_of({"shifted", 0.4, 1, 0, kInf, false}, xs), 1e-6);
}

TEST(PositiveNormal, RefusesWhatRtnormAutoRefuses) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double mean, sd;
    const char* message;
  };
  const Case cases[] = {
      {0, 0, "Standard deviation not positive and finite"},
      {0, -2, "Standard deviation not positive and finite"},
      {0, kInf, "Standard deviation not positive and finite"},
      {0, nan, "Standard deviation not positive and finite"},
      {kInf, 1, "Mean not finite"},
      {-kInf, 1, "Mean not finite"},
      {nan, 1, "Mean not finite"},
  };
  scripted_rng g;
  for (const Case& c : cases) {
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg,
                        ZEVUVU::INTERNAL::positive_normal(g, c.mean, c.sd), "rng",
                        kRtnormAuto, c.message);
  }
  EXPECT_EQ(g.used(), 0u);
}

TEST(RtnormAutoLaw, DISABLED_MillionDrawsPerRegion) {
  for (const Region& r : kRegions) {
    const std::vector<double> xs = draws_of(r, 1000000, 777);
    const double p = ks_pvalue_of(r, xs);
    std::printf("%-28s KS p-value %.4f\n", r.name, p);
    EXPECT_GT(p, 1e-3) << r.name;
  }
  for (const Region& r : kHalfLines) {
    const std::vector<double> xs = positive_draws_of(r, 1000000, 778);
    const double p = ks_pvalue_of(r, xs);
    std::printf("positive_normal %-28s KS p-value %.4f\n", r.name, p);
    EXPECT_GT(p, 1e-3) << r.name;
  }
}

// Regions whose standardised bounds overflow, underflow or collapse: the
// draw stays in the region, on the bound the law concentrates at.
TEST(RtnormAuto, ExtremeRegionsStayInsideAtTheirNearBound) {
  struct Case {
    double mean, sd, lower, upper, expected;
  };
  const double next = std::nextafter(1.0, 2.0);
  const Case cases[] = {
      {0, 1, 1e300, kInf, 1e300},        // a = 1e300: a^2 overflows
      {-1e308, 1, 1e308, kInf, 1e308},   // lower - mean overflows
      {1e308, 1, -kInf, -1e308, -1e308}, // the mirror image
      {0, 1e-300, 1, 2, 1},              // 1e300 standard deviations out
      {0, 1, 1e12, 1e12 + 1, 1e12},      // far out: offsets below an ulp
  };
  ZEVUVU::mersenne g;
  g.initialize(3);
  for (const Case& c : cases) {
    for (int i = 0; i < 100; ++i) {
      EXPECT_EQ(g.rtnorm_auto(c.mean, c.sd, c.lower, c.upper), c.expected)
          << c.lower << " " << c.upper;
    }
  }
  // An interval one ulp wide: either end, nothing outside.
  for (int i = 0; i < 100; ++i) {
    const double x = g.rtnorm_auto(0, 1, 1, next);
    EXPECT_TRUE(x == 1.0 || x == next) << x;
  }
}

TEST(RtnormAuto, EqualBoundsReturnTheBoundWithoutDrawing) {
  scripted_rng g;
  EXPECT_EQ(g.rtnorm_auto(0, 1, 0.25, 0.25), 0.25);
  EXPECT_EQ(g.rtnorm_auto(5, 2, -40, -40), -40);
  EXPECT_EQ(g.used(), 0u);
}

TEST(RtnormAuto, RefusesInvalidArgumentsBeforeDrawing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double mean, sd, lower, upper;
    const char* message;
  };
  const Case cases[] = {
      {0, 0, -1, 1, "Standard deviation not positive and finite"},
      {0, -1, -1, 1, "Standard deviation not positive and finite"},
      {0, kInf, -1, 1, "Standard deviation not positive and finite"},
      {0, nan, -1, 1, "Standard deviation not positive and finite"},
      {kInf, 1, -1, 1, "Mean not finite"},
      {nan, 1, -1, 1, "Mean not finite"},
      {0, 1, 2, 1, "Truncation bound not logically consistent"},
      {0, 1, nan, 1, "Truncation bound not logically consistent"},
      {0, 1, 0, nan, "Truncation bound not logically consistent"},
      {0, 1, kInf, kInf, "Truncation bound not logically consistent"},
      {0, 1, -kInf, -kInf, "Truncation bound not logically consistent"},
  };
  scripted_rng g;
  for (const Case& c : cases) {
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg,
                        g.rtnorm_auto(c.mean, c.sd, c.lower, c.upper), "rng",
                        kRtnormAuto, c.message);
  }
  EXPECT_EQ(g.used(), 0u);
}

// The model-fit sampler calls this for every latent variable: no region may
// allocate.
TEST(RtnormAuto, AllocatesNothing) {
  ZEVUVU::mersenne g;
  g.initialize(8);
  double sink = 0;
  const long allocations = morvak_test::allocations_during([&] {
    for (int i = 0; i < 200; ++i) {
      for (const Region& r : kRegions) sink += g.rtnorm_auto(r.mean, r.sd, r.lower, r.upper);
      for (const Region& r : kHalfLines)
        sink += ZEVUVU::INTERNAL::positive_normal(g, r.mean, r.sd);
    }
  });
  EXPECT_EQ(allocations, 0);
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
