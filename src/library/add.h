// Symmetric eigen-decomposition (cyclic Jacobi), its rotation, and small
// matrix checks of the ZEVUVU library.
#ifndef ZEVUVU_ADD_H
#define ZEVUVU_ADD_H

#include <cmath>

#include "library/exceptions.h"
#include "library/ide.h"
#include "library/matrix.h"

namespace ZEVUVU {

namespace INTERNAL {

// Numerical Recipes' thresholds. The cyclic method converges quadratically,
// in under ten sweeps for matrices of this size: fifty means it never will.
constexpr int kJacobiMaxSweeps = 50;
// In the first three sweeps a pair is rotated only when its element exceeds
// this fraction of sm / n^2 (sm the sum of the off-diagonal magnitudes), so
// that the large elements go first.
constexpr double kJacobiThresholdFraction = 0.2;
// From the fifth sweep, an element whose hundredfold leaves both diagonal
// entries unchanged when added is set to zero without a rotation.
constexpr double kJacobiNegligibleFactor = 100;

}  // namespace INTERNAL

// One Jacobi rotation of the pair a(i, j), a(k, l), both new values from the
// old ones.
template <typename T>
void ROT(Matrix<T>& a, const T& s, const T& tau, const int& i, const int& j,
         const int& k, const int& l) {
  const T g = a(i, j);
  const T h = a(k, l);
  const T gi = g - s * (h + g * tau);
  const T hk = h + s * (g - h * tau);
  a(i, j) = gi;
  a(k, l) = hk;
}

// Eigenvalues (d, positions 0 .. n-1, unsorted) and eigenvectors (columns of
// v) of the symmetric n x n matrix A by the cyclic Jacobi method with
// thresholds (Numerical Recipes' jacobi, 0-based). Reads only the upper
// triangle of A. d must hold n elements and v be n x n; neither is checked.
template <typename T>
void JACOBI(const Matrix<T>& A, Matrix<T>& d, Matrix<T>& v) {
  const int n = A.rows();
  Matrix<T> a(A);
  Matrix<T> b(1, n, true, T(0));
  Matrix<T> z(1, n, true, T(0));

  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) v(r, c) = 0;
    v(r, r) = 1;
  }
  for (int q = 0; q < n; ++q) {
    b[q] = a(q, q);
    d[q] = b[q];
    z[q] = 0;
  }

  for (int sweep = 1; sweep <= INTERNAL::kJacobiMaxSweeps; ++sweep) {
    T sm = 0;
    for (int p = 0; p < n - 1; ++p)
      for (int q = p + 1; q < n; ++q) sm = sm + std::fabs(a(p, q));
    if (sm == 0) return;

    const int nn = n * n;
    const T tresh =
        sweep <= 3 ? (INTERNAL::kJacobiThresholdFraction * sm) / nn : T(0);

    for (int p = 0; p < n - 1; ++p) {
      for (int q = p + 1; q < n; ++q) {
        const T g = INTERNAL::kJacobiNegligibleFactor * std::fabs(a(p, q));
        // Exact tests: |x| + g == |x| holds when g is negligible against
        // |x|. They need g rounded before the addition; naming the values
        // does not ensure that (a compiler may still fuse the product into
        // the sum), building without floating-point contraction does.
        const T abs_dp = std::fabs(d[p]);
        const T abs_dq = std::fabs(d[q]);
        const T dp_plus_g = abs_dp + g;
        const T dq_plus_g = abs_dq + g;
        if (sweep > 4 && dp_plus_g == abs_dp && dq_plus_g == abs_dq) {
          a(p, q) = 0;
          continue;
        }
        if (std::fabs(a(p, q)) <= tresh) continue;

        T h = d[q] - d[p];
        T t;
        const T abs_h = std::fabs(h);
        const T h_plus_g = abs_h + g;
        if (h_plus_g == abs_h) {
          t = a(p, q) / h;
        } else {
          const T half_h = 0.5 * h;
          const T theta = half_h / a(p, q);
          const T theta_sq = theta * theta;
          const T root = std::sqrt(theta_sq + 1);
          const T denom = std::fabs(theta) + root;
          t = 1 / denom;
          if (theta < 0) t = -t;
        }
        const T t_sq = t * t;
        const T c = 1 / std::sqrt(t_sq + 1);
        const T s = t * c;
        const T tau = s / (1 + c);
        h = t * a(p, q);
        z[p] = z[p] - h;
        z[q] = z[q] + h;
        d[p] = d[p] - h;
        d[q] = d[q] + h;
        a(p, q) = 0;
        for (int j = 0; j < p; ++j) ROT(a, s, tau, j, p, j, q);
        for (int j = p + 1; j < q; ++j) ROT(a, s, tau, p, j, j, q);
        for (int j = q + 1; j < n; ++j) ROT(a, s, tau, p, j, q, j);
        for (int j = 0; j < n; ++j) ROT(v, s, tau, j, p, j, q);
      }
    }
    for (int q = 0; q < n; ++q) {
      b[q] = b[q] + z[q];
      d[q] = b[q];
      z[q] = 0;
    }
  }
  ZEVUVU_RAISE(zevuvu_invalid_arg, "add",
               "Too many iterations in routine jacobi");
}

// Whether A is square and positive definite, by an attempted Cholesky
// factorisation of its upper triangle.
template <typename T>
bool ispd(const Matrix<T>& A) {
  if (A.rows() != A.cols()) return false;
  Matrix<T> L(A.rows(), A.cols(), false, T(0));
  return INTERNAL::cholesky_factor(A, L);
}

// The strictly upper triangular elements of the square A, row by row, as
// an n(n-1)/2 x 1 vector.
template <typename T>
Matrix<T> UNIK(const Matrix<T>& A) {
  if (A.rows() != A.cols())
    ZEVUVU_RAISE(zevuvu_dimension_error, "add", "Matrix not square");
  const int n = A.rows();
  Matrix<T> res(n * (n - 1) / 2, 1, true, T(0));
  int next = 0;
  for (int i = 0; i < n - 1; ++i)
    for (int j = i + 1; j < n; ++j) res[next++] = A(i, j);
  return res;
}

// The smallest element (the first of equal ones), by operator<.
template <typename T>
T min(const Matrix<T>& A) {
  if (A.size() == 0)
    ZEVUVU_RAISE(zevuvu_null_error, "add", "Matrix has no elements");
  T best = A[0];
  for (int k = 1; k < A.size(); ++k)
    if (A[k] < best) best = A[k];
  return best;
}

}  // namespace ZEVUVU

#endif  // ZEVUVU_ADD_H
