// Jacobi eigen-decomposition, its rotation, and the matrix checks ispd,
// UNIK and min.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "library/add.h"
#include "support/expect_error.h"
#include "support/matrix_literal.h"

using namespace ZEVUVU;

namespace {

// Tests the Jacobi eigen-decomposition and its rotation step, then the checks ispd, UNIK and min,
// on small matrices written out by hand. Cases with a known answer compare elements directly,
// while larger matrices go through expect_eigen_decomposition, which tests the defining properties
// and so needs no reference eigenvectors. Table-driven tests put the case name in SCOPED_TRACE so
// that a failure inside the loop tells which matrix caused it. Error cases pin the exception type,
// the source name, the function signature and the message, so changing a tested signature means
// changing the text here too.
constexpr auto& M = morvak_test::matrix_of;  // values in storage order

// Checks A v_q = d_q v_q for every column and that v is orthonormal.
void expect_eigen_decomposition(const Matrix<double>& A,
                                const Matrix<double>& d,
                                const Matrix<double>& v, double tolerance) {
  // A must be symmetric with both triangles filled in, since the product below reads all of A. The
  // tolerance is absolute, not scaled by the size of A.
  const int n = A.rows();
  for (int q = 0; q < n; ++q) {
    for (int i = 0; i < n; ++i) {
      double av = 0;
      for (int k = 0; k < n; ++k) av += A(i, k) * v(k, q);
      EXPECT_NEAR(d[q] * v(i, q), av, tolerance) << "column " << q;
    }
    // r runs over all columns, q included, so the one loop checks unit length (q == r) and
    // orthogonality (q != r).
    for (int r = 0; r < n; ++r) {
      double dot = 0;
      for (int k = 0; k < n; ++k) dot += v(k, q) * v(k, r);
      EXPECT_NEAR(q == r ? 1.0 : 0.0, dot, tolerance);
    }
  }
}

TEST(Rot, RotatesFromTheOldValues) {
  Matrix<double> a = M(2, 2, {1, 2, 3, 4});
  ROT(a, 0.5, 0.25, 0, 1, 1, 0);  // g = a(0, 1) = 2, h = a(1, 0) = 3
  // 2 - 0.5 * 3.5 = 0.25, and the next line gives 3 + 0.5 * 1.25 = 3.625. Had h been updated from
  // the new 0.25 instead of the old 2, it would come out as 2.75. These values are exact in
  // binary, hence EXPECT_EQ.
  EXPECT_EQ(2 - 0.5 * (3 + 2 * 0.25), a(0, 1));
  EXPECT_EQ(3 + 0.5 * (2 - 3 * 0.25), a(1, 0));
  EXPECT_EQ(1, a(0, 0));
  EXPECT_EQ(4, a(1, 1));
}

TEST(Jacobi, DiagonalAndOneByOneReturnAtTheFirstSweep) {
  struct Case {
    const char* name;
    Matrix<double> a;
    std::vector<double> d;
  };
  const Case cases[] = {
      {"diagonal", M(3, 3, {3, 0, 0, 0, -1, 0, 0, 0, 2}), {3, -1, 2}},
      {"1 x 1", Matrix<double>(5.0), {5}},
      // Only the upper triangle is read.
      {"lower triangle ignored", M(2, 2, {1, 0, 7, 4}), {1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.a.rows();
    // The -9 filling makes any entry that JACOBI leaves unwritten show up as a mismatch.
    Matrix<double> d(n, 1, true, -9.0);
    Matrix<double> v(n, n, true, -9.0);
    JACOBI(c.a, d, v);
    for (int q = 0; q < n; ++q) EXPECT_EQ(c.d[q], d[q]);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) EXPECT_EQ(i == j ? 1.0 : 0.0, v(i, j));
  }
}

TEST(Jacobi, TwoByTwo) {
  const Matrix<double> a = M(2, 2, {1, 0.5, 0.5, 1});
  Matrix<double> d(2, 1);
  Matrix<double> v(2, 2);
  JACOBI(a, d, v);
  // Equal diagonal entries give a 45 degree rotation, which moves 0.5 from one diagonal entry to
  // the other: 1 - 0.5 and 1 + 0.5. The checks fix the order of the eigenvalues and the signs of
  // the vectors as well.
  EXPECT_NEAR(0.5, d[0], 1e-15);
  EXPECT_NEAR(1.5, d[1], 1e-15);
  const double r = 1 / std::sqrt(2.0);
  EXPECT_NEAR(r, v(0, 0), 1e-15);
  EXPECT_NEAR(-r, v(1, 0), 1e-15);
  EXPECT_NEAR(r, v(0, 1), 1e-15);
  EXPECT_NEAR(r, v(1, 1), 1e-15);
  EXPECT_TRUE(a(0, 1) == 0.5);  // the input is not changed
}

TEST(Jacobi, NegligibleOffDiagonalTakesTheExactBranch) {
  // |h| + 100 |a01| == |h|: t = a01 / h, and the rotation is exact to
  // rounding of the diagonal.
  const Matrix<double> a = M(2, 2, {1, 1e-20, 1e-20, 2});
  Matrix<double> d(2, 1);
  Matrix<double> v(2, 2);
  JACOBI(a, d, v);
  // Here h = 2 - 1 = 1 and t = 1e-20, so the diagonal would shift by t * a01 = 1e-40, which
  // rounding drops entirely.
  EXPECT_EQ(1.0, d[0]);
  EXPECT_EQ(2.0, d[1]);
  EXPECT_EQ(1.0, v(0, 0));
  // 1e-35 is a relative tolerance of 1e-15 on an entry of 1e-20; a looser one such as 1e-15 would
  // accept 0.
  EXPECT_NEAR(1e-20, v(0, 1), 1e-35);
  EXPECT_NEAR(-1e-20, v(1, 0), 1e-35);
}

TEST(Jacobi, DecomposesLargerMatrices) {
  struct Case {
    const char* name;
    Matrix<double> a;
  };
  // Hilbert matrix: ill conditioned, needs several sweeps.
  Matrix<double> hilbert(6, 6);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) hilbert(i, j) = 1.0 / (i + j + 1);
  // A correlation matrix of the kind the sampler decomposes.
  Matrix<double> corr(5, 5);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) corr(i, j) = std::pow(0.6, std::abs(i - j));
  const Case cases[] = {
      {"hilbert 6", hilbert},
      {"correlation 5", corr},
      {"with repeated eigenvalues", M(3, 3, {2, 1, 1, 1, 2, 1, 1, 1, 2})},
      {"indefinite", M(3, 3, {0, 1, -2, 1, 3, 0.5, -2, 0.5, -1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.a.rows();
    Matrix<double> d(n, 1);
    Matrix<double> v(n, n);
    JACOBI(c.a, d, v);
    expect_eigen_decomposition(c.a, d, v, 1e-13);
    // The eigenvalues must add up to the trace and multiply to the determinant, ~c.a. For the
    // repeated case they are 1, 1 and 4: sum 6, product 4. The indefinite one has trace 2 and
    // determinant -13.
    double trace = 0, sum = 0, prod = 1;
    for (int q = 0; q < n; ++q) {
      trace += c.a(q, q);
      sum += d[q];
      prod *= d[q];
    }
    EXPECT_NEAR(trace, sum, 1e-13);
    EXPECT_NEAR(~c.a, prod, 1e-13);
  }
}

TEST(Jacobi, NoConvergenceRaises) {
  // A NaN spreads through every rotation, so the off-diagonal sum never
  // becomes 0.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Matrix<double> a = M(3, 3, {1, nan, 0.5, nan, 2, 0.25, 0.5, 0.25, 3});
  Matrix<double> d(3, 1);
  Matrix<double> v(3, 3);
  expect_zevuvu_error<zevuvu_invalid_arg>(
      [&] { JACOBI(a, d, v); }, "add",
      "void ZEVUVU::JACOBI(const ZEVUVU::Matrix<T>&, ZEVUVU::Matrix<T>&, "
      "ZEVUVU::Matrix<T>&) [with T = double]",
      "Too many iterations in routine jacobi");
}

TEST(Ispd, Answers) {
  struct Case {
    const char* name;
    Matrix<double> a;
    bool pd;
  };
  // Pivots decide the answer and must be above 0: {1, 1, 1, 1} leaves 1 - 1 = 0, {1, 2, 2, 1}
  // leaves 1 - 4 = -3, and {4, 2, 2, 3} leaves 3 - 2 * 2 / 4 = 2. A matrix that is not square
  // gives false instead of raising. True does not rule out NaN.
  const Case cases[] = {
      {"identity", M(2, 2, {1, 0, 0, 1}), true},
      {"second pivot 0", M(2, 2, {1, 1, 1, 1}), false},
      {"negative pivot", M(2, 2, {1, 2, 2, 1}), false},
      {"2 x 3", Matrix<double>(2, 3, true, 1.0), false},
      {"positive definite", M(2, 2, {4, 2, 2, 3}), true},
      {"lower triangle ignored", M(2, 2, {4, 2, 100, 3}), true},
      {"NaN pivot passes", Matrix<double>(std::nan("")), true},
      {"negative 1 x 1", Matrix<double>(-2.0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.pd, ispd(c.a));
  }
}

TEST(Unik, StrictUpperTriangleRowByRow) {
  EXPECT_EQ(std::vector<double>({2, 3, 6}), [] {
    const Matrix<double> u = UNIK(M(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(3, u.rows());
    EXPECT_EQ(1, u.cols());
    return std::vector<double>(u.data(), u.data() + u.size());
  }());
  Matrix<double> a4(4, 4);
  // Element (i, j) holds 4 i + j, so each expected value names its own position: 6 is (1, 2) and
  // 11 is (2, 3).
  for (int k = 0; k < 16; ++k) a4[k] = k;
  const Matrix<double> u4 = UNIK(a4);
  const double expected4[] = {1, 2, 3, 6, 7, 11};
  // ASSERT rather than EXPECT, because the loop below would index past the end of a shorter
  // result.
  ASSERT_EQ(6, u4.size());
  for (int k = 0; k < 6; ++k) EXPECT_EQ(expected4[k], u4[k]);
  // A 1 x 1 matrix has nothing above its diagonal; the result is an empty 0 x 1 column, not an
  // error.
  const Matrix<double> u1 = UNIK(Matrix<double>(5.0));
  EXPECT_EQ(0, u1.rows());
  EXPECT_EQ(1, u1.cols());
  expect_zevuvu_error<zevuvu_dimension_error>(
      [] { UNIK(Matrix<double>(2, 3)); }, "add",
      "ZEVUVU::Matrix<T> ZEVUVU::UNIK(const ZEVUVU::Matrix<T>&) [with T = "
      "double]",
      "Matrix not square");
}

TEST(Min, SmallestElement) {
  struct Case {
    const char* name;
    Matrix<double> a;
    double min;
  };
  // The minimum sits at either end of storage in two cases, which catches a scan that skips the
  // first or last element.
  const Case cases[] = {
      {"repeated minimum", M(2, 2, {3, -1, -1, 2}), -1},
      {"first element", M(1, 3, {-5, 0, 4}), -5},
      {"last element", M(3, 1, {5, 0, -4}), -4},
      {"1 x 1", Matrix<double>(7.0), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.min, min(c.a));
  }
  expect_zevuvu_error<zevuvu_null_error>(
      [] { min(Matrix<double>(0, 3)); }, "add",
      "T ZEVUVU::min(const ZEVUVU::Matrix<T>&) [with T = double]",
      "Matrix has no elements");
}

}  // namespace
