// The iteration loop: which iterations are retained, the progress lines, the
// final report and the single interrupt poll.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "library/la.h"
#include "library/matrix.h"
#include "sampler/metropolis/driver.h"
#include "sampler/shared/model_constants.h"
#include "sampler/shared/progress.h"
#include "support/capturing_console.h"
#include "support/fit_fixture.h"

namespace {

using ZEVUVU::Matrix;
using morvak_test::capturing_console;

// Expected as a single piece with its newlines, once before and once after the closing report.
const char* rule = "\n------------------------------------------------------\n";

// Everything a test can inspect after a fit: the stored rows, the summary, the captured output,
// and the state as the last iteration left it.
struct run_result {
  Matrix<double> draws;
  mvk::fit_summary summary;
  capturing_console out;
  mvk::fit_state state;
};

// Runs a fit on the fixture (n = 6, p = 3, k = 2) with seed 77.
void run(int burnin, int mcmc, int thin, bool tlink, run_result& r) {
  // One generator builds the starting state and then drives the sampler, so two runs with the same
  // link and seed start alike and consume the same stream whatever their burn-in, length and
  // thinning. The comparisons between runs below rest on this.
  ZEVUVU::mersenne gen = morvak_test::twister(77);
  r.state = morvak_test::make_fit_state(6, 3, 2, tlink, gen);
  const mvk::fit_settings cfg = morvak_test::fit_settings_of(burnin, mcmc, thin, tlink, 0.3);
  r.draws = morvak_test::draw_storage(r.state, cfg);
  r.summary = mvk::run_sampler(r.state, cfg, r.draws, gen, r.out);
}

// An iteration is kept when it is past the burn-in and its own index, not its distance from the
// burn-in, is a multiple of thin. With burn-in 3, 10 further iterations and thin 5, iterations 0
// to 12 run; 0, 5 and 10 are multiples and 0 falls in the burn-in, leaving 5 and 10.
TEST(Retention, RetainsMultiplesOfThinFromIterationZeroAfterTheBurnIn) {
  run_result all;
  run(0, 100, 1, false, all);  // every iteration, row = iteration
  struct layout { int burnin, mcmc, thin; std::vector<int> iterations; };
  for (const layout& l : {layout{50, 50, 10, {50, 60, 70, 80, 90}},
                          layout{3, 10, 5, {5, 10}},
                          layout{0, 10, 5, {0, 5}}}) {
    run_result part;
    run(l.burnin, l.mcmc, l.thin, false, part);
    // Stops the test before the loop below could index rows that were not stored.
    ASSERT_EQ(part.summary.stored, static_cast<int>(l.iterations.size()));
    for (std::size_t row = 0; row < l.iterations.size(); ++row)
      for (int col = 0; col < 5; ++col)
        EXPECT_EQ(part.draws(row, col), all.draws(l.iterations[row], col))
            << "burnin " << l.burnin << " thin " << l.thin << " row " << row;
  }
}

TEST(Retention, RowHoldsBetaThenTheUpperTriangleOfR) {
  run_result r;
  run(0, 4, 1, true, r);
  // With no burn-in and thin 1, row 3 is the fourth and final iteration, so it must equal the
  // state the run left behind.
  const int last = 3;
  EXPECT_EQ(r.draws(last, 0), r.state.beta[0]);
  EXPECT_EQ(r.draws(last, 1), r.state.beta[1]);
  EXPECT_EQ(r.draws(last, 2), r.state.R(0, 1));
  EXPECT_EQ(r.draws(last, 3), r.state.R(0, 2));
  EXPECT_EQ(r.draws(last, 4), r.state.R(1, 2));
}

TEST(Retention, NeverWritesPastTheLastRow) {
  ZEVUVU::mersenne gen = morvak_test::twister(5);
  mvk::fit_state s = morvak_test::make_fit_state(4, 2, 1, false, gen);
  // iterations 0, 3, 6 qualify with thin 3
  const mvk::fit_settings cfg = morvak_test::fit_settings_of(0, 7, 3, false, 0.2);
  // Seven iterations at thin 3 give 7 / 3 = 2 rows, one fewer than the qualifying iterations. The
  // columns are one coefficient and the single correlation of two responses.
  Matrix<double> draws(2, 2, true, 0.0);
  capturing_console out;
  EXPECT_EQ(mvk::run_sampler(s, cfg, draws, gen, out).stored, 2);
}

// (iterations done, label) of every progress line for a run of `total`.
std::vector<std::pair<int, int>> schedule(int total) {
  mvk::progress_schedule s(total);
  std::vector<std::pair<int, int>> lines;
  for (int done = 1; done <= total; ++done) {
    int percent = -1;
    // The label comes back through percent; the -1 set above would appear in the list if a due
    // line left it unset.
    if (s.due(done, percent)) lines.emplace_back(done, percent);
  }
  return lines;
}

TEST(Progress, OneLinePerTenthLabelledWithTheShareDone) {
  using lines = std::vector<std::pair<int, int>>;
  EXPECT_EQ(schedule(100), (lines{{10, 10}, {20, 20}, {30, 30}, {40, 40},
                                  {50, 50}, {60, 60}, {70, 70}, {80, 80},
                                  {90, 90}, {100, 100}}));
  EXPECT_EQ(schedule(10), (lines{{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50},
                                 {6, 60}, {7, 70}, {8, 80}, {9, 90},
                                 {10, 100}}));
  // A tenth of 25 is 2.5 iterations, so lines fall at 2.5, 5, 7.5 and so on rounded up. The label
  // is the share really done, cut to an integer: 3 of 25 gives 12, not 10.
  EXPECT_EQ(schedule(25), (lines{{3, 12}, {5, 20}, {8, 32}, {10, 40},
                                 {13, 52}, {15, 60}, {18, 72}, {20, 80},
                                 {23, 92}, {25, 100}}));
  // Each iteration here passes several tenths at once but still yields one line, and 100 / 3 is
  // truncated to 33.
  EXPECT_EQ(schedule(3), (lines{{1, 33}, {2, 66}, {3, 100}}));
  EXPECT_EQ(schedule(1), (lines{{1, 100}}));
  EXPECT_EQ(schedule(0), lines{});
}

TEST(Progress, LinesAndReportAreThePrintedTexts) {
  run_result r;
  run(5, 20, 1, false, r);  // T = 25
  const std::vector<std::string> lines = r.out.progress_lines();
  ASSERT_EQ(lines.size(), 10u);
  const int labels[10] = {12, 20, 32, 40, 52, 60, 72, 80, 92, 100};
  for (int i = 0; i < 10; ++i) {
    char head[64];
    std::snprintf(head, sizeof head, "\tMCMC sampling %3i percent complete ... [MH-rate = ",
                  labels[i]);
    // A match at position 0 makes this a starts-with test, leaving out the running acceptance
    // rate, which differs from line to line.
    EXPECT_EQ(lines[i].rfind(head, 0), 0u) << lines[i];
    EXPECT_EQ(lines[i].back(), '\n');
  }
  char last[128];
  // The rate's denominator is all 25 iterations, burn-in included.
  std::snprintf(last, sizeof last,
                "\tMCMC sampling 100 percent complete ... [MH-rate = %3.5f]\n",
                r.summary.accepted * 100.0 / 25);
  EXPECT_EQ(lines[9], last);

  char rate[96];
  std::snprintf(rate, sizeof rate,
                "... The Metropolis acceptance rate was %3.5f    ...",
                r.summary.accepted * 100.0 / 25);
  const std::vector<std::string>& pieces = r.out.pieces();
  // The indices below count back from an unsigned size and would wrap round if there were fewer
  // than five pieces.
  ASSERT_GE(pieces.size(), 5u);
  const std::size_t end = pieces.size();
  EXPECT_EQ(pieces[end - 5], rule);
  EXPECT_EQ(pieces[end - 4], "... Posterior draws from multivariate probit model ...\n");
  EXPECT_EQ(pieces[end - 3], rate);
  EXPECT_EQ(pieces[end - 2], rule);
  // The console records the poll among the printed pieces, which lets its position after the
  // closing rule be checked.
  EXPECT_EQ(pieces[end - 1], capturing_console::poll_marker);  // poll last
  EXPECT_EQ(r.out.polls(), 1);
}

TEST(Progress, RunOfNoIterationsReportsARateOfZero) {
  // Zero iterations would make the rate 0 / 0; the report must print 0.00000 instead, and the poll
  // still takes place.
  run_result r;
  run(0, 0, 1, true, r);
  EXPECT_EQ(r.out.text(),
            std::string(rule) +
                "... Posterior draws from multivariate t-link model ...\n"
                "... The Metropolis acceptance rate was 0.00000    ..." + rule);
  EXPECT_EQ(r.out.polls(), 1);
  EXPECT_EQ(r.summary.stored, 0);
}

TEST(Progress, RunOfFewerThanTenIterationsPrintsOneLineEach) {
  run_result r;
  run(1, 2, 1, false, r);  // T = 3
  const std::vector<std::string> lines = r.out.progress_lines();
  ASSERT_EQ(lines.size(), 3u);
  // The 19 characters run from the tab through the space after the three-wide percentage.
  EXPECT_EQ(lines[0].substr(0, 19), "\tMCMC sampling  33 ");
  EXPECT_EQ(lines[1].substr(0, 19), "\tMCMC sampling  66 ");
  EXPECT_EQ(lines[2].substr(0, 19), "\tMCMC sampling 100 ");
}

TEST(Driver, ProbitWeightsStayFixedAndTLinkWeightsMove) {
  run_result probit, tlink;
  run(0, 5, 1, false, probit);
  run(0, 5, 1, true, tlink);
  int moved = 0;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(probit.state.lambda[i], mvk::latent_scale);
    // Counts the weights that differ from exactly 1.0; a draw from a continuous law practically
    // never lands on it, so all six are expected to count.
    moved += tlink.state.lambda[i] != 1.0;
  }
  EXPECT_EQ(moved, 6);
}

TEST(Driver, InterruptAtThePollPropagatesAfterTheReport) {
  ZEVUVU::mersenne gen = morvak_test::twister(3);
  mvk::fit_state s = morvak_test::make_fit_state(4, 2, 1, false, gen);
  const mvk::fit_settings cfg = morvak_test::fit_settings_of(0, 2, 1, false, 0.2);
  Matrix<double> draws = morvak_test::draw_storage(s, cfg);
  capturing_console out;
  // Requested before the run starts, yet it takes effect only at the poll that follows the report,
  // so the report's text is already captured when the exception leaves run_sampler.
  out.request_interrupt();
  EXPECT_THROW(mvk::run_sampler(s, cfg, draws, gen, out),
               capturing_console::interrupted);
  EXPECT_NE(out.text().find("acceptance rate"), std::string::npos);
}

TEST(Driver, StartMatrixThatIsNotPositiveDefiniteEndsTheRunWithoutReport) {
  ZEVUVU::mersenne gen = morvak_test::twister(3);
  mvk::fit_state s = morvak_test::make_fit_state(4, 2, 1, false, gen);
  // Both entries are set so that the matrix stays symmetric and only definiteness fails: with a
  // unit diagonal this 2 x 2 matrix has determinant 1 - 2.25 = -1.25.
  s.R(0, 1) = s.R(1, 0) = 1.5;
  const mvk::fit_settings cfg = morvak_test::fit_settings_of(0, 2, 1, false, 0.2);
  Matrix<double> draws = morvak_test::draw_storage(s, cfg);
  capturing_console out;
  EXPECT_THROW(mvk::run_sampler(s, cfg, draws, gen, out),
               ZEVUVU::zevuvu_type_error);
  // The exception must come before anything is printed or polled, so the captured text is
  // completely empty.
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(out.polls(), 0);
}

}  // namespace
