// Dense row-major matrix value type of the ZEVUVU library, its arithmetic,
// the determinant (operator~) and the transpose (operator!).
//
// Storage: rows_ * cols_ elements in row-major order inside a block of
// alloc_ elements. A freshly sized matrix gets the smallest power of two not
// below its element count (1 for 0 or 1 elements); resize grows by doubling
// and shrinks by one halving per call, so that repeated resizing in loops
// rarely reallocates. Element access (operator() and operator[]) is inline
// and, in builds that define NDEBUG, unchecked: see the accessors.
//
// Element counts are limited to 2^30 (the largest capacity the doubling can
// reach in a signed 32-bit count). Every constructor and every resize tests
// its count against that limit, and rows * cols is formed in 64 bits, so an
// oversized or overflowing shape raises instead of allocating a block that is
// too small.
#ifndef ZEVUVU_MATRIX_H
#define ZEVUVU_MATRIX_H

#include <cmath>
#include <new>
#include <string>

#include "library/exceptions.h"

namespace ZEVUVU {

// How the array constructor reads its input array.
enum IN_TYPE { PLAIN, REPEAT, DIAGONAL, UPPER, LOWER, BLOCK };

template <typename T> class Matrix;
template <typename T> class matrix_iterator;
template <typename T> class const_matrix_iterator;
template <typename T> class row_major_iterator;
template <typename T> class const_row_major_iterator;
template <typename T> class col_major_iterator;
template <typename T> class const_col_major_iterator;

// Largest element count a matrix can hold.
constexpr int kMatrixMaxElements = 1 << 30;

// Message for a shape beyond kMatrixMaxElements (failure path only).
inline std::string matrix_too_large_message(long long rows, long long cols) {
  return compose_message("Matrix of ", rows, " x ", cols,
                         " elements exceeds the limit of ",
                         kMatrixMaxElements, " elements");
}

// Raises for element (i, j) or index k outside a rows x cols matrix: the
// element accessors' test in builds without NDEBUG (failure path only).
[[noreturn, gnu::cold, gnu::noinline]] inline void matrix_element_out_of_range(
    int rows, int cols, int i, int j) {
  ZEVUVU_RAISE(zevuvu_range_error, "matrix",
               compose_message("Element (", i, ", ", j, ") of a ", rows, " x ",
                               cols, " matrix is out of range"));
}
[[noreturn, gnu::cold, gnu::noinline]] inline void matrix_index_out_of_range(
    int rows, int cols, int k) {
  ZEVUVU_RAISE(zevuvu_range_error, "matrix",
               compose_message("Index ", k, " of a ", rows, " x ", cols,
                               " matrix (", static_cast<long long>(rows) * cols,
                               " elements) is out of range"));
}

// Tests a rows x cols shape for a constructor; raises from the calling
// function. rows * cols is formed in 64 bits.
#define ZEVUVU_MATRIX_CHECK_SHAPE_(rows, cols)                              \
  do {                                                                      \
    if ((rows) < 0 || (cols) < 0)                                           \
      ZEVUVU_RAISE(zevuvu_invalid_arg, "matrix", "Rows or cols < 0");       \
    if (static_cast<long long>(rows) * static_cast<long long>(cols) >       \
        static_cast<long long>(kMatrixMaxElements))                         \
      ZEVUVU_RAISE(zevuvu_alloc_error, "matrix",                            \
                   matrix_too_large_message((rows), (cols)));               \
  } while (0)

template <typename T>
class Matrix {
 public:
  typedef T ttype;

  // The null matrix: 0 x 0, capacity 0, a valid zero-length block.
  Matrix() : rows_(0), cols_(0), size_(0), alloc_(0), data_(nullptr) {
    data_ = new (std::nothrow) T[0];
    if (data_ == nullptr)
      ZEVUVU_RAISE(zevuvu_alloc_error, "matrix",
                   "Failure allocating null Matrix");
  }

  // A 1 x 1 matrix holding e.
  Matrix(const T& e) : rows_(1), cols_(1), size_(1), alloc_(1), data_(nullptr) {
    data_ = new (std::nothrow) T[1];
    if (data_ == nullptr)
      ZEVUVU_RAISE(zevuvu_alloc_error, "matrix",
                   "Failure allocating Matrix of size 1");
    data_[0] = e;
  }

  // A rows x cols matrix; with fill every slot of the block holds
  // fill_value, without it the elements are left unset.
  Matrix(const int& rows, const int& cols, const bool& fill = true,
         const T& fill_value = 0)
      : rows_(0), cols_(0), size_(0), alloc_(0), data_(nullptr) {
    ZEVUVU_MATRIX_CHECK_SHAPE_(rows, cols);
    rows_ = rows;
    cols_ = cols;
    size_ = rows * cols;
    alloc_ = capacity_for(size_);
    data_ = new (std::nothrow) T[alloc_];
    if (data_ == nullptr)
      ZEVUVU_RAISE(zevuvu_alloc_error, "matrix",
                   "Failure allocating Matrix of size 1");
    if (fill)
      for (int k = 0; k < alloc_; ++k) data_[k] = fill_value;
  }

  // The array constructor: sizes the matrix, then reads inarray as type
  // says. a is read by REPEAT, a..d by BLOCK (rows a..c, columns b..d).
  Matrix(const int& rows, const int& cols, const T* inarray,
         ZEVUVU::IN_TYPE type = PLAIN, const int& a = -1, const int& b = -1,
         const int& c = -1, const int& d = -1)
      : rows_(0), cols_(0), size_(0), alloc_(0), data_(nullptr) {
    ZEVUVU_MATRIX_CHECK_SHAPE_(rows, cols);
    rows_ = rows;
    cols_ = cols;
    size_ = rows * cols;
    alloc_ = capacity_for(size_);
    data_ = new (std::nothrow) T[alloc_];
    if (data_ == nullptr)
      ZEVUVU_RAISE(zevuvu_alloc_error, "matrix",
                   compose_message("Failure allocating Matrix of size ",
                                   size_));
    // From here on the constructor may still raise; release the block first.
    switch (type) {
      case PLAIN:
        for (int t = 0; t < size_; ++t) data_[t] = inarray[t];
        return;
      case REPEAT:
        if (a <= 0 || a > size_) {
          release();
          ZEVUVU_RAISE(zevuvu_invalid_arg, "matrix",
                       "REPEAT requires a s.t. 0 < a <= n * m ");
        }
        for (int t = 0; t < size_; ++t) data_[t] = inarray[t % a];
        return;
      case DIAGONAL: {
        int next = 0;
        for (int i = 0; i < rows_; ++i)
          for (int j = 0; j < cols_; ++j)
            data_[i * cols_ + j] = (i == j) ? inarray[next++] : T(0);
        return;
      }
      case UPPER: {
        int next = 0;
        for (int i = 0; i < rows_; ++i)
          for (int j = 0; j < cols_; ++j)
            data_[i * cols_ + j] = (j < i) ? T(0) : inarray[next++];
        return;
      }
      case LOWER: {
        int next = 0;
        for (int i = 0; i < rows_; ++i)
          for (int j = 0; j < cols_; ++j)
            data_[i * cols_ + j] = (i < j) ? T(0) : inarray[next++];
        return;
      }
      case BLOCK: {
        if (!(0 <= a && 0 <= b && a <= c && b <= d && c < rows_ &&
              d < cols_)) {
          release();
          ZEVUVU_RAISE(zevuvu_invalid_arg, "matrix",
                       "BLOCK requires (a, b, c, d) s.t. 0 <= a <= c < n; "
                       "\t\t\t\t\t\t 0 <= b <= d < m");
        }
        int next = 0;
        for (int i = 0; i < rows_; ++i)
          for (int j = 0; j < cols_; ++j)
            data_[i * cols_ + j] = (a <= i && i <= c && b <= j && j <= d)
                                       ? inarray[next++]
                                       : T(0);
        return;
      }
    }
    release();
    ZEVUVU_RAISE(zevuvu_invalid_arg, "matrix", "Undefined IN_TYPE");
  }

  // Deep copy; keeps m's capacity. Without fill the elements are unset.
  Matrix(const Matrix<T>& m, const bool& fill = true)
      : rows_(m.rows_),
        cols_(m.cols_),
        size_(m.size_),
        alloc_(m.alloc_),
        data_(nullptr) {
    data_ = new (std::nothrow) T[alloc_];
    if (data_ == nullptr)
      ZEVUVU_RAISE(zevuvu_alloc_error, "matrix",
                   compose_message("Failure allocating Matrix of size ",
                                   size_));
    if (fill)
      for (int k = 0; k < size_; ++k) data_[k] = m.data_[k];
  }

  // Takes over m's block and capacity (the same result as a copy); m is
  // left as an empty 0 x 0 matrix without a block.
  Matrix(Matrix<T>&& m) noexcept
      : rows_(m.rows_),
        cols_(m.cols_),
        size_(m.size_),
        alloc_(m.alloc_),
        data_(m.data_) {
    m.rows_ = m.cols_ = m.size_ = m.alloc_ = 0;
    m.data_ = nullptr;
  }

  // Element-type conversion by the language's numeric conversion; the
  // capacity is recomputed from the element count.
  template <typename S>
  Matrix(const Matrix<S>& m)
      : rows_(m.rows()),
        cols_(m.cols()),
        size_(m.size()),
        alloc_(capacity_for(m.size())),
        data_(nullptr) {
    data_ = new (std::nothrow) T[alloc_];
    if (data_ == nullptr)
      ZEVUVU_RAISE(zevuvu_alloc_error, "matrix",
                   compose_message("Failure allocating Matrix of size ",
                                   size_));
    for (int k = 0; k < size_; ++k) data_[k] = static_cast<T>(m[k]);
  }

  ~Matrix() { delete[] data_; }

  // Copies m's shape and elements; the capacity follows the resize policy.
  Matrix<T>& operator=(const Matrix<T>& m) {
    if (this == &m) return *this;
    resize(m.size_, false);
    rows_ = m.rows_;
    cols_ = m.cols_;
    for (int k = 0; k < size_; ++k) data_[k] = m.data_[k];
    return *this;
  }

  // Takes over m's block, shape and capacity instead of copying, so that
  // x = expression costs no copy; m is left an empty 0 x 0 matrix without a
  // block, as by the move constructor.
  Matrix<T>& operator=(Matrix<T>&& m) noexcept {
    if (this == &m) return *this;
    delete[] data_;
    rows_ = m.rows_;
    cols_ = m.cols_;
    size_ = m.size_;
    alloc_ = m.alloc_;
    data_ = m.data_;
    m.rows_ = m.cols_ = m.size_ = m.alloc_ = 0;
    m.data_ = nullptr;
    return *this;
  }

  // Makes the element count s, leaving rows_ and cols_ to the caller. With
  // keep the first min(old size, s) elements keep their values.
  void resize(const int& s, const bool& keep = false) {
    if (s < 0)
      ZEVUVU_RAISE(zevuvu_invalid_arg, "matrix", "Element count < 0");
    if (s > alloc_)
      grow(s, keep);
    else if (alloc_ * 0.25 > s)
      shrink(keep);
    size_ = s;
  }

  // Resizes to rows * cols elements and sets the shape.
  void resize(const int& rows, const int& cols, const bool& keep = false) {
    if (rows < 0 || cols < 0)
      ZEVUVU_RAISE(zevuvu_invalid_arg, "matrix", "Rows or cols < 0");
    if (static_cast<long long>(rows) * static_cast<long long>(cols) >
        static_cast<long long>(kMatrixMaxElements))
      ZEVUVU_RAISE(zevuvu_alloc_error, "matrix",
                   matrix_too_large_message(rows, cols));
    resize(rows * cols, keep);
    rows_ = rows;
    cols_ = cols;
  }

  // Takes m's shape; the contents are unspecified afterwards.
  void resize2Match(const Matrix<T>& m) {
    resize(m.size_, false);
    rows_ = m.rows_;
    cols_ = m.cols_;
    size_ = m.size_;
  }

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int size() const { return size_; }
  // Number of elements the storage block holds.
  int capacity() const { return alloc_; }
  bool isNull() const { return rows_ == 0; }
  bool isScalar() const { return rows_ == 1 && cols_ == 1; }
  bool isSquare() const { return rows_ == cols_; }
  bool isRowVector() const { return rows_ == 1; }
  bool isColVector() const { return cols_ == 1; }

  T* data() { return data_; }
  const T* data() const { return data_; }

  // Element access: A(i, j) is row i, column j (from 0); A[k] is element k
  // in row-major order. Where NDEBUG is defined (the release builds, and R
  // defines it for the packages it compiles) neither tests its indices, for
  // speed: an index outside the matrix, or any index of an empty matrix (a
  // moved-from one among them), reads or writes outside the storage,
  // undefined behaviour. Without NDEBUG (the debug and sanitizer builds) each
  // access tests its indices and raises zevuvu_range_error for one outside
  // the matrix.
  T& operator()(const int& i, const int& j) {
    check_element(i, j);
    return data_[i * cols_ + j];
  }
  const T& operator()(const int& i, const int& j) const {
    check_element(i, j);
    return data_[i * cols_ + j];
  }
  T& operator[](const int& k) {
    check_index(k);
    return data_[k];
  }
  const T& operator[](const int& k) const {
    check_index(k);
    return data_[k];
  }

  // A 1 x cols() copy of row i.
  Matrix<T> row(const int& i) const {
    Matrix<T> r(1, cols_, false, T(0));
    const T* src = data_ + static_cast<long long>(i) * cols_;
    for (int j = 0; j < cols_; ++j) r.data_[j] = src[j];
    return r;
  }

  // Iterators (matrix_iterator.h): row-major over the storage order,
  // column-major down each column in turn.
  row_major_iterator<T> begin();
  const_row_major_iterator<T> begin() const;
  row_major_iterator<T> end();
  const_row_major_iterator<T> end() const;
  row_major_iterator<T> row_begin(const int& i);
  const_row_major_iterator<T> row_begin(const int& i) const;
  row_major_iterator<T> row_end(const int& i);
  const_row_major_iterator<T> row_end(const int& i) const;
  col_major_iterator<T> col_begin();
  const_col_major_iterator<T> col_begin() const;
  col_major_iterator<T> col_end();
  const_col_major_iterator<T> col_end() const;
  col_major_iterator<T> col_begin(const int& j);
  const_col_major_iterator<T> col_begin(const int& j) const;
  col_major_iterator<T> col_end(const int& j);
  const_col_major_iterator<T> col_end(const int& j) const;

  // Compound arithmetic. A one-element operand on either side acts as a
  // scalar; otherwise +, - and / work element-wise on equal shapes and *
  // is the matrix product.
  Matrix<T>& operator+=(const Matrix<T>& m) {
    if (size_ == 1) {
      const T x = data_[0];
      resize2Match(m);
      for (int k = 0; k < size_; ++k) data_[k] = x + m.data_[k];
    } else if (m.size_ == 1) {
      const T y = m.data_[0];
      for (int k = 0; k < size_; ++k) data_[k] = y + data_[k];
    } else if (rows_ == m.rows_ && cols_ == m.cols_) {
      for (int k = 0; k < size_; ++k) data_[k] = m.data_[k] + data_[k];
    } else {
      ZEVUVU_RAISE(zevuvu_conformation_error, "matrix",
                   "Matrices are not addition conformable");
    }
    return *this;
  }

  Matrix<T>& operator-=(const Matrix<T>& m) {
    if (size_ == 1) {
      const T x = data_[0];
      resize2Match(m);
      for (int k = 0; k < size_; ++k) data_[k] = x - m.data_[k];
    } else if (m.size_ == 1) {
      const T y = m.data_[0];
      for (int k = 0; k < size_; ++k) data_[k] = data_[k] - y;
    } else if (rows_ == m.rows_ && cols_ == m.cols_) {
      for (int k = 0; k < size_; ++k) data_[k] = data_[k] - m.data_[k];
    } else {
      ZEVUVU_RAISE(zevuvu_conformation_error, "matrix",
                   "Matrices are not subtraction conformable");
    }
    return *this;
  }

  Matrix<T>& operator/=(const Matrix<T>& m) {
    if (size_ == 1) {
      const T x = data_[0];
      resize2Match(m);
      for (int k = 0; k < size_; ++k) data_[k] = x / m.data_[k];
    } else if (m.size_ == 1) {
      const T y = m.data_[0];
      for (int k = 0; k < size_; ++k) data_[k] = data_[k] / y;
    } else if (rows_ == m.rows_ && cols_ == m.cols_) {
      for (int k = 0; k < size_; ++k) data_[k] = data_[k] / m.data_[k];
    } else {
      ZEVUVU_RAISE(zevuvu_conformation_error, "matrix",
                   "Matrices are not division conformable");
    }
    return *this;
  }

  Matrix<T>& operator*=(const Matrix<T>& m) {
    if (size_ == 1) {
      const T x = data_[0];
      resize2Match(m);
      for (int k = 0; k < size_; ++k) data_[k] = x * m.data_[k];
    } else if (m.size_ == 1) {
      const T y = m.data_[0];
      for (int k = 0; k < size_; ++k) data_[k] = y * data_[k];
    } else if (cols_ == m.rows_) {
      const int n = rows_;
      const int p = cols_;
      const int q = m.cols_;
      if (static_cast<long long>(n) * q > kMatrixMaxElements)
        ZEVUVU_RAISE(zevuvu_alloc_error, "matrix",
                     matrix_too_large_message(n, q));
      const int cap = capacity_for(n * q);
      T* block = new (std::nothrow) T[cap];
      if (block == nullptr)
        ZEVUVU_RAISE(zevuvu_alloc_error, "matrix",
                     "Failure allocating space for multiplication");
      multiply_into(block, data_, m.data_, n, p, q);
      delete[] data_;
      data_ = block;
      alloc_ = cap;
      cols_ = q;
      size_ = n * q;
    } else {
      ZEVUVU_RAISE(zevuvu_conformation_error, "matrix",
                   "Matrices are not multiplication conformable");
    }
    return *this;
  }

  // Capacity of a freshly sized matrix of s elements (0 <= s <= 2^30).
  static int capacity_for(const int s) {
    if (s <= 1) return 1;
    int a = 1;
    while (a < s) a <<= 1;
    return a;
  }

  // out (n x q) = a (n x p) times b (p x q), row-major. Each element's sum
  // starts at 0 and adds b(k, j) * a(i, k) for k = 0 .. p-1 in order.
  static void multiply_into(T* out, const T* a, const T* b, const int n,
                            const int p, const int q) {
    for (int i = 0; i < n; ++i) {
      const T* arow = a + static_cast<long long>(i) * p;
      T* orow = out + static_cast<long long>(i) * q;
      for (int j = 0; j < q; ++j) {
        T sum = 0;
        for (int k = 0; k < p; ++k) {
          const T term = b[static_cast<long long>(k) * q + j] * arow[k];
          sum = sum + term;
        }
        orow[j] = sum;
      }
    }
  }

 private:
  template <typename> friend class Matrix;

  // The accessors' index tests: nothing where NDEBUG is defined.
#ifdef NDEBUG
  void check_element(int, int) const {}
  void check_index(int) const {}
#else
  void check_element(int i, int j) const {
    if (i < 0 || i >= rows_ || j < 0 || j >= cols_)
      matrix_element_out_of_range(rows_, cols_, i, j);
  }
  void check_index(int k) const {
    if (k < 0 || k >= size_) matrix_index_out_of_range(rows_, cols_, k);
  }
#endif

  void release() {
    delete[] data_;
    data_ = nullptr;
  }

  // Capacity doubled from alloc_ (1 when 0) until it holds s elements.
  void grow(const int& s, const bool& keep) {
    if (s > kMatrixMaxElements)
      ZEVUVU_RAISE(zevuvu_alloc_error, "matrix",
                   compose_message("Element count ", s,
                                   " exceeds the limit of ",
                                   kMatrixMaxElements, " elements"));
    int cap = alloc_ == 0 ? 1 : alloc_;
    while (cap < s) cap <<= 1;
    T* block = new (std::nothrow) T[cap];
    if (block == nullptr)
      ZEVUVU_RAISE(zevuvu_alloc_error, "matrix",
                   "Failed to reallocate internal array");
    if (keep)
      for (int k = 0; k < size_; ++k) block[k] = data_[k];
    delete[] data_;
    data_ = block;
    alloc_ = cap;
  }

  // Capacity halved once.
  void shrink(const bool& keep) {
    const int cap = alloc_ / 2;
    T* block = new (std::nothrow) T[cap];
    if (block == nullptr)
      ZEVUVU_RAISE(zevuvu_alloc_error, "matrix",
                   "Failed to reallocate internal array");
    if (keep) {
      const int n = size_ < cap ? size_ : cap;
      for (int k = 0; k < n; ++k) block[k] = data_[k];
    }
    delete[] data_;
    data_ = block;
    alloc_ = cap;
  }

  int rows_;
  int cols_;
  int size_;
  int alloc_;
  T* data_;
};

#undef ZEVUVU_MATRIX_CHECK_SHAPE_

// ---------------------------------------------------------------------------
// Two-operand and scalar operators. Each works on a copy of one operand
// through the compound operator (which raises any conformability error);
// the common cases build their result directly so that only the result is
// allocated.

// A + B: the operand with fewer elements (B when the counts are equal)
// receives += the other, so the result has the larger operand's shape.
template <typename T>
Matrix<T> operator+(const Matrix<T>& A, const Matrix<T>& B) {
  const Matrix<T>& small = A.size() < B.size() ? A : B;
  const Matrix<T>& large = A.size() < B.size() ? B : A;
  if (small.size() == 1 && large.size() > 1) {
    Matrix<T> r(large.rows(), large.cols(), false, T(0));
    const T x = small[0];
    for (int k = 0; k < r.size(); ++k) r[k] = x + large[k];
    return r;
  }
  Matrix<T> r(small);
  r += large;
  return r;
}

template <typename T>
Matrix<T> operator-(Matrix<T> A, const Matrix<T>& B) {
  A -= B;
  return A;
}

template <typename T>
Matrix<T> operator/(Matrix<T> A, const Matrix<T>& B) {
  A /= B;
  return A;
}

// A * B: the matrix product, or scaling when either operand has one element.
template <typename T>
Matrix<T> operator*(const Matrix<T>& A, const Matrix<T>& B) {
  if (A.size() > 1 && B.size() > 1 && A.cols() == B.rows()) {
    const int n = A.rows();
    const int q = B.cols();
    if (static_cast<long long>(n) * q <= kMatrixMaxElements) {
      Matrix<T> r(n, q, false, T(0));
      Matrix<T>::multiply_into(r.data(), A.data(), B.data(), n, A.cols(), q);
      return r;
    }
  } else if (A.size() == 1 && B.size() > 1) {
    Matrix<T> r(B.rows(), B.cols(), false, T(0));
    const T x = A[0];
    for (int k = 0; k < r.size(); ++k) r[k] = x * B[k];
    return r;
  }
  Matrix<T> r(A);
  r *= B;
  return r;
}

template <typename T>
Matrix<T> operator-(Matrix<T> A, const typename Matrix<T>::ttype& s) {
  if (A.size() == 1) {
    A -= Matrix<T>(s);
  } else {
    for (int k = 0; k < A.size(); ++k) A[k] = A[k] - s;
  }
  return A;
}

template <typename T>
Matrix<T> operator-(const typename Matrix<T>::ttype& s, const Matrix<T>& B) {
  if (B.size() > 1) {
    Matrix<T> r(B.rows(), B.cols(), false, T(0));
    for (int k = 0; k < r.size(); ++k) r[k] = s - B[k];
    return r;
  }
  Matrix<T> r(s);
  r -= B;
  return r;
}

template <typename T>
Matrix<T> operator+(Matrix<T> A, const typename Matrix<T>::ttype& s) {
  if (A.size() == 1) {
    A += Matrix<T>(s);
  } else {
    for (int k = 0; k < A.size(); ++k) A[k] = s + A[k];
  }
  return A;
}

template <typename T>
Matrix<T> operator+(const typename Matrix<T>::ttype& s, const Matrix<T>& B) {
  if (B.size() > 1) {
    Matrix<T> r(B.rows(), B.cols(), false, T(0));
    for (int k = 0; k < r.size(); ++k) r[k] = s + B[k];
    return r;
  }
  Matrix<T> r(s);
  r += B;
  return r;
}

template <typename T>
Matrix<T> operator*(Matrix<T> A, const typename Matrix<T>::ttype& s) {
  if (A.size() == 1) {
    A *= Matrix<T>(s);
  } else {
    for (int k = 0; k < A.size(); ++k) A[k] = s * A[k];
  }
  return A;
}

template <typename T>
Matrix<T> operator*(const typename Matrix<T>::ttype& s, const Matrix<T>& B) {
  if (B.size() > 1) {
    Matrix<T> r(B.rows(), B.cols(), false, T(0));
    for (int k = 0; k < r.size(); ++k) r[k] = s * B[k];
    return r;
  }
  Matrix<T> r(s);
  r *= B;
  return r;
}

template <typename T>
Matrix<T> operator/(Matrix<T> A, const typename Matrix<T>::ttype& s) {
  if (A.size() == 1) {
    A /= Matrix<T>(s);
  } else {
    for (int k = 0; k < A.size(); ++k) A[k] = A[k] / s;
  }
  return A;
}

// The transpose: an A.cols() x A.rows() matrix with (j, i) = A(i, j).
template <typename T>
Matrix<T> operator!(const Matrix<T>& A) {
  const int r = A.rows();
  const int c = A.cols();
  Matrix<T> res(c, r, false, T(0));
  for (int i = 0; i < r; ++i)
    for (int j = 0; j < c; ++j) res(j, i) = A(i, j);
  return res;
}

// The determinant, by Gaussian elimination with partial pivoting on the
// by-value copy A. A zero pivot gives 0 at once.
template <typename T>
T operator~(Matrix<T> A) {
  if (A.rows() != A.cols())
    ZEVUVU_RAISE(zevuvu_dimension_error, "matrix", "Matrix not square");
  if (A.rows() == 0)
    ZEVUVU_RAISE(zevuvu_null_error, "matrix", "Matrix is NULL");
  const int n = A.rows();
  T sign = 1;
  for (int i = 0; i < n; ++i) {
    int l = i;
    for (int j = i; j < n; ++j)
      if (std::fabs(A(j, i)) > std::fabs(A(l, i))) l = j;
    if (A(l, i) == 0) return T(0);
    if (l != i) {
      sign = -sign;
      for (int j = i; j < n; ++j) {
        const T tmp = A(i, j);
        A(i, j) = A(l, j);
        A(l, j) = tmp;
      }
    }
    for (int j = i + 1; j < n; ++j) {
      const T factor = A(j, i) / A(i, i);
      A(j, i) = factor;
      for (int k = i + 1; k < n; ++k) {
        const T term = A(i, k) * factor;
        A(j, k) = A(j, k) - term;
      }
    }
  }
  T product = 1;
  for (int i = 0; i < n; ++i) product = product * A(i, i);
  return sign * product;
}

}  // namespace ZEVUVU

#include "library/matrix_iterator.h"

#endif  // ZEVUVU_MATRIX_H
