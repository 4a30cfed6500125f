// Densities and distribution functions of the common families, against R's
// own functions (tests/cpp/reference/distribution_family.inc) and on the
// boundaries of their parameter checks and supports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "library/distributions.h"
#include "library/matrix.h"
#include "support/expect_error.h"

using namespace ZEVUVU;

namespace {

struct reference_case {
  const char* name;
  double x, a, b, expected;
};

const reference_case reference_cases[] = {
#include "reference/distribution_family.inc"
};

// Agreement with R, as measured: |value - R| <= relative * |R| + absolute.
struct tolerance {
  double relative, absolute;
};

// Densities evaluate exp of a logarithm of up to several hundred, which
// turns the logarithm's last-place rounding into ~1e-13 relative error
// (measured 7e-14 on this grid). Distribution functions formed as
// complements (1 - exp, 1 - pgamma, 1 - pbeta) keep an absolute, not a
// relative, accuracy in the far lower tail; R computes those with expm1 and
// other algorithms (TOMS 708 for the incomplete beta, Morten Welinder's
// pgamma), so agreement there is stated in absolute terms.
constexpr tolerance density_tolerance{1e-12, 0};
constexpr tolerance distribution_tolerance{1e-10, 1e-15};

double evaluate(const reference_case& c, tolerance* allowed) {
  const std::string name = c.name;
  *allowed = density_tolerance;
  if (name == "dweibull") return dweibull(c.x, c.a, c.b);
  if (name == "dlogis") return dlogis(c.x, c.a, c.b);
  if (name == "dexp") return dexp(c.x, c.a);
  if (name == "dgamma") return dgamma(c.x, c.a, c.b);
  if (name == "dchisq") return dchisq(c.x, c.a);
  if (name == "dt") return dt(c.x, c.a);
  if (name == "df") return df(c.x, c.a, c.b);
  if (name == "dbinom") return dbinom(c.x, c.a, c.b);
  if (name == "dnbinom") return dnbinom(c.x, c.a, c.b);
  if (name == "dbeta") return dbeta(c.x, c.a, c.b);
  if (name == "dt1") return dt1(c.x, c.a, c.b, 7.3);
  // The Lanczos log-factorial holds about ten significant digits.
  *allowed = {1e-9, 0};
  if (name == "dpois") return dpois(static_cast<int>(c.x), c.a);
  *allowed = distribution_tolerance;
  if (name == "pweibull") return pweibull(c.x, c.a, c.b);
  if (name == "plogis") return plogis(c.x, c.a, c.b);
  if (name == "pexp") return pexp(c.x, c.a);
  if (name == "pgamma") return pgamma(c.x, c.a, c.b);
  if (name == "pchisq") return pchisq(c.x, c.a);
  if (name == "ppois") return ppois(c.x, c.a);
  if (name == "pbeta") return pbeta(c.x, c.a, c.b);
  if (name == "pt") return pt(c.x, c.a);
  if (name == "pf") return pf(c.x, c.a, c.b);
  if (name == "pbinom") return pbinom(c.x, c.a, c.b);
  if (name == "pnbinom") return pnbinom(c.x, c.a, c.b);
  // Wilson-Hilferty approximation for shapes above 1000.
  *allowed = {1e-3, 1e-6};
  if (name == "pgamma_large_shape") return pgamma(c.x, c.a, c.b);
  ADD_FAILURE() << "no function for reference case " << name;
  return NAN;
}

}  // namespace

TEST(DistributionFamily, AgreesWithR) {
  for (const reference_case& c : reference_cases) {
    tolerance allowed{};
    const double value = evaluate(c, &allowed);
    EXPECT_LE(std::fabs(value - c.expected),
              allowed.relative * std::fabs(c.expected) + allowed.absolute)
        << c.name << "(" << c.x << ", " << c.a << ", " << c.b << ") = " << value
        << ", R gives " << c.expected;
  }
}

TEST(DistributionFamily, SupportBoundaries) {
  const struct {
    const char* what;
    double value, expected;
  } cases[] = {
      {"dunif inside", dunif(2, 1, 2), 1},
      {"punif above", punif(3, 1, 2), 1},
      {"punif below", punif(1, 1, 2), 0},
      {"dexp negative", dexp(-1, 2), 0},
      {"pexp zero", pexp(0, 2), 0},
      {"dgamma zero shape 1", dgamma(0, 1, 2), 0.5},
      {"dgamma zero shape 2", dgamma(0, 2, 1), 0},
      {"dweibull negative", dweibull(-1, 2, 1), 0},
      {"pweibull zero", pweibull(0, 2, 1), 0},
      {"dbinom 3 of 10", dbinom(3, 10, 0.5), 0.1171875},
      {"dbinom rounds x", dbinom(2.4, 10, 0.5), dbinom(2, 10, 0.5)},
      {"dbinom empty", dbinom(0, 0, 0.3), 1},
      {"dbinom p = 0", dbinom(0, 5, 0), 1},
      {"pbinom all", pbinom(10, 10, 0.3), 1},
      {"pbinom below", pbinom(-1, 10, 0.3), 0},
      {"ppois 0 at 1", ppois(0, 1), std::exp(-1.0)},
      {"ppois negative", ppois(-0.5, 3), 0},
      {"pt centre", pt(0, 3), 0.5},
      {"pbeta zero", pbeta(0, 2, 3), 0},
      {"pbeta one", pbeta(1, 2, 3), 1},
      {"pbeta symmetric", pbeta(0.5, 2, 2), 0.5},
      {"pgamma far right", pgamma(1e9 * 2 * 3, 3, 2), 1},
      {"pnbinom below", pnbinom(-1, 2, 0.5), 0},
      {"df zero", df(0, 2, 3), 0},
      {"pf zero", pf(0, 2, 3), 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.value, c.expected, 1e-15) << c.what;
  EXPECT_NEAR(dpois(0, 2.5), std::exp(-2.5), 1e-10);
}

TEST(DistributionFamily, IdentitiesBetweenFamilies) {
  for (double x : {0.1, 1.0, 4.0, 11.0}) {
    EXPECT_NEAR(dgamma(x, 1, 3), dexp(x, 1.0 / 3), 1e-15 * dexp(x, 1.0 / 3));
    // Chi-square with 2 degrees of freedom is the exponential of mean 2.
    EXPECT_NEAR(dchisq(x, 2), std::exp(-x / 2) / 2, 1e-14 * std::exp(-x / 2));
    EXPECT_NEAR(pchisq(x, 2), -std::expm1(-x / 2), 1e-14);
    EXPECT_NEAR(pt(-x, 4), 1 - pt(x, 4), 1e-15);
    EXPECT_NEAR(pf(x, 5, 5e5), pchisq(5 * x, 5), 0);
    EXPECT_NEAR(pt(x, 5e5), pnorm2(x * (1 - 1 / 2e6) / std::sqrt(1 + 2 * x * x / 2e6), true, false), 0);
    EXPECT_NEAR(lndt1(x, 0.5, 2, 7.3), std::log(dt1(x, 0.5, 2, 7.3)), 1e-14);
    EXPECT_NEAR(lndlogis(x, 1, 2), std::log(dlogis(x, 1, 2)), 1e-14);
    EXPECT_NEAR(lndbeta1(x / 12, 2, 3), std::log(dbeta(x / 12, 2, 3)), 1e-13);
  }
  EXPECT_NEAR(pgamma(1500, 1500, 1),
              pnorm(3 * std::sqrt(1500.0) * (1 + 1 / 13500.0 - 1), 0, 1), 0);
}

TEST(DistributionFamily, ParameterErrors) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  (void)nan;
  const struct {
    const char* function;
    const char* message;
    double (*call)();
  } cases[] = {
      {"double ZEVUVU::dunif(const double&, const double&, const double&)", "b <= a",
       [] { return dunif(1, 2, 2); }},
      {"double ZEVUVU::punif(const double&, const double&, const double&)", "b <= a",
       [] { return punif(1, 3, 2); }},
      {"double ZEVUVU::dexp(const double&, const double&)", "scale <= 0",
       [] { return dexp(1, 0); }},
      {"double ZEVUVU::pexp(const double&, const double&)", "scale <= 0",
       [] { return pexp(1, -1); }},
      {"double ZEVUVU::dweibull(const double&, const double&, const double&)",
       "shape or scale <= 0", [] { return dweibull(1, 0, 1); }},
      {"double ZEVUVU::pweibull(const double&, const double&, const double&)",
       "shape or scale <= 0", [] { return pweibull(1, 1, -1); }},
      {"double ZEVUVU::dlogis(const double&, const double&, const double&)",
       "scale <= 0", [] { return dlogis(1, 0, 0); }},
      {"double ZEVUVU::lndlogis(const double&, const double&, const double&)",
       "scale <= 0", [] { return lndlogis(1, 0, -2); }},
      {"double ZEVUVU::plogis(const double&, const double&, const double&)",
       "scale <= 0", [] { return plogis(1, 0, 0); }},
      {"double ZEVUVU::dgamma(const double&, const double&, const double&)",
       "shape or scale <= 0", [] { return dgamma(1, 0, 1); }},
      {"double ZEVUVU::dgamma(const double&, const double&, const double&)",
       "x == 0 and shape < 1", [] { return dgamma(0, 0.5, 1); }},
      {"double ZEVUVU::pgamma(double, const double&, const double&)",
       "alph or scale <= 0", [] { return pgamma(1, 1, 0); }},
      {"double ZEVUVU::dt(const double&, const double&)", "n <= 0",
       [] { return dt(1, 0); }},
      {"double ZEVUVU::pt(const double&, const double&)", "n <= 0",
       [] { return pt(1, -3); }},
      {"double ZEVUVU::df(const double&, const double&, const double&)",
       "m or n <= 0", [] { return df(1, 0, 2); }},
      {"double ZEVUVU::pf(const double&, const double&, const double&)",
       "n1 or n2 <= 0", [] { return pf(1, 2, 0); }},
      {"double ZEVUVU::dbeta(const double&, const double&, const double&)",
       "x not in [0,1]", [] { return dbeta(1.5, 2, 2); }},
      {"double ZEVUVU::dbeta(const double&, const double&, const double&)", "a < 0",
       [] { return dbeta(0.5, -1, 2); }},
      {"double ZEVUVU::lndbeta1(const double&, const double&, const double&)",
       "b < 0", [] { return lndbeta1(0.5, 1, -2); }},
      {"double ZEVUVU::pbeta(const double&, const double&, const double&)",
       "pin or qin <= 0", [] { return pbeta(0.5, 0, 2); }},
      {"double ZEVUVU::dbinom(const double&, const double&, const double&)",
       "p not in [0,1]", [] { return dbinom(1, 3, 1.5); }},
      {"double ZEVUVU::pbinom(const double&, const double&, const double&)",
       "floor(n + 0.5) <= 0 or p < 0 or p > 1", [] { return pbinom(1, 0.4, 0.5); }},
      {"double ZEVUVU::dnbinom(const double&, const double&, const double&)",
       "p not in [0,1] or n <= 0", [] { return dnbinom(1, 0, 0.5); }},
      {"double ZEVUVU::pnbinom(const double&, const double&, const double&)",
       "n <= 0 or p not in (0,1)", [] { return pnbinom(1, 2, 1); }},
      {"double ZEVUVU::dpois(const int&, const double&)", "x < 0",
       [] { return dpois(-1, 2); }},
      {"double ZEVUVU::dpois(const int&, const double&)", "x < 0",
       [] { return dpois(-1, 0); }},
      {"double ZEVUVU::dpois(const int&, const double&)", "lambda <= 0",
       [] { return dpois(1, 0); }},
      {"double ZEVUVU::ppois(const double&, const double&)", "lambda <= 0",
       [] { return ppois(1, 0); }},
  };
  for (const auto& c : cases)
    expect_zevuvu_error<zevuvu_invalid_arg>(c.call, "distributions", c.function,
                                            c.message);
}

TEST(DistributionFamily, MatrixFormsRepeatTheScalarValue) {
  const Matrix<double> g = pgamma(2, 2, 1.0, 2.0, 1.0);
  ASSERT_EQ(g.rows(), 2);
  ASSERT_EQ(g.cols(), 2);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(g[k], pgamma(1.0, 2.0, 1.0));
  const Matrix<double> p = dpois(1, 3, 2.9, 1.5);  // x truncated to 2
  for (int k = 0; k < 3; ++k) EXPECT_EQ(p[k], dpois(2, 1.5));

  expect_zevuvu_error<zevuvu_invalid_arg>(
      [] { return dbinom(0, 3, 1.0, 3.0, 0.5); }, "distributions",
      "ZEVUVU::Matrix<double> ZEVUVU::dbinom(const int&, const int&, const double&, "
      "const double&, const double&)",
      "Tried to create matrix of size <= 0");
  // A parameter error of the scalar function surfaces from the first element.
  expect_zevuvu_error<zevuvu_invalid_arg>(
      [] { return dexp(2, 2, 1.0, -1.0); }, "distributions",
      "double ZEVUVU::dexp(const double&, const double&)", "scale <= 0");
}

// The logistic density divides by scale (1 + e)^2: the square is formed
// first. At these points multiplying scale by (1 + e) twice rounds to a
// neighbouring double.
TEST(DistributionFamily, LogisticDensitySquaresBeforeScaling) {
  const struct {
    double x, location, scale, expected;
  } cases[] = {
      {-3, 0.2, 0.7, 0.01447497873426792},
      {-3, 0.2, 1.3, 0.055708514611608091},
      {-2.9588999999999999, 0.2, 3, 0.063917663295983501},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dlogis(c.x, c.location, c.scale), c.expected) << c.x << ", " << c.scale;
}

// Only a shape whose element count, the int product rows * cols, is below
// one is refused by the overload itself; other impossible shapes reach the
// matrix constructor and fail there.
TEST(DistributionFamily, MatrixFormsLeaveOtherBadShapesToTheMatrix) {
  const std::string sig =
      "ZEVUVU::Matrix<double> ZEVUVU::dexp(const int&, const int&, const double&, "
      "const double&)";
  // 65536 * 65536 wraps to 0.
  const int refused[][2] = {{0, 3}, {3, 0}, {-1, 2}, {65536, 65536}};
  for (const auto& s : refused)
    expect_zevuvu_error<zevuvu_invalid_arg>(
        [&] { return dexp(s[0], s[1], 1.0, 2.0); }, "distributions", sig,
        "Tried to create matrix of size <= 0");
  const std::string constructor =
      "ZEVUVU::Matrix<T>::Matrix(const int&, const int&, const bool&, const T&) "
      "[with T = double]";
  // (-2) * (-3) = 6.
  expect_zevuvu_error<zevuvu_invalid_arg>([] { return dexp(-2, -3, 1.0, 2.0); },
                                          "matrix", constructor, "Rows or cols < 0");
  // 5 * 10^9 wraps to 705032704.
  expect_zevuvu_error<zevuvu_alloc_error>(
      [] { return dexp(5, 1000000000, 1.0, 2.0); }, "matrix", constructor,
      "Matrix of 5 x 1000000000 elements exceeds the limit of 1073741824 elements");
}

// A huge first shape puts the log of the finite sum's leading term far
// below the int range of its DBL_MIN scaling count: the probability is 0.
TEST(DistributionFamily, IncompleteBetaWithAHugeShapeUnderflowsToZero) {
  EXPECT_EQ(pbeta(1e-3, 1e13, 2), 0.0);
  EXPECT_EQ(pbeta(0.5, 1e13, 3.5), 0.0);
  EXPECT_EQ(pbeta(0.999, 2, 1e13), 1.0);
}

// NaN arguments pass the parameter checks and must give NaN: the loops of the
// incomplete gamma and beta ratios never meet their stopping tests on NaN.
TEST(DistributionFamily, NanArgumentsGiveNanWithoutLooping) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(pgamma(nan, 2, 1)));
  EXPECT_TRUE(std::isnan(pgamma(3, nan, 1)));
  EXPECT_TRUE(std::isnan(pgamma(3, 2, nan)));
  EXPECT_TRUE(std::isnan(pbeta(nan, 2, 3)));
  EXPECT_TRUE(std::isnan(pbeta(0.3, nan, 3)));
  EXPECT_TRUE(std::isnan(pbeta(0.3, 2, nan)));
  EXPECT_TRUE(std::isnan(pt(1, nan)));
  EXPECT_TRUE(std::isnan(pchisq(nan, 3)));
  EXPECT_TRUE(std::isnan(ppois(2, nan)));
  EXPECT_TRUE(std::isnan(pf(1, nan, 3)));
}

TEST(DistributionFamily, InfiniteBetaShapesPutTheMassAtAnEnd) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(pbeta(0.4, inf, 2), 0);
  EXPECT_EQ(pbeta(0.4, 2, inf), 1);
  EXPECT_TRUE(std::isnan(pbeta(0.4, inf, inf)));
}
