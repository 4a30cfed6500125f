// The Gibbs chain's sweep over its subject blocks (and the cutpoint update
// of ordinal responses) on several threads: the
// draws are the same bits whatever the number of threads (also when it
// changes between pieces), and the parts that make it so hold: the loop runs
// every block once and lets the lowest failing block's exception through,
// each block's sums lie on cache lines of their own and are added in block
// order, and a process forked after threads ran does not wait forever.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "library/exceptions.h"
#include "sampler/gibbs/block_sums.h"
#include "sampler/shared/block_threads.h"
#include "sampler/shared/chain.h"
#include "sampler/gibbs/subject_blocks.h"
#include "support/stacked_data.h"
#include "support/ulps.h"

namespace {

using morvak_test::same_bits;
using morvak_test::stacked_data;

// 1100 subjects (four blocks), p = 3, an intercept and a slope per response
// or one of each shared by the three (where the sweep keeps its sums per
// response pattern for the concordance moves), made without a generator;
// every 29th response missing, and for the offset case an offset on each
// response. With ordinal responses, the first has four categories and the
// second three.
const int ordinal_categories[] = {4, 3, 2};
const double ordinal_g0[] = {0.0, 0.0, 0.0}, ordinal_G0[] = {1.0, 1.0, 1.0};

stacked_data several_blocks(bool offset, bool shared, bool ordinal = false) {
  const int n = 1100, p = 3;
  stacked_data d(n, p, shared ? 2 : 2 * p);
  if (offset) d.offset.resize(static_cast<std::size_t>(n) * p);
  for (int i = 0; i < n; ++i) {
    const double x = std::sin(1.3 * i + 0.2);
    for (int j = 0; j < p; ++j) {
      const int c = shared ? 0 : 2 * j;
      d.x(i, j, c) = 1.0;
      d.x(i, j, c + 1) = x;
      const double e = std::cos(2.9 * i + 1.7 * j) + 0.5 * std::sin(0.7 * i);
      const double z = 0.2 * j - 0.4 + (1.0 - 0.5 * j) * x + e;
      d.y(i, j) = z > 0.0 ? 1.0 : 0.0;
      if (ordinal && j < 2) d.y(i, j) = z <= 0.0 ? 0.0 : z <= 0.6 ? 1.0 : z <= 1.2 || j == 1 ? 2.0 : 3.0;
      if ((i * p + j) % 29 == 3) d.y(i, j) = std::nan("");
      if (offset) d.offset[static_cast<std::size_t>(i) * p + j] = 0.1 * std::cos(0.3 * i + j);
    }
  }
  return d;
}

// The draws of a chain run in pieces, each piece on its own number of
// threads.
struct piece {
  int iterations, threads;
};
std::vector<double> draws_of(const stacked_data& d, bool tlink,
                             const std::vector<piece>& pieces, bool ordinal = false) {
  mvk::chain_setup setup = d.setup(2, 12, tlink, 5);
  if (ordinal) {
    setup.ordinal.categories = ordinal_categories;
    setup.ordinal.g0 = ordinal_g0;
    setup.ordinal.G0 = ordinal_G0;
  }
  std::unique_ptr<mvk::chain> c = mvk::make_gibbs_chain(std::move(setup));
  for (const piece& p : pieces) {
    c->set_threads(p.threads);
    c->run(p.iterations);
  }
  EXPECT_EQ(c->stored(), 12);
  const ZEVUVU::Matrix<double>& m = c->draws();
  return std::vector<double>(m.data(), m.data() + m.size());
}

TEST(ThreadedGibbsChain, GivesTheSameBitsForAnyNumberOfThreads) {
  struct fit_case {
    const char* name;
    bool tlink, offset, shared, ordinal;
  };
  const fit_case cases[] = {{"probit", false, false, false, false},
                            {"t-link", true, false, false, false},
                            {"t-link with offset", true, true, false, false},
                            {"probit, shared coefficients", false, false, true, false},
                            {"t-link, shared coefficients", true, false, true, false},
                            {"probit, ordinal responses", false, false, false, true},
                            {"t-link, ordinal responses, shared", true, false, true, true}};
  const std::vector<std::vector<piece>> runs = {
      {{14, 2}}, {{14, 3}}, {{14, 16}}, {{1, 3}, {4, 2}, {9, 1}}};
  for (const fit_case& c : cases) {
    const stacked_data d = several_blocks(c.offset, c.shared, c.ordinal);
    const std::vector<double> one = draws_of(d, c.tlink, {{14, 1}}, c.ordinal);
    for (const auto& pieces : runs) {
      const std::vector<double> got = draws_of(d, c.tlink, pieces, c.ordinal);
      ASSERT_EQ(got.size(), one.size());
      int differing = 0;
      for (std::size_t e = 0; e < one.size(); ++e) differing += !same_bits(got[e], one[e]);
      EXPECT_EQ(differing, 0) << c.name << ", first piece on " << pieces[0].threads
                              << " threads";
    }
  }
}

TEST(BlockThreads, RunEveryBlockOnceOnUpToOneThreadPerBlock) {
  for (int count : {1, 5, 64}) {
    for (int threads : {1, 2, 3, 8}) {
      std::vector<int> runs(count, 0);
      mvk::for_each_block(count, threads, [&](int b) { ++runs[b]; });
      for (int b = 0; b < count; ++b) EXPECT_EQ(runs[b], 1) << count << " " << threads;
      const int want = mvk::threads_supported() ? std::min(threads, count) : 1;
      EXPECT_EQ(mvk::usable_threads(threads, count), want);
    }
  }
  EXPECT_EQ(mvk::usable_threads(0, 10), 1);
}

TEST(BlockThreads, LetTheLowestFailingBlocksExceptionThrough) {
  for (int threads : {1, 3, 8}) {
    std::vector<int> runs(12, 0);
    std::string what;
    try {
      mvk::for_each_block(12, threads, [&](int b) {
        ++runs[b];
        if (b == 4 || b == 9) throw std::runtime_error("block " + std::to_string(b));
      });
    } catch (const std::runtime_error& e) {
      what = e.what();
    }
    EXPECT_EQ(what, "block 4") << threads;
    for (int b = 0; b <= 4; ++b) EXPECT_EQ(runs[b], 1) << threads;
  }
}

// A library error in a block (a latent mean that overflowed) may be raised
// in several blocks at once; each construction records its report in the
// library's one error text, which must stay whole.
TEST(BlockThreads, LetLibraryErrorsBeRaisedInSeveralBlocksAtOnce) {
  const int blocks = 16, raises = 2000;
  std::string what;
  try {
    mvk::for_each_block(blocks, 8, [&](int b) {
      const std::string message = "block " + std::to_string(b) + std::string(40, '.');
      for (int r = 0; r < raises; ++r) {
        try {
          ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", message);
        } catch (const ZEVUVU::zevuvu_invalid_arg&) {
        }
      }
      ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", message);
    });
  } catch (const ZEVUVU::zevuvu_invalid_arg& e) {
    what = e.message();
  }
  EXPECT_EQ(what, "block 0" + std::string(40, '.'));
  // Whole: the report of one of the blocks' errors.
  const std::string& last = ZEVUVU::error_text();
  EXPECT_EQ(last.rfind("ZEVUVU_INVALID ARGUMENT in rng, ", 0), 0u) << last;
  const std::size_t at = last.rfind(": block ");
  ASSERT_NE(at, std::string::npos) << last;
  const int block = std::atoi(last.c_str() + at + 8);
  EXPECT_EQ(last.substr(at), ": block " + std::to_string(block) + std::string(40, '.') + "!");
  EXPECT_TRUE(block >= 0 && block < blocks) << last;
}

TEST(BlockSums, GiveEachBlockWholeCacheLinesOfItsOwn) {
  const int cross = 13, triangle = 6, gram = 21, means = 5, scratch = 9, blocks = 5;
  mvk::block_sums s(blocks, cross, triangle, gram, means, scratch);
  for (int b = 0; b < blocks; ++b) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.cross(b)) % 128, 0u) << b;
    EXPECT_EQ(s.triangle(b), s.cross(b) + cross);
    EXPECT_EQ(s.gram(b), s.triangle(b) + triangle);
    EXPECT_EQ(s.means(b), s.gram(b) + gram);
    EXPECT_EQ(s.scratch(b), s.means(b) + means);
    if (b + 1 < blocks) {
      // The next block starts on a later 128-byte unit than this one ends in.
      const auto last = reinterpret_cast<std::uintptr_t>(s.scratch(b) + scratch - 1);
      EXPECT_GT(reinterpret_cast<std::uintptr_t>(s.cross(b + 1)) / 128, last / 128);
    }
  }
  mvk::block_sums without(2, 4, 3, 0, 0, 2);
  EXPECT_EQ(without.gram(1), nullptr);
  EXPECT_EQ(without.means(1), nullptr);
  EXPECT_EQ(without.scratch(1), without.triangle(1) + 3);
}

TEST(BlockSums, AddTheBlocksInBlockOrder) {
  // Values whose sum depends on the order of the additions: 1e16 + 1 is
  // 1e16 in double precision.
  const double part[4][3] = {{1e16, 1.0, 0.5}, {1.0, -1e16, 0.25}, {-1e16, 1e16, 3.0},
                             {1.0, 1.0, -0.75}};
  mvk::block_sums s(4, 3, 0, 0, 3, 3);
  for (int b = 0; b < 4; ++b) {
    for (int e = 0; e < 3; ++e) s.cross(b)[e] = part[b][e];
    for (int e = 0; e < 3; ++e) s.means(b)[e] = part[3 - b][e];
    for (int e = 0; e < 3; ++e) s.scratch(b)[e] = 100.0 + b;
  }
  s.combine();
  for (int e = 0; e < 3; ++e) {
    double want = part[0][e];
    for (int b = 1; b < 4; ++b) want += part[b][e];
    EXPECT_TRUE(same_bits(s.cross(0)[e], want)) << e;
  }
  EXPECT_EQ(s.cross(0)[0], 1.0);  // ((1e16 + 1) - 1e16) + 1
  for (int e = 0; e < 3; ++e) {  // the means are summed in block order too
    double want = part[3][e];
    for (int b = 1; b < 4; ++b) want += part[3 - b][e];
    EXPECT_TRUE(same_bits(s.means(0)[e], want)) << e;
  }
  EXPECT_EQ(s.means(0)[0], 0.0);  // ((1 - 1e16) + 1) + 1e16
  EXPECT_EQ(s.scratch(0)[0], 100.0);  // scratch is not summed
}

TEST(SubjectBlocks, KeepEachStreamOnCacheLinesOfItsOwn) {
  ZEVUVU::mersenne gen;
  gen.initialize(3);
  mvk::subject_blocks blocks(2000, gen);
  ASSERT_GT(blocks.count(), 2);
  for (int b = 0; b < blocks.count(); ++b)
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&blocks.stream(b)) % 128, 0u) << b;
}

#if !defined(_WIN32)
// GNU libgomp's workers do not exist in a forked child: a parallel region
// there would wait for them forever.
TEST(BlockThreads, RunOnOneThreadInAProcessForkedAfterThreadsRan) {
  if (!mvk::threads_supported()) GTEST_SKIP() << "built without OpenMP";
  std::vector<int> runs(8, 0);
  mvk::for_each_block(8, 4, [&](int b) { ++runs[b]; });
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::vector<int> again(8, 0);
    mvk::for_each_block(8, 4, [&](int b) { ++again[b]; });
    int total = 0;
    for (int r : again) total += r;
    _exit(mvk::usable_threads(4, 8) == 1 && total == 8 ? 0 : 1);
  }
  int status = 0;
  bool finished = false;
  for (int wait = 0; wait < 200 && !finished; ++wait) {
    finished = waitpid(child, &status, WNOHANG) == child;
    if (!finished) usleep(100000);
  }
  if (!finished) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(finished) << "the forked child still waits after 20 s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(mvk::usable_threads(4, 8), 4);  // the parent keeps its threads
}
#endif

}  // namespace
