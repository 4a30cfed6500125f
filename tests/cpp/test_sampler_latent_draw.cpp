// The Gibbs sampler's latent draw: the response picks the half-line (or
// none), on the concrete stream type of the subject blocks.
#include "sampler/gibbs/latent_draw.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "library/lecuyer.h"
#include "sampler/gibbs/block_stream.h"
#include "sampler/shared/response_coding.h"
#include "support/goodness_of_fit.h"
#include "support/truncated_normal.h"

namespace {

using mvk::response_value;
constexpr double kInf = std::numeric_limits<double>::infinity();

struct LatentCase {
  const char* name;
  response_value y;
  double mean, sd;
  double lower, upper;  // the region the law is truncated to
};

// Each response on both sides of its bound, a missing response unrestricted.
const LatentCase kCases[] = {
    {"one_mean_inside", response_value::one, 0.7, 1.3, 0, kInf},
    {"one_mean_outside", response_value::one, -1.1, 0.9, 0, kInf},
    {"zero_mean_inside", response_value::zero, -0.4, 1.0, -kInf, 0},
    {"zero_mean_outside", response_value::zero, 0.3, 0.5, -kInf, 0},
    {"zero_mean_far_outside", response_value::zero, 6.0, 1.0, -kInf, 0},
    {"missing", response_value::missing, 0.6, 2.0, -kInf, kInf},
};

class LatentDraw : public ::testing::TestWithParam<LatentCase> {};

TEST_P(LatentDraw, FollowsTheTruncatedConditional) {
  const LatentCase& c = GetParam();
  const unsigned long seed[6] = {91, 92, 93, 94, 95, 96};
  ZEVUVU::lecuyer::SetPackageSeed(seed);
  mvk::block_stream gen;
  std::vector<double> xs(20000);
  for (double& x : xs) {
    x = mvk::draw_latent(gen, c.y, c.mean, c.sd);
    ASSERT_TRUE(x >= c.lower && x <= c.upper) << c.name << ": " << x;
  }
  const double p = morvak_test::goodness::ks_test_pvalue(xs, [&](double x) {
    return morvak_test::truncated_normal_cdf(x, c.mean, c.sd, c.lower, c.upper);
  });
  EXPECT_GT(p, 1e-4) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Responses, LatentDraw, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LatentCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
