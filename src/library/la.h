// Construction and reshaping utilities of the ZEVUVU matrix library:
// identity, ones, transpose, column binding, row selection, column sums,
// cross-product, the combined multiply-add and the element-wise square root.
// Every function returns a new matrix and leaves its arguments unchanged.
#ifndef ZEVUVU_LA_H
#define ZEVUVU_LA_H

#include <cmath>

#include "library/exceptions.h"
#include "library/matrix.h"
#include "library/matrix_iterator.h"

namespace ZEVUVU {

// The n x n identity.
template <typename T = double>
Matrix<T> eye(const int& n) {
  Matrix<T> I(n, n, false, T(0));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) I(i, j) = (i == j) ? T(1) : T(0);
  return I;
}

// A rows x cols matrix of ones; both counts must be positive.
template <typename T = double>
Matrix<T> ones(const int& rows, const int& cols) {
  if (rows <= 0 || cols <= 0)
    ZEVUVU_RAISE(zevuvu_dimension_error, "la",
                 compose_message("Improper row (", rows, ") or column (", cols,
                                 ") dimension"));
  return Matrix<T>(rows, cols, true, T(1));
}

// The transpose.
template <typename T>
Matrix<T> t(const Matrix<T>& A) {
  return !A;
}

// [A B]: B's columns appended to the right of A's. The copy runs in
// column-major order, so A's elements fill the first A.cols() columns.
template <typename T>
Matrix<T> cbind(const Matrix<T>& A, const Matrix<T>& B) {
  if (A.rows() != B.rows())
    ZEVUVU_RAISE(zevuvu_conformation_error, "la",
                 "Matrices have different number of rows");
  const long long cols = static_cast<long long>(A.cols()) + B.cols();
  if (cols * A.rows() > kMatrixMaxElements)
    ZEVUVU_RAISE(zevuvu_alloc_error, "la",
                 matrix_too_large_message(A.rows(), cols));
  Matrix<T> res(A.rows(), static_cast<int>(cols), false, T(0));
  col_major_iterator<T> out = res.col_begin();
  const const_col_major_iterator<T> a_end = A.col_end();
  for (const_col_major_iterator<T> in = A.col_begin(); in < a_end; ++in, ++out)
    *out = *in;
  const const_col_major_iterator<T> b_end = B.col_end();
  for (const_col_major_iterator<T> in = B.col_begin(); in < b_end; ++in, ++out)
    *out = *in;
  return res;
}

// The rows of A whose flag in the column vector e is true, in row order.
template <typename T>
Matrix<T> selif(const Matrix<T>& A, const Matrix<bool>& e) {
  if (e.rows() != A.rows())
    ZEVUVU_RAISE(zevuvu_dimension_error, "la",
                 "A and e have different number of rows");
  if (e.cols() != 1)
    ZEVUVU_RAISE(zevuvu_dimension_error, "la", "e not a column vector");
  int count = 0;
  for (const_row_major_iterator<bool> f = e.begin(); f != e.end(); ++f)
    count += static_cast<int>(*f);
  const int cols = A.cols();
  Matrix<T> res(count, cols, false, T(0));
  row_major_iterator<T> out = res.begin();
  for (int i = 0; i < e.rows(); ++i) {
    if (!e[i]) continue;
    const const_row_major_iterator<T> row_end = A.row_end(i);
    for (const_row_major_iterator<T> in = A.row_begin(i); in != row_end;
         ++in, ++out)
      *out = *in;
  }
  return res;
}

// A 1 x cols row vector of column sums, each summed from row 0 down.
template <typename T>
Matrix<T> sumc(const Matrix<T>& A) {
  Matrix<T> res(1, A.cols(), false, T(0));
  const int rows = A.rows();
  const int cols = A.cols();
  for (int j = 0; j < cols; ++j) {
    T sum = 0.0;
    for (int i = 0; i < rows; ++i) sum = sum + A(i, j);
    res[j] = sum;
  }
  return res;
}

// A' A, symmetric by construction: each (i, j) with j >= i is summed over
// the rows in order and stored at (i, j) and (j, i).
template <typename T>
Matrix<T> crossprod(const Matrix<T>& A) {
  const int rows = A.rows();
  const int cols = A.cols();
  Matrix<T> res(cols, cols, false, T(0));
  for (int i = 0; i < cols; ++i) {
    for (int j = i; j < cols; ++j) {
      T sum = 0.0;
      for (int k = 0; k < rows; ++k) {
        const T term = A(k, j) * A(k, i);
        sum = sum + term;
      }
      res(i, j) = sum;
      res(j, i) = sum;
    }
  }
  return res;
}

namespace INTERNAL {
// An uninitialised rows x cols matrix with the capacity that a null matrix
// has after being assigned a matrix of that shape.
template <typename T>
Matrix<T> assigned_shape(const int rows, const int cols) {
  if (rows == 0 || cols == 0) {
    Matrix<T> m;
    m.resize(rows, cols, false);
    return m;
  }
  return Matrix<T>(rows, cols, false, T(0));
}
}  // namespace INTERNAL

// A * B + C, with a 1 x 1 A or B acting as a scalar.
template <typename T>
Matrix<T> gaxpy(const Matrix<T>& A, const Matrix<T>& B, const Matrix<T>& C) {
  if (A.rows() == 1 && A.cols() == 1 && B.rows() == C.rows() &&
      B.cols() == C.cols()) {
    Matrix<T> res = INTERNAL::assigned_shape<T>(B.rows(), B.cols());
    const T a = A[0];
    for (int k = 0; k < res.size(); ++k) {
      const T prod = B[k] * a;
      res[k] = prod + C[k];
    }
    return res;
  }
  if (B.rows() == 1 && B.cols() == 1 && A.rows() == C.rows() &&
      A.cols() == C.cols()) {
    Matrix<T> res = INTERNAL::assigned_shape<T>(A.rows(), A.cols());
    const T b = B[0];
    for (int k = 0; k < res.size(); ++k) {
      const T prod = b * A[k];
      res[k] = prod + C[k];
    }
    return res;
  }
  if (A.cols() == B.rows() && A.rows() == C.rows() && B.cols() == C.cols()) {
    const int n = A.rows();
    const int p = A.cols();
    const int q = B.cols();
    Matrix<T> res = INTERNAL::assigned_shape<T>(n, q);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < q; ++j) {
        T sum = C(i, j);
        for (int k = 0; k < p; ++k) {
          const T term = B(k, j) * A(i, k);
          sum = sum + term;
        }
        res(i, j) = sum;
      }
    }
    return res;
  }
  ZEVUVU_RAISE(zevuvu_conformation_error, "la",
               std::string("Expects (m x n  *  1 x 1  +  m x n)") +
                   "or (1 x 1  *  n x k  +  n x k) or (m x n  *  n x k  +" +
                   "  m x k");
}

// The element-wise square root (negative elements give NaN).
template <typename T>
Matrix<T> sqrt(Matrix<T> A) {
  for (int k = 0; k < A.size(); ++k) A[k] = std::sqrt(A[k]);
  return A;
}

}  // namespace ZEVUVU

#endif  // ZEVUVU_LA_H
