// Genz's separation-of-variables integral on the embedded lattice rules, for
// normal and t orthant probabilities from four dimensions on.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "library/orthant_lattice.h"
#include "library/work_poll.h"
#include "support/expect_error.h"
#include "support/orthant_problem.h"

using namespace ZEVUVU;

namespace {

// {df, d, b_1..b_8, the strict upper triangle of R row by row (28 slots), P}
const double kLattice[][39] = {
#include "reference/orthant_lattice.inc"
};

using problem = morvak_test::orthant_problem;

problem from_row(const double* row) { return morvak_test::orthant_problem_from_row(row, 8); }

double integrate(INTERNAL::orthant_lattice& lattice, const problem& c) {
  lattice.prepare(c.b.data(), c.R.data(), c.d);
  return lattice.probability();
}

TEST(OrthantLattice, MeetsTheToleranceAndTheErrorEstimateCoversTheError) {
  // Every result within the tolerance; three standard errors cover the error
  // of nearly all (a few in a hundred may fall outside, as for any estimate
  // from eight shifts).
  for (double tolerance : {1e-2, 1e-3}) {
    int outside = 0;
    for (const auto& row : kLattice) {
      const problem c = from_row(row);
      INTERNAL::orthant_lattice lattice(c.df, 8, tolerance);
      const double p = integrate(lattice, c);
      const auto label = testing::Message() << "df " << c.df << ", d " << c.d << ", P " << c.p
                                            << ", tolerance " << tolerance;
      EXPECT_NEAR(p, c.p, tolerance * c.p) << label;
      EXPECT_LE(3 * lattice.error(), tolerance * p) << label;
      if (std::fabs(p - c.p) > 3 * lattice.error() + 1e-5 * c.p) ++outside;
    }
    const int problems = static_cast<int>(sizeof kLattice / sizeof kLattice[0]);
    EXPECT_LE(outside, problems / 10) << "tolerance " << tolerance;
  }
}

TEST(OrthantLattice, TailsTakeMorePointsAndATighterToleranceGetsCloser) {
  // The same correlations with typical limits and with limits far below 0
  // (P near 1e-7 for the normal, 1e-3 for the t), normal and t.
  const std::vector<double> R = {1,   0.5, 0.3, 0.2, 0.1, 0.5, 1,   0.4, 0.3, 0.2,
                                 0.3, 0.4, 1,   0.5, 0.3, 0.2, 0.3, 0.5, 1,   0.4,
                                 0.1, 0.2, 0.3, 0.4, 1};
  const double typical[5] = {0.3, -0.2, 0.8, 0.1, 1.0};
  const double tail[5] = {-4, -3.5, 0.5, -1, 0.2};
  for (double df : {0.0, 7.3}) {
    INTERNAL::orthant_lattice coarse(df, 5, 1e-2), fine(df, 5, 1e-5);
    coarse.prepare(typical, R.data(), 5);
    const double typical_p = coarse.probability();
    const int typical_points = coarse.points();
    coarse.prepare(tail, R.data(), 5);
    const double tail_p = coarse.probability();
    EXPECT_GT(coarse.points(), typical_points) << df;
    fine.prepare(tail, R.data(), 5);
    const double tail_fine = fine.probability();
    EXPECT_GT(fine.points(), coarse.points()) << df;
    EXPECT_LT(fine.error(), coarse.error()) << df;
    EXPECT_NEAR(tail_p, tail_fine, 1e-2 * tail_fine) << df;
    EXPECT_GT(typical_p, 100 * tail_p) << df;
  }
}

TEST(OrthantLattice, TheSameArgumentsGiveTheSameBits) {
  // Whatever was integrated before (the t tabulates its mixing variable as
  // points are first used), and in a fresh object.
  const problem c = from_row(kLattice[0]);
  for (double df : {0.0, 7.3}) {
    INTERNAL::orthant_lattice used(df, 8, 1e-3), fresh(df, 8, 1e-3);
    for (const auto& row : kLattice) integrate(used, from_row(row));
    const double p = integrate(used, c);
    EXPECT_EQ(p, integrate(fresh, c)) << df;
    EXPECT_EQ(p, integrate(used, c)) << df;
  }
}

TEST(OrthantLattice, ReorderedVariablesGiveTheSameProbabilityWithinTheTolerance) {
  for (const auto& row : kLattice) {
    const problem c = from_row(row);
    const int d = c.d;
    problem reversed = c;
    for (int i = 0; i < d; ++i) {
      reversed.b[i] = c.b[d - 1 - i];
      for (int j = 0; j < d; ++j) reversed.R[i * d + j] = c.R[(d - 1 - i) * d + (d - 1 - j)];
    }
    INTERNAL::orthant_lattice lattice(c.df, 8, 1e-3);
    const double p = integrate(lattice, c);
    EXPECT_NEAR(integrate(lattice, reversed), p, 1e-3 * p) << "df " << c.df << ", d " << c.d;
  }
}

TEST(OrthantLattice, RulesUpTo2To14PointsGiveTheResultsTheyAlwaysGave) {
  // Results of the rules as they were before they grew past 2^12 points per
  // shift, at tolerances those rules met: the larger rules change nothing
  // that stops before them. {row of kLattice, tolerance, P, points}. The
  // same points to the last, the probability to 1e-9 of its value: the
  // quantile of the integrand has since been refitted on its central
  // pieces, which moves the points' values by up to 1e-9 and the results by
  // far less, where a change of the rules moves them by about their
  // tolerance.
  struct pinned {
    int row;
    double tolerance;
    double p;
    int points;
  };
  const pinned cases[] = {{14, 1e-3, 0x1.9312bb1d861d4p-7, 2048},
                          {22, 1e-3, 0x1.2b9078f9dd64p-36, 1024},
                          {35, 1e-3, 0x1.47963bcf4fa4bp-11, 16384},
                          {42, 1e-3, 0x1.944e437683bddp-45, 4096},
                          {14, 1e-4, 0x1.92ed7c34658c1p-7, 16384},
                          {17, 1e-4, 0x1.f00c9b9a6a73dp-4, 8192}};
  for (const pinned& c : cases) {
    const problem q = from_row(kLattice[c.row]);
    INTERNAL::orthant_lattice lattice(q.df, 8, c.tolerance);
    EXPECT_NEAR(integrate(lattice, q), c.p, 1e-9 * c.p)
        << "row " << c.row << ", tolerance " << c.tolerance;
    EXPECT_EQ(lattice.points(), c.points) << "row " << c.row;
    EXPECT_TRUE(lattice.reached());
  }
}

TEST(OrthantLattice, ALongSumPollsTheHostAndStopsWhenThePollThrows) {
  static int polls = 0;
  static bool stop = false;
  const ZEVUVU::work_poll_function before = ZEVUVU::set_work_poll([] {
    ++polls;
    if (stop) throw std::runtime_error("stopped");
  });
  const problem c = from_row(kLattice[17]);  // 2^17 points per shift at 1e-5
  INTERNAL::orthant_lattice lattice(c.df, 8, 1e-5), fresh(c.df, 8, 1e-5);
  const double p = integrate(lattice, c);
  // one poll per 65536 evaluations (points times dimensions)
  const long evaluations = static_cast<long>(lattice.points()) * c.d;
  EXPECT_GE(polls, evaluations / ZEVUVU::kStepsPerWorkPoll - 1);
  EXPECT_LE(polls, evaluations / ZEVUVU::kStepsPerWorkPoll + 1);
  stop = true;
  EXPECT_THROW(integrate(lattice, c), std::runtime_error);
  stop = false;
  EXPECT_EQ(integrate(lattice, c), p);  // and the object goes on as before
  EXPECT_EQ(integrate(fresh, c), p);
  ZEVUVU::set_work_poll(before);
}

TEST(OrthantLattice, RefusesSingularMatricesAndBadSettings) {
  using zevuvu_test::expect_zevuvu_error;
  // Equicorrelation -1/2 in four dimensions (below the limit -1/3).
  std::vector<double> singular(16, -0.5);
  for (int i = 0; i < 4; ++i) singular[i * 4 + i] = 1;
  const double b[4] = {0.1, 0.2, 0.3, 0.4};
  INTERNAL::orthant_lattice lattice(0, 4, 1e-3);
  expect_zevuvu_error<zevuvu_invalid_arg>(
      [&] { lattice.prepare(b, singular.data(), 4); }, "orthant",
      "void ZEVUVU::INTERNAL::orthant_lattice::prepare(const double*, const double*, int)",
      "Correlation matrix not positive definite");
  const char* constructor =
      "ZEVUVU::INTERNAL::orthant_lattice::orthant_lattice(double, int, double)";
  expect_zevuvu_error<zevuvu_invalid_arg>([&] { INTERNAL::orthant_lattice none(0, 0, 1e-3); },
                                          "orthant", constructor, "max_dim < 1");
  for (double tolerance : {0.0, -1e-3, std::nan("")}) {
    expect_zevuvu_error<zevuvu_invalid_arg>(
        [&] { INTERNAL::orthant_lattice none(0, 4, tolerance); }, "orthant", constructor,
        "tolerance not > 0");
  }
}

}  // namespace
