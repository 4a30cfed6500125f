// Cholesky factor and positive-definite inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "library/ide.h"
#include "support/expect_error.h"
#include "support/matrix_literal.h"

using namespace ZEVUVU;

namespace {

// Values fill the matrix row by row: M(2, 2, {4, 2, -99, 3}) puts 2 at (0, 1) and -99 at (1, 0).
constexpr auto& M = morvak_test::matrix_of;  // values in storage order

// The bracketed suffix is GCC's way of naming a template instance, so a change to the function's
// signature or scalar type has to be repeated here.
const char* const kCholesky =
    "ZEVUVU::Matrix<T> ZEVUVU::cholesky(const ZEVUVU::Matrix<T>&) [with T = "
    "double]";
const char* const kInvpd =
    "ZEVUVU::Matrix<T> ZEVUVU::invpd(const ZEVUVU::Matrix<T>&) [with T = "
    "double]";

// A symmetric positive definite 4 x 4 matrix.
Matrix<double> spd4() {
  // Each diagonal entry exceeds the sum of the absolute values of the others in its row (4 against
  // 1.7 in the first), which with symmetry guarantees positive definiteness. Keep both when
  // changing values.
  return M(4, 4, {4, 1, 0.5, -0.2, 1, 3, 0.3, 0.1, 0.5, 0.3, 2, 0.4, -0.2, 0.1,
                  0.4, 1.5});
}

TEST(Cholesky, Factors) {
  struct Case {
    const char* name;
    Matrix<double> a;
    std::vector<double> expected;
  };
  // For {4, 2, 2, 3} the factor is L(0, 0) = sqrt(4) = 2, L(1, 0) = 2 / 2 = 1 and L(1, 1) = sqrt(3
  // - 1 * 1). Replacing the 2 at (1, 0) with -99 must change nothing.
  const Case cases[] = {
      {"2 x 2", M(2, 2, {4, 2, 2, 3}), {2, 0, 1, 1.4142135623730951}},
      {"lower triangle ignored", M(2, 2, {4, 2, -99, 3}),
       {2, 0, 1, 1.4142135623730951}},
      {"1 x 1", Matrix<double>(9.0), {3}},
      {"diagonal", M(3, 3, {4, 0, 0, 0, 9, 0, 0, 0, 0.25}),
       {2, 0, 0, 0, 3, 0, 0, 0, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Matrix<double> L = cholesky(c.a);
    ASSERT_EQ(c.a.rows(), L.rows());
    ASSERT_EQ(c.a.cols(), L.cols());
    for (int k = 0; k < L.size(); ++k) EXPECT_EQ(c.expected[k], L[k]) << k;
  }
  // An empty matrix is accepted and gives an empty factor rather than an error.
  EXPECT_EQ(0, cholesky(Matrix<double>()).size());
}

TEST(Cholesky, ReproducesTheMatrix) {
  const Matrix<double> a = spd4();
  const Matrix<double> L = cholesky(a);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      // Entries above the diagonal must be exact zeros, not leftovers of the input or rounding
      // residue.
      if (j > i) {
        EXPECT_EQ(0.0, L(i, j));
      }
      double s = 0;
      for (int k = 0; k < 4; ++k) s += L(i, k) * L(j, k);
      EXPECT_NEAR(a(i, j), s, 1e-14);
    }
}

// A NaN that the factorisation reads (the upper triangle) is refused as not
// positive definite, wherever it stands; one in the ignored lower triangle
// is not read.
TEST(Cholesky, RefusesANaNAsNotPositiveDefinite) {
  struct Case {
    const char* name;
    Matrix<double> a;
  };
  // NaN compares false with every number, so a pivot test written as "<= 0" would let it pass. In
  // the last case all diagonal entries are finite and the NaN at (0, 2) reaches the third pivot
  // only through L(2, 0).
  const Case cases[] = {
      {"1 x 1 NaN", Matrix<double>(NAN)},
      {"NaN first pivot", M(2, 2, {NAN, 0, 0, 1})},
      {"NaN last pivot", M(3, 3, {4, 1, 0, 1, 3, 0, 0, 0, NAN})},
      {"NaN off the diagonal", M(2, 2, {4, NAN, NAN, 3})},
      {"NaN in the upper triangle only", M(3, 3, {4, 0, NAN, 0, 3, 0, 0, 0, 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zevuvu_test::expect_zevuvu_error<zevuvu_type_error>(
        [&] { cholesky(c.a); }, "ide", kCholesky, "Matrix not positive definite");
  }
  // The NaN sits at (1, 0), which is not read: L(1, 0) = 2 / 2 = 1 comes from the entry at (0, 1),
  // and the last pivot is 9 - 1 = 8.
  const Matrix<double> L = cholesky(M(2, 2, {4, 2, NAN, 9}));
  EXPECT_EQ(2.0, L(0, 0));
  EXPECT_EQ(1.0, L(1, 0));
  EXPECT_DOUBLE_EQ(std::sqrt(8.0), L(1, 1));
}

TEST(Invpd, Inverses) {
  struct Case {
    const char* name;
    Matrix<double> a;
    std::vector<double> expected;
    double tolerance;
  };
  // The determinant of {4, 2, 2, 3} is 8, giving 3/8, -2/8 and 4/8. A tolerance of 0 demands
  // equality, which is possible where roots and reciprocals are exact in binary.
  const Case cases[] = {
      {"2 x 2", M(2, 2, {4, 2, 2, 3}), {0.375, -0.25, -0.25, 0.5}, 1e-15},
      {"lower triangle ignored", M(2, 2, {4, 2, 7, 3}),
       {0.375, -0.25, -0.25, 0.5}, 1e-15},
      {"1 x 1", Matrix<double>(4.0), {0.25}, 0},
      {"diagonal", M(2, 2, {4, 0, 0, 16}), {0.25, 0, 0, 0.0625}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Matrix<double> r = invpd(c.a);
    ASSERT_EQ(c.a.rows(), r.rows());
    for (int k = 0; k < r.size(); ++k)
      EXPECT_NEAR(c.expected[k], r[k], c.tolerance) << k;
  }
}

TEST(Invpd, ProductWithTheMatrixIsTheIdentity) {
  const Matrix<double> a = spd4();
  const Matrix<double> r = invpd(a);
  const Matrix<double> p = a * r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(i == j ? 1.0 : 0.0, p(i, j), 1e-14);
      // Symmetry is checked separately, since a small residual in the product does not bound the
      // difference between mirrored entries this tightly.
      EXPECT_NEAR(r(i, j), r(j, i), 1e-15);
    }
}

TEST(CholeskyInvpd, Errors) {
  struct Case {
    const char* name;
    Matrix<double> a;
    // Selects the expected error: a dimension error for a non-square shape, a type error for a
    // square matrix that fails on a pivot.
    bool square;
  };
  // The second pivots are 1 - 2 * 2 = -3, 1 - 1 * 1 = 0 and, in the last case, 1 - 3 * 3 = -8.
  // Reading the 0 at (1, 0) instead would let that last matrix through as the identity.
  const Case cases[] = {
      {"2 x 3", Matrix<double>(2, 3, true, 1.0), false},
      {"3 x 1", Matrix<double>(3, 1, true, 1.0), false},
      {"negative second pivot", M(2, 2, {1, 2, 2, 1}), true},
      {"zero second pivot", M(2, 2, {1, 1, 1, 1}), true},
      {"zero first pivot", M(2, 2, {0, 0, 0, 1}), true},
      {"negative 1 x 1", Matrix<double>(-1.0), true},
      // Positive definite only through the ignored lower triangle.
      {"upper triangle decides", M(2, 2, {1, 3, 0, 1}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.square) {
      expect_zevuvu_error<zevuvu_dimension_error>(
          [&] { cholesky(c.a); }, "ide", kCholesky, "Matrix not square");
      // The inverse must report its own signature, not that of the factorisation, for both kinds
      // of failure.
      expect_zevuvu_error<zevuvu_dimension_error>(
          [&] { invpd(c.a); }, "ide", kInvpd, "Matrix not square");
    } else {
      expect_zevuvu_error<zevuvu_type_error>([&] { cholesky(c.a); }, "ide",
                                             kCholesky,
                                             "Matrix not positive definite");
      expect_zevuvu_error<zevuvu_type_error>([&] { invpd(c.a); }, "ide", kInvpd,
                                             "Matrix not positive definite");
    }
  }
}

}  // namespace
