// Random-access iterators over a Matrix, in row-major (storage) order and in
// column-major order. Both kinds hold a storage offset in 0 .. size(), where
// size() is the end position, and differ only in how they step: a
// column-major walk over the row-major storage needs no copy. Every move
// clamps to 0 .. end.
//
// Column-major ordinal of offset p in an r x c matrix: p / c + r * (p % c)
// (row plus r times column); the end position has ordinal r * c.
#ifndef ZEVUVU_MATRIX_ITERATOR_H
#define ZEVUVU_MATRIX_ITERATOR_H

#include <cstddef>
#include <iterator>

#include "library/exceptions.h"
#include "library/matrix.h"

namespace ZEVUVU {

namespace INTERNAL {

// Offset arithmetic shared by the iterator kinds; r rows, c columns,
// e = r * c the end offset, p the current offset.
struct iterator_steps {
  // Brings a computed position back into 0 .. e. The input is 64-bit because callers add or
  // multiply in 64 bits first, and the cast is reached only for values already known to lie within
  // 0 .. e.
  static int clamp(long long p, int e) {
    return p < 0 ? 0 : (p > e ? e : static_cast<int>(p));
  }

  // Row-major moves.
  static int row_inc(int p, int e) { return p < e ? p + 1 : p; }
  // Stepping back from the first element stays at 0, so a backwards loop cannot use a position
  // before the start as its stop condition.
  static int row_dec(int p) { return p > 0 ? p - 1 : p; }
  // p + n is formed in 64 bits since n may be a row count times cols(). In a 2 x 3 matrix, p = 4
  // and n = 3 give 7, which clamps to the end, 6.
  static int row_add(int p, long long n, int e) { return clamp(p + n, e); }
  // Goes to the first element of the row n rows away, dropping the column p was in. In a 2 x 3
  // matrix p = 4 with n = -1 gives row 0 and offset 0, while n = 1 gives row 2, which is past the
  // last row, hence the end. From the end, 6 / 3 = 2 counts as the row after the last, so n = -1
  // lands on offset 3, the start of the last row.
  static int row_next_vec(int p, long long n, int r, int c, int e) {
    // A matrix without columns has only position 0, and this test keeps the division by c below
    // from dividing by zero.
    if (c == 0) return 0;
    const long long row = p / c + n;
    if (row >= r) return e;
    if (row <= 0) return 0;
    // Here 0 < row < r, so row * c lies below e and fits an int.
    return static_cast<int>(row * c);
  }

  // Column-major moves.
  static long long ordinal(int p, int r, int c, int e) {
    // The end has to be caught before the formula: in a 2 x 3 matrix p = 6 would give 6 / 3 + 2 *
    // 0 = 2, the ordinal of the top of column 1, instead of 6. The test also covers empty
    // matrices, where c may be 0.
    if (p >= e) return e;
    return p / c + static_cast<long long>(r) * (p % c);
  }
  // Inverse of ordinal: q % r is the row and q / r the column. In a 2 x 3 matrix q = 3 gives (3 %
  // 2) * 3 + 3 / 2 = 4, and ordinal(4) = 1 + 2 * 1 = 3 again. An ordinal outside the matrix clamps
  // to 0 or e, and these two tests also return before the division when r is 0.
  static int offset(long long q, int r, int c, int e) {
    if (q <= 0) return 0;
    if (q >= e) return e;
    return static_cast<int>((q % r) * c + q / r);
  }
  // Single step without the divisions of col_add. Above the last row the next element is c further
  // on, in the same column. In the last row the step wraps to the top of the next column: in a 2 x
  // 3 matrix the offsets run 0, 3, 1, 4, 2, 5 and then 6, the end.
  static int col_inc(int p, int r, int c, int e) {
    const long long last_row_start = static_cast<long long>(c) * (r - 1);
    if (p < last_row_start) return p + c;
    // p - last_row_start is the column, so adding 1 gives the offset of the next column's top
    // element. The last element, e - 1, has no next column and goes to e, and the end itself stays
    // at e.
    if (p < e - 1) return static_cast<int>(p - last_row_start + 1);
    return e;
  }
  // Mirror of col_inc. The test for p <= 0 comes first so that an empty matrix, where p and e are
  // both 0, stays at 0 rather than going to -1.
  static int col_dec(int p, int r, int c, int e) {
    if (p <= 0) return p;
    if (p >= e) return e - 1;
    if (p >= c) return p - c;
    // p is in the top row and so equals its column; the previous element is the bottom of column p
    // - 1. In a 2 x 3 matrix p = 1 gives 1 + 3 * 1 - 1 = 3, which is row 1, column 0.
    return p + c * (r - 1) - 1;
  }
  // The mapping of offset without its clamping, for element access. It needs 0 <= n < r * c, and r
  // must not be 0.
  static int col_index(int n, int r, int c) { return (n % r) * c + n / r; }
  // Converts to the column-major ordinal, adds there, and converts back, since n steps down the
  // columns are not a fixed distance in storage. In a 2 x 3 matrix p = 1 has ordinal 2; adding 3
  // gives 5, which is offset 5. From the end, n = -1 goes from ordinal 6 to 5, the last element.
  static int col_add(int p, long long n, int r, int c, int e) {
    if (e == 0) return 0;
    return offset(ordinal(p, r, c, e) + n, r, c, e);
  }
  // Goes to the top of the column n columns away from p's, dropping the row. A top element's
  // offset equals its column number, so no multiplication is needed: in a 2 x 3 matrix p = 4 is in
  // column 1, and n = 1 gives offset 2.
  static int col_next_vec(int p, long long n, int c, int e) {
    if (c == 0) return 0;
    const long long col = p % c + n;
    if (col >= c) return e;
    if (col <= 0) return 0;
    return static_cast<int>(col);
  }
};

}  // namespace INTERNAL

// ---------------------------------------------------------------------------
// Abstract bases.

template <typename T>
class matrix_iterator {
 public:
  // The standard algorithms read these names through std::iterator_traits. An int is wide enough
  // for differences because a matrix holds at most 2^30 elements.
  typedef std::random_access_iterator_tag iterator_category;
  typedef T value_type;
  typedef int difference_type;
  typedef T* pointer;
  typedef T& reference;

  // Virtual, so that a concrete iterator may be destroyed through a pointer to this base.
  virtual ~matrix_iterator() {}
  // The moves are virtual so that code holding a reference to this base can walk a matrix without
  // knowing the order. The concrete kinds narrow the return type to their own class. The postfix
  // forms exist only there, because they return by value and an abstract class cannot be returned
  // by value.
  virtual matrix_iterator<T>& operator++() = 0;
  virtual matrix_iterator<T>& operator--() = 0;
  // The index does not depend on the current position in either concrete kind, and it is not
  // clamped: n must name an existing element. Row-major iterators take it as a storage offset,
  // column-major ones as a column-major ordinal.
  virtual T& operator[](const int& n) const = 0;
  virtual matrix_iterator<T>& operator+=(const int& n) = 0;
  virtual matrix_iterator<T>& operator-=(const int& n) = 0;
  // A vector is a row for row-major iterators and a column for column-major ones. plus_vec and
  // minus_vec move by whole vector lengths and so keep the place within the vector unless the move
  // is clamped, whereas next_vec and prev_vec go to the start of the target vector. In a 2 x 3
  // matrix, row-major from offset 1, plus_vec gives 4 and next_vec gives 3.
  virtual matrix_iterator<T>& plus_vec() = 0;
  virtual matrix_iterator<T>& plus_vec(const int& n) = 0;
  virtual matrix_iterator<T>& minus_vec() = 0;
  virtual matrix_iterator<T>& minus_vec(const int& n) = 0;
  virtual matrix_iterator<T>& next_vec() = 0;
  virtual matrix_iterator<T>& next_vec(const int& n) = 0;
  virtual matrix_iterator<T>& prev_vec() = 0;
  virtual matrix_iterator<T>& prev_vec(const int& n) = 0;

  // Needs pos_ < size(), as the end position has no element. The block is looked up through the
  // matrix on each access, so an iterator follows a block that resize has replaced, but its offset
  // is not adjusted to a new shape.
  T& operator*() const { return matrix_->data()[pos_]; }
  T* operator->() const { return matrix_->data() + pos_; }
  // Storage offset, 0 .. size() (the end).
  int offset() const { return pos_; }
  // Const even for a mutable iterator. The converting constructors of the const kinds and the
  // column-major comparison use it.
  const Matrix<T>* matrix() const { return matrix_; }

 protected:
  // Keeps the address of m without owning it, so m must outlive the iterator. pos is stored
  // unchecked and must lie in 0 .. size().
  matrix_iterator(Matrix<T>& m, int pos) : matrix_(&m), pos_(pos) {}
  // Copying is protected so that it happens only as part of a concrete iterator. Through base
  // references, a row-major position could otherwise be assigned to a column-major iterator.
  matrix_iterator(const matrix_iterator<T>&) = default;
  matrix_iterator<T>& operator=(const matrix_iterator<T>&) = default;

  // The shape is read from here at every move instead of being cached, so the end position is the
  // matrix's current size().
  Matrix<T>* matrix_;
  int pos_;
};

// Read-only counterpart with the same set of moves. It is a separate hierarchy, not a base of
// matrix_iterator; the concrete const kinds are built from the mutable ones by converting
// constructors.
template <typename T>
class const_matrix_iterator {
 public:
  typedef std::random_access_iterator_tag iterator_category;
  typedef T value_type;
  typedef int difference_type;
  typedef T* pointer;
  typedef T& reference;

  virtual ~const_matrix_iterator() {}
  virtual const_matrix_iterator<T>& operator++() = 0;
  virtual const_matrix_iterator<T>& operator--() = 0;
  // As in the mutable base, n counts from the start of the matrix and is not clamped.
  virtual const T& operator[](const int& n) const = 0;
  virtual const_matrix_iterator<T>& operator+=(const int& n) = 0;
  virtual const_matrix_iterator<T>& operator-=(const int& n) = 0;
  virtual const_matrix_iterator<T>& plus_vec() = 0;
  virtual const_matrix_iterator<T>& plus_vec(const int& n) = 0;
  virtual const_matrix_iterator<T>& minus_vec() = 0;
  virtual const_matrix_iterator<T>& minus_vec(const int& n) = 0;
  virtual const_matrix_iterator<T>& next_vec() = 0;
  virtual const_matrix_iterator<T>& next_vec(const int& n) = 0;
  virtual const_matrix_iterator<T>& prev_vec() = 0;
  virtual const_matrix_iterator<T>& prev_vec(const int& n) = 0;

  // matrix_ points to a const matrix, so this selects the const data() and the element cannot be
  // written. As with the mutable kind, the end position must not be dereferenced.
  const T& operator*() const { return matrix_->data()[pos_]; }
  const T* operator->() const { return matrix_->data() + pos_; }
  int offset() const { return pos_; }
  const Matrix<T>* matrix() const { return matrix_; }

 protected:
  const_matrix_iterator(const Matrix<T>& m, int pos) : matrix_(&m), pos_(pos) {}
  const_matrix_iterator(const const_matrix_iterator<T>&) = default;
  const_matrix_iterator<T>& operator=(const const_matrix_iterator<T>&) =
      default;

  // Not owned; the matrix has to stay alive and at the same address while the iterator is in use.
  const Matrix<T>* matrix_;
  int pos_;
};

// ---------------------------------------------------------------------------
// The concrete kinds. The row-major and column-major families are written
// once each, for a non-const and a const base.

#define ZEVUVU_ROW_MAJOR_MOVES_(Self)                                         \
  Self& operator++() override {                                               \
    this->pos_ = INTERNAL::iterator_steps::row_inc(this->pos_, end_pos());     \
    return *this;                                                             \
  }                                                                           \
  Self& operator--() override {                                               \
    this->pos_ = INTERNAL::iterator_steps::row_dec(this->pos_);               \
    return *this;                                                             \
  }                                                                           \
  Self operator++(int) {                                                      \
    Self old(*this);                                                          \
    ++*this;                                                                  \
    return old;                                                               \
  }                                                                           \
  Self operator--(int) {                                                      \
    Self old(*this);                                                          \
    --*this;                                                                  \
    return old;                                                               \
  }                                                                           \
  Self& operator+=(const int& n) override {                                   \
    this->pos_ =                                                              \
        INTERNAL::iterator_steps::row_add(this->pos_, n, end_pos());          \
    return *this;                                                             \
  }                                                                           \
  Self& operator-=(const int& n) override {                                   \
    this->pos_ = INTERNAL::iterator_steps::row_add(                           \
        this->pos_, -static_cast<long long>(n), end_pos());                   \
    return *this;                                                             \
  }                                                                           \
  Self& plus_vec() override { return plus_vec(1); }                           \
  Self& plus_vec(const int& n) override {                                     \
    this->pos_ = INTERNAL::iterator_steps::row_add(                           \
        this->pos_, static_cast<long long>(n) * this->matrix_->cols(),        \
        end_pos());                                                           \
    return *this;                                                             \
  }                                                                           \
  Self& minus_vec() override { return minus_vec(1); }                         \
  Self& minus_vec(const int& n) override {                                    \
    this->pos_ = INTERNAL::iterator_steps::row_add(                           \
        this->pos_, -static_cast<long long>(n) * this->matrix_->cols(),       \
        end_pos());                                                           \
    return *this;                                                             \
  }                                                                           \
  Self& next_vec() override { return next_vec(1); }                           \
  Self& next_vec(const int& n) override {                                     \
    this->pos_ = INTERNAL::iterator_steps::row_next_vec(                      \
        this->pos_, n, this->matrix_->rows(), this->matrix_->cols(),          \
        end_pos());                                                           \
    return *this;                                                             \
  }                                                                           \
  Self& prev_vec() override { return next_vec(-1); }                          \
  Self& prev_vec(const int& n) override {                                     \
    this->pos_ = INTERNAL::iterator_steps::row_next_vec(                      \
        this->pos_, -static_cast<long long>(n), this->matrix_->rows(),        \
        this->matrix_->cols(), end_pos());                                    \
    return *this;                                                             \
  }                                                                           \
  Self operator+(const int& n) const {                                        \
    Self r(*this);                                                            \
    r += n;                                                                   \
    return r;                                                                 \
  }                                                                           \
  Self operator-(const int& n) const {                                        \
    Self r(*this);                                                            \
    r -= n;                                                                   \
    return r;                                                                 \
  }                                                                           \
  /* The difference of the storage offsets. */                                \
  int operator-(const Self& other) const { return this->pos_ - other.pos_; }  \
  bool operator==(const Self& other) const {                                  \
    return this->matrix_ == other.matrix_ && this->pos_ == other.pos_;        \
  }                                                                           \
  bool operator!=(const Self& other) const { return !(*this == other); }     \
  bool operator<(const Self& other) const { return this->pos_ < other.pos_; } \
                                                                              \
 private:                                                                     \
  int end_pos() const { return this->matrix_->size(); }                       \
                                                                              \
 public:

// Unlike the row-major set, all moves by a count, plus_vec and minus_vec included, are made on
// ordinals through move_by; one column is rows() ordinals. In a 2 x 3 matrix plus_vec takes offset
// 3 (ordinal 1) to ordinal 3, offset 4. Counts are widened before they are negated or multiplied,
// so neither can overflow an int. Equality may compare offsets because offset and ordinal
// correspond one to one. operator< is not defined here but as a free function below. The set ends
// in a public section, so members written after it are public.
#define ZEVUVU_COL_MAJOR_MOVES_(Self)                                         \
  Self& operator++() override {                                               \
    this->pos_ = INTERNAL::iterator_steps::col_inc(                           \
        this->pos_, this->matrix_->rows(), this->matrix_->cols(), end_pos()); \
    return *this;                                                             \
  }                                                                           \
  Self& operator--() override {                                               \
    this->pos_ = INTERNAL::iterator_steps::col_dec(                           \
        this->pos_, this->matrix_->rows(), this->matrix_->cols(), end_pos()); \
    return *this;                                                             \
  }                                                                           \
  Self operator++(int) {                                                      \
    Self old(*this);                                                          \
    ++*this;                                                                  \
    return old;                                                               \
  }                                                                           \
  Self operator--(int) {                                                      \
    Self old(*this);                                                          \
    --*this;                                                                  \
    return old;                                                               \
  }                                                                           \
  Self& operator+=(const int& n) override { return move_by(n); }              \
  Self& operator-=(const int& n) override {                                   \
    return move_by(-static_cast<long long>(n));                               \
  }                                                                           \
  Self& plus_vec() override { return plus_vec(1); }                           \
  Self& plus_vec(const int& n) override {                                     \
    return move_by(static_cast<long long>(n) * this->matrix_->rows());        \
  }                                                                           \
  Self& minus_vec() override { return minus_vec(1); }                         \
  Self& minus_vec(const int& n) override {                                    \
    return move_by(-static_cast<long long>(n) * this->matrix_->rows());       \
  }                                                                           \
  Self& next_vec() override { return next_vec(1); }                           \
  Self& next_vec(const int& n) override {                                     \
    this->pos_ = INTERNAL::iterator_steps::col_next_vec(                      \
        this->pos_, n, this->matrix_->cols(), end_pos());                     \
    return *this;                                                             \
  }                                                                           \
  Self& prev_vec() override { return next_vec(-1); }                          \
  Self& prev_vec(const int& n) override {                                     \
    this->pos_ = INTERNAL::iterator_steps::col_next_vec(                      \
        this->pos_, -static_cast<long long>(n), this->matrix_->cols(),        \
        end_pos());                                                           \
    return *this;                                                             \
  }                                                                           \
  Self operator+(const int& n) const {                                        \
    Self r(*this);                                                            \
    r += n;                                                                   \
    return r;                                                                 \
  }                                                                           \
  Self operator-(const int& n) const {                                        \
    Self r(*this);                                                            \
    r -= n;                                                                   \
    return r;                                                                 \
  }                                                                           \
  /* Column-major ordinal of the position, 0 .. size() (the end). */          \
  int ordinal() const {                                                       \
    return static_cast<int>(INTERNAL::iterator_steps::ordinal(                \
        this->pos_, this->matrix_->rows(), this->matrix_->cols(),             \
        end_pos()));                                                          \
  }                                                                           \
  /* The difference of the column-major ordinals. */                          \
  int operator-(const Self& other) const {                                    \
    return ordinal() - other.ordinal();                                       \
  }                                                                           \
  bool operator==(const Self& other) const {                                  \
    return this->matrix_ == other.matrix_ && this->pos_ == other.pos_;        \
  }                                                                           \
  bool operator!=(const Self& other) const { return !(*this == other); }     \
                                                                              \
 private:                                                                     \
  int end_pos() const { return this->matrix_->size(); }                       \
  Self& move_by(long long n) {                                                \
    this->pos_ = INTERNAL::iterator_steps::col_add(                           \
        this->pos_, n, this->matrix_->rows(), this->matrix_->cols(),          \
        end_pos());                                                           \
    return *this;                                                             \
  }                                                                           \
                                                                              \
 public:

// Walks the elements in the order they are stored, so one step is one offset and the difference of
// two iterators is the number of steps between them.
template <typename T>
class row_major_iterator : public matrix_iterator<T> {
 public:
  // pos is not checked here; the factories of Matrix at the end pass values within 0 .. size().
  row_major_iterator(Matrix<T>& m, int pos) : matrix_iterator<T>(m, pos) {}
  // The element at storage offset n, counted from the start of the matrix.
  T& operator[](const int& n) const override {
    // n is used as it stands, with no clamping as in the moves.
    return this->matrix_->data()[n];
  }
  // Supplies the overrides of every pure virtual move of the base; with operator[] above, this
  // makes the class concrete. The prefix and postfix forms come together because declaring one of
  // them in the class would hide an inherited other.
  ZEVUVU_ROW_MAJOR_MOVES_(row_major_iterator<T>)
};

// The type returned by begin() and its relatives on a const matrix.
template <typename T>
class const_row_major_iterator : public const_matrix_iterator<T> {
 public:
  const_row_major_iterator(const Matrix<T>& m, int pos)
      : const_matrix_iterator<T>(m, pos) {}
  // Left implicit so that a mutable iterator can be passed or compared where a const one is
  // expected. Matrix and offset carry over unchanged, and there is no conversion the other way.
  const_row_major_iterator(const row_major_iterator<T>& it)
      : const_matrix_iterator<T>(*it.matrix(), it.offset()) {}
  const T& operator[](const int& n) const override {
    return this->matrix_->data()[n];
  }
  ZEVUVU_ROW_MAJOR_MOVES_(const_row_major_iterator<T>)
};

// Visits each column from top to bottom while the data stays in row-major storage, so neighbouring
// steps are usually cols() offsets apart. Code that needs a distance must use operator- or
// ordinal(), not offset().
template <typename T>
class col_major_iterator : public matrix_iterator<T> {
 public:
  col_major_iterator(Matrix<T>& m, int pos) : matrix_iterator<T>(m, pos) {}
  // The element with column-major ordinal n, counted from the start.
  T& operator[](const int& n) const override {
    // With a 2 x 3 matrix, n = 1 reads offset (1 % 2) * 3 + 1 / 2 = 3, the second element of
    // column 0.
    return this->matrix_->data()[INTERNAL::iterator_steps::col_index(
        n, this->matrix_->rows(), this->matrix_->cols())];
  }
  ZEVUVU_COL_MAJOR_MOVES_(col_major_iterator<T>)
};

// Also the operand type of operator< below, which is written for this kind alone.
template <typename T>
class const_col_major_iterator : public const_matrix_iterator<T> {
 public:
  const_col_major_iterator(const Matrix<T>& m, int pos)
      : const_matrix_iterator<T>(m, pos) {}
  // Besides passing mutable iterators as const ones, this implicit conversion is what lets two
  // col_major_iterator<double> be compared with <, through the non-template overload below.
  const_col_major_iterator(const col_major_iterator<T>& it)
      : const_matrix_iterator<T>(*it.matrix(), it.offset()) {}
  const T& operator[](const int& n) const override {
    return this->matrix_->data()[INTERNAL::iterator_steps::col_index(
        n, this->matrix_->rows(), this->matrix_->cols())];
  }
  ZEVUVU_COL_MAJOR_MOVES_(const_col_major_iterator<T>)
};

#undef ZEVUVU_ROW_MAJOR_MOVES_
#undef ZEVUVU_COL_MAJOR_MOVES_

// Column-major order of two positions in the same matrix. The double form
// is a plain function so that its report names it without template
// bindings; the template serves the other element types (cbind of bool
// matrices). Both raise with their own signature text.
namespace INTERNAL {
// Shared body of both operator< forms. The callers hand in their own function text and line, since
// those macros expanded here would describe this helper instead.
template <typename T>
bool col_major_less(const const_col_major_iterator<T>& a,
                    const const_col_major_iterator<T>& b, const char* function,
                    unsigned int line) {
  // Ordinals depend on the shape and mean nothing across matrices, so this test precedes the
  // comparison. It compares addresses: two equal matrices still count as different.
  if (a.matrix() != b.matrix())
    raise_error<zevuvu_invalid_arg>(
        "matrix_iterator", function, line,
        "< Comparison on iterators to different matrices");
  // Ordinals, not offsets, give the visiting order. In a 2 x 3 matrix offset 3 has ordinal 1 and
  // so comes before offset 1, whose ordinal is 2.
  return a.ordinal() < b.ordinal();
}
}  // namespace INTERNAL

// T has to be deduced from the operands, and deduction does not apply the converting constructor,
// so both operands must already be const_col_major_iterator.
template <typename T>
bool operator<(const const_col_major_iterator<T>& a,
               const const_col_major_iterator<T>& b) {
  return INTERNAL::col_major_less(a, b, __PRETTY_FUNCTION__, __LINE__);
}

// For double operands overload resolution prefers this function to the template. Being no
// template, it also accepts operands that first need converting from col_major_iterator<double>.
inline bool operator<(const const_col_major_iterator<double>& a,
                      const const_col_major_iterator<double>& b) {
  return INTERNAL::col_major_less(a, b, __PRETTY_FUNCTION__, __LINE__);
}

// ---------------------------------------------------------------------------
// Iterator factories of Matrix. row_begin(i) and col_begin(j) clamp: an
// index at or beyond the row (column) count gives the end, one below 1 the
// first element.

namespace INTERNAL {
// The upper test comes first, so a matrix without rows gives size, which is 0. In a 2 x 3 matrix i
// = 1 gives 3, i = 2 gives 6 and i = -1 gives 0. The product cannot overflow, because i < rows and
// rows * cols is at most 2^30.
inline int row_start(int i, int rows, int cols, int size) {
  if (i >= rows) return size;
  if (i < 1) return 0;
  return i * cols;
}
// The top of column j is offset j in the first row.
inline int col_start(int j, int cols, int size) {
  if (j >= cols) return size;
  if (j < 1) return 0;
  // Matters only for a matrix with columns but no rows: for 0 x 3, j = 1 would otherwise point
  // past the end position 0. With at least one row, j < cols already implies j < size.
  return j < size ? j : size;
}
}  // namespace INTERNAL

// The factories are defined here rather than in the class because they need the complete iterator
// classes. matrix.h includes this header after its own definitions, so including either header
// makes both available.
template <typename T>
row_major_iterator<T> Matrix<T>::begin() {
  return row_major_iterator<T>(*this, 0);
}
template <typename T>
const_row_major_iterator<T> Matrix<T>::begin() const {
  return const_row_major_iterator<T>(*this, 0);
}
// The offset is fixed when the call is made; after a resize, an end taken earlier no longer marks
// the end. On an empty matrix it equals begin(), so a loop between them does not run.
template <typename T>
row_major_iterator<T> Matrix<T>::end() {
  return row_major_iterator<T>(*this, size_);
}
template <typename T>
const_row_major_iterator<T> Matrix<T>::end() const {
  return const_row_major_iterator<T>(*this, size_);
}
template <typename T>
row_major_iterator<T> Matrix<T>::row_begin(const int& i) {
  return row_major_iterator<T>(
      *this, INTERNAL::row_start(i, rows_, cols_, size_));
}
template <typename T>
const_row_major_iterator<T> Matrix<T>::row_begin(const int& i) const {
  return const_row_major_iterator<T>(
      *this, INTERNAL::row_start(i, rows_, cols_, size_));
}
// One past the last element of row i is the start of row i + 1, and for the last row the clamp in
// row_begin turns that into end(). A negative i gives the same position as row_begin(i), hence an
// empty range.
template <typename T>
row_major_iterator<T> Matrix<T>::row_end(const int& i) {
  return row_begin(i + 1);
}
template <typename T>
const_row_major_iterator<T> Matrix<T>::row_end(const int& i) const {
  return row_begin(i + 1);
}
// Same offset as begin(); only the iterator type, and with it the order of the walk, differs.
template <typename T>
col_major_iterator<T> Matrix<T>::col_begin() {
  return col_major_iterator<T>(*this, 0);
}
template <typename T>
const_col_major_iterator<T> Matrix<T>::col_begin() const {
  return const_col_major_iterator<T>(*this, 0);
}
// Both orders share size_ as their end, and col_inc steps to it from the last element, offset
// size_ - 1.
template <typename T>
col_major_iterator<T> Matrix<T>::col_end() {
  return col_major_iterator<T>(*this, size_);
}
template <typename T>
const_col_major_iterator<T> Matrix<T>::col_end() const {
  return const_col_major_iterator<T>(*this, size_);
}
template <typename T>
col_major_iterator<T> Matrix<T>::col_begin(const int& j) {
  return col_major_iterator<T>(*this, INTERNAL::col_start(j, cols_, size_));
}
template <typename T>
const_col_major_iterator<T> Matrix<T>::col_begin(const int& j) const {
  return const_col_major_iterator<T>(*this,
                                     INTERNAL::col_start(j, cols_, size_));
}
// One past the bottom of column j in column-major order is the top of column j + 1, not the next
// storage offset. In a 2 x 3 matrix col_end(0) is offset 1, which ++ reaches from offset 3;
// col_end(2) is the end, 6.
template <typename T>
col_major_iterator<T> Matrix<T>::col_end(const int& j) {
  return col_begin(j + 1);
}
template <typename T>
const_col_major_iterator<T> Matrix<T>::col_end(const int& j) const {
  return col_begin(j + 1);
}

}  // namespace ZEVUVU

#endif  // ZEVUVU_MATRIX_ITERATOR_H
