// Chains run in pieces: the Metropolis chain gives the entry point's draws
// (run_sampler's) whatever the pieces, the Gibbs chain gives the same draws
// in pieces as in one run, both stop at the first iteration whose draws are
// not finite (or that raises a library error: test-bad-inputs.R), and the
// subject blocks are fixed by n alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "library/mersenne.h"
#include "sampler/shared/chain.h"
#include "sampler/metropolis/driver.h"
#include "sampler/shared/start_state.h"
#include "sampler/gibbs/subject_blocks.h"
#include "support/capturing_console.h"
#include "support/reference_fit.h"
#include "support/ulps.h"

namespace {

using ZEVUVU::Matrix;

using morvak_test::same_bits;

// Runs the chain in pieces of the given sizes, then to its end.
void run_in_pieces(mvk::chain& c, const std::vector<int>& pieces) {
  for (int piece : pieces) c.run(piece);
  // Asks for the full total although some iterations are already done, so run must stop at the
  // chain's end by itself.
  c.run(c.total());
}

TEST(MetropolisChain, GivesTheDrawsOfRunSamplerWhateverThePieces) {
  for (bool tlink : {false, true}) {
    const morvak_test::stacked_data d = morvak_test::reference_data(tlink);
    mvk::chain_setup setup = morvak_test::reference_spec(d, 5, 40, tlink, 321);
    // Keeping every second of the 40 iterations after burn-in gives the 20 rows of want.
    setup.thin = 2;
    // run_sampler on the same state, as the .C entry point builds it.
    mvk::fit_state state;
    state.n = d.n;
    state.p = d.p;
    state.k = d.k;
    mvk::set_zero_start_and_priors(state, 0.25, 1.0);
    mvk::add_subject_blocks(state, d.Y.data(), d.X.data(), d.n * d.p);
    ZEVUVU::mersenne gen;
    gen.initialize(321);
    // The start values take the freshly seeded generator and run_sampler carries on with the same
    // one. Seeding again in between, or another order, would break the match with the chain.
    mvk::set_start_values(state, tlink, gen);
    mvk::fit_settings settings;
    settings.burnin = 5;
    settings.mcmc = 40;
    settings.thin = 2;
    settings.tlink = tlink;
    // Read from setup here, as is setup.k below, because setup is moved into the chain further
    // down and must not be used after that.
    settings.tune = setup.tune;
    Matrix<double> want(20, setup.k + 3, true, 0.0);
    morvak_test::capturing_console out;
    const mvk::fit_summary summary = mvk::run_sampler(state, settings, want, gen, out);

    std::unique_ptr<mvk::chain> chain = mvk::make_metropolis_chain(std::move(setup));
    // The pieces end after iterations 1, 7 and 20: inside the burn-in of 5, just past it, and, 15
    // iterations after it, between two thinned draws. The remaining 25 follow in the last call.
    run_in_pieces(*chain, {1, 6, 13});
    ASSERT_EQ(chain->stored(), 20);
    // A single index runs over all entries of the matrix, and the match is to the bit, not within
    // a tolerance.
    for (int e = 0; e < want.size(); ++e)
      EXPECT_TRUE(same_bits(chain->draws()[e], want[e])) << e;
    const mvk::chain::move_counts counts = chain->counts();
    EXPECT_STREQ(counts.names[1], "accepted");
    EXPECT_EQ(counts.values[1], summary.accepted);
    // 5 + 40 iterations: burn-in counts as well, and thinning doesn't lower the number.
    EXPECT_EQ(counts.values[0], 45);
  }
}

TEST(MetropolisChain, RefusesAnOffset) {
  morvak_test::stacked_data d = morvak_test::reference_data(false);
  // One offset per subject and response. The refusal comes when the chain is made, before any
  // iteration runs.
  d.offset.assign(d.n * d.p, 0.1);
  EXPECT_THROW(mvk::make_metropolis_chain(morvak_test::reference_spec(d, 0, 5, false, 1)),
               std::invalid_argument);
}

TEST(GibbsChain, GivesTheSameDrawsInPiecesAsInOneRun) {
  for (bool tlink : {false, true}) {
    const morvak_test::stacked_data d = morvak_test::reference_data(tlink);
    std::unique_ptr<mvk::chain> whole =
        mvk::make_gibbs_chain(morvak_test::reference_spec(d, 3, 30, tlink, 8));
    whole->run(whole->total());
    std::unique_ptr<mvk::chain> pieces =
        mvk::make_gibbs_chain(morvak_test::reference_spec(d, 3, 30, tlink, 8));
    // The first two pieces end at iterations 2 and 3, so one boundary falls inside the burn-in and
    // one exactly at its end; 11 more and then the last 19 complete the 33.
    run_in_pieces(*pieces, {2, 1, 11});
    // The same fit with seed 9 instead of 8. Without it, a chain that ignored its seed would pass
    // the comparison above.
    std::unique_ptr<mvk::chain> other =
        mvk::make_gibbs_chain(morvak_test::reference_spec(d, 3, 30, tlink, 9));
    other->run(other->total());
    ASSERT_EQ(whole->stored(), 30);
    ASSERT_EQ(pieces->stored(), 30);
    bool differs = false;
    for (int e = 0; e < whole->draws().size(); ++e) {
      EXPECT_TRUE(same_bits(pieces->draws()[e], whole->draws()[e])) << e;
      differs = differs || whole->draws()[e] != other->draws()[e];
    }
    EXPECT_TRUE(differs);
  }
}

TEST(Chains, StopAtTheFirstIterationWhoseDrawsAreNotFinite) {
  // Covariates near 1e155: the cross products overflow in the first
  // iteration.
  morvak_test::stacked_data d = morvak_test::reference_data(false);
  // The square of 1e155 is 1e310, beyond the largest double of about 1.8e308.
  for (double& x : d.X) x *= 1e155;
  for (bool metropolis : {false, true}) {
    // Built anew on each pass, since making the chain moves from it.
    mvk::chain_setup setup = morvak_test::reference_spec(d, 0, 20, false, 2);
    std::unique_ptr<mvk::chain> c = metropolis ? mvk::make_metropolis_chain(std::move(setup))
                                               : mvk::make_gibbs_chain(std::move(setup));
    c->run(10);
    // Iterations are numbered from 1, and done() includes the one that failed.
    EXPECT_EQ(c->failed_at(), 1) << metropolis;
    EXPECT_EQ(c->done(), 1);
    // A failed chain stays stopped: running it again adds no iterations.
    c->run(10);
    EXPECT_EQ(c->done(), 1);
  }
}

TEST(SubjectBlocks, AreFixedByTheNumberOfSubjects) {
  struct bounds { int n, limit, count, smallest, largest; };
  // The counts fit n / 256 rounded down, but at least 1 and at most limit: 600 gives 2, 1001 gives
  // 3, and 100000 would give 390 and is held to 64. Sizes differ by at most one, as 1001 = 333 +
  // 334 + 334.
  const bounds cases[] = {
      {1, 64, 1, 1, 1},          {255, 64, 1, 255, 255},  {600, 64, 2, 300, 300},
      {1001, 64, 3, 333, 334},   {100000, 64, 64, 1562, 1563},
      {100000, 10, 10, 10000, 10000}};
  for (const bounds& c : cases) {
    ZEVUVU::mersenne gen;
    gen.initialize(1);
    mvk::subject_blocks blocks(c.n, gen, c.limit);
    ASSERT_EQ(blocks.count(), c.count) << c.n;
    // Starting at 0, ending at n and each block beginning where the one before ends, the blocks
    // cover every subject exactly once.
    EXPECT_EQ(blocks.begin(0), 0);
    EXPECT_EQ(blocks.end(blocks.count() - 1), c.n);
    int smallest = c.n, largest = 0;
    for (int b = 0; b < blocks.count(); ++b) {
      if (b > 0) {
        EXPECT_EQ(blocks.begin(b), blocks.end(b - 1));
      }
      const int size = blocks.end(b) - blocks.begin(b);
      smallest = std::min(smallest, size);
      largest = std::max(largest, size);
    }
    EXPECT_EQ(smallest, c.smallest) << c.n;
    EXPECT_EQ(largest, c.largest) << c.n;
  }
}

TEST(SubjectBlocks, StreamsFollowFromTheChainsGeneratorAndDiffer) {
  auto first_uniforms = [](unsigned long seed) {
    ZEVUVU::mersenne gen;
    gen.initialize(seed);
    mvk::subject_blocks blocks(1024, gen);
    std::vector<double> u;
    // One uniform from each block's stream, in block order, stands for that stream.
    for (int b = 0; b < blocks.count(); ++b) u.push_back(blocks.stream(b).runif());
    return u;
  };
  const std::vector<double> a = first_uniforms(7), b = first_uniforms(7),
                            c = first_uniforms(8);
  // 1024 subjects make four blocks under the default limit.
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // Each later stream is compared with the first one, not with every other.
  for (std::size_t s = 1; s < a.size(); ++s) EXPECT_NE(a[s], a[0]);
}

}  // namespace
