// Genz's separation-of-variables integral on the fixed lattice, for normal
// orthant probabilities from four dimensions on.
#include <gtest/gtest.h>

#include <vector>

#include "library/orthant_lattice.h"
#include "support/expect_error.h"

using namespace ZEVUVU;

namespace {

// {df, d, b_1..b_5, the strict upper triangle of R row by row (10 slots), P}
const double kLattice[][18] = {
#include "reference/orthant_lattice.inc"
};

std::vector<double> correlation(const double* row, int d) {
  std::vector<double> R(static_cast<std::size_t>(d) * d, 0.0);
  int slot = 7;
  for (int i = 0; i < d; ++i) {
    R[i * d + i] = 1;
    for (int j = i + 1; j < d; ++j) R[i * d + j] = R[j * d + i] = row[slot++];
  }
  return R;
}

TEST(OrthantLattice, MatchesNormalReferences) {
  INTERNAL::orthant_lattice lattice(5, 2003);
  for (const auto& row : kLattice) {
    if (row[0] != 0) continue;  // the t's mixing integral is orthant_probability's
    const int d = static_cast<int>(row[1]);
    const std::vector<double> R = correlation(row, d);
    lattice.prepare(row + 2, R.data(), d);
    EXPECT_NEAR(lattice.probability(1), row[17], 1e-3 * row[17]) << "d " << d;
  }
}

TEST(OrthantLattice, ScalingTheLimitsIsTheScaleArgument) {
  INTERNAL::orthant_lattice lattice(4, 501);
  const double b[4] = {0.3, -0.5, 1.1, 0.2};
  const double scaled[4] = {0.6, -1.0, 2.2, 0.4};
  const std::vector<double> R = {1, 0.3, 0.2, 0.1, 0.3, 1, 0.4, 0.2,
                                 0.2, 0.4, 1, 0.3, 0.1, 0.2, 0.3, 1};
  lattice.prepare(b, R.data(), 4);
  const double at_two = lattice.probability(2);
  lattice.prepare(scaled, R.data(), 4);
  EXPECT_DOUBLE_EQ(at_two, lattice.probability(1));
}

TEST(OrthantLattice, TheOrderOfTheVariablesMattersOnlyWithinTheLatticeError) {
  // The prioritisation picks the variables in an order of its own, so a
  // permuted input is nearly the same integral.
  INTERNAL::orthant_lattice lattice(4, 2003);
  const double b[4] = {-0.4, 0.9, 0.1, -1.2};
  const double permuted[4] = {-1.2, 0.1, 0.9, -0.4};  // reversed
  const std::vector<double> R = {1, 0.5, -0.2, 0.3, 0.5, 1, 0.1, 0.4,
                                 -0.2, 0.1, 1, 0.2, 0.3, 0.4, 0.2, 1};
  std::vector<double> Rp(16);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) Rp[i * 4 + j] = R[(3 - i) * 4 + (3 - j)];
  lattice.prepare(b, R.data(), 4);
  const double p = lattice.probability(1);
  lattice.prepare(permuted, Rp.data(), 4);
  EXPECT_NEAR(lattice.probability(1), p, 1e-3 * p);
}

TEST(OrthantLattice, RefusesSingularMatricesAndNoPoints) {
  using zevuvu_test::expect_zevuvu_error;
  // Equicorrelation -1/2 in four dimensions (below the limit -1/3).
  std::vector<double> singular(16, -0.5);
  for (int i = 0; i < 4; ++i) singular[i * 4 + i] = 1;
  const double b[4] = {0.1, 0.2, 0.3, 0.4};
  INTERNAL::orthant_lattice lattice(4, 100);
  expect_zevuvu_error<zevuvu_invalid_arg>(
      [&] { lattice.prepare(b, singular.data(), 4); }, "orthant",
      "void ZEVUVU::INTERNAL::orthant_lattice::prepare(const double*, const double*, int)",
      "Correlation matrix not positive definite");
  expect_zevuvu_error<zevuvu_invalid_arg>(
      [&] { INTERNAL::orthant_lattice none(4, 0); }, "orthant",
      "ZEVUVU::INTERNAL::orthant_lattice::orthant_lattice(int, int)", "points < 1");
}

}  // namespace
