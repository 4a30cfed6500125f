// A block's buffered stream gives the draws of the generator it reads,
// whatever variates take them, and takes the same place among the streams.
#include "sampler/gibbs/block_stream.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "library/lecuyer.h"
#include "library/rng_truncated_auto.h"
#include "library/ziggurat.h"

namespace {

const unsigned long kSeed[6] = {4294967086UL, 17, 3000000000UL,
                                4294944442UL, 0, 123456789};

// The stream and a plain generator started at the same package seed, drawn
// alike: uniforms, the polar normals of rng, gamma weights (rejection: a
// varying number of uniforms), the ziggurat and the truncated latent draw;
// far past the buffer's refills. The streams constructed next agree too.
TEST(BlockStream, DrawsWhatTheGeneratorDraws) {
  ZEVUVU::lecuyer::SetPackageSeed(kSeed);
  mvk::block_stream stream, next_stream;
  ZEVUVU::lecuyer::SetPackageSeed(kSeed);
  ZEVUVU::lecuyer plain(""), next_plain("");
  int mismatches = 0;
  for (int i = 0; i < 20000; ++i) {
    switch (i % 5) {
      case 0: mismatches += stream.runif() != plain.runif(); break;
      case 1: mismatches += stream.rnorm1() != plain.rnorm1(); break;
      case 2: mismatches += stream.rgamma(3.5, 2.0) != plain.rgamma(3.5, 2.0); break;
      case 3:
        mismatches += ZEVUVU::INTERNAL::standard_normal(stream) !=
                      ZEVUVU::INTERNAL::standard_normal(plain);
        break;
      default:
        mismatches += ZEVUVU::INTERNAL::positive_normal(stream, -2.5, 0.7) !=
                      ZEVUVU::INTERNAL::positive_normal(plain, -2.5, 0.7);
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(next_stream.runif(), next_plain.runif());
}

}  // namespace
