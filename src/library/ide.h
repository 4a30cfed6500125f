// Cholesky factor and positive-definite inverse of the ZEVUVU matrix
// library. Both read only the upper triangle of their argument, diagonal
// included, and so take it to be symmetric without a test.
#ifndef ZEVUVU_IDE_H
#define ZEVUVU_IDE_H

#include <cmath>
#include <vector>

#include "library/exceptions.h"
#include "library/matrix.h"

namespace ZEVUVU {

namespace INTERNAL {

// Writes the lower Cholesky factor of the square A into the n x n matrix L
// (Cholesky-Banachiewicz, row by row, reading the upper triangle of A).
// Returns false at the first pivot s <= 0; a NaN pivot passes.
template <typename T>
bool cholesky_factor(const Matrix<T>& A, Matrix<T>& L) {
  const int n = A.rows();
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) {
      T s = A(i, j);
      for (int k = 0; k < i; ++k) {
        const T term = L(j, k) * L(i, k);
        s = s - term;
      }
      if (j == i) {
        if (s <= 0) return false;
        L(i, i) = std::sqrt(s);
      } else {
        const T inv = 1 / L(i, i);
        L(j, i) = s * inv;
        L(i, j) = 0;
      }
    }
  }
  return true;
}

}  // namespace INTERNAL

// The lower triangular L with L L' = A. A matrix with a NaN in its upper
// triangle is refused as not positive definite: the NaN reaches a pivot (a
// NaN diagonal element of L), which the factorisation lets pass.
template <typename T>
Matrix<T> cholesky(const Matrix<T>& A) {
  if (A.cols() != A.rows())
    ZEVUVU_RAISE(zevuvu_dimension_error, "ide", "Matrix not square");
  Matrix<T> L(A.rows(), A.cols(), false, T(0));
  bool positive_definite = INTERNAL::cholesky_factor(A, L);
  for (int i = 0; positive_definite && i < L.rows(); ++i)
    if (std::isnan(L(i, i))) positive_definite = false;
  if (!positive_definite)
    ZEVUVU_RAISE(zevuvu_type_error, "ide", "Matrix not positive definite");
  return L;
}

// The inverse of the symmetric positive definite A, column by column:
// L z = e_k by forward substitution, then L' x = z by back substitution.
template <typename T>
Matrix<T> invpd(const Matrix<T>& A) {
  if (A.cols() != A.rows())
    ZEVUVU_RAISE(zevuvu_dimension_error, "ide", "Matrix not square");
  const int n = A.rows();
  Matrix<T> L(n, n, false, T(0));
  if (!INTERNAL::cholesky_factor(A, L))
    ZEVUVU_RAISE(zevuvu_type_error, "ide", "Matrix not positive definite");

  std::vector<T> z(n);
  std::vector<T> x(n);
  Matrix<T> e(n, 1, true, T(0));
  Matrix<T> R(n, n, false, T(0));
  for (int k = 0; k < n; ++k) {
    e[k] = 1;
    for (int i = 0; i < n; ++i) {
      T sum = 0;
      for (int j = 0; j < i; ++j) {
        const T term = z[j] * L(i, j);
        sum = sum + term;
      }
      const T inv = 1 / L(i, i);
      z[i] = (e[i] - sum) * inv;
    }
    for (int i = n - 1; i >= 0; --i) {
      T sum = 0;
      for (int j = i + 1; j < n; ++j) {
        const T term = x[j] * L(j, i);
        sum = sum + term;
      }
      const T inv = 1 / L(i, i);
      x[i] = (z[i] - sum) * inv;
    }
    e[k] = 0;
    for (int i = 0; i < n; ++i) R(i, k) = x[i];
  }
  return R;
}

}  // namespace ZEVUVU

#endif  // ZEVUVU_IDE_H
