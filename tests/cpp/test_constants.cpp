// The library's constants against their definitions, so that a wrong digit
// shows: exact where the value is a power of two or a doubling, else within
// one ulp of the value the C library computes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "library/constants.h"
#include "support/ulps.h"

using namespace ZEVUVU;
using morvak_test::ulps;

namespace {

TEST(Constants, ExactValues) {
  EXPECT_EQ(kTwoPi, 2 * kPi);
  EXPECT_EQ(kDoubleEpsilon, DBL_EPSILON);
  EXPECT_EQ(kHalfEpsilon, DBL_EPSILON / 2);
}

TEST(Constants, AgreeWithTheirDefinitions) {
  struct Case {
    const char* name;
    double constant;
    double definition;
  };
  const Case cases[] = {
      {"pi", kPi, std::acos(-1.0)},
      {"sqrt 2", kSqrt2, std::sqrt(2.0)},
      {"1 / sqrt(2 pi)", kOneOverSqrt2Pi, 1 / std::sqrt(2 * kPi)},
      {"ln sqrt(2 pi)", kLnSqrt2Pi, 0.5 * std::log(2 * kPi)},
      {"ln sqrt(pi / 2)", kLnSqrtPiOver2, 0.5 * std::log(kPi / 2)},
      {"ln DBL_MIN", kLnDoubleMin, std::log(DBL_MIN)},
  };
  for (const Case& c : cases) EXPECT_LE(ulps(c.constant, c.definition), 1) << c.name;
}

}  // namespace
