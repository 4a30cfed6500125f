// Tests of the MRG32k3a multiple-stream generator `lecuyer`.
//
// Sequences, streams and substreams are compared with R's own
// "L'Ecuyer-CMRG" generator: the constants of reference/lecuyer.inc were
// produced by tools/lecuyer_reference.R (R's .Random.seed for this kind
// holds the six state words after the kind code; parallel::nextRNGStream and
// parallel::nextRNGSubStream give the stream and substream starts). R's
// runif() for this kind uses the same scale as U01(), so the uniforms are
// compared exactly, as are the state words.
#include "library/lecuyer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "library/exceptions.h"
#include "library/matrix.h"

#include "support/expect_error.h"
#include "support/seed_error.h"

using ZEVUVU::lecuyer;

namespace {

using morvak_test::expect_seed_error;

// Reference values from R's "L'Ecuyer-CMRG" generator, written by
// tools/lecuyer_reference.R.
#include "reference/lecuyer.inc"

const unsigned long kDefaultSeed[6] = {12345, 12345, 12345,
                                       12345, 12345, 12345};
const unsigned long kBigSeed[6] = {1234567890UL, 3000000000UL, 4294967086UL,
                                   987654321UL,  4294944442UL, 2500000000UL};

const double kM1 = 4294967087.0;
const double kNorm = 2.328306549295728e-10;  // 1 / (m1 + 1)
const double kFact = 5.9604644775390625e-8;  // 2^-24

// From this seed the first step has p1 = p2 (the largest output,
// m1 / (m1 + 1)) and the second step an output near 0.98.
const unsigned long kLargestFirstSeed[6] = {0, 0, 3000, 0, 3133, 0};
// From this seed the first step has p1 = 1 (3747216340 is the inverse of
// 1403580 modulo m1) and p2 = 0: the smallest output, 1 / (m1 + 1).
const unsigned long kSmallestFirstSeed[6] = {0, 3747216340UL, 0, 0, 1, 0};

// The first generator of the process, built during static initialisation
// before any test can change the package seed.
const lecuyer first_generator_of_process;

std::vector<unsigned long> state_of(const lecuyer& g) {
  unsigned long s[6];
  g.GetState(s);
  return std::vector<unsigned long>(s, s + 6);
}

std::vector<unsigned long> vec(const unsigned long s[6]) {
  return std::vector<unsigned long>(s, s + 6);
}

// Runs body and returns what it wrote to standard output.
template <typename Body>
std::string captured_stdout(Body body) {
  std::ostringstream out;
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  body();
  std::cout.rdbuf(saved);
  return out.str();
}

// Every test starts from the default package seed.
class LecuyerTest : public ::testing::Test {
 protected:
  void SetUp() override { lecuyer::SetPackageSeed(kDefaultSeed); }
};

TEST(LecuyerPackageSeed, InitialPackageSeedIs12345SixTimes) {
  EXPECT_EQ(state_of(first_generator_of_process), vec(kDefaultSeed));
}

TEST_F(LecuyerTest, SequenceFromDefaultSeedMatchesR) {
  lecuyer g;
  EXPECT_EQ(state_of(g), vec(kDefaultSeed));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(g.U01(), kDefaultU[i]) << "draw " << i;
    EXPECT_EQ(state_of(g), vec(kDefaultStates[i])) << "draw " << i;
  }
}

TEST_F(LecuyerTest, RunifThroughBaseClassMatchesR) {
  lecuyer g;
  g.SetSeed(kBigSeed);
  ZEVUVU::rng& base = g;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(base.runif(), kBigU[i]) << "draw " << i;
  }
  EXPECT_EQ(state_of(g), vec(kBigStateAfter10));
}

TEST_F(LecuyerTest, OutputsStayStrictlyInsideTheUnitInterval) {
  lecuyer g;
  g.SetSeed(kLargestFirstSeed);
  EXPECT_EQ(g.U01(), kM1 * kNorm);
  EXPECT_LT(kM1 * kNorm, 1.0);
  g.SetSeed(kSmallestFirstSeed);
  EXPECT_EQ(g.U01(), kNorm);
  EXPECT_GT(kNorm, 0.0);
}

TEST_F(LecuyerTest, ConsecutiveGeneratorsTakeConsecutiveStreams) {
  struct Case {
    const unsigned long* seed;
    const unsigned long (*streams)[6];
  };
  const Case cases[] = {{kDefaultSeed, kDefaultStreams},
                        {kBigSeed, kBigStreams}};
  for (const Case& c : cases) {
    lecuyer::SetPackageSeed(c.seed);
    lecuyer first;
    lecuyer second("second");
    lecuyer third;
    lecuyer fourth;
    EXPECT_EQ(state_of(first), vec(c.seed));
    EXPECT_EQ(state_of(second), vec(c.streams[0]));
    EXPECT_EQ(state_of(third), vec(c.streams[1]));
    EXPECT_EQ(state_of(fourth), vec(c.streams[2]));
  }
}

TEST_F(LecuyerTest, UsingAGeneratorDoesNotMoveThePackageSeed) {
  lecuyer first;
  for (int i = 0; i < 100; ++i) first.U01();
  first.ResetNextSubstream();
  first.AdvanceState(5, 3);
  first.SetSeed(kBigSeed);
  lecuyer second;
  EXPECT_EQ(state_of(second), vec(kDefaultStreams[0]));
}

TEST_F(LecuyerTest, SetSeedSetsStreamSubstreamAndCurrentState) {
  lecuyer g;
  g.ResetNextSubstream();
  g.U01();
  g.SetSeed(kBigSeed);
  EXPECT_EQ(state_of(g), vec(kBigSeed));
  g.U01();
  g.ResetStartSubstream();
  EXPECT_EQ(state_of(g), vec(kBigSeed));
  g.U01();
  g.ResetStartStream();
  EXPECT_EQ(state_of(g), vec(kBigSeed));
}

TEST_F(LecuyerTest, NextSubstreamMatchesR) {
  struct Case {
    const unsigned long* seed;
    const unsigned long (*subs)[6];
  };
  const Case cases[] = {{kDefaultSeed, kDefaultSubstreams},
                        {kBigSeed, kBigSubstreams}};
  for (const Case& c : cases) {
    lecuyer g;
    g.SetSeed(c.seed);
    // The jump starts from the substream start, not from the current state.
    for (int i = 0; i < 7; ++i) g.U01();
    g.ResetNextSubstream();
    EXPECT_EQ(state_of(g), vec(c.subs[0]));
    g.U01();
    g.ResetNextSubstream();
    EXPECT_EQ(state_of(g), vec(c.subs[1]));
  }
}

TEST_F(LecuyerTest, ResetsReturnToSubstreamAndStreamStarts) {
  lecuyer first;
  lecuyer g;  // stream 2 of the default seed
  g.ResetNextSubstream();
  EXPECT_EQ(state_of(g), vec(kStream2Sub1Start));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(g.U01(), kStream2Sub1U[i]) << "draw " << i;
  }
  EXPECT_EQ(state_of(g), vec(kStream2Sub1StateAfter5));

  g.ResetStartSubstream();
  EXPECT_EQ(state_of(g), vec(kStream2Sub1Start));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(g.U01(), kStream2Sub1U[i]) << "draw " << i;
  }

  g.ResetStartStream();
  EXPECT_EQ(state_of(g), vec(kDefaultStreams[0]));
  // The substream start went back to the stream start as well.
  g.U01();
  g.ResetStartSubstream();
  EXPECT_EQ(state_of(g), vec(kDefaultStreams[0]));
}

TEST_F(LecuyerTest, AdvanceStateMovesForwardAndBackward) {
  struct Case {
    const unsigned long* from;
    long e;
    long c;
    const unsigned long* to;
  };
  const Case cases[] = {
      {kDefaultSeed, 0, 0, kDefaultSeed},
      {kDefaultSeed, 0, 1, kDefaultStates[0]},
      {kDefaultStates[0], 0, -1, kDefaultSeed},
      {kDefaultSeed, 0, 10, kDefaultStates[9]},
      {kDefaultStates[9], 0, -10, kDefaultSeed},
      {kDefaultStates[9], 0, -7, kDefaultStates[2]},
      {kDefaultSeed, 76, 0, kDefaultSubstreams[0]},
      {kDefaultSeed, 77, 0, kDefaultSubstreams[1]},
      {kDefaultSeed, 127, 0, kDefaultStreams[0]},
      {kDefaultSeed, 128, 0, kDefaultStreams[1]},
      {kBigSeed, 76, 0, kBigSubstreams[0]},
      {kBigSeed, 127, 0, kBigStreams[0]},
      {kDefaultStreams[0], 76, 5, kStream2Sub1StateAfter5},
      {kDefaultSubstreams[0], -76, 0, kDefaultSeed},
      {kDefaultStreams[0], -127, 0, kDefaultSeed},
      {kStream2Sub1StateAfter5, -76, -5, kDefaultStreams[0]},
      {kStream2Sub1StateAfter5, 0, -5, kStream2Sub1Start},
  };
  for (const Case& c : cases) {
    lecuyer g;
    g.SetSeed(c.from);
    g.AdvanceState(c.e, c.c);
    EXPECT_EQ(state_of(g), vec(c.to)) << "e = " << c.e << ", c = " << c.c;
  }
}

TEST_F(LecuyerTest, AdvanceStateByOneIsOneStep) {
  lecuyer stepped;
  lecuyer advanced;
  stepped.SetSeed(kBigSeed);
  advanced.SetSeed(kBigSeed);
  for (int i = 0; i < 3; ++i) {
    stepped.U01();
    advanced.AdvanceState(0, 1);
    EXPECT_EQ(state_of(advanced), state_of(stepped));
  }
  advanced.AdvanceState(0, -1);
  advanced.AdvanceState(0, 1);
  EXPECT_EQ(advanced.U01(), stepped.U01());
}

TEST_F(LecuyerTest, AdvanceStateWithTheMostNegativeCount) {
  // -LONG_MIN does not fit a long; the count must still be exact.
  lecuyer g;
  g.AdvanceState(0, LONG_MIN);
  g.AdvanceState(63, 0);
  EXPECT_EQ(state_of(g), vec(kDefaultSeed));
}

TEST_F(LecuyerTest, AdvanceStateKeepsStreamAndSubstreamStarts) {
  lecuyer g;
  g.ResetNextSubstream();
  g.AdvanceState(127, 3);
  g.ResetStartSubstream();
  EXPECT_EQ(state_of(g), vec(kDefaultSubstreams[0]));
  g.AdvanceState(-3, -1);
  g.ResetStartStream();
  EXPECT_EQ(state_of(g), vec(kDefaultSeed));
}

TEST_F(LecuyerTest, AntitheticOutputsAreOneMinusTheOrdinaryOnes) {
  lecuyer g;
  g.SetAntithetic(true);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(g.U01(), 1 - kDefaultU[i]) << "draw " << i;
  }
  // The state moves exactly as without antithetic draws.
  EXPECT_EQ(state_of(g), vec(kDefaultStates[9]));
  g.SetAntithetic(false);
  g.ResetStartStream();
  EXPECT_EQ(g.runif(), kDefaultU[0]);
}

TEST_F(LecuyerTest, IncreasedPrecisionCombinesTwoSteps) {
  lecuyer g;
  g.IncreasedPrecis(true);
  for (int i = 0; i < 5; ++i) {
    double expected = kDefaultU[2 * i];
    expected += kDefaultU[2 * i + 1] * kFact;
    EXPECT_EQ(g.runif(), expected) << "draw " << i;
  }
  EXPECT_EQ(state_of(g), vec(kDefaultStates[9]));

  g.ResetStartStream();
  g.SetAntithetic(true);
  for (int i = 0; i < 5; ++i) {
    double expected = 1 - kDefaultU[2 * i];
    expected += ((1 - kDefaultU[2 * i + 1]) - 1.0) * kFact;
    EXPECT_EQ(g.runif(), expected) << "draw " << i;
  }
  EXPECT_EQ(state_of(g), vec(kDefaultStates[9]));

  // Switched off again, runif() is one step.
  g.IncreasedPrecis(false);
  g.SetAntithetic(false);
  g.ResetStartStream();
  EXPECT_EQ(g.runif(), kDefaultU[0]);
  EXPECT_EQ(state_of(g), vec(kDefaultStates[0]));
}

TEST_F(LecuyerTest, IncreasedPrecisionWrapsBackIntoTheUnitInterval) {
  lecuyer plain;
  plain.SetSeed(kLargestFirstSeed);
  const double u1 = plain.U01();
  const double u2 = plain.U01();
  ASSERT_EQ(u1, kM1 * kNorm);
  ASSERT_GT(u2, 0.9);

  // u1 + u2 * 2^-24 exceeds 1: one is subtracted.
  lecuyer g;
  g.SetSeed(kLargestFirstSeed);
  g.IncreasedPrecis(true);
  const double wrapped = g.runif();
  EXPECT_EQ(wrapped, (u1 + u2 * kFact) - 1.0);
  EXPECT_GT(wrapped, 0.0);
  EXPECT_LT(wrapped, 1e-7);

  // Antithetic: (1 - u1) - u2 * 2^-24 is negative: one is added.
  g.ResetStartStream();
  g.SetAntithetic(true);
  const double anti = g.U01d();
  EXPECT_EQ(anti, ((1 - u1) + ((1 - u2) - 1.0) * kFact) + 1.0);
  EXPECT_LT(anti, 1.0);
  EXPECT_GT(anti, 1.0 - 1e-7);
}

TEST_F(LecuyerTest, RandIntScalesRunif) {
  struct Case {
    long i;
    long j;
  };
  const Case cases[] = {{1, 6}, {-3, 3}, {5, 5}, {0, 1000000}};
  for (const Case& c : cases) {
    lecuyer g;
    g.SetSeed(kDefaultSeed);
    for (int k = 0; k < 10; ++k) {
      const int expected =
          static_cast<int>(c.i + static_cast<long>((c.j - c.i + 1.0) * kDefaultU[k]));
      const int got = g.RandInt(c.i, c.j);
      EXPECT_EQ(got, expected) << c.i << ".." << c.j << ", draw " << k;
      EXPECT_GE(got, c.i);
      EXPECT_LE(got, c.j);
    }
  }
  lecuyer g;
  g.SetSeed(kDefaultSeed);
  EXPECT_EQ(g.RandInt(1, 6), 1);   // 0.127 * 6 = 0.76
  EXPECT_EQ(g.RandInt(1, 6), 2);   // 0.319 * 6 = 1.91
  EXPECT_EQ(g.RandInt(-3, 3), -1); // 0.309 * 7 = 2.16
}

TEST_F(LecuyerTest, RandIntUsesIncreasedPrecision) {
  lecuyer g;
  g.IncreasedPrecis(true);
  g.RandInt(0, 9);
  EXPECT_EQ(state_of(g), vec(kDefaultStates[1]));
}

TEST(LecuyerCheckSeed, AcceptsSeedsBelowTheModuli) {
  const unsigned long largest[6] = {4294967086UL, 4294967086UL, 4294967086UL,
                                    4294944442UL, 4294944442UL, 4294944442UL};
  // Values between m2 and m1 are fine in the first triple.
  const unsigned long between[6] = {4294944443UL, 4294967000UL, 0, 1, 0, 0};
  EXPECT_EQ(ZEVUVU::CheckSeed(kDefaultSeed), 0);
  EXPECT_EQ(ZEVUVU::CheckSeed(largest), 0);
  EXPECT_EQ(ZEVUVU::CheckSeed(between), 0);
  EXPECT_EQ(ZEVUVU::CheckSeed(kSmallestFirstSeed), 0);
}

TEST(LecuyerCheckSeed, RefusesWithTheFirstFailedTest) {
  const unsigned long m1 = 4294967087UL;
  const unsigned long m2 = 4294944443UL;
  struct Case {
    unsigned long seed[6];
    const char* message;
  };
  const Case cases[] = {
      {{m1, 1, 1, 1, 1, 1}, "Seed[0] >= 4294967087, Seed is not set."},
      {{1, 1, m1, 1, 1, 1}, "Seed[2] >= 4294967087, Seed is not set."},
      {{1, 4294967295UL, m1 + 5, 1, 1, 1},
       "Seed[1] >= 4294967087, Seed is not set."},
      {{1, 1, 1, m2, 1, 1}, "Seed[3] >= 4294944443, Seed is not set."},
      {{1, 1, 1, 1, 1, m2}, "Seed[5] >= 4294944443, Seed is not set."},
      {{1, 1, 1, 1, m1 - 1, 1}, "Seed[4] >= 4294944443, Seed is not set."},
      // The first triple's bounds are tested before the second triple's.
      {{1, 1, m1, m2, 1, 1}, "Seed[2] >= 4294967087, Seed is not set."},
      // Bounds come before the all-zero tests.
      {{0, 0, 0, 1, m2, 1}, "Seed[4] >= 4294944443, Seed is not set."},
      {{0, 0, 0, 0, 0, m2}, "Seed[5] >= 4294944443, Seed is not set."},
      {{0, 0, 0, 1, 2, 3}, "First 3 seeds = 0.\n\n"},
      // The first triple's all-zero test comes before the second's.
      {{0, 0, 0, 0, 0, 0}, "First 3 seeds = 0.\n\n"},
      {{1, 2, 3, 0, 0, 0}, "Last 3 seeds = 0.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    expect_seed_error([&] { ZEVUVU::CheckSeed(c.seed); }, c.message);
  }
}

TEST(LecuyerCheckSeed, ReportNamesTheFunctionAsTheCompilerDoes) {
  // The text g++ gives for the declaration in lecuyer.h; a changed
  // parameter type or namespace would change the report.
  const unsigned long seed[6] = {0, 0, 0, 1, 1, 1};
  try {
    ZEVUVU::CheckSeed(seed);
    FAIL() << "no error raised";
  } catch (const ZEVUVU::zevuvu_exception& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.find("ZEVUVU RANDOM SEED ERROR in lecuyer, "
                        "int ZEVUVU::CheckSeed(const long unsigned int*), "),
              0u)
        << what;
    // The report is also recorded for the terminate handler.
    EXPECT_EQ(ZEVUVU::error_text(), what);
  }
}

TEST_F(LecuyerTest, RefusedPackageSeedLeavesItUnchanged) {
  lecuyer::SetPackageSeed(kBigSeed);
  const unsigned long bad[6] = {1, 2, 3, 0, 0, 0};
  expect_seed_error([&] { lecuyer::SetPackageSeed(bad); },
                    "Last 3 seeds = 0.\n\n");
  const unsigned long too_big[6] = {4294967295UL, 1, 1, 1, 1, 1};
  expect_seed_error([&] { lecuyer::SetPackageSeed(too_big); },
                    "Seed[0] >= 4294967087, Seed is not set.");
  lecuyer g;
  EXPECT_EQ(state_of(g), vec(kBigSeed));
}

TEST_F(LecuyerTest, RefusedSeedLeavesTheGeneratorUnchanged) {
  lecuyer g;
  g.ResetNextSubstream();
  for (int i = 0; i < 3; ++i) g.U01();
  const std::vector<unsigned long> before = state_of(g);
  const unsigned long bad[6] = {1, 1, 1, 1, 4294944443UL, 1};
  expect_seed_error([&] { g.SetSeed(bad); },
                    "Seed[4] >= 4294944443, Seed is not set.");
  EXPECT_EQ(state_of(g), before);
  g.ResetStartSubstream();
  EXPECT_EQ(state_of(g), vec(kDefaultSubstreams[0]));
  g.ResetStartStream();
  EXPECT_EQ(state_of(g), vec(kDefaultSeed));
}

TEST_F(LecuyerTest, WriteStatePrintsTheCurrentState) {
  lecuyer named("chain 1");
  for (int i = 0; i < 10; ++i) named.U01();
  EXPECT_EQ(captured_stdout([&] { named.WriteState(); }),
            "The current state of the Rngstream chain 1:\n"
            "   Cg = { 2989318136, 3378525425, 1773647758, 1462200156, "
            "2794459678, 2822254363 }\n\n");

  lecuyer unnamed;
  unnamed.SetSeed(kBigSeed);
  EXPECT_EQ(captured_stdout([&] { unnamed.WriteState(); }),
            "The current state of the Rngstream:\n"
            "   Cg = { 1234567890, 3000000000, 4294967086, 987654321, "
            "4294944442, 2500000000 }\n\n");
}

TEST_F(LecuyerTest, WriteStateFullPrintsTheWholeGenerator) {
  lecuyer first;
  lecuyer g("g2");  // stream 2
  g.ResetNextSubstream();
  for (int i = 0; i < 5; ++i) g.U01();
  EXPECT_EQ(captured_stdout([&] { g.WriteStateFull(); }),
            "The RngStream g2:\n"
            "   anti = false\n"
            "   incPrec = false\n"
            "   Ig = { 3692455944, 1366884236, 2968912127, 335948734, "
            "4161675175, 475798818 }\n"
            "   Bg = { 3119395571, 2178405402, 1065030501, 3980307777, "
            "2117495919, 1836828492 }\n"
            "   Cg = { 4096546151, 2681093433, 2290830238, 3497439782, "
            "2767005690, 1207218407 }\n\n");

  first.SetAntithetic(true);
  first.IncreasedPrecis(true);
  EXPECT_EQ(captured_stdout([&] { first.WriteStateFull(); }),
            "The RngStream:\n"
            "   anti = true\n"
            "   incPrec = true\n"
            "   Ig = { 12345, 12345, 12345, 12345, 12345, 12345 }\n"
            "   Bg = { 12345, 12345, 12345, 12345, 12345, 12345 }\n"
            "   Cg = { 12345, 12345, 12345, 12345, 12345, 12345 }\n\n");
}

TEST_F(LecuyerTest, CopyContinuesTheSameSequence) {
  lecuyer g;
  for (int i = 0; i < 4; ++i) g.U01();
  lecuyer copy(g);
  for (int i = 4; i < 10; ++i) {
    EXPECT_EQ(copy.U01(), kDefaultU[i]);
    EXPECT_EQ(g.U01(), kDefaultU[i]);
  }
  // Copying is no construction: the package seed did not move.
  lecuyer next;
  EXPECT_EQ(state_of(next), vec(kDefaultStreams[0]));
}

// ---------------------------------------------------------------------------
// The integer recurrences against the double-precision ones
// ---------------------------------------------------------------------------

// MRG32k3a in the double-precision form published with the generator (every
// intermediate an exact integer below 2^53, reduced by truncated division):
// the form the library used before its integer recurrences, kept here as the
// reference they must reproduce bit for bit.
class double_precision_mrg32k3a {
 public:
  double_precision_mrg32k3a(const unsigned long seed[6], bool anti, bool precise)
      : anti_(anti), precise_(precise) {
    for (int i = 0; i < 6; ++i) s_[i] = static_cast<double>(seed[i]);
  }
  double runif() {
    if (!precise_) return u01();
    double u = u01();
    if (anti_) {
      u += (u01() - 1.0) * kFact;
      return (u < 0.0) ? u + 1.0 : u;
    }
    u += u01() * kFact;
    return (u < 1.0) ? u : (u - 1.0);
  }
  std::vector<unsigned long> state() const {
    std::vector<unsigned long> v;
    for (double x : s_) v.push_back(static_cast<unsigned long>(x));
    return v;
  }

 private:
  double u01() {
    const double m1 = 4294967087.0, m2 = 4294944443.0;
    double p1 = 1403580.0 * s_[1] - 810728.0 * s_[0];
    p1 -= static_cast<long>(p1 / m1) * m1;
    if (p1 < 0.0) p1 += m1;
    s_[0] = s_[1];
    s_[1] = s_[2];
    s_[2] = p1;
    double p2 = 527612.0 * s_[5] - 1370589.0 * s_[3];
    p2 -= static_cast<long>(p2 / m2) * m2;
    if (p2 < 0.0) p2 += m2;
    s_[3] = s_[4];
    s_[4] = s_[5];
    s_[5] = p2;
    const double u = ((p1 > p2) ? (p1 - p2) : (p1 - p2 + m1)) * kNorm;
    return anti_ ? 1 - u : u;
  }
  double s_[6];
  bool anti_;
  bool precise_;
};

// Seeds whose words sit at the extremes: next to the moduli (the second
// component's words then pass through values just below m2, where its lazy
// reduction must still give the residue), all but one zero, and the seeds
// that give the smallest and the largest output first.
const unsigned long kExtremeSeeds[][6] = {
    {12345, 12345, 12345, 12345, 12345, 12345},
    {1234567890UL, 3000000000UL, 4294967086UL, 987654321UL, 4294944442UL, 2500000000UL},
    {4294967086UL, 4294967086UL, 4294967086UL, 4294944442UL, 4294944442UL, 4294944442UL},
    {0, 0, 1, 0, 0, 1},
    {0, 0, 3000, 0, 3133, 0},
    {0, 3747216340UL, 0, 0, 1, 0},
    {4294967086UL, 0, 0, 0, 0, 4294944442UL},
};

TEST_F(LecuyerTest, UniformsAndStatesAreThoseOfTheDoublePrecisionRecurrences) {
  for (const unsigned long* seed : kExtremeSeeds) {
    for (int mode = 0; mode < 4; ++mode) {
      const bool anti = mode & 1, precise = mode & 2;
      SCOPED_TRACE(testing::Message() << "seed[0] " << seed[0] << ", anti " << anti
                                      << ", increased precision " << precise);
      lecuyer g;
      g.SetSeed(seed);
      g.SetAntithetic(anti);
      g.IncreasedPrecis(precise);
      double_precision_mrg32k3a reference(seed, anti, precise);
      int mismatches = 0;
      for (int i = 0; i < 50000; ++i) {
        const double expected = reference.runif();
        if (g.runif() != expected) ++mismatches;
        if (i < 3000 && state_of(g) != reference.state()) ++mismatches;
      }
      EXPECT_EQ(mismatches, 0);
      EXPECT_EQ(state_of(g), reference.state());
    }
  }
}

TEST_F(LecuyerTest, LongRunsMatchR) {
  struct Case {
    const unsigned long* seed;
    double last;
    const unsigned long* state;
  };
  const Case cases[] = {{kDefaultSeed, kDefaultU100000, kDefaultStateAfter100000},
                        {kBigSeed, kBigU100000, kBigStateAfter100000}};
  for (const Case& c : cases) {
    lecuyer g;
    g.SetSeed(c.seed);
    double u = 0;
    for (int i = 0; i < 100000; ++i) u = g.U01();
    EXPECT_EQ(u, c.last);
    EXPECT_EQ(state_of(g), vec(c.state));
  }
}

// The jumps by binary exponentiation and by repeated squaring land where
// stepping one draw at a time does.
TEST_F(LecuyerTest, JumpsAgreeWithSteppingDrawByDraw) {
  for (const unsigned long* seed : kExtremeSeeds) {
    lecuyer stepped;
    stepped.SetSeed(seed);
    long done = 0;
    for (long c : {1L, 2L, 7L, 100L, 1023L, 4097L}) {
      for (; done < c; ++done) stepped.U01();
      lecuyer jumped;
      jumped.SetSeed(seed);
      jumped.AdvanceState(0, c);
      EXPECT_EQ(state_of(jumped), state_of(stepped)) << "c = " << c;
    }
    for (long e = 13; e <= 16; ++e) {
      for (; done < (1L << e); ++done) stepped.U01();
      lecuyer jumped;
      jumped.SetSeed(seed);
      jumped.AdvanceState(e, 0);
      EXPECT_EQ(state_of(jumped), state_of(stepped)) << "e = " << e;
      // and back again, from a state the lazy reduction left unreduced
      lecuyer back(stepped);
      back.AdvanceState(-e, 0);
      EXPECT_EQ(state_of(back), vec(seed)) << "e = " << e;
    }
  }
}

// fill() gives what as many runif() calls give, value for value, and leaves
// the same state: in every mode, for counts below, at and past the eight
// steps it takes at a time, from each extreme seed and from the lazily
// reduced states a few draws lead to.
TEST_F(LecuyerTest, FillGivesTheDrawsAndStateOfSuccessiveCalls) {
  for (const unsigned long* seed : kExtremeSeeds) {
    for (int mode = 0; mode < 4; ++mode) {
      const bool anti = mode & 1, precise = mode & 2;
      for (int before : {0, 5}) {
        for (int count : {0, 1, 7, 8, 9, 64, 1003, 4096}) {
          SCOPED_TRACE(testing::Message() << "seed[0] " << seed[0] << ", anti " << anti
                                          << ", increased precision " << precise
                                          << ", " << before << " draws before, count "
                                          << count);
          lecuyer called;
          called.SetSeed(seed);
          called.SetAntithetic(anti);
          called.IncreasedPrecis(precise);
          for (int i = 0; i < before; ++i) called.runif();
          lecuyer filled(called);
          std::vector<double> out(count + 1, -1.0);
          filled.fill(out.data(), count);
          int mismatches = 0;
          for (int i = 0; i < count; ++i) mismatches += out[i] != called.runif();
          EXPECT_EQ(mismatches, 0);
          EXPECT_EQ(out[count], -1.0);  // nothing written past the count
          EXPECT_EQ(state_of(filled), state_of(called));
          EXPECT_EQ(filled.runif(), called.runif());
        }
      }
    }
  }
}

TEST_F(LecuyerTest, MatrixOfUniformsInStorageOrder) {
  lecuyer g;
  const ZEVUVU::Matrix<double> m = g.runif(2, 3);
  ASSERT_EQ(m.rows(), 2);
  ASSERT_EQ(m.cols(), 3);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(m[k], kDefaultU[k]) << "element " << k;
  EXPECT_EQ(state_of(g), vec(kDefaultStates[5]));
}

}  // namespace
