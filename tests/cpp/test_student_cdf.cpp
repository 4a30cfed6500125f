// Distribution function of Student's t for a fixed df, against R's pt.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "library/distributions.h"
#include "library/student_cdf.h"
#include "support/expect_error.h"

using namespace ZEVUVU;

namespace {

TEST(StudentCdf, MatchesRsPtFarIntoTheTails) {
  // R: pt(x, df) with 17 significant digits.
  struct Case {
    double df, x, p;
  };
  const Case cases[] = {
      {0.5, -1e6, 0.00032070097541419889},  {0.5, -3, 0.18365407799297176},
      {0.5, 0.25, 0.56544011515757453},     {1, -1e10, 3.1830988618379065e-11},
      {1, -1, 0.24999999999999978},         {1, 2, 0.85241638234956674},
      {2.5, -40, 7.0978171452466926e-05},   {7.3, -200, 3.2193809267235925e-15},
      {7.3, -60, 2.099807445143806e-11},    {7.3, -5, 0.00069138718965673},
      {7.3, -0.5, 0.31589676340222078},     {7.3, 0.5, 0.68410323659777927},
      {7.3, 3, 0.99050972448843333},        {9.3, -10, 1.3953159267243283e-06},
      {30, -8, 3.1329112378503861e-09},     {30, 1.7, 0.95026106220574158},
  };
  for (const Case& c : cases) {
    const student_cdf t(c.df);
    EXPECT_NEAR(t(c.x), c.p, 1e-12 * c.p) << "df " << c.df << ", x " << c.x;
  }
}

TEST(StudentCdf, LimitsZeroAndNaN) {
  const student_cdf t(7.3);
  EXPECT_EQ(t(-std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_EQ(t(std::numeric_limits<double>::infinity()), 1.0);
  EXPECT_EQ(t(-1e300), 0.0);
  EXPECT_NEAR(t(0.0), 0.5, 1e-14);
  EXPECT_TRUE(std::isnan(t(std::nan(""))));
  EXPECT_EQ(t.df(), 7.3);
}

TEST(StudentCdf, LargeDegreesOfFreedomFallBackToPt) {
  // The series needs more terms than it has from a few tens of degrees of
  // freedom on; each evaluation then is pt's.
  const student_cdf t(5000);
  for (double x : {-7.0, -1.5, 0.3, 4.0}) EXPECT_EQ(t(x), pt(x, 5000)) << x;
}

TEST(StudentCdf, RefusesNonPositiveDegreesOfFreedom) {
  for (double df : {0.0, -1.0, std::nan("")}) {
    zevuvu_test::expect_zevuvu_error<zevuvu_invalid_arg>(
        [&] { student_cdf t(df); }, "student_cdf",
        "ZEVUVU::student_cdf::student_cdf(double)", "df <= 0");
  }
}

}  // namespace
