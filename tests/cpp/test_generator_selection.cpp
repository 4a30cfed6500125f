// Tests of DEVOvova_get_rng, which builds the generator of one host call
// from the caller's choice, six seeds and stream number.
#include "library/generator_selection.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "library/exceptions.h"
#include "library/lecuyer.h"
#include "library/mersenne.h"

#include "support/expect_error.h"

using ZEVUVU::DEVOvova_get_rng;
using ZEVUVU::lecuyer;
using ZEVUVU::mersenne;
using ZEVUVU::rng;

namespace {

// From R's "L'Ecuyer-CMRG" generator (tools/lecuyer_reference.R): the first
// uniforms from the state 12345 (six times), and the starts of the streams
// after it (parallel::nextRNGStream applied once, twice, three times).
const double kDefaultU[4] = {0.12701112204657714, 0.3185275653967945,
                             0.30918601558327008, 0.82584686292711362};
const unsigned long kDefaultStreams[3][6] = {
    {3692455944UL, 1366884236UL, 2968912127UL, 335948734UL, 4161675175UL,
     475798818UL},
    {1015873554UL, 1310354410UL, 2249465273UL, 994084013UL, 2912484720UL,
     3876682925UL},
    {2338701263UL, 1119171942UL, 2570676563UL, 317077452UL, 3194180850UL,
     618832124UL},
};
// The third stream of the state {1234567890, 3000000000, 4294967086,
// 987654321, 4294944442, 2500000000}.
const unsigned long kBigStream3[6] = {3374019397UL, 3477748363UL,
                                      1662066031UL, 3179544065UL,
                                      235173393UL,  2520198587UL};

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

// The compiler's pretty-function text of CheckSeed as declared in
// lecuyer.h; seed errors name it.
const char kCheckSeedFunction[] =
    "int ZEVUVU::CheckSeed(const long unsigned int*)";

// Expects body to raise zevuvu_randseed_error from CheckSeed in the source
// file "lecuyer" with message.
template <typename Body>
void expect_seed_error(Body body, const std::string& message) {
  EXPECT_TRUE(zevuvu_error_matches<ZEVUVU::zevuvu_randseed_error>(
      body, "lecuyer", kCheckSeedFunction, message));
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
      {kBigSeeds, kBigState, kBigStream3},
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
