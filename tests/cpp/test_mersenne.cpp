// The Mersenne twister against the C++ standard library's std::mt19937,
// which implements the same recurrence, tempering and seeding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

#include "library/mersenne.h"

namespace {

using ZEVUVU::mersenne;

constexpr double kTwoToMinus32 = 1.0 / 4294967296.0;

// Compares the next n outputs of g with those of the reference engine.
void expect_same_words(mersenne& g, std::mt19937& ref, int n) {
  for (int i = 0; i < n; ++i) {
    const unsigned long expected = ref();
    const unsigned long got = g.genrand_int32();
    ASSERT_EQ(got, expected) << "output " << i;
  }
}

TEST(Mersenne, UnseededSeedsItselfWith5489) {
  mersenne g;
  EXPECT_EQ(g.genrand_int32(), 3499211612UL);
  std::mt19937 ref;  // default seed 5489
  ref();
  expect_same_words(g, ref, 2000);  // crosses two block regenerations
}

// Seeds of interest: 0, the default, all ones, and a value whose bits above
// the low 32 must be ignored.
TEST(Mersenne, SeededSequencesMatchReferenceAcrossBlocks) {
  const unsigned long seeds[] = {0UL, 1UL, 5489UL, 4294967295UL,
                                 0x123456789UL, 20240607UL};
  for (unsigned long s : seeds) {
    SCOPED_TRACE(s);
    mersenne g;
    g.initialize(s);
    std::mt19937 ref(static_cast<std::uint32_t>(s & 0xffffffffUL));
    // 624 outputs per block: draws 624, 625 and 1248, 1249 sit on the seams.
    expect_same_words(g, ref, 3 * 624 + 5);
  }
}

TEST(Mersenne, HighBitsOfSeedAreIgnored) {
  mersenne a;
  mersenne b;
  a.initialize(0x123456789UL);
  b.initialize(0x23456789UL);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(a.genrand_int32(), b.genrand_int32());
}

TEST(Mersenne, RunifMapsEachWordToTheMidpointOfItsCell) {
  mersenne g;
  g.initialize(77);
  std::mt19937 ref(77);
  for (int i = 0; i < 1500; ++i) {
    const double expected = (static_cast<double>(ref()) + 0.5) * kTwoToMinus32;
    const double u = g.runif();
    ASSERT_EQ(u, expected) << "draw " << i;
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

TEST(Mersenne, ExtremeWordsStayInsideTheOpenInterval) {
  // The smallest and largest outputs map to 2^-33 and 1 - 2^-33, both exactly
  // representable, so the interval end points are never produced.
  const double lo = (0.0 + 0.5) * kTwoToMinus32;
  const double hi = (4294967295.0 + 0.5) * kTwoToMinus32;
  EXPECT_EQ(lo, std::ldexp(1.0, -33));
  EXPECT_EQ(hi, 1.0 - std::ldexp(1.0, -33));
  EXPECT_LT(hi, 1.0);
}

TEST(Mersenne, ReseedingMidSequenceRestartsExactly) {
  for (int before : {1, 623, 624, 625, 1000}) {
    SCOPED_TRACE(before);
    mersenne g;
    g.initialize(42);
    for (int i = 0; i < before; ++i) g.genrand_int32();
    g.initialize(4357);
    std::mt19937 ref(4357);
    expect_same_words(g, ref, 1300);
  }
}

TEST(Mersenne, CopyContinuesTheSameSequence) {
  // 0: copy of an unseeded generator; 623/624: around the end of a block.
  for (int k : {0, 1, 623, 624, 1000}) {
    SCOPED_TRACE(k);
    mersenne g;
    if (k > 0) g.initialize(99);
    for (int i = 0; i < k; ++i) g.genrand_int32();
    mersenne copy(g);
    mersenne assigned;
    assigned.initialize(1);
    assigned.genrand_int32();
    assigned = g;
    for (int i = 0; i < 1300; ++i) {
      const unsigned long expected = g.genrand_int32();
      ASSERT_EQ(copy.genrand_int32(), expected) << "draw " << i;
      ASSERT_EQ(assigned.genrand_int32(), expected) << "draw " << i;
    }
  }
}

TEST(Mersenne, UsedThroughTheAbstractInterface) {
  std::unique_ptr<ZEVUVU::rng> g(new mersenne);
  static_cast<mersenne&>(*g).initialize(5);
  std::mt19937 ref(5);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(g->runif(), (static_cast<double>(ref()) + 0.5) * kTwoToMinus32);
}

}  // namespace
