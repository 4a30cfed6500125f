// Row-major and column-major iterators: walks, indexing, clamped moves,
// vector moves, factories, comparison, and use with standard algorithms.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

#include "library/matrix.h"
#include "library/matrix_iterator.h"
#include "support/expect_error.h"

using namespace ZEVUVU;

namespace {

// Rows (1, 2, 3), (4, 5, 6): offset k holds k + 1.
Matrix<double> two_by_three() {
  const double v[] = {1, 2, 3, 4, 5, 6};
  return Matrix<double>(2, 3, v);
}

TEST(MatrixIterator, WalksInBothOrders) {
  // The const matrix makes begin and col_begin return the const iterator types named in the loops.
  const Matrix<double> m = two_by_three();
  std::vector<double> col;
  for (const_col_major_iterator<double> it = m.col_begin(); it != m.col_end();
       ++it)
    col.push_back(*it);
  EXPECT_EQ((std::vector<double>{1, 4, 2, 5, 3, 6}), col);
  std::vector<double> row;
  for (const_row_major_iterator<double> it = m.begin(); it != m.end(); ++it)
    row.push_back(*it);
  EXPECT_EQ((std::vector<double>{1, 2, 3, 4, 5, 6}), row);

  // Walking back from the end reverses the walks.
  std::vector<double> back;
  // The end has no element to read, so each step decrements before it dereferences. Six steps from
  // offset 6 visit offsets 5, 2, 4, 1, 3, 0.
  const_col_major_iterator<double> it = m.col_end();
  for (int k = 0; k < 6; ++k) back.push_back(*--it);
  EXPECT_EQ((std::vector<double>{6, 3, 5, 2, 4, 1}), back);
  EXPECT_TRUE(it == m.col_begin());
  --it;  // stays at offset 0
  EXPECT_EQ(0, it.offset());
}

TEST(MatrixIterator, OneRowAndOneColumnMatrices) {
  const double v[] = {1, 2, 3};
  const Matrix<double> row(1, 3, v);
  const Matrix<double> col(3, 1, v);
  // In both shapes column order equals storage order, but for opposite reasons: with one row each
  // step enters a new column, with one column no step does until the end.
  for (const Matrix<double>* m : {&row, &col}) {
    std::vector<double> seen;
    for (const_col_major_iterator<double> it = m->col_begin();
         it != m->col_end(); ++it)
      seen.push_back(*it);
    EXPECT_EQ((std::vector<double>{1, 2, 3}), seen);
  }
  // With no rows there are no elements although there are three columns, so begin and end must
  // coincide in both orders and ++ must not leave the end.
  const Matrix<double> empty(0, 3);
  EXPECT_TRUE(empty.col_begin() == empty.col_end());
  EXPECT_TRUE(empty.begin() == empty.end());
  EXPECT_TRUE(++empty.col_begin() == empty.col_end());
}

// operator[] takes an ordinal from the first element in the iterator's own order and ignores the
// current position. Both iterators are moved to ordinal 5 first, so an index relative to the
// position would miss the expected values.
TEST(MatrixIterator, IndexingCountsFromTheStart) {
  const Matrix<double> m = two_by_three();
  const_col_major_iterator<double> c = m.col_begin();
  const_row_major_iterator<double> r = m.begin();
  c += 5;
  r += 5;
  EXPECT_EQ(5, c[3]);  // ordinal 3: row 1, column 1
  EXPECT_EQ(4, r[3]);  // offset 3
  EXPECT_EQ(1, c[0]);
  EXPECT_EQ(3, c[4]);

  Matrix<double> w = two_by_three();
  col_major_iterator<double> wc = w.col_begin();
  // Ordinal 1 in column order is row 1, column 0, which is storage offset 3. The write must reach
  // the matrix itself, as the checks through w(i, j) show.
  wc[1] = 40;
  *w.begin() = 10;
  EXPECT_EQ(40, w(1, 0));
  EXPECT_EQ(10, w(0, 0));
}

// Each case starts at a storage offset, applies one move and checks the
// resulting offset (6 is the end).
struct MoveCase {
  const char* name;
  int start;
  // Each table fills one of the two moves and leaves the other as nullptr. Calling an empty
  // std::function throws std::bad_function_call, so a test may call only the member its own table
  // fills.
  std::function<void(col_major_iterator<double>&)> col_move;
  std::function<void(row_major_iterator<double>&)> row_move;
  int expected;
};

TEST(MatrixIterator, ColumnMajorMoves) {
  using It = col_major_iterator<double>;
  // Column order visits offsets 0, 3, 1, 4, 2, 5 and then 6 for the end. Steps count ordinals
  // along that list: += 4 from offset 0 reaches ordinal 4, which is offset 2. plus_vec and
  // minus_vec move by whole columns of two ordinals and keep the row, so plus_vec(2) from offset 3
  // goes from ordinal 1 to 5. next_vec and prev_vec from an element go to the top of another
  // column: offset 4 lies in column 1, so next_vec gives offset 2.
  const MoveCase cases[] = {
      {"-- from the end", 6, [](It& i) { --i; }, nullptr, 5},
      {"-- from element 4", 3, [](It& i) { --i; }, nullptr, 0},
      {"-- from element 2", 1, [](It& i) { --i; }, nullptr, 3},
      {"-- at 0 stays", 0, [](It& i) { --i; }, nullptr, 0},
      {"++ from the last row", 3, [](It& i) { ++i; }, nullptr, 1},
      {"++ from the last element", 5, [](It& i) { ++i; }, nullptr, 6},
      {"++ at the end stays", 6, [](It& i) { ++i; }, nullptr, 6},
      {"+= 4 from 0", 0, [](It& i) { i += 4; }, nullptr, 2},
      {"+= 100", 2, [](It& i) { i += 100; }, nullptr, 6},
      {"-= 100", 4, [](It& i) { i -= 100; }, nullptr, 0},
      {"-= 1 from the end", 6, [](It& i) { i -= 1; }, nullptr, 5},
      {"+= -2 from element 3", 2, [](It& i) { i += -2; }, nullptr, 1},
      {"plus_vec", 0, [](It& i) { i.plus_vec(); }, nullptr, 1},
      {"plus_vec(2)", 3, [](It& i) { i.plus_vec(2); }, nullptr, 5},
      {"plus_vec to the next column", 4, [](It& i) { i.plus_vec(); }, nullptr, 5},
      {"plus_vec past the end", 5, [](It& i) { i.plus_vec(); }, nullptr, 6},
      {"minus_vec", 2, [](It& i) { i.minus_vec(); }, nullptr, 1},
      {"minus_vec(5)", 2, [](It& i) { i.minus_vec(5); }, nullptr, 0},
      {"next_vec from element 5", 4, [](It& i) { i.next_vec(); }, nullptr, 2},
      {"next_vec from the last column", 5, [](It& i) { i.next_vec(); }, nullptr,
       6},
      {"next_vec(2)", 3, [](It& i) { i.next_vec(2); }, nullptr, 2},
      {"next_vec(-1)", 5, [](It& i) { i.next_vec(-1); }, nullptr, 1},
      {"next_vec(-5)", 5, [](It& i) { i.next_vec(-5); }, nullptr, 0},
      {"next_vec from the end", 6, [](It& i) { i.next_vec(); }, nullptr, 1},
      {"prev_vec", 5, [](It& i) { i.prev_vec(); }, nullptr, 1},
      {"prev_vec from column 1", 4, [](It& i) { i.prev_vec(); }, nullptr, 0},
      {"prev_vec(2)", 2, [](It& i) { i.prev_vec(2); }, nullptr, 0},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix<double> m = two_by_three();
    // The start is a storage offset, while += would count ordinals, so the iterator is stepped
    // until the offset matches. The walk passes through every offset and ends at 6, so a start
    // outside 0 to 6 would loop forever.
    It it = m.col_begin();
    while (it.offset() != c.start) ++it;
    c.col_move(it);
    EXPECT_EQ(c.expected, it.offset());
  }
}

TEST(MatrixIterator, RowMajorMoves) {
  using It = row_major_iterator<double>;
  // Here a vector is a row of three elements. plus_vec from offset 1 gives 4, and from 4 it would
  // give 7, which is clamped to 6. next_vec and prev_vec drop the column: from offset 4 in row 1,
  // prev_vec lands on 0, the start of row 0, not on 1.
  const MoveCase cases[] = {
      {"++", 2, nullptr, [](It& i) { ++i; }, 3},
      {"++ at the end stays", 6, nullptr, [](It& i) { ++i; }, 6},
      {"-- at 0 stays", 0, nullptr, [](It& i) { --i; }, 0},
      {"-- from the end", 6, nullptr, [](It& i) { --i; }, 5},
      {"+= 4", 1, nullptr, [](It& i) { i += 4; }, 5},
      {"+= 100", 1, nullptr, [](It& i) { i += 100; }, 6},
      {"-= 100", 5, nullptr, [](It& i) { i -= 100; }, 0},
      {"plus_vec", 1, nullptr, [](It& i) { i.plus_vec(); }, 4},
      {"plus_vec past the end", 4, nullptr, [](It& i) { i.plus_vec(); }, 6},
      {"minus_vec", 5, nullptr, [](It& i) { i.minus_vec(); }, 2},
      {"minus_vec(2)", 5, nullptr, [](It& i) { i.minus_vec(2); }, 0},
      {"next_vec from element 5", 4, nullptr, [](It& i) { i.next_vec(); }, 6},
      {"next_vec from row 0", 2, nullptr, [](It& i) { i.next_vec(); }, 3},
      {"next_vec(-1)", 5, nullptr, [](It& i) { i.next_vec(-1); }, 0},
      {"prev_vec from element 5", 4, nullptr, [](It& i) { i.prev_vec(); }, 0},
      {"prev_vec from the end", 6, nullptr, [](It& i) { i.prev_vec(); }, 3},
      {"prev_vec(-1) from row 0", 1, nullptr, [](It& i) { i.prev_vec(-1); }, 3},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix<double> m = two_by_three();
    It it = m.begin();
    // In row-major order the ordinal equals the storage offset, so one += reaches any start,
    // including 6 for the end.
    it += c.start;
    c.row_move(it);
    EXPECT_EQ(c.expected, it.offset());
  }
}

TEST(MatrixIterator, FactoriesClamp) {
  const Matrix<double> m = two_by_three();
  // An index past the last column or row gives the end and a negative one gives the first element.
  // Column 2 starts at offset 2, which holds 3.
  EXPECT_EQ(3, *m.col_begin(2));
  EXPECT_TRUE(m.col_begin(3) == m.col_end());
  EXPECT_EQ(1, *m.col_begin(-4));
  EXPECT_EQ(4, *m.row_begin(1));
  EXPECT_EQ(1, *m.row_begin(-1));
  EXPECT_TRUE(m.row_begin(2) == m.end());
  // Ranges are half-open: the end of a row is the start of the next, and the end of the last
  // column is the end of the matrix.
  EXPECT_TRUE(m.row_end(0) == m.row_begin(1));
  EXPECT_TRUE(m.col_end(2) == m.col_end());
  EXPECT_EQ(6, m.end().offset());
  EXPECT_EQ(6, m.col_end().offset());
}

TEST(MatrixIterator, ComparisonAndDifference) {
  const Matrix<double> m = two_by_three();
  const Matrix<double> other = two_by_three();
  const_col_major_iterator<double> at4 = m.col_begin();
  ++at4;  // element 4, ordinal 1
  const_col_major_iterator<double> at2 = m.col_begin(1);  // ordinal 2
  // Order follows the ordinal, not the offset: at4 has offset 3 and at2 has offset 1, yet at4
  // comes first in column order. The difference is likewise 2 - 1 = 1.
  EXPECT_TRUE(at4 < at2);
  EXPECT_FALSE(at2 < at4);
  EXPECT_FALSE(at4 < at4);
  EXPECT_TRUE(at2 < m.col_end());
  EXPECT_EQ(1, at2 - at4);
  EXPECT_FALSE(m.begin() == other.begin());  // same offset, other matrix

  // Equality across matrices is simply false, but ordering across them is an error. The expected
  // signature for double has no template suffix, while the one for int below ends in [with T =
  // int], so a change to either declaration means updating these strings.
  expect_zevuvu_error<zevuvu_invalid_arg>(
      [&] { (void)(m.col_begin() < other.col_begin()); }, "matrix_iterator",
      "bool ZEVUVU::operator<(const ZEVUVU::const_col_major_iterator<double>&, "
      "const ZEVUVU::const_col_major_iterator<double>&)",
      "< Comparison on iterators to different matrices");
  const Matrix<int> a(1, 2, true, 0);
  const Matrix<int> b(1, 2, true, 0);
  EXPECT_TRUE(a.col_begin() < a.col_end());
  expect_zevuvu_error<zevuvu_invalid_arg>(
      [&] { (void)(a.col_begin() < b.col_begin()); }, "matrix_iterator",
      "bool ZEVUVU::operator<(const ZEVUVU::const_col_major_iterator<T>&, "
      "const ZEVUVU::const_col_major_iterator<T>&) [with T = int]",
      "< Comparison on iterators to different matrices");

  const_row_major_iterator<double> r = m.begin();
  r += 4;
  EXPECT_EQ(4, r - m.begin());
  // The difference is signed: offset 0 minus offset 6.
  EXPECT_EQ(-6, m.begin() - m.end());
}

TEST(MatrixIterator, StandardAlgorithms) {
  const double v[] = {3, -1, -1, 2, 7, 0};
  const Matrix<double> m(2, 3, v);
  EXPECT_EQ(10, std::accumulate(m.begin(), m.end(), 0.0));
  // The minimum -1 sits at offsets 1 and 2, and std::min_element keeps the first.
  const_row_major_iterator<double> lo = std::min_element(m.begin(), m.end());
  EXPECT_EQ(1, lo.offset());  // the first of the equal minima
  std::vector<double> out(6);
  // The columns are (3, 2), (-1, 7) and (-1, 0), so the copy writes the transposed storage order.
  std::copy(m.col_begin(), m.col_end(), out.begin());
  EXPECT_EQ((std::vector<double>{3, 2, -1, 7, -1, 0}), out);

  const bool flags[] = {true, false, true};
  Matrix<bool> mask(3, 1, false, false);
  for (int k = 0; k < 3; ++k) mask[k] = flags[k];
  // Reading through a const reference selects the const iterators for bool. The int start value 0
  // makes the sum count the true entries, two of three.
  const Matrix<bool>& cmask = mask;
  EXPECT_EQ(2, std::accumulate(cmask.begin(), cmask.end(), 0));
}

}  // namespace
