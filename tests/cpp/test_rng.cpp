// Univariate and matrix-filling variate methods of rng: argument checks,
// the exact order and number of uniforms each method consumes, the
// per-generator normal-pair cache, and goodness of fit of every method
// against its exact distribution (fixed seeds, so every p-value is a fixed
// number).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "library/exceptions.h"
#include "library/lecuyer.h"
#include "library/matrix.h"
#include "library/mersenne.h"
#include "library/rng.h"
#include "support/expect_error.h"
#include "support/goodness_of_fit.h"
#include "support/scripted_rng.h"

namespace {

using ZEVUVU::Matrix;
using ZEVUVU::mersenne;
using ZEVUVU::rng;
using morvak_test::scripted_rng;
namespace gof = morvak_test::goodness;

// NaN compares false with everything, so a plain check such as alpha <= 0 lets it through, and
// infinity passes it as well. The refusal tests therefore try both values and not just one of
// them.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Equal seeds give equal streams, so a test can set two generators side by side and expect
// bit-equal draws. The generator is returned by value, which relies on a copy carrying the whole
// state; the copy tests further down check that.
mersenne seeded(unsigned long seed) {
  mersenne g;
  g.initialize(seed);
  return g;
}

// Checks that call raises zevuvu_invalid_arg from file "rng" in function
// `function` with `message` (the line number is not pinned).
void expect_invalid_arg(const std::function<void()>& call,
                        const std::string& function,
                        const std::string& message) {
  // The signature is compared as well as the message, so a case also pins which method raised the
  // error when one method draws through another.
  expect_zevuvu_error<ZEVUVU::zevuvu_invalid_arg>(call, "rng", function,
                                                  message);
}

// The polar method run on the standard library's MT19937 with the same
// mapping of words to (0, 1): the normals a seeded generator must give.
std::vector<double> polar_normals(std::uint32_t seed, std::size_t count) {
  // The word w becomes (w + 0.5) / 2^32, which runs from 2^-33 to 1 - 2^-33, so neither 0 nor 1
  // can occur. The tests compare these normals with EXPECT_EQ, so the arithmetic here has to round
  // exactly as the generator's does.
  std::mt19937 engine(seed);
  auto u = [&engine] { return (static_cast<double>(engine()) + 0.5) / 4294967296.0; };
  std::vector<double> out;
  while (out.size() < count) {
    double x1;
    double x2;
    double w;
    do {
      // x1 takes the first uniform of a pair and x2 the second. Swapping them would swap the two
      // normals of each pair and break every exact comparison.
      x1 = 2.0 * u() - 1.0;
      x2 = 2.0 * u() - 1.0;
      // A point on or outside the unit circle would make the square root below take a negative or
      // zero argument, and w = 0 would take the logarithm of 0 and divide by 0. Both are redrawn
      // as a whole pair.
      w = x1 * x1 + x2 * x2;
    } while (w >= 1.0 || w == 0.0);
    const double y = std::sqrt(-2.0 * std::log(w) / w);
    out.push_back(x1 * y);
    out.push_back(x2 * y);
  }
  // Normals are made in pairs, so an odd count leaves one too many: a count of 5 makes 6 and the
  // last is dropped. The values already made do not depend on count, so a longer request starts
  // with the same numbers as a shorter one.
  out.resize(count);
  return out;
}

// Polar factor for the pair (x1, x2).
double polar_factor(double x1, double x2) {
  // Only the squares enter, so the signs of x1 and x2 do not matter: (0.5, 0.5) and (0.5, -0.5)
  // both give w = 0.5 and a factor of about 1.665. The pair must have 0 < w < 1, as an accepted
  // pair does.
  const double w = x1 * x1 + x2 * x2;
  return std::sqrt(-2.0 * std::log(w) / w);
}

// The other scripted tests lean on this behaviour: a method that draws more uniforms than its
// script holds must not pass unnoticed. The one value goes to runif, so rexp finds the script
// empty; the exception is caught inside, and the recorded failure has to contain "exhausted".
TEST(ScriptedRng, RunningOutOfUniformsFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        morvak_test::scripted_rng g{0.5};
        g.runif();
        EXPECT_THROW(g.rexp(1.0), morvak_test::script_exhausted);
      },
      "exhausted");
}

// ===========================================================================
// Normal-pair cache
// ===========================================================================

TEST(RngNormalCache, SeededGeneratorGivesTheSameNormalsWhateverRanBefore) {
  // Four normals are two complete pairs, so the first generator ends this loop with nothing
  // cached. Its fifth value, checked at the end of the test, has to open a third pair.
  const std::vector<double> expected = polar_normals(123, 4);
  mersenne first = seeded(123);
  for (double e : expected) EXPECT_EQ(first.rnorm1(), e);

  // Another generator left holding the partner of its last pair must not
  // leak it into a freshly seeded one.
  mersenne other = seeded(9);
  // One normal out of a pair is taken, so the partner is still waiting when the next generator is
  // seeded.
  other.rnorm1();
  mersenne again = seeded(123);
  for (double e : expected) EXPECT_EQ(again.rnorm1(), e);
  // The generator that was used first is unaffected as well.
  EXPECT_EQ(first.rnorm1(), polar_normals(123, 5)[4]);
}

// Both scripts give w = 0.5 and so the same factor y, but the partners differ in sign. With a
// cache shared between generators, b's first call would return a's partner -0.5 * y and consume no
// uniform, which the value and the count both expose.
TEST(RngNormalCache, PairsComeFromOneGeneratorOnly) {
  scripted_rng a{0.75, 0.25};  // x1 = 0.5, x2 = -0.5
  scripted_rng b{0.75, 0.75};  // x1 = 0.5, x2 = 0.5
  const double y = polar_factor(0.5, 0.5);
  EXPECT_EQ(a.rnorm1(), 0.5 * y);
  EXPECT_EQ(b.rnorm1(), 0.5 * y);  // draws its own pair
  EXPECT_EQ(b.used(), 2u);
  // By now both generators hold a partner, and b's was stored last. Reading a first shows that the
  // later store did not overwrite the earlier one.
  EXPECT_EQ(a.rnorm1(), -0.5 * y);  // a's partner, not b's
  EXPECT_EQ(b.rnorm1(), 0.5 * y);
  EXPECT_EQ(a.used(), 2u);
  EXPECT_EQ(b.used(), 2u);
}

// A copy must continue exactly where its source stands, pending partner included. Copying the
// uniform stream without the cache would put the copy one normal out of step.
TEST(RngNormalCache, CopiedGeneratorCopiesTheCache) {
  scripted_rng a{0.75, 0.25};
  a.rnorm1();
  scripted_rng copy(a);
  EXPECT_EQ(copy.rnorm1(), -0.5 * polar_factor(0.5, -0.5));
  // The count of used uniforms is copied too, so 2 means that the copy drew nothing of its own.
  // The script is spent at this point, and a fresh pair would have failed the test.
  EXPECT_EQ(copy.used(), 2u);

  // One normal is taken first so that a partner is pending when g is copied. The assigned
  // generator starts from another seed, so its own state has to be replaced completely.
  mersenne g = seeded(31);
  g.rnorm1();
  mersenne h(g);
  mersenne assigned = seeded(1);
  assigned = g;
  // Five values cover both parts of the state: the first comes from the cache, the next four are
  // two new pairs from the underlying stream.
  for (int i = 0; i < 5; ++i) {
    const double e = g.rnorm1();
    EXPECT_EQ(h.rnorm1(), e);
    EXPECT_EQ(assigned.rnorm1(), e);
  }

  // The same property on the other generator class: the copy is made while a partner is pending,
  // so both calls below must return that partner.
  ZEVUVU::lecuyer l;
  l.rnorm1();
  ZEVUVU::lecuyer l_copy(l);
  EXPECT_EQ(l_copy.rnorm1(), l.rnorm1());
}

// ===========================================================================
// Argument checks: nothing is drawn (the empty script would fail the test)
// ===========================================================================

struct error_case {
  const char* label;
  // The call takes the base class, so the methods under test are the ones rng provides, whatever
  // generator supplies the uniforms.
  std::function<void(rng&)> call;
  // The method expected to raise the error, which need not be the one called: rlnorm(0, 0) is
  // reported by rnorm, and a matrix form with a bad parameter by its scalar method.
  const char* function;
  const char* message;
};

// Each case gets a new generator with an empty script, so a draw made before the check shows up
// twice: as an exhausted script and as a wrong count. The label in the trace tells which row of
// the table failed.
void run_error_cases(const std::vector<error_case>& cases) {
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.label);
    scripted_rng g;
    expect_invalid_arg([&] { c.call(g); }, c.function, c.message);
    EXPECT_EQ(g.used(), 0u);
  }
}

// These strings must match the reported signatures character for character, return type and const
// references included. Changing a parameter type in rng means changing the string here.
const char* const kRnorm = "double ZEVUVU::rng::rnorm(const double&, const double&)";
const char* const kRgamma1 = "double ZEVUVU::rng::rgamma1(const double&)";
const char* const kRgamma = "double ZEVUVU::rng::rgamma(const double&, const double&)";
const char* const kRigamma = "double ZEVUVU::rng::rigamma(const double&, const double&)";
const char* const kRchisq = "double ZEVUVU::rng::rchisq(const double&)";
const char* const kRichisq = "double ZEVUVU::rng::richisq(const double&)";
const char* const kRexp = "double ZEVUVU::rng::rexp(const double&)";
const char* const kRbern = "int ZEVUVU::rng::rbern(const double&)";
const char* const kRbinom = "int ZEVUVU::rng::rbinom(const int&, const double&)";
const char* const kRpois = "int ZEVUVU::rng::rpois(const double&)";
const char* const kRnbinom = "double ZEVUVU::rng::rnbinom(const double&, const double&)";
const char* const kRweibull = "double ZEVUVU::rng::rweibull(const double&, const double&)";
const char* const kRlogis = "double ZEVUVU::rng::rlogis(const double&, const double&)";
const char* const kRlnorm = "double ZEVUVU::rng::rlnorm(const double&, const double&)";
const char* const kRt = "double ZEVUVU::rng::rt(const double&, const double&, const double&)";
const char* const kRf = "double ZEVUVU::rng::rf(const double&, const double&)";
const char* const kRbeta = "double ZEVUVU::rng::rbeta(const double&, const double&)";

// Some rows have two bad arguments, which pins the order of the checks: rgamma(0, 0) must complain
// about alpha, rbinom(0, 2.0) about n and rt(0, 0, 0) about sigma2. Exact boundaries are covered
// as well; rgamma1 refuses a shape of exactly 1, which rgamma handles by a branch of its own.
TEST(RngErrors, InvalidParametersAreRefusedBeforeDrawing) {
  run_error_cases({
      {"rnorm sd 0", [](rng& g) { g.rnorm(0, 0); }, kRnorm, "Negative variance"},
      {"rnorm sd -1", [](rng& g) { g.rnorm(0, -1); }, kRnorm, "Negative variance"},
      {"rgamma1 1", [](rng& g) { g.rgamma1(1); }, kRgamma1, "alpha < 1"},
      {"rgamma1 0.5", [](rng& g) { g.rgamma1(0.5); }, kRgamma1, "alpha < 1"},
      {"rgamma a 0", [](rng& g) { g.rgamma(0, 0); }, kRgamma, "alpha <= 0"},
      {"rgamma b 0", [](rng& g) { g.rgamma(1, 0); }, kRgamma, "beta <= 0"},
      {"rigamma a", [](rng& g) { g.rigamma(-1, -1); }, kRigamma, "alpha <= 0"},
      {"rigamma b", [](rng& g) { g.rigamma(2, -1); }, kRigamma, "beta <= 0"},
      {"rchisq", [](rng& g) { g.rchisq(0); }, kRchisq, "Degrees of freedom <= 0"},
      {"richisq", [](rng& g) { g.richisq(-2); }, kRichisq, "Degrees of freedom <= 0"},
      {"rexp", [](rng& g) { g.rexp(0); }, kRexp, "Inverse scale parameter beta <= 0"},
      {"rbern low", [](rng& g) { g.rbern(-0.01); }, kRbern, "p parameter not in[0,1]"},
      {"rbern high", [](rng& g) { g.rbern(1.01); }, kRbern, "p parameter not in[0,1]"},
      {"rbinom n", [](rng& g) { g.rbinom(0, 2.0); }, kRbinom, "n <= 0"},
      {"rbinom p", [](rng& g) { g.rbinom(3, -0.5); }, kRbinom, "p not in [0,1]"},
      {"rpois", [](rng& g) { g.rpois(0); }, kRpois, "lambda <= 0"},
      {"rnbinom n", [](rng& g) { g.rnbinom(0, 0.5); }, kRnbinom, "n <= 0, p <= 0, or p > 1"},
      {"rnbinom p 0", [](rng& g) { g.rnbinom(1, 0); }, kRnbinom, "n <= 0, p <= 0, or p > 1"},
      {"rnbinom p>1", [](rng& g) { g.rnbinom(1, 1.5); }, kRnbinom, "n <= 0, p <= 0, or p > 1"},
      // p = 1 passes its own check and fails in the gamma draw (rate 0).
      {"rnbinom p 1", [](rng& g) { g.rnbinom(1, 1); }, kRgamma, "beta <= 0"},
      {"rweibull k", [](rng& g) { g.rweibull(0, 1); }, kRweibull, "shape or scale <= 0"},
      {"rweibull l", [](rng& g) { g.rweibull(1, -1); }, kRweibull, "shape or scale <= 0"},
      {"rlogis", [](rng& g) { g.rlogis(0, 0); }, kRlogis, "beta <= 0"},
      {"rlnorm -1", [](rng& g) { g.rlnorm(0, -1); }, kRlnorm, "standard deviation < 0"},
      // sd 0 passes rlnorm's own check and fails in rnorm.
      {"rlnorm 0", [](rng& g) { g.rlnorm(0, 0); }, kRnorm, "Negative variance"},
      {"rt sigma2", [](rng& g) { g.rt(0, 0, 0); }, kRt, "Variance parameter sigma2 <= 0"},
      {"rt nu", [](rng& g) { g.rt(0, 1, 0); }, kRt, "D.O.F parameter nu <= 0"},
      {"rf n1", [](rng& g) { g.rf(0, 1); }, kRf, "n1 or n2 <= 0"},
      {"rf n2", [](rng& g) { g.rf(1, -1); }, kRf, "n1 or n2 <= 0"},
      {"rbeta a", [](rng& g) { g.rbeta(0, 0); }, kRbeta, "alpha <= 0"},
      {"rbeta b", [](rng& g) { g.rbeta(1, 0); }, kRbeta, "beta <= 0"},
  });
}

// Shapes and means on which the rejection loops could never accept a
// proposal (infinite, NaN, or a gamma shape beyond about 1.5e307 where every
// proposal overflows) are refused up front instead of hanging.
TEST(RngErrors, ParametersThatWouldHangTheRejectionLoopsAreRefused) {
  // The wording shows who refused: rchisq and richisq speak of degrees of freedom under their own
  // names instead of passing the value on to a gamma draw. A chi-square with nu degrees of freedom
  // is a gamma of shape nu / 2, so 1e308 means a shape of 5e307, beyond the limit.
  const char* shape = "alpha not finite or too large";
  const char* dof = "Degrees of freedom not finite or too large";
  run_error_cases({
      {"rgamma1 inf", [](rng& g) { g.rgamma1(kInf); }, kRgamma1, shape},
      {"rgamma1 nan", [](rng& g) { g.rgamma1(kNaN); }, kRgamma1, shape},
      {"rgamma1 huge", [](rng& g) { g.rgamma1(1.6e307); }, kRgamma1, shape},
      {"rgamma inf", [](rng& g) { g.rgamma(kInf, 1); }, kRgamma, shape},
      {"rgamma nan", [](rng& g) { g.rgamma(kNaN, 1); }, kRgamma, shape},
      {"rgamma huge", [](rng& g) { g.rgamma(1e308, 2); }, kRgamma, shape},
      {"rigamma inf", [](rng& g) { g.rigamma(kInf, 1); }, kRigamma, shape},
      {"rigamma nan", [](rng& g) { g.rigamma(kNaN, 1); }, kRigamma, shape},
      {"rchisq inf", [](rng& g) { g.rchisq(kInf); }, kRchisq, dof},
      {"rchisq nan", [](rng& g) { g.rchisq(kNaN); }, kRchisq, dof},
      {"rchisq huge", [](rng& g) { g.rchisq(1e308); }, kRchisq, dof},
      {"richisq inf", [](rng& g) { g.richisq(kInf); }, kRichisq, dof},
      {"richisq nan", [](rng& g) { g.richisq(kNaN); }, kRichisq, dof},
      // rt would otherwise draw its normal before the chi-square fails.
      {"rt inf", [](rng& g) { g.rt(0, 1, kInf); }, kRt, "D.O.F parameter nu not finite or too large"},
      {"rt nan", [](rng& g) { g.rt(0, 1, kNaN); }, kRt, "D.O.F parameter nu not finite or too large"},
      // rf and rbeta would otherwise draw their first chi-square.
      {"rf n2 inf", [](rng& g) { g.rf(1, kInf); }, kRf, "n1 or n2 not finite or too large"},
      {"rf n1 nan", [](rng& g) { g.rf(kNaN, 1); }, kRf, "n1 or n2 not finite or too large"},
      {"rbeta a inf", [](rng& g) { g.rbeta(kInf, 1); }, kRbeta, shape},
      {"rbeta b nan", [](rng& g) { g.rbeta(1, kNaN); }, kRbeta, "beta not finite or too large"},
      {"rnbinom n inf", [](rng& g) { g.rnbinom(kInf, 0.5); }, kRnbinom, "n or p not finite, or n too large"},
      {"rnbinom n nan", [](rng& g) { g.rnbinom(kNaN, 0.5); }, kRnbinom, "n or p not finite, or n too large"},
      {"rnbinom p nan", [](rng& g) { g.rnbinom(2, kNaN); }, kRnbinom, "n or p not finite, or n too large"},
      {"rpois inf", [](rng& g) { g.rpois(kInf); }, kRpois, "lambda not finite"},
      {"rpois nan", [](rng& g) { g.rpois(kNaN); }, kRpois, "lambda not finite"},
      {"matrix rgamma", [](rng& g) { g.rgamma(2, 2, kInf, 1); }, kRgamma, shape},
      {"matrix rpois", [](rng& g) { g.rpois(1, 3, kNaN); }, kRpois, "lambda not finite"},
  });
}

TEST(RngErrors, LargeFiniteParametersStillDraw) {
  mersenne g = seeded(2024);
  // The relative spread of a gamma variate is 1 / sqrt(shape), here below 1e-153, so the draw
  // divided by its shape must be 1 to far better than the 1e-6 allowed below.
  const double big = g.rgamma1(1.4e307);  // just inside the accepted range
  EXPECT_TRUE(std::isfinite(big));
  EXPECT_NEAR(big / 1.4e307, 1.0, 1e-100 + 1e-6);
  const double lambda = 1e9;
  const int n = g.rpois(lambda);
  // The standard deviation is sqrt(1e9), about 31623, so ten of them leave roughly 316000 either
  // way. The mean itself lies below the largest 32-bit int, about 2.147e9, whereas the 1e10 tried
  // at the end does not.
  EXPECT_NEAR(n, lambda, 10 * std::sqrt(lambda));
  // The relative standard deviation is sqrt(2 / 1e12), about 1.4e-6, so 1e-4 is some seventy of
  // them.
  EXPECT_NEAR(g.rchisq(1e12) / 1e12, 1.0, 1e-4);
  // A Poisson count must fit in an int.
  expect_invalid_arg([&] { g.rpois(1e10); }, kRpois,
                     "lambda too large for an int count");
}

// ===========================================================================
// Draw order and branches (scripted uniforms)
// ===========================================================================

TEST(RngDrawOrder, Rnorm1RejectsPointsOutsideTheOpenDisc) {
  // (0.9, 0.9): w = 1.28 >= 1; (0.5, 0.5): x1 = x2 = 0, w = 0; then accepted.
  scripted_rng g{0.95, 0.95, 0.5, 0.5, 0.75, 0.25, 0.875, 0.625};
  // The accepted third pair gives x1 = 0.5 and x2 = -0.5. These uniforms are exact binary
  // fractions, so 2u - 1 has no rounding error and the normals can be compared for equality.
  const double y = polar_factor(0.5, -0.5);
  EXPECT_EQ(g.rnorm1(), 0.5 * y);
  // Three pairs of two: a rejected pair costs both its uniforms. The next normal comes from the
  // cache and leaves the count at 6, and the one after that has to draw again.
  EXPECT_EQ(g.used(), 6u);
  EXPECT_EQ(g.rnorm1(), -0.5 * y);
  EXPECT_EQ(g.used(), 6u);
  EXPECT_EQ(g.rnorm1(), 0.75 * polar_factor(0.75, 0.25));
  EXPECT_EQ(g.used(), 8u);
}

// With mean 0 and deviation 1 the scaling changes no bit, so equally seeded generators must agree
// exactly. Three draws reach into a second pair, which shows that rnorm uses the same cache as
// rnorm1.
TEST(RngDrawOrder, RnormScalesTheStandardNormal) {
  mersenne a = seeded(5);
  mersenne b = seeded(5);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.rnorm(0, 1), b.rnorm1());
  scripted_rng g{0.75, 0.25};
  // The factor is about 1.665, so the standard normal is about 0.833 and the result about 11.67.
  // The second argument is a standard deviation, not a variance.
  EXPECT_EQ(g.rnorm(10, 2), 10 + 2 * 0.5 * polar_factor(0.5, -0.5));
}

TEST(RngDrawOrder, Rgamma1AcceptsByEitherTestAndRedrawsOtherwise) {
  // u = 0.5 makes y = 0: the first (squeeze) test accepts x = alpha - 1.
  scripted_rng squeeze{0.5, 0.9};
  // At u = 0.5, w is 0.25 and 64 w^3 is 1, so the bound z is v^2 = 0.81, below the squeeze value
  // of 1. As v < 1 this holds for any v, which makes u = 0.5 a sure acceptance at alpha - 1; later
  // tests use it that way.
  EXPECT_EQ(squeeze.rgamma1(5), 4.0);
  EXPECT_EQ(squeeze.used(), 2u);

  // u near 0 gives x <= 0 (redraw); (0.6, 0.999) fails both tests; (0.6,
  // 0.99) fails the squeeze and passes the logarithmic test.
  scripted_rng g{1e-9, 0.3, 0.6, 0.999, 0.6, 0.99};
  // The constants 4 and 14.25 belong to a shape of 5, so these formulas go with rgamma1(5) alone.
  // Here w = 0.24 and x is about 4.771.
  const double w = 0.6 * 0.4;
  const double x = 4.0 + std::sqrt(14.25 / w) * (0.6 - 0.5);
  // Guards the script: the squeeze value is about 0.751 and z about 0.867, so the squeeze really
  // fails. The logarithmic test then compares -0.132 with ln z = -0.143 and accepts; with v =
  // 0.999, ln z is about -0.124 and the pair is rejected.
  ASSERT_LT(1.0 - 2.0 * (x - 4) * (x - 4) / x, 64.0 * (0.99 * 0.99) * (w * w * w));
  EXPECT_DOUBLE_EQ(g.rgamma1(5), x);
  // Three rounds of two uniforms. A proposal with x <= 0 also uses up its pair, so the 0.3 after
  // 1e-9 is not taken as the next u.
  EXPECT_EQ(g.used(), 6u);
}

// z = 64 v^2 w^3 is the product of the three factors 64, v * v and w * w * w.
// A running product 64 * v * v * w * w * w rounds differently; these pairs
// (u, v) lie on the logarithmic test's boundary, where the last bit of z
// decides. A rejected pair is followed by (0.5, 0.5), accepted at x = 4.
TEST(RngDrawOrder, Rgamma1FormsTheBoundFromItsThreeFactors) {
  struct boundary_case {
    double u;
    double v;
    // What the method must decide with z built from its three factors; the running product would
    // decide the opposite in every row.
    bool accepted;
  };
  // All digits matter. Shortening a literal can move v by more than the last bits that separate
  // the two products, and the assertions in the loop would then stop the test.
  const boundary_case cases[] = {
      {0.30059999999999998, 0.80908985173274495, false},
      {0.30199999999999999, 0.81354416792615214, false},
      {0.30499999999999999, 0.82281177075889667, true},
      {0.30640000000000001, 0.8270095970164878, true},
  };
  for (const boundary_case& c : cases) {
    SCOPED_TRACE(c.u);
    // These steps repeat the method's arithmetic for alpha = 5 in the same grouping, since x is
    // later compared bit for bit.
    const double w = c.u * (1.0 - c.u);
    const double y = std::sqrt(14.25 / w) * (c.u - 0.5);
    const double x = 4.0 + y;
    const double z = 64.0 * (c.v * c.v) * (w * w * w);
    const double z_running = 64.0 * c.v * c.v * w * w * w;
    // The fixture sits where the two products differ and only the
    // logarithmic test can decide.
    ASSERT_NE(z, z_running);
    ASSERT_LT(1.0 - 2.0 * y * y / x, z);
    // The two assertions on the logarithmic test show that the row tells the products apart: z
    // gives the listed decision, z_running the other one. A math library that rounds log
    // differently would fail here, before the generator is blamed.
    ASSERT_EQ(2.0 * (4.0 * std::log(x / 4.0) - y) >= std::log(z), c.accepted);
    ASSERT_NE(2.0 * (4.0 * std::log(x / 4.0) - y) >= std::log(z_running),
              c.accepted);
    scripted_rng g{c.u, c.v, 0.5, 0.5};
    // An accepted pair returns its own x after two uniforms; a rejected one falls through to (0.5,
    // 0.5) and returns 4 after four.
    EXPECT_EQ(g.rgamma1(5), c.accepted ? x : 4.0);
    EXPECT_EQ(g.used(), c.accepted ? 2u : 4u);
  }
}

TEST(RngDrawOrder, RgammaBranchesOnTheShape) {
  // Shape 1 is an exponential draw, -ln(u) / beta, and takes one uniform where the rejection
  // method needs at least two.
  scripted_rng one{0.25};
  EXPECT_DOUBLE_EQ(one.rgamma(1, 2), -std::log(0.25) / 2);
  EXPECT_EQ(one.used(), 1u);

  // Shape below 1: the gamma draw of shape 1.5 (u = 0.5 gives 0.5) comes
  // first, then one uniform for the power.
  scripted_rng small{0.5, 0.5, 0.25};
  // The draw of shape 1.5 is 0.5, the power is 0.25^(1 / 0.5) = 0.0625, and dividing by the rate 4
  // gives 0.0078125. Taking the power's uniform first would give another value from the same
  // script.
  EXPECT_DOUBLE_EQ(small.rgamma(0.5, 4), 0.5 * std::pow(0.25, 2.0) / 4);
  EXPECT_EQ(small.used(), 3u);

  // The draw is alpha - 1 = 2 and beta divides it, giving 0.5, so beta is a rate and not a scale.
  // The inverse gamma below is the reciprocal of that same draw, 2.
  scripted_rng big{0.5, 0.5};
  EXPECT_DOUBLE_EQ(big.rgamma(3, 4), 2.0 / 4);
  EXPECT_DOUBLE_EQ(scripted_rng({0.5, 0.5}).rigamma(3, 4), 2.0);
}

// With a single value in the script, a row checks the formula and the consumption together. rbern
// draws its uniform even for p = 0 and p = 1, so the position in the stream does not depend on p.
TEST(RngDrawOrder, OneUniformMethods) {
  const double u = 0.25;
  struct one_case {
    const char* label;
    std::function<double(rng&)> draw;
    double expected;
  };
  const std::vector<one_case> cases = {
      {"rexp", [](rng& g) { return g.rexp(2); }, -std::log(u) / 2},
      {"rchisq 2", [](rng& g) { return g.rchisq(2); }, -2 * std::log(u)},
      {"richisq 2", [](rng& g) { return g.richisq(2); }, 1 / (-2 * std::log(u))},
      {"rweibull", [](rng& g) { return g.rweibull(2, 3); }, 3 * std::sqrt(-std::log(u))},
      {"rlogis", [](rng& g) { return g.rlogis(1, 2); }, 1 + 2 * std::log(u / (1 - u))},
      {"rbern below p", [](rng& g) { return g.rbern(0.3); }, 1.0},
      {"rbern above p", [](rng& g) { return g.rbern(0.2); }, 0.0},
      {"rbern 0", [](rng& g) { return g.rbern(0); }, 0.0},
      {"rbern 1", [](rng& g) { return g.rbern(1); }, 1.0},
  };
  for (const one_case& c : cases) {
    SCOPED_TRACE(c.label);
    scripted_rng g{u};
    EXPECT_DOUBLE_EQ(c.draw(g), c.expected);
    EXPECT_EQ(g.used(), 1u);
  }
  // The extreme uniforms never make rbern(0) succeed or rbern(1) fail.
  const double lo = std::ldexp(1.0, -33);
  // The largest uniform that the 32-bit mapping in polar_normals can give, as lo is the smallest.
  // Together they try the comparison in rbern at both ends of its range.
  const double hi = 1.0 - lo;
  EXPECT_EQ(scripted_rng({lo}).rbern(0), 0);
  EXPECT_EQ(scripted_rng({hi}).rbern(1), 1);
}

TEST(RngDrawOrder, RlnormExponentiatesTheNormal) {
  scripted_rng g{0.75, 0.25};
  EXPECT_DOUBLE_EQ(g.rlnorm(1, 0.5), std::exp(1 + 0.5 * 0.5 * polar_factor(0.5, -0.5)));
}

TEST(RngDrawOrder, RbinomUsesOneUniformPerTrial) {
  // The values 0.1, 0.29 and 0.05 count as successes. The 0.3 equals p and does not, so a trial
  // succeeds when u < p strictly; with <= the count would be 4.
  scripted_rng g{0.1, 0.5, 0.29, 0.3, 0.9, 0.05, 0.31};
  EXPECT_EQ(g.rbinom(7, 0.3), 3);
  EXPECT_EQ(g.used(), 7u);
}

TEST(RngDrawOrder, RpoisSmallMeanMultipliesUniforms) {
  // 0.5^j first drops to exp(-32.9) = 5.2e-15 or below at j = 48.
  scripted_rng g(std::vector<double>(48, 0.5));
  // The method multiplies uniforms until the product is at most exp(-lambda) and returns one less
  // than the number of factors. 0.5^47 is 7.1e-15, still above 5.2e-15, and 0.5^48 is 3.6e-15, so
  // 48 factors give 47.
  EXPECT_EQ(g.rpois(32.9), 47);
  EXPECT_EQ(g.used(), 48u);
  scripted_rng tiny{0.5};
  EXPECT_EQ(tiny.rpois(0.1), 0);  // 0.5 <= exp(-0.1)
  EXPECT_EQ(tiny.used(), 1u);
}

TEST(RngDrawOrder, RpoisLargeMeanUsesRejection) {
  // u = 0.5 proposes x = lambda = 33; v = 0.9 is rejected, v = 0.01
  // accepted; u = 1e-9 proposes x < -0.5 and is redrawn at once.
  scripted_rng g{1e-9, 0.5, 0.9, 0.5, 0.01};
  EXPECT_EQ(g.rpois(33), 33);
  // The low proposal costs one uniform because it is dropped before v is drawn; the other two
  // rounds cost two each, which makes 1 + 2 + 2.
  EXPECT_EQ(g.used(), 5u);

  // At x = lambda = 33 the test accepts exactly when v <= 4 exp(rhs), with
  // rhs = ln(0.767 - 3.36 / 33) - 33 - ln(pi / sqrt(99)) + 33 ln 33 - ln 33!.
  const double pi = 3.14159265358979323846;
  const double rhs = std::log(0.767 - 3.36 / 33) - 33 -
                     std::log(pi / std::sqrt(99.0)) + 33 * std::log(33.0) -
                     std::lgamma(34.0);
  // About 0.584, which fits the rejected 0.9 and the accepted 0.01 above. The second script steps
  // 0.1 percent to either side, so a small error in any term of rhs would change the number of
  // uniforms used.
  const double v_star = 4 * std::exp(rhs);
  scripted_rng edge{0.5, v_star * 1.001, 0.5, v_star * 0.999};
  EXPECT_EQ(edge.rpois(33), 33);
  EXPECT_EQ(edge.used(), 4u);
}

TEST(RngDrawOrder, CompositeMethodsDrawInTheirStatedOrder) {
  // rt: two uniforms for the normal, then one for the chi-square (nu = 2).
  scripted_rng t{0.75, 0.25, 0.5};
  // z is sqrt(-ln 0.5) and c is -2 ln 0.5, so z * sqrt(2) / sqrt(c) is 1 and the result is 1 + 2 *
  // 1 = 3. The factor 2 is the square root of sigma2 = 4.
  const double z = 0.5 * polar_factor(0.5, -0.5);
  const double c = -2 * std::log(0.5);
  EXPECT_DOUBLE_EQ(t.rt(1, 4, 2), 1 + 2 * z * std::sqrt(2.0) / std::sqrt(c));
  EXPECT_EQ(t.used(), 3u);
  EXPECT_DOUBLE_EQ(t.rnorm1(), -z);  // rt left the partner in the cache
  EXPECT_EQ(t.used(), 3u);

  // rf and rbeta: the first chi-square from the first uniform.
  scripted_rng f{0.5, 0.25};
  // The two chi-squares are -2 ln 0.5 and -2 ln 0.25, the second twice the first, so the ratio is
  // 0.5. Drawing the denominator first would give 2, and for rbeta below 2/3 in place of 1/3.
  EXPECT_DOUBLE_EQ(f.rf(2, 2), std::log(0.5) / std::log(0.25));
  scripted_rng b{0.5, 0.25};
  EXPECT_DOUBLE_EQ(b.rbeta(1, 1), 1.0 / 3.0);
  EXPECT_EQ(b.used(), 2u);

  // rnbinom: gamma(1, 1) from one uniform gives lambda = 2, then the
  // Poisson draw multiplies 0.5s until the product is at most exp(-2).
  scripted_rng nb{std::exp(-2.0), 0.5, 0.5, 0.5};
  // The gamma rate is (1 - p) / p = 1 and the first uniform is exp(-2), so lambda is 2. The
  // products 0.5, 0.25 and 0.125 first fall to exp(-2) = 0.135 or below at the third factor, and
  // the count is 2.
  EXPECT_EQ(nb.rnbinom(1, 0.5), 2.0);
  EXPECT_EQ(nb.used(), 4u);
}

// ===========================================================================
// Matrix-filling family
// ===========================================================================

TEST(RngMatrix, SizeErrorsComeBeforeAnyDraw) {
  struct size_case {
    std::function<void(rng&, int, int)> call;
    const char* function;
    const char* message;
  };
  // Two wordings are in use: rweibull, rnbinom and rpois report the second, the other matrix forms
  // the first. The variate parameters in the table are valid, so the size is the one thing that
  // can be refused.
  const char* first = "Attempted to create Matrix of size <= 0";
  const char* second = "Tried to create matrix of size <= 0";
  const std::vector<size_case> cases = {
      {[](rng& g, int r, int c) { g.runif(r, c); },
       "virtual ZEVUVU::Matrix<double> ZEVUVU::rng::runif(const int&, const int&)", first},
      {[](rng& g, int r, int c) { g.rnorm(r, c, 0, 1); },
       "ZEVUVU::Matrix<double> ZEVUVU::rng::rnorm(const int&, const int&, const double&, const double&)", first},
      {[](rng& g, int r, int c) { g.rgamma(r, c, 1, 1); },
       "ZEVUVU::Matrix<double> ZEVUVU::rng::rgamma(const int&, const int&, const double&, const double&)", first},
      {[](rng& g, int r, int c) { g.rigamma(r, c, 1, 1); },
       "ZEVUVU::Matrix<double> ZEVUVU::rng::rigamma(const int&, const int&, const double&, const double&)", first},
      {[](rng& g, int r, int c) { g.rchisq(r, c, 1); },
       "ZEVUVU::Matrix<double> ZEVUVU::rng::rchisq(const int&, const int&, const double&)", first},
      {[](rng& g, int r, int c) { g.richisq(r, c, 1); },
       "ZEVUVU::Matrix<double> ZEVUVU::rng::richisq(const int&, const int&, const double&)", first},
      {[](rng& g, int r, int c) { g.rexp(r, c, 1); },
       "ZEVUVU::Matrix<double> ZEVUVU::rng::rexp(const int&, const int&, const double&)", first},
      {[](rng& g, int r, int c) { g.rbern(r, c, 0.5); },
       "ZEVUVU::Matrix<double> ZEVUVU::rng::rbern(const int&, const int&, const double&)", first},
      {[](rng& g, int r, int c) { g.rbinom(r, c, 3, 0.5); },
       "ZEVUVU::Matrix<double> ZEVUVU::rng::rbinom(const int&, const int&, const int&, const double&)", first},
      {[](rng& g, int r, int c) { g.rlnorm(r, c, 0, 1); },
       "ZEVUVU::Matrix<double> ZEVUVU::rng::rlnorm(const int&, const int&, const double&, const double&)", first},
      {[](rng& g, int r, int c) { g.rlogis(r, c, 0, 1); },
       "ZEVUVU::Matrix<double> ZEVUVU::rng::rlogis(const int&, const int&, const double&, const double&)", first},
      {[](rng& g, int r, int c) { g.rt(r, c, 0, 1, 3); },
       "ZEVUVU::Matrix<double> ZEVUVU::rng::rt(const int&, const int&, const double&, const double&, const double&)", first},
      {[](rng& g, int r, int c) { g.rf(r, c, 1, 1); },
       "ZEVUVU::Matrix<double> ZEVUVU::rng::rf(const int&, const int&, const double&, const double&)", first},
      {[](rng& g, int r, int c) { g.rbeta(r, c, 1, 1); },
       "ZEVUVU::Matrix<double> ZEVUVU::rng::rbeta(const int&, const int&, const double&, const double&)", first},
      {[](rng& g, int r, int c) { g.rnchypgeom(r, c, 3, 4, 5, 1, 0); },
       "ZEVUVU::Matrix<double> ZEVUVU::rng::rnchypgeom(const int&, const int&, const double&, const double&, const double&, const double&, const double&)", first},
      {[](rng& g, int r, int c) { g.rweibull(r, c, 1, 1); },
       "ZEVUVU::Matrix<double> ZEVUVU::rng::rweibull(const int&, const int&, const double&, const double&)", second},
      {[](rng& g, int r, int c) { g.rnbinom(r, c, 1, 0.5); },
       "ZEVUVU::Matrix<double> ZEVUVU::rng::rnbinom(const int&, const int&, const double&, const double&)", second},
      {[](rng& g, int r, int c) { g.rpois(r, c, 1); },
       "ZEVUVU::Matrix<int> ZEVUVU::rng::rpois(const int&, const int&, const double&)", second},
  };
  // Zero rows, zero columns, a negative size and both zero, so a check of just one dimension would
  // be caught.
  const int shapes[][2] = {{0, 5}, {5, 0}, {-1, 3}, {0, 0}};
  for (const size_case& c : cases) {
    for (const auto& shape : shapes) {
      SCOPED_TRACE(std::string(c.function) + " " + std::to_string(shape[0]) +
                   " x " + std::to_string(shape[1]));
      scripted_rng g;
      expect_invalid_arg([&] { c.call(g, shape[0], shape[1]); }, c.function,
                         c.message);
      EXPECT_EQ(g.used(), 0u);
    }
  }
}

// Every matrix form holds, row by row, the draws of successive scalar calls.
TEST(RngMatrix, ElementsAreSuccessiveScalarDrawsInRowMajorOrder) {
  struct fill_case {
    const char* label;
    // The result type is the same for all rows of the table, so the Poisson row converts its
    // integer matrix to doubles.
    std::function<Matrix<double>(rng&)> fill;  // 2 x 3
    std::function<double(rng&)> scalar;
  };
  const std::vector<fill_case> cases = {
      {"runif", [](rng& g) { return g.runif(2, 3); }, [](rng& g) { return g.runif(); }},
      {"rnorm", [](rng& g) { return g.rnorm(2, 3, 1, 2); }, [](rng& g) { return g.rnorm(1, 2); }},
      {"rgamma", [](rng& g) { return g.rgamma(2, 3, 0.7, 2); }, [](rng& g) { return g.rgamma(0.7, 2); }},
      {"rigamma", [](rng& g) { return g.rigamma(2, 3, 3, 2); }, [](rng& g) { return g.rigamma(3, 2); }},
      {"rchisq", [](rng& g) { return g.rchisq(2, 3, 5); }, [](rng& g) { return g.rchisq(5); }},
      {"richisq", [](rng& g) { return g.richisq(2, 3, 5); }, [](rng& g) { return g.richisq(5); }},
      {"rexp", [](rng& g) { return g.rexp(2, 3, 3); }, [](rng& g) { return g.rexp(3); }},
      {"rbern", [](rng& g) { return g.rbern(2, 3, 0.4); }, [](rng& g) { return double(g.rbern(0.4)); }},
      {"rbinom", [](rng& g) { return g.rbinom(2, 3, 9, 0.4); }, [](rng& g) { return double(g.rbinom(9, 0.4)); }},
      {"rlnorm", [](rng& g) { return g.rlnorm(2, 3, 0, 0.5); }, [](rng& g) { return g.rlnorm(0, 0.5); }},
      {"rlogis", [](rng& g) { return g.rlogis(2, 3, 1, 2); }, [](rng& g) { return g.rlogis(1, 2); }},
      {"rt", [](rng& g) { return g.rt(2, 3, 1, 2, 3); }, [](rng& g) { return g.rt(1, 2, 3); }},
      {"rf", [](rng& g) { return g.rf(2, 3, 3, 4); }, [](rng& g) { return g.rf(3, 4); }},
      {"rbeta", [](rng& g) { return g.rbeta(2, 3, 2, 3); }, [](rng& g) { return g.rbeta(2, 3); }},
      {"rnchypgeom", [](rng& g) { return g.rnchypgeom(2, 3, 5, 6, 7, 1.5, 0); },
       [](rng& g) { return g.rnchypgeom(5, 6, 7, 1.5, 0); }},
      {"rweibull", [](rng& g) { return g.rweibull(2, 3, 2, 3); }, [](rng& g) { return g.rweibull(2, 3); }},
      {"rnbinom", [](rng& g) { return g.rnbinom(2, 3, 3, 0.4); }, [](rng& g) { return g.rnbinom(3, 0.4); }},
      {"rpois", [](rng& g) { return Matrix<double>(g.rpois(2, 3, 40)); },
       [](rng& g) { return double(g.rpois(40)); }},
  };
  for (const fill_case& c : cases) {
    SCOPED_TRACE(c.label);
    mersenne g = seeded(777);
    // The copy is taken before the fill, so both start from the same state and h can replay the
    // draws one at a time.
    mersenne h(g);
    rng& through_base = g;  // runif(rows, cols) dispatches virtually
    const Matrix<double> m = c.fill(through_base);
    ASSERT_EQ(m.rows(), 2);
    ASSERT_EQ(m.cols(), 3);
    // Index k runs along the rows: k = 4 is row 1, column 1. A fill by columns would put the same
    // draws in other places and fail from k = 1 on.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(m(k / 3, k % 3), c.scalar(h)) << k;
    // Both generators are at the same point of their sequences afterwards.
    EXPECT_EQ(g.runif(), h.runif());
  }
}

TEST(RngMatrix, NormalBlockContinuesThePairCache) {
  // Three normals use one and a half pairs, so the block must leave the fourth in the cache. A
  // fill with its own pair handling could get the block right and still lose that partner.
  mersenne g = seeded(3);
  const std::vector<double> expected = polar_normals(3, 4);
  const Matrix<double> z = g.rnorm(3, 1, 0, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(z(i, 0), expected[i]);
  EXPECT_EQ(g.rnorm1(), expected[3]);  // the partner left by the block
}

TEST(RngMatrix, PoissonMatrixHoldsIntegers) {
  mersenne g = seeded(8);
  mersenne h(g);
  const Matrix<int> m = g.rpois(3, 2, 4.5);
  // With a single index the matrix is read in the order it was filled, so k = 3 is row 1, column 1
  // of the three rows by two columns.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(m[k], h.rpois(4.5));
  // Parameters are checked by the scalar method once the size has passed.
  scripted_rng s;
  expect_invalid_arg([&] { s.rpois(2, 2, -1); }, kRpois, "lambda <= 0");
  expect_invalid_arg([&] { s.rbern(1, 1, 2); }, kRbern, "p parameter not in[0,1]");
}

TEST(RngMatrix, BernoulliMatrixHoldsZeroOrOne) {
  // With p = 0.5, 0.25 is a success and 0.75 is not; the results are stored as doubles.
  scripted_rng g{0.25, 0.75};
  const Matrix<double> m = g.rbern(1, 2, 0.5);
  EXPECT_EQ(m[0], 1.0);
  EXPECT_EQ(m[1], 0.0);
}

// ===========================================================================
// Goodness of fit against the exact distributions
// ===========================================================================

std::vector<double> sample(unsigned long seed, int n,
                           const std::function<double(rng&)>& draw) {
  // All n values come from one generator in sequence, so a pair's cached partner is part of the
  // sample and any dependence between successive draws can affect the fit.
  mersenne g = seeded(seed);
  std::vector<double> out(n);
  for (double& x : out) x = draw(g);
  return out;
}

struct continuous_case {
  const char* label;
  std::function<double(rng&)> draw;
  // Must use the same parameters as draw: for the gamma a rate, for the t a location and the
  // square root of sigma2, as in (x - 1) / 2 for rt(1, 4, 5).
  std::function<double(double)> cdf;
};

TEST(RngFit, ContinuousVariatesFollowTheirDistributions) {
  using namespace gof;
  // The parameters are picked to reach the different branches: gamma shapes below, at and above 1,
  // and a chi-square with 2 degrees of freedom, which takes a single uniform.
  const std::vector<continuous_case> cases = {
      {"runif", [](rng& g) { return g.runif(); }, [](double x) { return x; }},
      {"rnorm1", [](rng& g) { return g.rnorm1(); }, [](double x) { return normal_cdf(x); }},
      {"rnorm", [](rng& g) { return g.rnorm(3, 2); }, [](double x) { return normal_cdf(x, 3, 2); }},
      {"rgamma1 1.2", [](rng& g) { return g.rgamma1(1.2); }, [](double x) { return gamma_cdf(x, 1.2, 1); }},
      {"rgamma 0.3", [](rng& g) { return g.rgamma(0.3, 2); }, [](double x) { return gamma_cdf(x, 0.3, 2); }},
      {"rgamma 1", [](rng& g) { return g.rgamma(1, 3); }, [](double x) { return gamma_cdf(x, 1, 3); }},
      {"rgamma 2.5", [](rng& g) { return g.rgamma(2.5, 0.5); }, [](double x) { return gamma_cdf(x, 2.5, 0.5); }},
      {"rgamma 40", [](rng& g) { return g.rgamma(40, 4); }, [](double x) { return gamma_cdf(x, 40, 4); }},
      {"rigamma", [](rng& g) { return g.rigamma(3, 2); }, [](double x) { return inverse_gamma_cdf(x, 3, 2); }},
      {"rigamma 0.8", [](rng& g) { return g.rigamma(0.8, 1.5); }, [](double x) { return inverse_gamma_cdf(x, 0.8, 1.5); }},
      {"rchisq 0.5", [](rng& g) { return g.rchisq(0.5); }, [](double x) { return chisq_cdf(x, 0.5); }},
      {"rchisq 2", [](rng& g) { return g.rchisq(2); }, [](double x) { return chisq_cdf(x, 2); }},
      {"rchisq 7", [](rng& g) { return g.rchisq(7); }, [](double x) { return chisq_cdf(x, 7); }},
      {"richisq", [](rng& g) { return g.richisq(4); },
       [](double x) { return x <= 0 ? 0.0 : 1.0 - chisq_cdf(1.0 / x, 4); }},
      {"rexp", [](rng& g) { return g.rexp(2.5); }, [](double x) { return x <= 0 ? 0.0 : 1.0 - std::exp(-2.5 * x); }},
      {"rweibull", [](rng& g) { return g.rweibull(1.7, 3); },
       [](double x) { return x <= 0 ? 0.0 : 1.0 - std::exp(-std::pow(x / 3, 1.7)); }},
      {"rlogis", [](rng& g) { return g.rlogis(1, 2); }, [](double x) { return 1.0 / (1.0 + std::exp(-(x - 1) / 2)); }},
      {"rlnorm", [](rng& g) { return g.rlnorm(0.5, 0.8); },
       [](double x) { return x <= 0 ? 0.0 : normal_cdf(std::log(x), 0.5, 0.8); }},
      {"rt 5", [](rng& g) { return g.rt(1, 4, 5); }, [](double x) { return t_cdf((x - 1) / 2, 5); }},
      {"rt 1.5", [](rng& g) { return g.rt(0, 1, 1.5); }, [](double x) { return t_cdf(x, 1.5); }},
      {"rf", [](rng& g) { return g.rf(3, 7); }, [](double x) { return f_cdf(x, 3, 7); }},
      {"rbeta 0.7 2.5", [](rng& g) { return g.rbeta(0.7, 2.5); }, [](double x) { return beta_cdf(x, 0.7, 2.5); }},
      {"rbeta 3 3", [](rng& g) { return g.rbeta(3, 3); }, [](double x) { return beta_cdf(x, 3, 3); }},
  };
  // Seeds are handed out by position. Inserting or removing a row shifts the seeds of all rows
  // after it and changes their p-values, so new cases are best added at the end.
  unsigned long seed = 1000;
  for (const continuous_case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<double> xs = sample(seed++, 20000, c.draw);
    // A correct method falls below 1e-3 for about one seed in a thousand. As the seeds are fixed,
    // a failure here means that the draws have changed and not that chance struck.
    EXPECT_GT(ks_test_pvalue(xs, c.cdf), 1e-3);
  }
}

// Shows that the fit tests have enough power to be worth passing. A rate of 1.05 in place of 1
// moves the distribution function by at most about 0.027, while 20000 correct draws typically stay
// within about 0.006 of it.
TEST(RngFit, KolmogorovSmirnovDetectsAFivePercentScaleError) {
  const std::vector<double> xs =
      sample(99, 20000, [](rng& g) { return g.rgamma(2, 1); });
  EXPECT_GT(gof::ks_test_pvalue(xs, [](double x) { return gof::gamma_cdf(x, 2, 1); }), 1e-3);
  EXPECT_LT(gof::ks_test_pvalue(xs, [](double x) { return gof::gamma_cdf(x, 2, 1.05); }), 1e-6);
}

struct discrete_case {
  const char* label;
  std::function<int(rng&)> draw;
  // Probability of exactly k, compared with how often k occurs in the sample.
  std::function<double(int)> pmf;
};

TEST(RngFit, DiscreteVariatesFollowTheirDistributions) {
  using namespace gof;
  // The Poisson means 32.9 and 33 lie on the two sides of the switch from multiplying uniforms to
  // rejection, so an error on either side of it shows up.
  const std::vector<discrete_case> cases = {
      {"rbern", [](rng& g) { return g.rbern(0.3); }, [](int k) { return k == 0 ? 0.7 : k == 1 ? 0.3 : 0.0; }},
      {"rbinom", [](rng& g) { return g.rbinom(12, 0.35); }, [](int k) { return binomial_pmf(k, 12, 0.35); }},
      {"rpois 4.2", [](rng& g) { return g.rpois(4.2); }, [](int k) { return poisson_pmf(k, 4.2); }},
      {"rpois 32.9", [](rng& g) { return g.rpois(32.9); }, [](int k) { return poisson_pmf(k, 32.9); }},
      {"rpois 33", [](rng& g) { return g.rpois(33); }, [](int k) { return poisson_pmf(k, 33); }},
      {"rpois 150", [](rng& g) { return g.rpois(150); }, [](int k) { return poisson_pmf(k, 150); }},
      {"rpois 2000", [](rng& g) { return g.rpois(2000); }, [](int k) { return poisson_pmf(k, 2000); }},
      // Poisson with a Gamma(n, (1 - p) / p) mean: P(k) = C(k + n - 1, k)
      // (1 - p)^n p^k.
      {"rnbinom", [](rng& g) { return static_cast<int>(g.rnbinom(3.5, 0.4)); },
       [](int k) { return negbin_pmf(k, 3.5, 0.6); }},
      {"rnbinom 0.7", [](rng& g) { return static_cast<int>(g.rnbinom(0.7, 0.8)); },
       [](int k) { return negbin_pmf(k, 0.7, 0.2); }},
  };
  // As with the continuous cases, each row's seed follows from its position in the table.
  unsigned long seed = 5000;
  for (const discrete_case& c : cases) {
    SCOPED_TRACE(c.label);
    mersenne g = seeded(seed++);
    std::vector<int> ks(50000);
    for (int& k : ks) k = c.draw(g);
    const chi_square_result r = chi_square_test(ks, c.pmf);
    // With no degrees of freedom left the p-value would say nothing, so this is checked beside it.
    EXPECT_GT(r.df, 0);
    EXPECT_GT(r.pvalue, 1e-3) << "chi-square " << r.statistic << " on " << r.df << " df";
  }
}

TEST(RngFit, SameDistributionOnTheMultipleStreamGenerator) {
  // The variate methods belong to the base class and take their uniforms from the generator, so
  // one case is enough to check that pairing. Shape 0.6 was picked for its longer path: a
  // rejection draw followed by the power step.
  ZEVUVU::lecuyer g;
  std::vector<double> xs(20000);
  for (double& x : xs) x = g.rgamma(0.6, 1.0);
  EXPECT_GT(gof::ks_test_pvalue(xs, [](double x) { return gof::gamma_cdf(x, 0.6, 1); }), 1e-3);
}

}  // namespace
