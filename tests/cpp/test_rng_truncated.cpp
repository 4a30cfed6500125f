// Truncated normal variates: draw order and branch choice with a scripted
// generator, exact values against an independent quantile, errors and
// diagnostics, and Kolmogorov-Smirnov tests against the exact truncated
// normal distribution function with fixed seeds.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "library/exceptions.h"
#include "library/mersenne.h"
#include "library/rng.h"
#include "library/work_poll.h"
#include "support/allocation_counter.h"
#include "support/expect_error.h"
#include "support/goodness_of_fit.h"
#include "support/scripted_rng.h"
#include "support/truncated_normal.h"


namespace {

using morvak_test::scripted_rng;
using morvak_test::truncated_normal_cdf;

constexpr double kInf = std::numeric_limits<double>::infinity();

const char* const kRtnorm =
    "double ZEVUVU::rng::rtnorm(const double&, const double&, const double&, "
    "const double&)";
const char* const kRtnormCombo =
    "double ZEVUVU::rng::rtnorm_combo(const double&, const double&, const "
    "double&, const double&)";
const char* const kRtanormSlice =
    "double ZEVUVU::rng::rtanorm_slice(const double&, const double&, const "
    "double&, const int&)";
const char* const kRtbnormSlice =
    "double ZEVUVU::rng::rtbnorm_slice(const double&, const double&, const "
    "double&, const int&)";
const char* const kRtanormCombo =
    "double ZEVUVU::rng::rtanorm_combo(const double&, const double&, const "
    "double&, const int&)";
const char* const kRtbnormCombo =
    "double ZEVUVU::rng::rtbnorm_combo(const double&, const double&, const "
    "double&, const int&)";

// Runs f, which must raise zevuvu_invalid_arg from the file rng with the
// given function text and message.
template <typename F>
void expect_invalid_arg(F&& f, const std::string& function,
                        const std::string& message) {
  expect_zevuvu_error<ZEVUVU::zevuvu_invalid_arg>(f, "rng", function, message);
}

// Quantile of the normal (m, s) truncated to [a, b], by bisection on the
// exact distribution function: an independent reference for the inversion.
double truncated_quantile(double p, double m, double s, double a, double b) {
  double lo = std::isfinite(a) ? a : m - 40 * s;
  double hi = std::isfinite(b) ? b : m + 40 * s;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (truncated_normal_cdf(mid, m, s, a, b) < p) lo = mid; else hi = mid;
  }
  return 0.5 * (lo + hi);
}

// Uniforms that make the polar method's first proposal the point (t, 0) of
// the unit disc: the pair of normals is then (sign(t) sqrt(-4 ln |t|), 0).
// t is a multiple of 1/64, so 2u - 1 gives t back exactly.
std::vector<double> polar_script(double t) { return {(t + 1) / 2, 0.5}; }
double polar_first(double t) {
  const double w = t * t;
  return t * std::sqrt(-2.0 * std::log(w) / w);
}

// ---------------------------------------------------------------------------
// rtnorm: inversion
// ---------------------------------------------------------------------------

struct InversionCase {
  const char* name;
  double m, v, below, above, u;
};

class RtnormInversion : public ::testing::TestWithParam<InversionCase> {};

// Every far-tail rule of the inversion (both bounds inside the cut-off, an
// infinite or far lower bound, an infinite or far upper bound, both far)
// gives the quantile of the truncated distribution, from one uniform.
TEST_P(RtnormInversion, OneUniformGivesTheTruncatedQuantile) {
  const InversionCase& c = GetParam();
  scripted_rng g{c.u};
  const double x = g.rtnorm(c.m, c.v, c.below, c.above);
  EXPECT_EQ(g.used(), 1u);
  const double s = std::sqrt(c.v);
  const double expected = truncated_quantile(c.u, c.m, s, c.below, c.above);
  EXPECT_NEAR(x, expected, 2e-6 * s) << c.name;
  EXPECT_GE(x, c.below);
  EXPECT_LE(x, c.above);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RtnormInversion,
    ::testing::Values(
        InversionCase{"both_inside", 0, 1, -1, 2, 0.3},
        InversionCase{"both_inside_lower_tail", 0, 1, -8.1, -7.9, 0.5},
        InversionCase{"scaled", 5, 4, 3, 9, 0.8},
        InversionCase{"lower_infinite", 0, 1, -kInf, -1, 0.3},
        InversionCase{"lower_far", 1, 1, -9, 0.5, 0.7},
        InversionCase{"upper_infinite", 0, 1, 1, kInf, 0.3},
        InversionCase{"upper_far", -1, 1, 0.5, 9, 0.6},
        InversionCase{"both_infinite", 0, 1, -kInf, kInf, 0.3},
        InversionCase{"both_far", 2, 9, -30, 30, 0.9},
        InversionCase{"deep_upper_tail", 0, 1, 5, 6, 0.5}),
    [](const ::testing::TestParamInfo<InversionCase>& i) {
      return std::string(i.param.name);
    });

TEST(Rtnorm, EqualBoundsReturnTheBoundExactly) {
  scripted_rng g{0.77};
  EXPECT_EQ(g.rtnorm(1.0, 2.0, 0.3, 0.3), 0.3);
  EXPECT_EQ(g.used(), 1u);
}

// An interval 9 or more standard deviations beyond the mean collapses onto
// the bound nearer the mean, whatever the uniform.
TEST(Rtnorm, FarIntervalsReturnTheNearBound) {
  for (double u : {1e-9, 0.5, 1 - 1e-9}) {
    scripted_rng g{u, u, u, u};
    EXPECT_EQ(g.rtnorm(0, 1, 9, 10), 9.0);
    EXPECT_EQ(g.rtnorm(0, 1, -10, -9), -9.0);
    EXPECT_EQ(g.rtnorm(3, 4, 3 + 2 * 9.5, kInf), 22.0);
    EXPECT_EQ(g.rtnorm(3, 4, -kInf, 3 - 2 * 9.5), -16.0);
    EXPECT_EQ(g.used(), 4u);
  }
}

TEST(Rtnorm, InconsistentBoundsAreDumpedToStdoutThenRefused) {
  scripted_rng g;  // nothing may be drawn
  testing::internal::CaptureStdout();
  expect_invalid_arg([&] { g.rtnorm(1.5, 2.25, 3, 2); }, kRtnorm,
                     "Truncation bound not logically consistent");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "mean = 1.5 and var = 2.25\nbelow = 3  and above = 2\n");
  EXPECT_EQ(g.used(), 0u);
}

// ---------------------------------------------------------------------------
// rtnorm_combo
// ---------------------------------------------------------------------------

struct ComboCase {
  const char* name;
  double m, v, below, above;
  bool rejection;
};

class RtnormComboBranch : public ::testing::TestWithParam<ComboCase> {};

// Rejection consumes a polar pair (two uniforms) and returns the normal;
// inversion consumes one uniform. The thresholds are strict inequalities.
TEST_P(RtnormComboBranch, PicksRejectionOrInversion) {
  const ComboCase& c = GetParam();
  const double s = std::sqrt(c.v);
  // A standard normal comfortably inside the standardised interval.
  const double za = (c.below - c.m) / s;
  const double zb = (c.above - c.m) / s;
  double t = 0;
  for (double cand : {0.96875, -0.96875, 0.75, -0.75, 0.875, -0.875, 0.5}) {
    const double z = polar_first(cand);
    if (z > za && z < zb) { t = cand; break; }
  }
  if (c.rejection) {
    ASSERT_NE(t, 0) << c.name;
  }
  if (t == 0) t = 0.5;
  scripted_rng g(polar_script(t));
  const double x = g.rtnorm_combo(c.m, c.v, c.below, c.above);
  if (c.rejection) {
    EXPECT_EQ(g.used(), 2u) << c.name;
    EXPECT_DOUBLE_EQ(x, c.m + s * polar_first(t)) << c.name;
  } else {
    EXPECT_EQ(g.used(), 1u) << c.name;
    scripted_rng h(polar_script(t));
    EXPECT_EQ(x, h.rtnorm(c.m, c.v, c.below, c.above)) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, RtnormComboBranch,
    ::testing::Values(
        ComboCase{"mean_inside", 0, 1, -0.6, 0.5000001, true},
        ComboCase{"mean_inside_upper_edge", 0, 1, -0.6, 0.5, false},
        ComboCase{"mean_inside_lower_edge", 0, 1, -0.5, 0.6, false},
        ComboCase{"long_upper_side", 0, 1, 0.2499, 2.01, true},
        ComboCase{"long_upper_side_edge_za", 0, 1, 0.25, 2.01, false},
        ComboCase{"long_upper_side_edge_zb", 0, 1, 0.2, 2.0, false},
        ComboCase{"long_lower_side", 0, 1, -2.01, -0.2499, true},
        ComboCase{"long_lower_side_edge_zb", 0, 1, -2.01, -0.25, false},
        ComboCase{"long_lower_side_edge_za", 0, 1, -2.0, -0.2, false},
        ComboCase{"scaled_inside", 10, 4, 8.9, 11.1, true},
        ComboCase{"scaled_edge", 10, 4, 9, 11, false},
        ComboCase{"far_tail", 0, 1, 3, 4, false}),
    [](const ::testing::TestParamInfo<ComboCase>& i) {
      return std::string(i.param.name);
    });

// The rejection loop redraws until the normal lies in the interval, using
// the cached second normal of each pair before drawing a new pair.
TEST(RtnormCombo, RejectionRedrawsUntilInside) {
  // Pair 1: (0.75, 0.125) gives 1.03 (outside [-1, 1]) then 0.17 (inside).
  scripted_rng g{0.875, 0.5625};
  const double w = 0.75 * 0.75 + 0.125 * 0.125;
  const double y = std::sqrt(-2.0 * std::log(w) / w);
  ASSERT_GT(0.75 * y, 1.0);
  EXPECT_DOUBLE_EQ(g.rtnorm_combo(0, 1, -1, 1), 0.125 * y);
  EXPECT_EQ(g.used(), 2u);

  // Pair (0.125, 0.125): both normals 1.86 outside, then (0.5, 0.5).
  scripted_rng h{0.5625, 0.5625, 0.75, 0.75};
  const double y2 = std::sqrt(-2.0 * std::log(0.5) / 0.5);
  EXPECT_DOUBLE_EQ(h.rtnorm_combo(0, 1, -1, 1), 0.5 * y2);
  EXPECT_EQ(h.used(), 4u);
}

TEST(RtnormCombo, RefusesEmptyOrInvertedIntervalsWithoutPrinting) {
  scripted_rng g;
  testing::internal::CaptureStdout();
  expect_invalid_arg([&] { g.rtnorm_combo(0, 1, 0.3, 0.3); }, kRtnormCombo,
                     "Truncation bound not logically consistent");
  expect_invalid_arg([&] { g.rtnorm_combo(0, 1, 2, 1); }, kRtnormCombo,
                     "Truncation bound not logically consistent");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(g.used(), 0u);
}

// ---------------------------------------------------------------------------
// Slice samplers
// ---------------------------------------------------------------------------

TEST(Slice, ZeroStepsReturnTheStartPoint) {
  scripted_rng g;
  EXPECT_EQ(g.rtbnorm_slice(0, 1, 6, 0), 6 + 0.00001);
  EXPECT_EQ(g.rtanorm_slice(0, 1, -6, 0), -6 - 0.00001);
  EXPECT_EQ(g.rtbnorm_slice(0, 1, 6, -3), 6 + 0.00001);
  EXPECT_EQ(g.used(), 0u);
}

// One step: the height of the slice under the density at the start point,
// then a uniform point of the slice [below, m + r].
TEST(Slice, OneStepFromBelow) {
  const double m = 1, v = 4, below = 12, u1 = 0.3, u2 = 0.6;
  scripted_rng g{u1, u2};
  const double x0 = below + 0.00001;
  const double y = u1 * std::exp(-(x0 - m) * (x0 - m) / (2 * v));
  const double r = std::sqrt(-2 * v * std::log(y));
  EXPECT_DOUBLE_EQ(g.rtbnorm_slice(m, v, below, 1), below + u2 * (m + r - below));
  EXPECT_EQ(g.used(), 2u);
}

// The sampler truncated from above is the mirror image of the one truncated
// from below, draw for draw, and stays on its half-line.
TEST(Slice, AboveIsTheMirrorOfBelow) {
  const std::vector<double> script{0.1, 0.9, 0.35, 0.02, 0.7, 0.5, 0.999, 0.25};
  for (int iter : {1, 2, 4}) {
    scripted_rng a(script), b(script);
    const double xa = a.rtanorm_slice(0.5, 2.0, -9.0, iter);
    const double xb = b.rtbnorm_slice(-0.5, 2.0, 9.0, iter);
    EXPECT_EQ(xa, -xb);
    EXPECT_LE(xa, -9.0);
    EXPECT_EQ(a.used(), 2u * iter);
  }
}

TEST(Slice, ChecksTruncationPointThenVariance) {
  scripted_rng g;
  expect_invalid_arg([&] { g.rtanorm_slice(0, 1, 1e-12, 3); }, kRtanormSlice,
                     "Truncation point > mean");
  expect_invalid_arg([&] { g.rtanorm_slice(0, -1, 1, 3); }, kRtanormSlice,
                     "Truncation point > mean");
  expect_invalid_arg([&] { g.rtanorm_slice(0, 0, -1, 3); }, kRtanormSlice,
                     "Variance non-positive");
  expect_invalid_arg([&] { g.rtbnorm_slice(0, 1, -1e-12, 3); }, kRtbnormSlice,
                     "Truncation point < mean");
  expect_invalid_arg([&] { g.rtbnorm_slice(0, -1, 1, 3); }, kRtbnormSlice,
                     "Variance non-positive");
  EXPECT_EQ(g.used(), 0u);
  // The truncation point may equal the mean.
  scripted_rng h{0.5, 0.5, 0.5, 0.5};
  EXPECT_LE(h.rtanorm_slice(2, 1, 2, 1), 2.0);
  EXPECT_GE(h.rtbnorm_slice(2, 1, 2, 1), 2.0);
}

// When the density underflows at the start point the sampler warns on
// standard error, naming the method that was called, and returns the
// truncation point itself.
TEST(Slice, UnderflowWarnsAndReturnsTheTruncationPoint) {
  struct Case {
    std::function<double(scripted_rng&)> draw;
    double expected;
    const char* function;
  };
  const std::vector<Case> cases = {
      {[](scripted_rng& g) { return g.rtbnorm_slice(0, 1, 40, 1); }, 40,
       kRtbnormSlice},
      {[](scripted_rng& g) { return g.rtanorm_slice(0, 1, -40, 1); }, -40,
       kRtanormSlice},
      {[](scripted_rng& g) { return g.rtbnorm_combo(0, 1, 40, 1); }, 40,
       kRtbnormCombo},
      {[](scripted_rng& g) { return g.rtanorm_combo(0, 1, -40, 1); }, -40,
       kRtanormCombo},
  };
  for (const Case& c : cases) {
    scripted_rng g{0.5, 0.5};
    testing::internal::CaptureStderr();
    const double x = c.draw(g);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(x, c.expected);
    const std::string head = std::string("WARNING in rng, ") + c.function + ", ";
    const std::string tail =
        ": Mean extremely far from truncation point. Returning truncation "
        "point\n";
    ASSERT_GT(err.size(), head.size() + tail.size()) << err;
    EXPECT_EQ(err.substr(0, head.size()), head) << err;
    EXPECT_EQ(err.substr(err.size() - tail.size()), tail) << err;
    const std::string line =
        err.substr(head.size(), err.size() - head.size() - tail.size());
    EXPECT_TRUE(std::regex_match(line, std::regex("[0-9]+"))) << err;
  }
}

TEST(Slice, NoWarningOnAnOrdinaryDraw) {
  ZEVUVU::mersenne g;
  g.initialize(99);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 1000; ++i) {
    EXPECT_GE(g.rtbnorm_slice(0, 1, 7, 5), 7.0);
    EXPECT_LE(g.rtanorm_combo(0, 1, -7, 5), -7.0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A long slice sampler run calls the work poll once per 65536 steps, and a
// poll that throws ends the draw (a host stops it so); the hook is left as
// it was found.
TEST(Slice, LongRunsCallTheWorkPoll) {
  static int polls;
  struct stop {};
  polls = 0;
  const ZEVUVU::work_poll_function before =
      ZEVUVU::set_work_poll([] { ++polls; });
  ZEVUVU::mersenne g;
  g.initialize(3);
  EXPECT_GE(g.rtbnorm_slice(0, 1, 6, 200000), 6.0);
  EXPECT_EQ(polls, 3);
  ZEVUVU::set_work_poll([] {
    if (++polls == 5) throw stop{};
  });
  EXPECT_THROW(g.rtanorm_combo(0, 1, -7, 1 << 30), stop);
  EXPECT_EQ(polls, 5);
  EXPECT_NE(ZEVUVU::set_work_poll(before), nullptr);
}

// ---------------------------------------------------------------------------
// One-sided combinations
// ---------------------------------------------------------------------------

enum class Branch { rejection, inversion, slice };

struct SidedCase {
  const char* name;
  bool from_below;  // rtbnorm_combo, else rtanorm_combo
  double m, v, point;
  Branch branch;
};

class SidedComboBranch : public ::testing::TestWithParam<SidedCase> {};

// Rejection takes one polar pair, inversion one uniform and gives what
// rtnorm gives on the half-line, the slice sampler two uniforms per step and
// gives what the slice method gives.
TEST_P(SidedComboBranch, PicksTheMethodByDistance) {
  const SidedCase& c = GetParam();
  const int iter = 3;
  const double t = c.from_below ? 0.875 : -0.875;  // normal of about +-0.73
  std::vector<double> script = polar_script(t);
  script.insert(script.end(), {0.3, 0.8, 0.45, 0.6});
  scripted_rng g(script), h(script);
  const double x = c.from_below ? g.rtbnorm_combo(c.m, c.v, c.point, iter)
                                : g.rtanorm_combo(c.m, c.v, c.point, iter);
  const double s = std::sqrt(c.v);
  switch (c.branch) {
    case Branch::rejection:
      EXPECT_EQ(g.used(), 2u) << c.name;
      EXPECT_DOUBLE_EQ(x, c.m + s * polar_first(t)) << c.name;
      break;
    case Branch::inversion:
      EXPECT_EQ(g.used(), 1u) << c.name;
      EXPECT_EQ(x, c.from_below ? h.rtnorm(c.m, c.v, c.point, kInf)
                                : h.rtnorm(c.m, c.v, -kInf, c.point))
          << c.name;
      break;
    case Branch::slice:
      EXPECT_EQ(g.used(), 2u * iter) << c.name;
      EXPECT_EQ(x, c.from_below ? h.rtbnorm_slice(c.m, c.v, c.point, iter)
                                : h.rtanorm_slice(c.m, c.v, c.point, iter))
          << c.name;
      break;
  }
  if (c.from_below) {
    EXPECT_GE(x, c.point) << c.name;
  } else {
    EXPECT_LE(x, c.point) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Distances, SidedComboBranch,
    ::testing::Values(
        SidedCase{"below_rejection", true, 0, 1, 0.4999, Branch::rejection},
        SidedCase{"below_rejection_scaled", true, 1, 4, 1.9, Branch::rejection},
        SidedCase{"below_inversion_edge", true, 0, 1, 0.5, Branch::inversion},
        SidedCase{"below_inversion_scaled_edge", true, 1, 4, 2, Branch::inversion},
        SidedCase{"below_inversion_far", true, 0, 1, 4.99, Branch::inversion},
        SidedCase{"below_slice_edge", true, 0, 1, 5, Branch::slice},
        SidedCase{"below_slice_scaled_edge", true, 2, 0.25, 4.5, Branch::slice},
        SidedCase{"below_slice_far", true, 0, 1, 12, Branch::slice},
        SidedCase{"above_rejection", false, 0, 1, -0.4999, Branch::rejection},
        SidedCase{"above_inversion_edge", false, 0, 1, -0.5, Branch::inversion},
        SidedCase{"above_inversion_scaled_edge", false, 1, 4, 0, Branch::inversion},
        SidedCase{"above_inversion_far", false, 0, 1, -4.99, Branch::inversion},
        SidedCase{"above_slice_edge", false, 0, 1, -5, Branch::slice},
        SidedCase{"above_slice_far", false, 3, 1, -9, Branch::slice}),
    [](const ::testing::TestParamInfo<SidedCase>& i) {
      return std::string(i.param.name);
    });

// rtanorm_combo is rtbnorm_combo for the mirror image of the variable:
// rtanorm_combo(m, v, a) against -rtbnorm_combo(-m, v, -a). Both pick the
// mirrored method at the same distances (the same uniforms used), the slice
// sampler's draws are each other's negatives bit for bit, and so are the
// rejection draws from mirrored normals (polar pairs from t and -t); the
// inversion, on each side's own scale, agrees to rounding when the uniform
// is mirrored too (u against 1 - u).
struct MirrorCase {
  const char* name;
  double m, v, above;
  Branch branch;
};

class SidedComboMirror : public ::testing::TestWithParam<MirrorCase> {};

TEST_P(SidedComboMirror, AboveIsBelowForTheMirrorImage) {
  const MirrorCase& c = GetParam();
  const int iter = 3;
  const std::vector<double> rest = {0.3, 0.8, 0.45, 0.6};
  std::vector<double> script = polar_script(-0.875), mirrored = polar_script(0.875);
  script.insert(script.end(), rest.begin(), rest.end());
  mirrored.insert(mirrored.end(), rest.begin(), rest.end());
  if (c.branch == Branch::slice) mirrored = script;
  scripted_rng g(script), h(mirrored);
  const double x = g.rtanorm_combo(c.m, c.v, c.above, iter);
  const double y = -h.rtbnorm_combo(-c.m, c.v, -c.above, iter);
  const std::size_t used[] = {2u, 1u, 2u * iter};  // rejection, inversion, slice
  EXPECT_EQ(g.used(), used[static_cast<int>(c.branch)]) << c.name;
  EXPECT_EQ(h.used(), g.used()) << c.name;
  if (c.branch == Branch::inversion)
    EXPECT_NEAR(x, y, 1e-9 * std::sqrt(c.v)) << c.name;
  else
    EXPECT_EQ(x, y) << c.name;
  EXPECT_LE(x, c.above) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Distances, SidedComboMirror,
    ::testing::Values(
        MirrorCase{"rejection", 0.3, 1, 0.1, Branch::rejection},
        MirrorCase{"rejection_edge", 0, 1, -0.4999, Branch::rejection},
        MirrorCase{"rejection_scaled", -1, 4, -1.9, Branch::rejection},
        MirrorCase{"inversion_edge", 0, 1, -0.5, Branch::inversion},
        MirrorCase{"inversion_scaled", 1, 4, -2, Branch::inversion},
        MirrorCase{"inversion_far", 0, 1, -4.99, Branch::inversion},
        MirrorCase{"slice_edge", 0, 1, -5, Branch::slice},
        MirrorCase{"slice_scaled", -2, 0.25, -4.5, Branch::slice},
        MirrorCase{"slice_far", 3, 1, -9, Branch::slice}),
    [](const ::testing::TestParamInfo<MirrorCase>& i) {
      return std::string(i.param.name);
    });

// Where the density underflows, both sides warn (naming the method called)
// and return their truncation point: the mirror images of each other.
TEST(SidedComboMirror, UnderflowReturnsTheMirroredTruncationPoint) {
  scripted_rng g{0.5, 0.5}, h{0.5, 0.5};
  testing::internal::CaptureStderr();
  const double x = g.rtanorm_combo(2, 1, -40, 1);
  const double y = -h.rtbnorm_combo(-2, 1, 40, 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(x, -40.0);
  EXPECT_EQ(y, x);
  EXPECT_EQ(g.used(), h.used());
  EXPECT_NE(err.find("rtanorm_combo"), std::string::npos) << err;
  EXPECT_NE(err.find("rtbnorm_combo"), std::string::npos) << err;
}

TEST(SidedCombo, RefusesNonPositiveVariance) {
  scripted_rng g;
  expect_invalid_arg([&] { g.rtanorm_combo(0, 0, -1, 3); }, kRtanormCombo,
                     "Variance non-positive");
  expect_invalid_arg([&] { g.rtbnorm_combo(0, -2, 1, 3); }, kRtbnormCombo,
                     "Variance non-positive");
  EXPECT_EQ(g.used(), 0u);
}

// ---------------------------------------------------------------------------
// Distributions (fixed seeds, Kolmogorov-Smirnov against the exact CDF)
// ---------------------------------------------------------------------------

struct FitCase {
  const char* name;
  std::function<double(ZEVUVU::rng&)> draw;
  double m, v, below, above;
};

class TruncatedFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(TruncatedFit, MatchesTheTruncatedNormal) {
  const FitCase& c = GetParam();
  // A fixed seed of its own for every case.
  unsigned long seed = 20240517;
  for (const char* p = c.name; *p; ++p) seed = seed * 31 + static_cast<unsigned char>(*p);
  ZEVUVU::mersenne g;
  g.initialize(seed);
  const int n = 20000;
  std::vector<double> xs(n);
  for (int i = 0; i < n; ++i) {
    xs[i] = c.draw(g);
    ASSERT_GE(xs[i], c.below);
    ASSERT_LE(xs[i], c.above);
  }
  const double s = std::sqrt(c.v);
  const double D = morvak_test::goodness::ks_statistic(xs, [&](double x) {
    return truncated_normal_cdf(x, c.m, s, c.below, c.above);
  });
  EXPECT_GT(morvak_test::goodness::ks_pvalue(D, xs.size()), 1e-4)
      << c.name << ": D = " << D;
}

INSTANTIATE_TEST_SUITE_P(
    Regimes, TruncatedFit,
    ::testing::Values(
        FitCase{"rtnorm_interval",
                [](ZEVUVU::rng& g) { return g.rtnorm(0, 1, -1, 2); }, 0, 1, -1, 2},
        FitCase{"rtnorm_lower_half_line",
                [](ZEVUVU::rng& g) { return g.rtnorm(1, 4, -kInf, 0); }, 1, 4,
                -kInf, 0},
        FitCase{"rtnorm_upper_tail",
                [](ZEVUVU::rng& g) { return g.rtnorm(0, 1, 3, 4.5); }, 0, 1, 3, 4.5},
        FitCase{"rtnorm_upper_half_line",
                [](ZEVUVU::rng& g) { return g.rtnorm(-2, 0.25, -1, kInf); }, -2,
                0.25, -1, kInf},
        FitCase{"combo_rejection",
                [](ZEVUVU::rng& g) { return g.rtnorm_combo(0, 1, -1, 1); }, 0, 1,
                -1, 1},
        FitCase{"combo_rejection_one_side",
                [](ZEVUVU::rng& g) { return g.rtnorm_combo(2, 9, -7, 2.3); }, 2,
                9, -7, 2.3},
        FitCase{"combo_inversion",
                [](ZEVUVU::rng& g) { return g.rtnorm_combo(0, 1, 1.5, 3); }, 0, 1,
                1.5, 3},
        FitCase{"below_combo_rejection",
                [](ZEVUVU::rng& g) { return g.rtbnorm_combo(0, 1, -0.3, 10); }, 0,
                1, -0.3, kInf},
        FitCase{"below_combo_inversion",
                [](ZEVUVU::rng& g) { return g.rtbnorm_combo(1, 4, 6, 10); }, 1, 4,
                6, kInf},
        FitCase{"below_combo_slice",
                [](ZEVUVU::rng& g) { return g.rtbnorm_combo(0, 1, 6, 20); }, 0, 1,
                6, kInf},
        FitCase{"above_combo_rejection",
                [](ZEVUVU::rng& g) { return g.rtanorm_combo(0, 1, 0.3, 10); }, 0,
                1, -kInf, 0.3},
        FitCase{"above_combo_inversion",
                [](ZEVUVU::rng& g) { return g.rtanorm_combo(0, 1, -2, 10); }, 0, 1,
                -kInf, -2},
        FitCase{"above_combo_slice",
                [](ZEVUVU::rng& g) { return g.rtanorm_combo(5, 2, -3, 20); }, 5, 2,
                -kInf, -3},
        FitCase{"below_slice",
                [](ZEVUVU::rng& g) { return g.rtbnorm_slice(0, 1, 1, 20); }, 0, 1,
                1, kInf}),
    [](const ::testing::TestParamInfo<FitCase>& i) {
      return std::string(i.param.name);
    });

// A wrong branch threshold or a lost factor would shift the distribution:
// the KS test must be able to tell the upper-tail law from a neighbour.
TEST(TruncatedFitPower, DetectsAShiftedTruncationPoint) {
  ZEVUVU::mersenne g;
  g.initialize(7);
  std::vector<double> xs(20000);
  for (double& x : xs) x = g.rtbnorm_combo(0, 1, 2.0, 10);
  EXPECT_LT(morvak_test::goodness::ks_test_pvalue(
                xs, [](double x) { return truncated_normal_cdf(x, 0, 1, 2.05, kInf); }),
            1e-6);
}

// ---------------------------------------------------------------------------
// Cost on the success path
// ---------------------------------------------------------------------------

// The samplers run in the innermost loop of the model fit: in every regime
// they allocate nothing (and so build no message text either).
TEST(TruncatedCost, NoAllocationOnSuccessPaths) {
  const long probe = morvak_test::allocation_count().load();
  double* volatile block = new double[16];
  delete[] block;
  ASSERT_GT(morvak_test::allocation_count().load(), probe) << "allocation counter not in effect";

  ZEVUVU::mersenne g;
  g.initialize(2024);
  double sink = 0;
  const long before = morvak_test::allocation_count().load();
  for (int i = 0; i < 2000; ++i) {
    sink += g.rtnorm(0, 1, -1, 2) + g.rtnorm(0, 1, -kInf, 0) +
            g.rtnorm(0, 1, 3, kInf) + g.rtnorm(0, 1, -kInf, kInf) +
            g.rtnorm(0, 1, 9, 10);
    sink += g.rtnorm_combo(0, 1, -1, 1) + g.rtnorm_combo(0, 1, 1.5, 3) +
            g.rtnorm_combo(0, 1, -3, 0.1);
    sink += g.rtbnorm_combo(0, 1, 0, 5) + g.rtbnorm_combo(0, 1, 2, 5) +
            g.rtbnorm_combo(0, 1, 6, 5);
    sink += g.rtanorm_combo(0, 1, 0, 5) + g.rtanorm_combo(0, 1, -2, 5) +
            g.rtanorm_combo(0, 1, -6, 5);
    sink += g.rtbnorm_slice(0, 1, 7, 3) + g.rtanorm_slice(0, 1, -7, 3);
  }
  const long after = morvak_test::allocation_count().load();
  EXPECT_EQ(after - before, 0);
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
