// The ziggurat draws: the layer tables form a ziggurat of the density, and
// the normal, half-normal, exponential and normal-tail draws follow their
// laws (Kolmogorov-Smirnov with fixed seeds, on both generators).
#include "library/ziggurat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "library/lecuyer.h"
#include "library/mersenne.h"
#include "support/goodness_of_fit.h"
#include "support/truncated_normal.h"

namespace {

using namespace ZEVUVU::INTERNAL;
using morvak_test::goodness::ks_test_pvalue;
using morvak_test::goodness::normal_cdf;

// Every layer has the area of the base layer (the rectangle under f(r) plus
// the tail beyond r), the layers shrink upwards, and the top layer closes at
// the mode. A wrong tail start, tail area or recurrence breaks one of these.
template <int N, typename Density>
void expect_ziggurat(const ziggurat_layers<N>& z, Density f, double tail) {
  EXPECT_EQ(z.x[1], z.r);
  EXPECT_NEAR(z.area, z.r * f(z.r) + tail, 1e-15);
  EXPECT_NEAR(z.x[0] * f(z.r), z.area, 1e-15);
  for (int i = 1; i < N - 1; ++i) {
    EXPECT_GT(z.x[i], z.x[i + 1]) << "layer " << i;
    EXPECT_NEAR(z.x[i] * (f(z.x[i + 1]) - f(z.x[i])), z.area, 1e-12 * z.area)
        << "layer " << i;
  }
  EXPECT_EQ(z.x[N], 0.0);
  EXPECT_EQ(z.f[N], 1.0);
  EXPECT_NEAR(f(z.x[N - 1]) + z.area / z.x[N - 1], 1.0, 1e-10);
}

TEST(Ziggurat, NormalLayersFormAZiggurat) {
  const double r = normal_ziggurat().r;
  // Integral of exp(-x^2 / 2) beyond r.
  const double tail = std::sqrt(2 * std::acos(-1.0)) * (1 - normal_cdf(r));
  expect_ziggurat(normal_ziggurat(), [](double x) { return std::exp(-0.5 * x * x); },
                  tail);
}

TEST(Ziggurat, ExponentialLayersFormAZiggurat) {
  const double r = exponential_ziggurat().r;
  expect_ziggurat(exponential_ziggurat(), [](double x) { return std::exp(-x); },
                  std::exp(-r));
}

struct DrawCase {
  const char* name;
  std::function<double(ZEVUVU::rng&)> draw;
  std::function<double(double)> cdf;
};

class ZigguratLaw : public ::testing::TestWithParam<DrawCase> {};

// 200000 draws per case and generator: the wedges and the tail together
// carry about 1% of the mass, so a fault in either shifts the distribution
// function by far more than the test's resolution of about 0.4%.
TEST_P(ZigguratLaw, FollowsItsDistribution) {
  const DrawCase& c = GetParam();
  ZEVUVU::mersenne twister;
  twister.initialize(97531);
  ZEVUVU::lecuyer streams;
  const unsigned long state[6] = {97531, 2, 3, 4, 5, 6};
  streams.SetSeed(state);
  for (ZEVUVU::rng* g : {static_cast<ZEVUVU::rng*>(&twister),
                         static_cast<ZEVUVU::rng*>(&streams)}) {
    std::vector<double> xs(200000);
    for (double& x : xs) x = c.draw(*g);
    EXPECT_GT(ks_test_pvalue(xs, c.cdf), 1e-4) << c.name;
  }
}

double normal_tail_start() { return normal_ziggurat().r; }

INSTANTIATE_TEST_SUITE_P(
    Draws, ZigguratLaw,
    ::testing::Values(
        DrawCase{"normal", [](ZEVUVU::rng& g) { return standard_normal(g); },
                 [](double x) { return normal_cdf(x); }},
        DrawCase{"half_normal", [](ZEVUVU::rng& g) { return half_normal(g); },
                 [](double x) { return x <= 0 ? 0.0 : 2 * normal_cdf(x) - 1; }},
        DrawCase{"exponential",
                 [](ZEVUVU::rng& g) { return standard_exponential(g); },
                 [](double x) { return x <= 0 ? 0.0 : -std::expm1(-x); }},
        DrawCase{"normal_tail",
                 [](ZEVUVU::rng& g) { return normal_tail(g, normal_tail_start()); },
                 [](double x) {
                   return morvak_test::truncated_normal_cdf(
                       x, 0, 1, normal_tail_start(), INFINITY);
                 }}),
    [](const ::testing::TestParamInfo<DrawCase>& i) {
      return std::string(i.param.name);
    });

// The draws beyond the base rectangle come from the tail routine: their
// share and their law are those of the normal beyond r. 4e6 normals give
// about 2300 such draws.
TEST(Ziggurat, NormalDrawsReachTheTailWithItsProbability) {
  ZEVUVU::mersenne g;
  g.initialize(4242);
  const double r = normal_tail_start();
  const int n = 4000000;
  std::vector<double> beyond;
  for (int i = 0; i < n; ++i) {
    const double z = std::fabs(standard_normal(g));
    if (z > r) beyond.push_back(z);
  }
  const double p = 2 * (1 - normal_cdf(r));
  const double sd = std::sqrt(n * p * (1 - p));
  EXPECT_NEAR(static_cast<double>(beyond.size()), n * p, 4 * sd);
  EXPECT_GT(ks_test_pvalue(beyond,
                           [r](double x) {
                             return morvak_test::truncated_normal_cdf(x, 0, 1, r,
                                                                      INFINITY);
                           }),
            1e-4);
}

}  // namespace
