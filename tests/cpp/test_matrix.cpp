// Matrix container: construction, capacity, the array constructor's modes,
// element-type conversion, resizing, assignment, the size limit, the
// arithmetic operators and the determinant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "library/matrix.h"
#include "support/expect_error.h"
#include "support/matrix_literal.h"

using namespace ZEVUVU;

namespace {

using morvak_test::has_elements;

// NaN compares unequal to itself, so a check that expects it needs std::isnan or a comparison made
// for it, never a plain ==.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A reference to the helper function, not a copy of a matrix: M(2, 3, {1, 2, 3, 4, 5, 6}) has the
// rows 1 2 3 and 4 5 6.
constexpr auto& M = morvak_test::matrix_of;  // values in storage order

const char* const kRowsColsCtor =
    "ZEVUVU::Matrix<T>::Matrix(const int&, const int&, const bool&, const T&) "
    "[with T = double]";
const char* const kArrayCtor =
    "ZEVUVU::Matrix<T>::Matrix(const int&, const int&, const T*, "
    "ZEVUVU::IN_TYPE, const int&, const int&, const int&, const int&) [with T "
    "= double]";
const char* const kResizeShape =
    "void ZEVUVU::Matrix<T>::resize(const int&, const int&, const bool&) [with "
    "T = double]";
const char* const kResizeCount =
    "void ZEVUVU::Matrix<T>::resize(const int&, const bool&) [with T = double]";
// A count above the limit is reported from grow, whereas a negative count is reported from resize
// itself, so the two failures of one resize call expect different names.
const char* const kGrow =
    "void ZEVUVU::Matrix<T>::grow(const int&, const bool&) [with T = double]";
// The binary product is expected to report this name as well, because its checks are made in the
// compound operator.
const char* const kTimesAssign =
    "ZEVUVU::Matrix<T>& ZEVUVU::Matrix<T>::operator*=(const "
    "ZEVUVU::Matrix<T>&) [with T = double]";

// A matrix of 17 elements in a block of 32.
Matrix<double> size17_capacity32() {
  // The fill flag is false here, so the loop below has to give each of the 17 elements its value.
  // They become 0.5, 1.5 and so on up to 16.5, which lets a later test recognise the last one.
  Matrix<double> m(17, 1, false, 0.0);
  for (int k = 0; k < 17; ++k) m[k] = k + 0.5;
  return m;
}

// A 3 x 3 matrix in a block of 32 (shrunk from 5 x 5 without reallocation).
Matrix<double> three_by_three_capacity32() {
  // 25 elements need a block of 32. Going down to 9 elements does not halve it, since 9 is not
  // below a quarter of 32, so the shape and the block no longer correspond as they would in a
  // fresh 3 x 3 matrix, which gets 16.
  Matrix<double> m(5, 5, true, 1.0);
  m.resize(3, 3, true);
  return m;
}

// A new block has the smallest power of two that holds the elements: 6 elements give 8, 9 give 16
// and 16 give exactly 16. The two kinds of empty matrix differ: 0 x 5 still has a block of one,
// the null matrix has capacity 0.
TEST(MatrixConstruction, ShapeAndCapacity) {
  struct Case {
    const char* name;
    // A callable rather than a matrix, so that construction happens inside the loop, where
    // SCOPED_TRACE already names the case.
    std::function<Matrix<double>()> make;
    int rows, cols, capacity;
  };
  // The 3 x 3 case reads all nine values; a shorter array would be read past its end.
  const double six[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Case cases[] = {
      {"null", [] { return Matrix<double>(); }, 0, 0, 0},
      {"scalar", [] { return Matrix<double>(2.5); }, 1, 1, 1},
      {"0 x 5", [] { return Matrix<double>(0, 5); }, 0, 5, 1},
      {"1 x 1", [] { return Matrix<double>(1, 1); }, 1, 1, 1},
      {"2 x 3", [] { return Matrix<double>(2, 3); }, 2, 3, 8},
      {"4 x 4", [] { return Matrix<double>(4, 4, false); }, 4, 4, 16},
      {"3 x 3 array", [&] { return Matrix<double>(3, 3, six); }, 3, 3, 16},
      {"copy keeps capacity", [] { return Matrix<double>(size17_capacity32()); },
       17, 1, 32},
      {"copy of shrunk shape",
       [] { return Matrix<double>(three_by_three_capacity32()); }, 3, 3, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Matrix<double> m = c.make();
    EXPECT_EQ(c.rows, m.rows());
    EXPECT_EQ(c.cols, m.cols());
    EXPECT_EQ(c.rows * c.cols, m.size());
    EXPECT_EQ(c.capacity, m.capacity());
  }
  // Even with capacity 0 the data pointer is not null, so code that receives it cannot use a null
  // test to recognise an empty matrix.
  EXPECT_NE(nullptr, Matrix<double>().data());
}

// The fill covers the spare slots too: a 3 x 3 matrix has 9 elements but 16 slots, and all 16 must
// hold 7.
TEST(MatrixConstruction, FillWritesTheWholeBlock) {
  const Matrix<double> m(3, 3, true, 7.0);
  ASSERT_EQ(16, m.capacity());
  for (int k = 0; k < m.capacity(); ++k) EXPECT_EQ(7.0, m.data()[k]) << k;
  // There are no elements here, yet the block of one slot exists and is filled, so reading
  // data()[0] is valid.
  const Matrix<double> empty(0, 5, true, 3.0);
  EXPECT_EQ(3.0, empty.data()[0]);
}

TEST(MatrixConstruction, CopyIsDeep) {
  Matrix<double> a = M(2, 2, {1, 2, 3, 4});
  Matrix<double> b(a);
  // Element (0, 1) of a two-column matrix is storage index 1. With a shared block this write would
  // also turn the 2 in the first matrix into 9.
  b(0, 1) = 9;
  EXPECT_TRUE(has_elements(a, 2, 2, {1, 2, 3, 4}));
  EXPECT_TRUE(has_elements(b, 2, 2, {1, 9, 3, 4}));
}

// The input is consumed in order by each mode, but the place it lands differs. REPEAT cycles
// through its first values, so 1 2 3 over four elements gives 1 2 3 1. UPPER and LOWER fill their
// triangle row by row, and the elements a mode does not cover become 0.
TEST(MatrixConstruction, ArrayModes) {
  struct Case {
    const char* name;
    int rows, cols;
    std::vector<double> input;
    IN_TYPE type;
    int a, b, c, d;
    std::vector<double> expected;
  };
  const std::vector<double> six = {1, 2, 3, 4, 5, 6};
  // BLOCK takes two inclusive corners. With 1, 1, 2, 3 in a 3 x 4 matrix the values go to rows 1
  // to 2 and columns 1 to 3, so the first lands at storage index 1 * 4 + 1 = 5. Modes without such
  // arguments are given -1.
  const Case cases[] = {
      {"plain", 2, 3, six, PLAIN, -1, -1, -1, -1, {1, 2, 3, 4, 5, 6}},
      {"repeat 2", 2, 2, {1, 2}, REPEAT, 2, -1, -1, -1, {1, 2, 1, 2}},
      {"repeat 3 over 2 x 2", 2, 2, {1, 2, 3}, REPEAT, 3, -1, -1, -1,
       {1, 2, 3, 1}},
      {"repeat all", 2, 2, {4, 3, 2, 1}, REPEAT, 4, -1, -1, -1, {4, 3, 2, 1}},
      {"diagonal tall", 3, 2, {4, 5}, DIAGONAL, -1, -1, -1, -1,
       {4, 0, 0, 5, 0, 0}},
      {"diagonal wide", 2, 3, {4, 5}, DIAGONAL, -1, -1, -1, -1,
       {4, 0, 0, 0, 5, 0}},
      {"upper", 3, 3, six, UPPER, -1, -1, -1, -1, {1, 2, 3, 0, 4, 5, 0, 0, 6}},
      {"lower", 3, 3, six, LOWER, -1, -1, -1, -1, {1, 0, 0, 2, 3, 0, 4, 5, 6}},
      {"block single", 3, 3, {8}, BLOCK, 1, 1, 1, 1,
       {0, 0, 0, 0, 8, 0, 0, 0, 0}},
      {"block rectangle", 3, 4, six, BLOCK, 1, 1, 2, 3,
       {0, 0, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6}},
      {"block whole", 2, 2, {1, 2, 3, 4}, BLOCK, 0, 0, 1, 1, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Matrix<double> m(c.rows, c.cols, c.input.data(), c.type, c.a, c.b,
                           c.c, c.d);
    EXPECT_TRUE(has_elements(m, c.rows, c.cols, c.expected));
  }
}

TEST(MatrixConstruction, ArrayModeErrors) {
  struct Case {
    const char* name;
    int rows, cols;
    IN_TYPE type;
    int a, b, c, d;
    const char* message;
  };
  // The space at the end of this text, and the run of tabs inside the next one, belong to the
  // expected messages; tidying them here alone would make the strings differ from the library's.
  const char* const repeat = "REPEAT requires a s.t. 0 < a <= n * m ";
  const char* const block =
      "BLOCK requires (a, b, c, d) s.t. 0 <= a <= c < n; \t\t\t\t\t\t 0 <= b <= "
      "d < m";
  // The cases sit just outside the bounds: 5 repeats for 4 elements, or a last row of 3 where the
  // largest index is 2. The value 6 is cast because no enumerator has it, which reaches the branch
  // for an unknown mode.
  const Case cases[] = {
      {"repeat too many", 2, 2, REPEAT, 5, -1, -1, -1, repeat},
      {"repeat zero", 2, 2, REPEAT, 0, -1, -1, -1, repeat},
      {"repeat negative", 2, 2, REPEAT, -1, -1, -1, -1, repeat},
      {"block c < a", 3, 3, BLOCK, 1, 0, 0, 2, block},
      {"block d < b", 3, 3, BLOCK, 0, 2, 1, 1, block},
      {"block negative a", 3, 3, BLOCK, -1, 0, 1, 1, block},
      {"block c = n", 3, 3, BLOCK, 0, 0, 3, 1, block},
      {"block d = m", 3, 3, BLOCK, 0, 0, 1, 3, block},
      {"undefined type", 2, 2, static_cast<IN_TYPE>(6), -1, -1, -1, -1,
       "Undefined IN_TYPE"},
  };
  // Nine values are enough for the largest shape in the table, so a refusal comes from the mode's
  // arguments and not from a short input.
  const double input[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_zevuvu_error<zevuvu_invalid_arg>(
        [&] { Matrix<double> m(c.rows, c.cols, input, c.type, c.a, c.b, c.c, c.d); },
        "matrix", kArrayCtor, c.message);
  }
}

TEST(MatrixConversion, NumericConversionAndCapacity) {
  const Matrix<double> src = M(1, 5, {-1.7, 2.9, -0.0, kNaN, 0.5});
  // The source's NaN is replaced by -3 here, since converting NaN to int is undefined behaviour in
  // C++. Conversion to bool is defined for it, so the bool matrix is built from the source itself.
  const Matrix<int> i(M(1, 5, {-1.7, 2.9, -0.0, -3.0, 0.5}));
  const Matrix<bool> b(src);
  const int ints[] = {-1, 2, 0, -3, 0};  // truncation toward zero
  for (int k = 0; k < 5; ++k) EXPECT_EQ(ints[k], i[k]) << k;
  // Conversion to bool tests for nonzero and does not truncate first: 0.5 becomes true although it
  // becomes 0 as an int. NaN is true, and negative zero is false because it compares equal to
  // zero.
  const bool bools[] = {true, true, false, true, true};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(bools[k], b[k]) << k;
  EXPECT_EQ(1, i.rows());
  EXPECT_EQ(5, b.cols());

  // The capacity is recomputed from the element count.
  EXPECT_EQ(32, Matrix<bool>(size17_capacity32()).capacity());
  // The source block has 32 slots, but the converted matrix is sized for its 9 elements and gets
  // 16.
  EXPECT_EQ(16, Matrix<bool>(three_by_three_capacity32()).capacity());
  EXPECT_EQ(16, Matrix<int>(three_by_three_capacity32()).capacity());
}

// Growth doubles the capacity until the new size fits. Shrinking halves it once, and only when the
// new size is below a quarter of the capacity: with 16 slots, 3 elements give 8 while 4 elements
// keep 16. The gap stops a size that moves around a boundary from reallocating on every call.
TEST(MatrixResize, GrowByDoublingShrinkByOneHalving) {
  struct Case {
    const char* name;
    int start_size;  // the matrix starts as start_size x 1, or null when -1
    int new_size;
    int capacity;
  };
  const Case cases[] = {
      {"5 to 9", 5, 9, 16},      {"9 to 3", 9, 3, 8},
      {"16 to 4 stays", 16, 4, 16}, {"16 to 0 halves once", 16, 0, 8},
      {"16 to 17", 16, 17, 32},  {"16 to 32", 16, 32, 32},
      {"null to 5", -1, 5, 8},   {"null to 0", -1, 0, 0},
      {"1 to 0", 1, 0, 0},       {"9 to 9", 9, 9, 16},
      {"2 to 1000", 2, 1000, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix<double> m;
    if (c.start_size >= 0) {
      m = Matrix<double>(c.start_size, 1, false);
      // Values from 10 up cannot be mistaken for zeros or for small leftovers when the kept
      // elements are compared.
      for (int k = 0; k < c.start_size; ++k) m[k] = 10 + k;
    }
    // Only elements present both before and after can be compared: 9 to 3 keeps 3, 5 to 9 keeps 5.
    // The inner max turns the -1 that stands for a null start into 0.
    const int kept = std::min(std::max(c.start_size, 0), c.new_size);
    m.resize(c.new_size, true);
    EXPECT_EQ(c.new_size, m.size());
    EXPECT_EQ(c.capacity, m.capacity());
    for (int k = 0; k < kept; ++k) EXPECT_EQ(10 + k, m[k]) << k;
  }
  // One halving per call, however small the new size.
  Matrix<double> m(64, 1, true, 1.0);
  // The last two entries are equal because the halving stops: at 8 slots one element is below a
  // quarter, 2, but at 4 slots a quarter is 1 and one element is not below it.
  const int expected[] = {32, 16, 8, 4, 4};
  for (int cap : expected) {
    m.resize(1, true);
    EXPECT_EQ(cap, m.capacity());
    EXPECT_EQ(1.0, m[0]);
  }
}

TEST(MatrixResize, ShapeFormAndResize2Match) {
  Matrix<double> m = M(2, 3, {1, 2, 3, 4, 5, 6});
  m.resize(3, 4, true);
  EXPECT_EQ(3, m.rows());
  EXPECT_EQ(4, m.cols());
  EXPECT_EQ(12, m.size());
  EXPECT_EQ(16, m.capacity());
  // Preserving follows storage order, not row and column. After going from 2 x 3 to 3 x 4 the
  // value 4 is still at index 3, which was element (1, 0) and is now element (0, 3).
  for (int k = 0; k < 6; ++k) EXPECT_EQ(k + 1, m[k]);

  const Matrix<double> other(5, 7, true, 0.0);
  m.resize2Match(other);
  EXPECT_EQ(5, m.rows());
  EXPECT_EQ(7, m.cols());
  EXPECT_EQ(35, m.size());
  // The 35 elements do not fit in 16, so the capacity doubles twice, through 32 to 64.
  EXPECT_EQ(64, m.capacity());

  Matrix<double> n = M(2, 2, {1, 2, 3, 4});
  expect_zevuvu_error<zevuvu_invalid_arg>([&] { n.resize(-1, 2, true); },
                                          "matrix", kResizeShape,
                                          "Rows or cols < 0");
  expect_zevuvu_error<zevuvu_invalid_arg>([&] { n.resize(2, -3, false); },
                                          "matrix", kResizeShape,
                                          "Rows or cols < 0");
  // Both refused calls must leave the shape, the values and the block as they were, so the
  // arguments have to be tested before any member changes.
  EXPECT_TRUE(has_elements(n, 2, 2, {1, 2, 3, 4}));
  EXPECT_EQ(4, n.capacity());
}

TEST(MatrixAssignment, CopiesShapeAndFollowsTheResizePolicy) {
  Matrix<double> target(3, 3, true, 1.0);  // capacity 16
  const Matrix<double> small = M(1, 2, {5, 6});
  // Copy assignment resizes the existing block: 2 elements are below a quarter of 16, so the
  // capacity goes to 8.
  target = small;
  EXPECT_TRUE(has_elements(target, 1, 2, {5, 6}));
  EXPECT_EQ(8, target.capacity());  // one halving, not small's capacity 2

  Matrix<double> grown = M(1, 2, {1, 2});
  grown = size17_capacity32();
  EXPECT_EQ(32, grown.capacity());
  EXPECT_EQ(16.5, grown[16]);

  Matrix<double> self = M(2, 2, {1, 2, 3, 4});
  Matrix<double>& alias = self;
  // Assigning through a second name reaches the operator with both sides the same object, without
  // the warning compilers can give for a plain self-assignment.
  self = alias;
  EXPECT_TRUE(has_elements(self, 2, 2, {1, 2, 3, 4}));
  EXPECT_EQ(4, self.capacity());
}

TEST(MatrixAssignment, FromATemporaryTakesOverItsBlock) {
  // Checked at compile time: if move assignment lost its noexcept, this test would no longer
  // build.
  static_assert(std::is_nothrow_move_assignable_v<Matrix<double>>);
  Matrix<double> source = three_by_three_capacity32();
  const double* block = source.data();
  Matrix<double> target(2, 2, true, 9.0);
  // The target starts with 4 slots. Copying nine elements into it would double that to 8 and then
  // 16, so the 32 below, together with the unchanged block address, shows that the block itself
  // was handed over.
  target = std::move(source);
  EXPECT_EQ(block, target.data());
  EXPECT_EQ(32, target.capacity());  // the source's; a copy would get 16
  EXPECT_TRUE(has_elements(target, 3, 3, std::vector<double>(9, 1.0)));
  EXPECT_EQ(0, source.rows());
  EXPECT_EQ(0, source.cols());
  EXPECT_EQ(0, source.size());
  EXPECT_EQ(0, source.capacity());

  // The emptied matrix takes new contents like any other.
  source = M(1, 2, {3, 4});
  EXPECT_TRUE(has_elements(source, 1, 2, {3, 4}));
  Matrix<double> emptied = M(2, 1, {5, 6});
  Matrix<double> keeper(std::move(emptied));
  // The moved-from matrix starts again from capacity 0, so it must be able to allocate here; the
  // write to (1, 1) then lands at index 1 * 2 + 1 = 3.
  emptied.resize(2, 2, true);
  emptied(1, 1) = 7;
  EXPECT_EQ(7, emptied[3]);

  // Moving a matrix into itself keeps it.
  Matrix<double>& alias = target;
  // A move that emptied its source after taking the block would destroy the contents when source
  // and target are one object.
  target = std::move(alias);
  EXPECT_EQ(block, target.data());
  EXPECT_TRUE(has_elements(target, 3, 3, std::vector<double>(9, 1.0)));
}

TEST(MatrixAccess, ElementsRowsAndRowCopies) {
  Matrix<double> m = M(2, 3, {1, 2, 3, 4, 5, 6});
  // Elements are stored row by row: (1, 2) in three columns is index 1 * 3 + 2 = 5, the sixth
  // value.
  EXPECT_EQ(6, m(1, 2));
  EXPECT_EQ(4, m[3]);
  m(0, 1) = -2;
  EXPECT_EQ(-2, m[1]);
  const Matrix<double> r = m.row(1);
  EXPECT_TRUE(has_elements(r, 1, 3, {4, 5, 6}));
  // The row is a matrix of its own, sized for its 3 elements, and does not take the capacity 8 of
  // the matrix it came from.
  EXPECT_EQ(4, r.capacity());
  EXPECT_TRUE(has_elements(m.row(0), 1, 3, {1, -2, 3}));
}

// Without NDEBUG (the debug and sanitizer builds) the accessors test their
// indices: an element outside the matrix, or any element of an empty or
// moved-from matrix, raises the library's range error instead of reaching
// outside the storage. Builds with NDEBUG leave the accessors unchecked.
TEST(MatrixAccess, IndicesOutsideTheMatrixRaiseWithoutNDEBUG) {
#ifdef NDEBUG
  // Marks the test as skipped in such builds, so that a run does not count unchecked accessors as
  // having passed.
  GTEST_SKIP() << "the accessors are unchecked where NDEBUG is defined";
#else
  const char* const kElement =
      "void ZEVUVU::matrix_element_out_of_range(int, int, int, int)";
  const char* const kIndex = "void ZEVUVU::matrix_index_out_of_range(int, int, int)";
  Matrix<double> a = M(2, 2, {1, 2, 3, 4});
  // A const reference to the same matrix selects the const accessors, which need the same index
  // test as the writable ones.
  const Matrix<double>& c = a;
  struct ElementCase {
    int i, j;
    const char* message;
  };
  // Testing the combined index would not be enough. In a 2 x 2 matrix (0, 2) maps to index 2 and
  // (1, -1) to index 1, both inside the four elements, so row and column have to be tested
  // separately.
  const ElementCase elements[] = {
      {5, 5, "Element (5, 5) of a 2 x 2 matrix is out of range"},
      {2, 0, "Element (2, 0) of a 2 x 2 matrix is out of range"},
      {0, 2, "Element (0, 2) of a 2 x 2 matrix is out of range"},
      {-1, 1, "Element (-1, 1) of a 2 x 2 matrix is out of range"},
      {1, -1, "Element (1, -1) of a 2 x 2 matrix is out of range"},
  };
  for (const ElementCase& e : elements) {
    SCOPED_TRACE(e.message);
    // The accessor must raise before it returns a reference, so the assignment never stores its 0.
    zevuvu_test::expect_zevuvu_error<zevuvu_range_error>([&] { a(e.i, e.j) = 0; }, "matrix",
                                                         kElement, e.message);
    zevuvu_test::expect_zevuvu_error<zevuvu_range_error>([&] { (void)c(e.i, e.j); }, "matrix",
                                                         kElement, e.message);
  }
  zevuvu_test::expect_zevuvu_error<zevuvu_range_error>(
      [&] { a[4] = 0; }, "matrix", kIndex,
      "Index 4 of a 2 x 2 matrix (4 elements) is out of range");
  zevuvu_test::expect_zevuvu_error<zevuvu_range_error>(
      [&] { (void)c[-1]; }, "matrix", kIndex,
      "Index -1 of a 2 x 2 matrix (4 elements) is out of range");
  // a moved-from matrix is empty: none of its elements can be read
  Matrix<double> taken = std::move(a);
  zevuvu_test::expect_zevuvu_error<zevuvu_range_error>(
      [&] { (void)a(0, 0); }, "matrix", kElement,
      "Element (0, 0) of a 0 x 0 matrix is out of range");
  zevuvu_test::expect_zevuvu_error<zevuvu_range_error>(
      [&] { (void)a[0]; }, "matrix", kIndex,
      "Index 0 of a 0 x 0 matrix (0 elements) is out of range");
  // the elements inside are read and written as before
  taken(1, 1) = 7;
  // Index 3 is element (1, 1), and the 2 read next shows that the refused accesses above did not
  // disturb the values.
  EXPECT_EQ(7, taken[3]);
  EXPECT_EQ(2, taken(0, 1));
#endif
}

// Shapes that overflow a signed 32-bit count or exceed 2^30 elements raise
// before anything is allocated.
TEST(MatrixLimits, OversizedShapesRaise) {
  struct Case {
    const char* name;
    std::function<void()> call;
    // The check is stored with the case because the table mixes two exception types, and a
    // template argument could not be chosen by a table entry at run time.
    zevuvu_test::error_check raises;
    const char* function;
    std::string message;
  };
  const double input[1] = {1};
  Matrix<double> target = M(1, 2, {1, 2});
  // Each operand has 131072 elements, far below the limit, and the inner dimensions agree. Only
  // the product, 65536 x 65536, is too large, so its size has to be tested separately from
  // conformability.
  const Matrix<double> tall(65536, 2, false);
  const Matrix<double> wide(2, 65536, false);
  const zevuvu_test::error_check too_large =
      zevuvu_test::raises<zevuvu_alloc_error>;
  const zevuvu_test::error_check invalid =
      zevuvu_test::raises<zevuvu_invalid_arg>;
  // A test on a 32-bit product would miss some of these: 65536 * 65536 is 2^32 and wraps to 0, and
  // 46341 * 46341 = 2147488281 wraps to a negative number. 32768 * 32769 = 1073774592 does not
  // wrap but is above 2^30. The array constructor must refuse before it reads its one-element
  // input.
  const Case cases[] = {
      {"product wraps to 0", [] { Matrix<double> m(65536, 65536); }, too_large,
       kRowsColsCtor,
       "Matrix of 65536 x 65536 elements exceeds the limit of 1073741824 "
       "elements"},
      {"product wraps negative", [] { Matrix<double> m(46341, 46341, false); },
       too_large, kRowsColsCtor,
       "Matrix of 46341 x 46341 elements exceeds the limit of 1073741824 "
       "elements"},
      {"just above 2^30", [] { Matrix<double> m(32768, 32769, false); }, too_large,
       kRowsColsCtor,
       "Matrix of 32768 x 32769 elements exceeds the limit of 1073741824 "
       "elements"},
      {"negative rows", [] { Matrix<double> m(-1, 2); }, invalid, kRowsColsCtor,
       "Rows or cols < 0"},
      {"negative cols", [] { Matrix<double> m(3, -2, false); }, invalid,
       kRowsColsCtor, "Rows or cols < 0"},
      {"array constructor",
       [&] { Matrix<double> m(65536, 65536, input, REPEAT, 1); }, too_large,
       kArrayCtor,
       "Matrix of 65536 x 65536 elements exceeds the limit of 1073741824 "
       "elements"},
      {"array constructor negative",
       [&] { Matrix<double> m(-2, 1, input); }, invalid, kArrayCtor,
       "Rows or cols < 0"},
      {"resize to a shape", [&] { target.resize(65536, 65536, false); }, too_large,
       kResizeShape,
       "Matrix of 65536 x 65536 elements exceeds the limit of 1073741824 "
       "elements"},
      {"resize to a count", [&] { target.resize((1 << 30) + 1, false); }, too_large,
       kGrow, "Element count 1073741825 exceeds the limit of 1073741824 elements"},
      {"resize to a negative count", [&] { target.resize(-4, true); }, invalid,
       kResizeCount, "Element count < 0"},
      {"product", [&] { Matrix<double> p = tall * wide; }, too_large, kTimesAssign,
       "Matrix of 65536 x 65536 elements exceeds the limit of 1073741824 "
       "elements"},
      {"compound product", [&] { Matrix<double> p(tall); p *= wide; }, too_large,
       kTimesAssign,
       "Matrix of 65536 x 65536 elements exceeds the limit of 1073741824 "
       "elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.raises(c.call, "matrix", c.function, c.message));
  }
  // The three refused resizes worked on this one matrix; its shape and values must have survived
  // them.
  EXPECT_TRUE(has_elements(target, 1, 2, {1, 2}));
}

TEST(MatrixLimits, LargeCountsBelowTheLimitAreAccepted) {
  // A large count that the doubling reaches exactly gets that capacity.
  Matrix<bool> m(1, 1, true, false);
  // Twenty doublings from one slot reach 1048576 exactly, and the capacity must stop there instead
  // of doubling once more. Elements of type bool keep the allocation small.
  m.resize(1 << 20, 1, false);
  EXPECT_EQ(1 << 20, m.capacity());
}

// ---------------------------------------------------------------------------
// Arithmetic.

TEST(MatrixArithmetic, ResultsOfTheOperators) {
  // The operand values make results easy to trace. For A * !A, with ! as the transpose, the first
  // element is 1 + 4 + 9 = 14 and the last 16 + 25 + 36 = 77.
  const Matrix<double> A = M(2, 3, {1, 2, 3, 4, 5, 6});
  const Matrix<double> B = M(2, 2, {1, 2, 4, 8});
  const Matrix<double> C = M(2, 3, {2, 4, 8, -1, 0.5, 3});
  const Matrix<double> two(2.0);
  const Matrix<double> three(3.0);
  struct Case {
    const char* name;
    std::function<Matrix<double>()> eval;
    int rows, cols;
    std::vector<double> expected;
  };
  // A 1 x 1 operand acts as a scalar on either side, and with a 0 x 0 operand the result is 0 x 0.
  // In the summation order case 1e16 + 1 rounds back to 1e16, so adding from k = 0 up gives 0
  // where the exact sum is 1. In the signed zero case both products are -0, and starting from +0
  // makes the sum +0.
  const Case cases[] = {
      {"scalar + matrix", [&] { return two + A; }, 2, 3, {3, 4, 5, 6, 7, 8}},
      {"matrix + scalar", [&] { return A + two; }, 2, 3, {3, 4, 5, 6, 7, 8}},
      {"matrix + matrix", [&] { return A + C; }, 2, 3, {3, 6, 11, 3, 5.5, 9}},
      {"matrix * 1 x 1", [&] { return A * three; }, 2, 3, {3, 6, 9, 12, 15, 18}},
      {"1 x 1 * matrix", [&] { return three * A; }, 2, 3, {3, 6, 9, 12, 15, 18}},
      {"1 x 1 * 1 x 1", [&] { return two * three; }, 1, 1, {6}},
      {"5 - B", [&] { return 5.0 - B; }, 2, 2, {4, 3, 1, -3}},
      {"B - 5", [&] { return B - 5.0; }, 2, 2, {-4, -3, -1, 3}},
      {"1 x 1 - matrix", [&] { return two - B; }, 2, 2, {1, 0, -2, -6}},
      {"matrix - 1 x 1", [&] { return B - two; }, 2, 2, {-1, 0, 2, 6}},
      {"matrix - matrix", [&] { return A - C; }, 2, 3, {-1, -2, -5, 5, 4.5, 3}},
      {"s * B", [&] { return 0.5 * B; }, 2, 2, {0.5, 1, 2, 4}},
      {"B * s", [&] { return B * 0.5; }, 2, 2, {0.5, 1, 2, 4}},
      {"B / s", [&] { return B / 4.0; }, 2, 2, {0.25, 0.5, 1, 2}},
      {"s + B", [&] { return 1.0 + B; }, 2, 2, {2, 3, 5, 9}},
      {"B + s", [&] { return B + 1.0; }, 2, 2, {2, 3, 5, 9}},
      {"matrix / matrix", [&] { return C / A; }, 2, 3,
       {2, 2, 8.0 / 3, -0.25, 0.1, 0.5}},
      {"1 x 1 / matrix", [&] { return two / B; }, 2, 2, {2, 1, 0.5, 0.25}},
      {"division by zero", [&] { return B / 0.0; }, 2, 2,
       {HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL}},
      {"2 x 3 * 3 x 2", [&] { return A * !A; }, 2, 2, {14, 32, 32, 77}},
      {"1 x 4 * 4 x 1",
       [] { return M(1, 4, {1, 2, 3, 4}) * M(4, 1, {1, 1, 1, 2}); }, 1, 1, {14}},
      {"4 x 1 * 1 x 4",
       [] { return M(4, 1, {1, 2, 3, 4}) * M(1, 4, {1, 0, -1, 2}); }, 4, 4,
       {1, 0, -1, 2, 2, 0, -2, 4, 3, 0, -3, 6, 4, 0, -4, 8}},
      // The sum of a product element runs from k = 0 up, starting at +0.
      {"summation order",
       [] { return M(1, 3, {1, 1, 1}) * M(3, 2, {1e16, 1, 1, 1, -1e16, 1}); },
       1, 2, {0, 3}},
      {"sum starts at +0",
       [] { return M(1, 2, {1, -1}) * M(2, 2, {-0.0, 1, 0.0, 1}); }, 1, 2,
       {0.0, 0}},
      {"0 x 0 + 1 x 1", [&] { return Matrix<double>() + two; }, 0, 0, {}},
      {"1 x 1 + 0 x 0", [&] { return two + Matrix<double>(); }, 0, 0, {}},
      {"0 x 0 * 1 x 1", [&] { return Matrix<double>() * two; }, 0, 0, {}},
      {"s * 0 x 0", [] { return 2.0 * Matrix<double>(); }, 0, 0, {}},
      {"n x 0 * 0 x m", [] { return Matrix<double>(2, 0) * Matrix<double>(0, 3); },
       2, 3, {0, 0, 0, 0, 0, 0}},
      {"NaN propagates", [&] { return Matrix<double>(kNaN) * B; }, 2, 2,
       {kNaN, kNaN, kNaN, kNaN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(has_elements(c.eval(), c.rows, c.cols, c.expected));
  }
}

// The left operand may change shape: a 1 x 1 matrix takes the shape of the right one. Where both
// operands are the same object, the product must not overwrite elements it still has to read: 1 2
// 3 4 squared is 7 10 15 22.
TEST(MatrixArithmetic, CompoundOperatorsInPlace) {
  struct Case {
    const char* name;
    std::function<void(Matrix<double>&)> apply;
    Matrix<double> start;
    int rows, cols;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"1 x 1 /= 1 x 4 takes the shape",
       [](Matrix<double>& m) { m /= M(1, 4, {1, 2, 4, 8}); }, Matrix<double>(1.0),
       1, 4, {1, 0.5, 0.25, 0.125}},
      {"1 x 1 -= 2 x 1", [](Matrix<double>& m) { m -= M(2, 1, {1, 4}); },
       Matrix<double>(3.0), 2, 1, {2, -1}},
      {"+= itself", [](Matrix<double>& m) { m += m; }, M(1, 3, {1, 2, 3}), 1, 3,
       {2, 4, 6}},
      {"*= itself (square)", [](Matrix<double>& m) { m *= m; },
       M(2, 2, {1, 2, 3, 4}), 2, 2, {7, 10, 15, 22}},
      {"-= itself", [](Matrix<double>& m) {
         const Matrix<double>& alias = m;  // spelled out: compilers flag m -= m
         m -= alias;
       }, M(2, 1, {5, -2}), 2, 1,
       {0, 0}},
      {"*= product changes cols", [](Matrix<double>& m) { m *= M(2, 1, {1, 1}); },
       M(3, 2, {1, 2, 3, 4, 5, 6}), 3, 1, {3, 7, 11}},
      {"/= 1 x 1", [](Matrix<double>& m) { m /= Matrix<double>(2.0); },
       M(1, 2, {1, 3}), 1, 2, {0.5, 1.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The start matrix belongs to a const table entry, so the operator is applied to a copy of it.
    Matrix<double> m(c.start);
    c.apply(m);
    EXPECT_TRUE(has_elements(m, c.rows, c.cols, c.expected));
  }
}

TEST(MatrixArithmetic, ResultCapacities) {
  const Matrix<double> A(2, 3, true, 1.0);
  EXPECT_EQ(8, (A * Matrix<double>(3, 4, true, 1.0)).capacity());
  // The result needs room for 6 elements although the left operand is 1 x 1, so it cannot simply
  // keep the scalar's block.
  EXPECT_EQ(8, (Matrix<double>(2.0) + A).capacity());
  EXPECT_EQ(8, (2.0 * A).capacity());
  EXPECT_EQ(32, (size17_capacity32() * 2.0).capacity());
  EXPECT_EQ(32, (size17_capacity32() - Matrix<double>(1.0)).capacity());
  // The product's block follows the capacity rule, not the operand's.
  Matrix<double> big = three_by_three_capacity32();
  // Three elements in a newly sized block need 4 slots. Resizing the old block of 32 would have
  // halved it once, to 16.
  big *= Matrix<double>(3, 1, true, 1.0);
  EXPECT_EQ(4, big.capacity());
  EXPECT_EQ(0, (Matrix<double>(1.0) * Matrix<double>()).capacity());
}

TEST(MatrixArithmetic, ConformabilityErrors) {
  // The calls below are mostly binary operators, yet the expected names are those of the compound
  // ones, since the binary forms do their work through them.
  const char* const plus =
      "ZEVUVU::Matrix<T>& ZEVUVU::Matrix<T>::operator+=(const "
      "ZEVUVU::Matrix<T>&) [with T = double]";
  const char* const minus =
      "ZEVUVU::Matrix<T>& ZEVUVU::Matrix<T>::operator-=(const "
      "ZEVUVU::Matrix<T>&) [with T = double]";
  const char* const divide =
      "ZEVUVU::Matrix<T>& ZEVUVU::Matrix<T>::operator/=(const "
      "ZEVUVU::Matrix<T>&) [with T = double]";
  const Matrix<double> a23(2, 3, true, 1.0);
  const Matrix<double> a32(3, 2, true, 1.0);
  const Matrix<double> a22(2, 2, true, 1.0);
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* function;
    const char* message;
  };
  // An empty matrix is not treated as a scalar: 0 x 0 with 2 x 2 is refused in either order,
  // unlike 0 x 0 with 1 x 1. For products the inner dimensions decide, so 2 x 3 times 2 x 3 fails
  // on 3 against 2.
  const Case cases[] = {
      {"2 x 3 + 3 x 2", [&] { a23 + a32; }, plus,
       "Matrices are not addition conformable"},
      {"0 x 0 + 2 x 2", [&] { Matrix<double>() + a22; }, plus,
       "Matrices are not addition conformable"},
      {"2 x 2 + 0 x 0", [&] { a22 + Matrix<double>(); }, plus,
       "Matrices are not addition conformable"},
      {"2 x 3 - 3 x 2", [&] { a23 - a32; }, minus,
       "Matrices are not subtraction conformable"},
      {"2 x 3 -= 2 x 2", [&] { Matrix<double> m(a23); m -= a22; }, minus,
       "Matrices are not subtraction conformable"},
      {"2 x 3 / 3 x 2", [&] { a23 / a32; }, divide,
       "Matrices are not division conformable"},
      {"2 x 3 * 2 x 3", [&] { a23 * a23; }, kTimesAssign,
       "Matrices are not multiplication conformable"},
      {"2 x 3 *= 2 x 2", [&] { Matrix<double> m(a23); m *= a22; }, kTimesAssign,
       "Matrices are not multiplication conformable"},
      {"1 x 2 * 0 x 0", [&] { M(1, 2, {1, 2}) * Matrix<double>(); },
       kTimesAssign, "Matrices are not multiplication conformable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_zevuvu_error<zevuvu_conformation_error>(c.call, "matrix", c.function,
                                                   c.message);
  }
}

// ---------------------------------------------------------------------------
// Determinant.

TEST(MatrixDeterminant, Values) {
  struct Case {
    const char* name;
    Matrix<double> a;
    double det;
    double tolerance;
  };
  // A tolerance of 0 asks for the exact value, which small cases such as -2 * 3 - 1 * 0 = -6 can
  // give; the others allow for rounding in the elimination. One row swap changes the sign, hence
  // -1 for the exchanged identity. The 4 x 4 value is 3 * 4 * (2 * 5 - 1 * 1) = 108.
  const Case cases[] = {
      {"2 x 2", M(2, 2, {-2, 1, 0, 3}), -6, 0},
      {"one row swap", M(2, 2, {0, 1, 1, 0}), -1, 0},
      {"singular", M(2, 2, {1, 2, 2, 4}), 0, 0},
      {"3 x 3", M(3, 3, {1, -5, 0, -5, 26, 0, 0, 0, 1}), 1, 1e-12},
      {"3 x 3 with swaps", M(3, 3, {0, 2, 1, 1, 0, 0, 3, 1, 0}), 1, 1e-15},
      {"1 x 1", Matrix<double>(-4.5), -4.5, 0},
      {"zero column", M(2, 2, {0, 1, 0, 3}), 0, 0},
      {"4 x 4", M(4, 4, {2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 4, 0, 1, 0, 0, 5}), 108,
       1e-12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double det = ~c.a;
    if (c.tolerance == 0)
      EXPECT_EQ(c.det, det);
    else
      EXPECT_NEAR(c.det, det, c.tolerance);
  }
  // Tested apart from the table, because an equality or tolerance check fails for NaN even when
  // NaN is the right answer.
  EXPECT_TRUE(std::isnan(~M(2, 2, {kNaN, 1, 1, 1})));
}

// The operator takes its matrix by value, so row swaps and elimination change the parameter and
// not the caller's matrix. This input needs swaps, its first element being 0, so work done in
// place would show in the final comparison.
TEST(MatrixDeterminant, WorksOnACopy) {
  const Matrix<double> a = M(3, 3, {0, 2, 1, 1, 0, 0, 3, 1, 0});
  const double det = ~a;
  EXPECT_NEAR(1, det, 1e-15);
  EXPECT_TRUE(has_elements(a, 3, 3, {0, 2, 1, 1, 0, 0, 3, 1, 0}));
}

TEST(MatrixDeterminant, Errors) {
  const char* const det = "T ZEVUVU::operator~(ZEVUVU::Matrix<T>) [with T = double]";
  expect_zevuvu_error<zevuvu_dimension_error>(
      [] { ~Matrix<double>(2, 3); }, "matrix", det, "Matrix not square");
  // A 0 x 0 matrix has equal row and column counts and would pass the square test, so it needs a
  // test and an error type of its own.
  expect_zevuvu_error<zevuvu_null_error>([] { ~Matrix<double>(); }, "matrix",
                                         det, "Matrix is NULL");
}

}  // namespace
