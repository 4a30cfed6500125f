// Tests of DEVOvova_get_rng, which builds the generator of one host call
// from the caller's choice, six seeds and stream number.
#include "library/generator_selection.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/exceptions.h"
#include "library/lecuyer.h"
#include "library/mersenne.h"

#include "support/expect_error.h"
#include "support/seed_error.h"

using ZEVUVU::DEVOvova_get_rng;
using ZEVUVU::lecuyer;
using ZEVUVU::mersenne;
using ZEVUVU::rng;

namespace {

using morvak_test::expect_seed_error;

// From R's "L'Ecuyer-CMRG" generator (tools/lecuyer_reference.R): among
// others the first uniforms from the state 12345 (six times), the starts of
// the streams after it and after a big state (parallel::nextRNGStream
// applied once, twice, three times), and of streams 1000 and 4321.
#include "reference/lecuyer.inc"

const int kDefaultSeeds[6] = {12345, 12345, 12345, 12345, 12345, 12345};
const unsigned long kDefaultState[6] = {12345, 12345, 12345,
                                        12345, 12345, 12345};
// The same big state as ints: words at or above 2^31 are negative.
const int kBigSeeds[6] = {1234567890, -1294967296, -210,
                          987654321,  -22854,      -1794967296};
const unsigned long kBigState[6] = {1234567890UL, 3000000000UL, 4294967086UL,
                                    987654321UL,  4294944442UL, 2500000000UL};

std::vector<unsigned long> vec(const unsigned long s[6]) {
  return std::vector<unsigned long>(s, s + 6);
}

std::vector<unsigned long> state_of(const lecuyer& g) {
  unsigned long s[6];
  g.GetState(s);
  return vec(s);
}

// State of the generator the next lecuyer construction would hand out, that
// is the package seed.
std::vector<unsigned long> package_seed() {
  lecuyer probe;
  return state_of(probe);
}

std::vector<double> draws(rng& g, int n) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) out.push_back(g.runif());
  return out;
}

std::vector<double> draws_of_call(int uselecuyer, const int* seeds, int stream,
                                  int n) {
  std::unique_ptr<rng> g(DEVOvova_get_rng(uselecuyer, seeds, stream));
  return draws(*g, n);
}

// A call whose generator is deleted at once; only its effect on the
// package seed remains.
void call_and_discard(int uselecuyer, const int* seeds, int stream) {
  delete DEVOvova_get_rng(uselecuyer, seeds, stream);
}

std::vector<double> twister_draws(unsigned long seed, int n) {
  mersenne m;
  m.initialize(seed);
  return draws(m, n);
}

TEST(GeneratorSelection, EveryChoiceButOneGivesTheTwister) {
  for (int choice : {0, 2, -1, 7}) {
    SCOPED_TRACE(choice);
    std::unique_ptr<rng> g(DEVOvova_get_rng(choice, kBigSeeds, 3));
    ASSERT_NE(g, nullptr);
    EXPECT_NE(dynamic_cast<mersenne*>(g.get()), nullptr);
    EXPECT_EQ(dynamic_cast<lecuyer*>(g.get()), nullptr);
    EXPECT_EQ(draws(*g, 10), twister_draws(1234567890UL, 10));
  }
}

TEST(GeneratorSelection, TwisterUsesOnlyTheFirstSeedAndNoStream) {
  const int others[6] = {1234567890, 0, 0, 0, 0, 0};
  const int invalid[6] = {1234567890, -1, -1, -1, -1, -1};
  const std::vector<double> reference = draws_of_call(0, kBigSeeds, 1, 10);
  EXPECT_EQ(draws_of_call(0, others, 1, 10), reference);
  EXPECT_EQ(draws_of_call(0, invalid, 1, 10), reference);
  EXPECT_EQ(draws_of_call(0, kBigSeeds, 50, 10), reference);
}

TEST(GeneratorSelection, TwisterLeavesThePackageSeedAlone) {
  call_and_discard(1, kDefaultSeeds, 1);
  call_and_discard(0, kBigSeeds, 4);
  EXPECT_EQ(package_seed(), vec(kDefaultStreams[0]));
}

TEST(GeneratorSelection, StreamOneOrLessStartsAtTheSeeds) {
  for (int stream : {1, 0, -1, INT_MIN}) {
    SCOPED_TRACE(stream);
    std::unique_ptr<rng> g(DEVOvova_get_rng(1, kBigSeeds, stream));
    ASSERT_NE(g, nullptr);
    const lecuyer* l = dynamic_cast<const lecuyer*>(g.get());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(state_of(*l), vec(kBigState));
  }
}

TEST(GeneratorSelection, StreamThreeIsTheSeedAdvancedByTwoStreams) {
  struct Case {
    const int* seeds;
    const unsigned long* seed_state;
    const unsigned long* stream3;
  };
  const Case cases[] = {
      {kDefaultSeeds, kDefaultState, kDefaultStreams[1]},
      {kBigSeeds, kBigState, kBigStreams[1]},
  };
  for (const Case& c : cases) {
    std::unique_ptr<rng> g(DEVOvova_get_rng(1, c.seeds, 3));
    const lecuyer* l = dynamic_cast<const lecuyer*>(g.get());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(state_of(*l), vec(c.stream3));

    // The same point reached by moving 2 * 2^127 = 2^128 steps.
    lecuyer advanced;
    advanced.SetSeed(c.seed_state);
    advanced.AdvanceState(128, 0);
    EXPECT_EQ(state_of(advanced), vec(c.stream3));
  }
}

// The stream is reached by powers of the stream-jump matrices; the generator
// and the package seed left behind must be those of skipping one stream per
// construction.
TEST(GeneratorSelection, StreamsAreThoseOfSkippingOneStreamAtATime) {
  for (const int* seeds : {kDefaultSeeds, kBigSeeds}) {
    unsigned long state[6];
    for (int i = 0; i < 6; ++i) state[i] = static_cast<std::uint32_t>(seeds[i]);
    for (int stream = 1; stream <= 40; ++stream) {
      lecuyer::SetPackageSeed(state);
      for (int k = 1; k < stream; ++k) lecuyer skipped;
      const lecuyer by_loop;
      const std::vector<unsigned long> seed_after_loop = package_seed();

      std::unique_ptr<rng> g(DEVOvova_get_rng(1, seeds, stream));
      EXPECT_EQ(state_of(dynamic_cast<const lecuyer&>(*g)), state_of(by_loop))
          << "stream " << stream;
      EXPECT_EQ(package_seed(), seed_after_loop) << "stream " << stream;
    }
  }
}

// Far streams against R: parallel::nextRNGStream applied 999 and 4320
// times.
TEST(GeneratorSelection, FarStreamsMatchR) {
  struct Case {
    const int* seeds;
    const unsigned long (*far)[6];
  };
  const Case cases[] = {{kDefaultSeeds, kDefaultFarStreams}, {kBigSeeds, kBigFarStreams}};
  for (const Case& c : cases) {
    const int streams[2] = {1000, 4321};
    for (int k = 0; k < 2; ++k) {
      std::unique_ptr<rng> g(DEVOvova_get_rng(1, c.seeds, streams[k]));
      EXPECT_EQ(state_of(dynamic_cast<const lecuyer&>(*g)), vec(c.far[k]))
          << "stream " << streams[k];
    }
  }
}

// The largest streams: stream 2^30 + 1 starts 2^30 * 2^127 = 2^157 steps
// after the seeds, stream 2^31 - 1 starts 2^158 - 2^128 steps after them.
TEST(GeneratorSelection, LargestStreamsLieWhereTheJumpsPutThem) {
  struct Case {
    int stream;
    long e_forward, e_back;  // 2^e_forward - 2^e_back steps (e_back 0: none)
  };
  const Case cases[] = {{(1 << 30) + 1, 157, 0}, {INT_MAX, 158, 128}};
  for (const Case& c : cases) {
    std::unique_ptr<rng> g(DEVOvova_get_rng(1, kBigSeeds, c.stream));
    lecuyer advanced;
    advanced.SetSeed(kBigState);
    advanced.AdvanceState(c.e_forward, 0);
    if (c.e_back != 0) advanced.AdvanceState(-c.e_back, 0);
    EXPECT_EQ(state_of(dynamic_cast<const lecuyer&>(*g)), state_of(advanced))
        << "stream " << c.stream;
  }
}

TEST(GeneratorSelection, PackageSeedIsLeftAtTheFollowingStream) {
  call_and_discard(1, kDefaultSeeds, 3);
  EXPECT_EQ(package_seed(), vec(kDefaultStreams[2]));
  call_and_discard(1, kDefaultSeeds, 1);
  EXPECT_EQ(package_seed(), vec(kDefaultStreams[0]));
}

TEST(GeneratorSelection, MultipleStreamGeneratorDrawsPlainUniforms) {
  // Neither antithetic nor increased precision: one step per draw, as R.
  std::unique_ptr<rng> g(DEVOvova_get_rng(1, kDefaultSeeds, 1));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g->runif(), kDefaultU[i]) << i;
}

TEST(GeneratorSelection, SameArgumentsGiveTheSameSequenceWhateverRanBefore) {
  const int other[6] = {1, 2, 3, 4, 5, 6};
  for (int choice : {1, 0}) {
    SCOPED_TRACE(choice);
    const std::vector<double> first = draws_of_call(choice, kBigSeeds, 2, 20);
    // Disturb the process-wide state in every way available.
    draws_of_call(1, other, 5, 3);
    lecuyer::SetPackageSeed(kBigState);
    lecuyer a, b;
    a.U01();
    draws_of_call(0, other, 1, 700);
    EXPECT_EQ(draws_of_call(choice, kBigSeeds, 2, 20), first);
  }
}

TEST(GeneratorSelection, RefusedSeedsRaiseAndLeaveThePackageSeed) {
  struct Case {
    int seeds[6];
    const char* message;
  };
  const Case cases[] = {
      {{-1, 1, 1, 1, 1, 1}, "Seed[0] >= 4294967087, Seed is not set."},
      {{1, 1, 1, 1, -1, 1}, "Seed[4] >= 4294944443, Seed is not set."},
      {{0, 0, 0, 0, 0, 0}, "First 3 seeds = 0.\n\n"},
      {{1, 1, 1, 0, 0, 0}, "Last 3 seeds = 0.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    call_and_discard(1, kDefaultSeeds, 1);
    expect_seed_error([&] { DEVOvova_get_rng(1, c.seeds, 2); }, c.message);
    EXPECT_EQ(package_seed(), vec(kDefaultStreams[0]));
  }
}

TEST(GeneratorSelection, TwisterAcceptsMinusOneAsTheLargestWord) {
  const int seeds[6] = {-1, -1, -1, -1, -1, -1};
  EXPECT_EQ(draws_of_call(0, seeds, 1, 10), twister_draws(4294967295UL, 10));
}

}  // namespace
