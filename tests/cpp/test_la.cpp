// Construction and reshaping utilities: eye, ones, transpose, cbind, selif,
// sumc, crossprod, gaxpy and the element-wise square root.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "library/la.h"
#include "support/expect_error.h"
#include "support/matrix_literal.h"

using namespace ZEVUVU;

namespace {

// Results here are compared as values: +0 and -0 are the same.
::testing::AssertionResult has_elements(const Matrix<double>& m, int rows,
                                        int cols, const std::vector<double>& v) {
  return morvak_test::has_elements(m, rows, cols, v,
                                   morvak_test::zero_sign::ignored);
}

constexpr auto& M = morvak_test::matrix_of;  // values in storage order

Matrix<bool> mask(std::vector<int> flags, int cols = 1) {
  // The number of rows follows from the number of flags: four flags in two columns make a 2 x 2
  // mask. The count must be a multiple of cols, because the integer division drops any remainder.
  Matrix<bool> m(static_cast<int>(flags.size()) / cols, cols, false, false);
  for (int k = 0; k < m.size(); ++k) m[k] = flags[k] != 0;
  return m;
}

// Both conformation errors of gaxpy carry this one message, and it is compared as it stands.
const char* const kConformation =
    "Expects (m x n  *  1 x 1  +  m x n)or (1 x 1  *  n x k  +  n x k) or (m x "
    "n  *  n x k  +  m x k";

TEST(La, Results) {
  const Matrix<double> A = M(2, 3, {1, 2, 3, 4, 5, 6});
  const Matrix<double> B22 = M(2, 2, {1, 2, 3, 4});
  const Matrix<double> C22 = M(2, 2, {10, 20, 30, 40});
  const Matrix<double> A32 = M(3, 2, {1, 2, 3, 4, 5, 6});
  struct Case {
    const char* name;
    // The call is stored rather than its result, so it runs inside the loop, where the trace
    // already names the case if it throws.
    std::function<Matrix<double>()> eval;
    int rows, cols;
    std::vector<double> expected;
  };
  // For crossprod of A32, the columns (1, 3, 5) and (2, 4, 6) give 1 + 9 + 25 = 35, 2 + 12 + 30 =
  // 44 and 4 + 16 + 36 = 56. In the sumc order case 1e16 + 1 rounds back to 1e16 in double
  // precision, so the result is 0 although the exact sum is 1. Inputs without rows still give
  // results of full width, filled with zeros.
  const Case cases[] = {
      {"eye(3)", [] { return eye(3); }, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"eye(0)", [] { return eye(0); }, 0, 0, {}},
      {"ones(2, 3)", [] { return ones(2, 3); }, 2, 3, {1, 1, 1, 1, 1, 1}},
      {"transpose", [&] { return !A; }, 3, 2, {1, 4, 2, 5, 3, 6}},
      {"t", [&] { return t(A); }, 3, 2, {1, 4, 2, 5, 3, 6}},
      {"t of a row vector", [] { return t(M(1, 3, {7, 8, 9})); }, 3, 1,
       {7, 8, 9}},
      {"cbind 2 x 1, 2 x 2", [&] { return cbind(M(2, 1, {-1, -2}), B22); }, 2,
       3, {-1, 1, 2, -2, 3, 4}},
      {"cbind 2 x 3, 2 x 1", [&] { return cbind(A, M(2, 1, {7, 8})); }, 2, 4,
       {1, 2, 3, 7, 4, 5, 6, 8}},
      {"cbind with 2 x 0", [&] { return cbind(Matrix<double>(2, 0), B22); }, 2,
       2, {1, 2, 3, 4}},
      {"selif rows 0 and 2", [&] { return selif(A32, mask({1, 0, 1})); }, 2, 2,
       {1, 2, 5, 6}},
      {"selif all", [&] { return selif(A32, mask({1, 1, 1})); }, 3, 2,
       {1, 2, 3, 4, 5, 6}},
      {"selif none", [&] { return selif(A32, mask({0, 0, 0})); }, 0, 2, {}},
      {"sumc", [&] { return sumc(A32); }, 1, 2, {9, 12}},
      {"sumc of no rows", [] { return sumc(Matrix<double>(0, 2)); }, 1, 2,
       {0, 0}},
      // Sums run down the column from row 0.
      {"sumc order", [] { return sumc(M(3, 1, {1e16, 1, -1e16})); }, 1, 1, {0}},
      {"crossprod", [&] { return crossprod(A32); }, 2, 2, {35, 44, 44, 56}},
      {"crossprod of no rows", [] { return crossprod(Matrix<double>(0, 2)); },
       2, 2, {0, 0, 0, 0}},
      {"crossprod order", [] { return crossprod(M(3, 1, {1e8, 1, 1e8})); }, 1,
       1, {2e16}},
      {"gaxpy scalar A", [&] { return gaxpy(Matrix<double>(2.0), B22, C22); },
       2, 2, {12, 24, 36, 48}},
      {"gaxpy scalar B", [&] { return gaxpy(B22, Matrix<double>(-1.0), C22); },
       2, 2, {9, 18, 27, 36}},
      {"gaxpy product", [&] {
         // The product is (1 - 3, 4 - 6) = (-2, -2), and adding C gives (-1.5, 98).
         return gaxpy(A, M(3, 1, {1, 0, -1}), M(2, 1, {0.5, 100}));
       },
       2, 1, {-1.5, 98}},
      // All 1 x 1: the scalar-A case, B * a + C.
      {"gaxpy 1 x 1", [] {
         // The value is 4 * 3 + 1 = 13.
         return gaxpy(Matrix<double>(3.0), Matrix<double>(4.0),
                      Matrix<double>(1.0));
       },
       1, 1, {13}},
      // The product case adds onto C(i, j) from k = 0 up.
      {"gaxpy order", [] {
         // Starting from C, 1e16 + 1 rounds to 1e16 and subtracting 1e16 leaves 0, where exact
         // arithmetic would give 1.
         return gaxpy(M(1, 2, {1, 1}), M(2, 1, {1, -1e16}), M(1, 1, {1e16}));
       },
       1, 1, {0}},
      {"sqrt", [] { return sqrt(M(1, 3, {4, -1, 2.25})); }, 1, 3,
       {2, NAN, 1.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(has_elements(c.eval(), c.rows, c.cols, c.expected));
  }
}

TEST(La, CapacitiesAndUnchangedArguments) {
  const Matrix<double> o = ones(2, 3);
  // Six elements are stored in room for eight: the capacity is larger than the size.
  ASSERT_EQ(8, o.capacity());
  // The two places past the last element must hold 1 as well, so this reads the raw storage
  // instead of indexing the matrix.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(1.0, o.data()[k]) << k;
  // A scalar A with a B and C of no rows is a valid call; its result holds no storage.
  EXPECT_EQ(0, gaxpy(Matrix<double>(2.0), Matrix<double>(0, 3),
                     Matrix<double>(0, 3))
                   .capacity());
  EXPECT_EQ(4, gaxpy(M(2, 2, {1, 0, 0, 1}), Matrix<double>(2.0),
                     M(2, 2, {1, 1, 1, 1}))
                   .capacity());

  const Matrix<double> a = M(1, 2, {9, 16});
  // The root is taken into a new matrix, so the argument must still hold 9 and 16 afterwards.
  const Matrix<double> r = sqrt(a);
  EXPECT_TRUE(has_elements(a, 1, 2, {9, 16}));
  EXPECT_TRUE(has_elements(r, 1, 2, {3, 4}));
}

TEST(La, CbindOfMasks) {
  // A 2 x 1 and a 2 x 2 mask join row by row: (1, 0, 0) and (0, 1, 1).
  const Matrix<bool> r = cbind(mask({1, 0}), mask({0, 0, 1, 1}, 2));
  const bool expected[] = {true, false, false, false, true, true};
  ASSERT_EQ(2, r.rows());
  ASSERT_EQ(3, r.cols());
  for (int k = 0; k < 6; ++k) EXPECT_EQ(expected[k], r[k]) << k;
}

TEST(La, CrossprodIsTheTransposeProductAndSymmetric) {
  const Matrix<double> A = M(3, 3, {0.1, 0.7, -2.3, 1.9, 0.35, 4.1, -0.6, 2.2, 1.3});
  const Matrix<double> c = crossprod(A);
  const Matrix<double> p = t(A) * A;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Symmetry has to be exact, whereas the general product may round differently and is
      // compared with a tolerance.
      EXPECT_EQ(c(i, j), c(j, i));
      EXPECT_NEAR(p(i, j), c(i, j), 1e-14);
    }
}

TEST(La, Errors) {
  const Matrix<double> A32(3, 2, true, 1.0);
  struct Case {
    const char* name;
    std::function<void()> call;
    // Checks for one particular exception type. Keeping it in the table lets a single loop cover
    // both dimension and conformation errors.
    zevuvu_test::error_check raises;
    const char* function;
    std::string message;
  };
  const char* const ones_f =
      "ZEVUVU::Matrix<T> ZEVUVU::ones(const int&, const int&) [with T = double]";
  const char* const cbind_f =
      "ZEVUVU::Matrix<T> ZEVUVU::cbind(const ZEVUVU::Matrix<T>&, const "
      "ZEVUVU::Matrix<T>&) [with T = double]";
  const char* const selif_f =
      "ZEVUVU::Matrix<T> ZEVUVU::selif(const ZEVUVU::Matrix<T>&, const "
      "ZEVUVU::Matrix<bool>&) [with T = double]";
  const char* const gaxpy_f =
      "ZEVUVU::Matrix<T> ZEVUVU::gaxpy(const ZEVUVU::Matrix<T>&, const "
      "ZEVUVU::Matrix<T>&, const ZEVUVU::Matrix<T>&) [with T = double]";
  const zevuvu_test::error_check dimension =
      zevuvu_test::raises<zevuvu_dimension_error>;
  const zevuvu_test::error_check conformation =
      zevuvu_test::raises<zevuvu_conformation_error>;
  // The ones cases show that both dimensions must be positive and that the message quotes the two
  // values as passed, even when only one is wrong.
  const Case cases[] = {
      {"ones(0, 3)", [] { ones(0, 3); }, dimension, ones_f,
       "Improper row (0) or column (3) dimension"},
      {"ones(-1, -2)", [] { ones(-1, -2); }, dimension, ones_f,
       "Improper row (-1) or column (-2) dimension"},
      {"ones(2, 0)", [] { ones(2, 0); }, dimension, ones_f,
       "Improper row (2) or column (0) dimension"},
      {"cbind rows differ",
       [] { cbind(Matrix<double>(2, 1), Matrix<double>(3, 1)); }, conformation,
       cbind_f,
       "Matrices have different number of rows"},
      {"selif rows differ", [&] { selif(A32, mask({1, 0})); }, dimension, selif_f,
       "A and e have different number of rows"},
      {"selif mask not a column", [&] { selif(A32, mask({1, 0, 1, 1, 0, 1}, 2)); },
       dimension, selif_f, "e not a column vector"},
      // The row test comes first.
      {"selif both wrong", [&] { selif(A32, mask({1, 0, 1, 1}, 2)); }, dimension,
       selif_f, "A and e have different number of rows"},
      {"gaxpy C of the wrong shape",
       [] {
         // A 2 x 3 times a 3 x 1 matrix is 2 x 1, so a C of 3 x 1 does not fit.
         gaxpy(Matrix<double>(2, 3), Matrix<double>(3, 1), Matrix<double>(3, 1));
       },
       conformation, gaxpy_f, kConformation},
      {"gaxpy scalar A, C differs",
       [] {
         // With a scalar A, C must have the shape of B, here 2 x 2.
         gaxpy(Matrix<double>(1.0), Matrix<double>(2, 2), Matrix<double>(2, 1));
       },
       conformation, gaxpy_f, kConformation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.raises(c.call, "la", c.function, c.message));
  }
  // A shape of more than 2^30 elements is refused before allocating.
  const Matrix<bool> left(1, 1 << 29, false);
  // Together the operands have 2^29 + 2^29 + 1 = 2^30 + 1 columns, one element above the limit,
  // while each alone stays below it. The refusal depends on the shapes alone, so the contents do
  // not matter.
  const Matrix<bool> right(1, (1 << 29) + 1, false);
  expect_zevuvu_error<zevuvu_alloc_error>(
      [&] { cbind(left, right); }, "la",
      "ZEVUVU::Matrix<T> ZEVUVU::cbind(const ZEVUVU::Matrix<T>&, const "
      "ZEVUVU::Matrix<T>&) [with T = bool]",
      "Matrix of 1 x 1073741825 elements exceeds the limit of 1073741824 "
      "elements");
}

}  // namespace
