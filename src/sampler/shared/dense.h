// Small dense linear algebra on caller-owned row-major buffers.
//
// The correlation moves and the coefficient draw of the sampler work on
// p x p and k x k matrices once or a few times per iteration. These routines
// allocate nothing, so an iteration allocates nothing either; each returns
// false instead of raising when a matrix is not positive definite, and the
// caller decides what that means (a rejected proposal, or an error).
#ifndef MORVAK_SAMPLER_SHARED_DENSE_H
#define MORVAK_SAMPLER_SHARED_DENSE_H

#include <cmath>

namespace mvk {
namespace dense {

// L (n x n, lower triangle written, upper triangle set to 0) with
// L L' = A for a symmetric A of which only the lower triangle is read.
// L may be A. Returns false, leaving L undefined, unless every pivot is
// positive and finite.
inline bool cholesky(const double* A, int n, double* L) {
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) {
      double s = A[i * n + j];
      for (int l = 0; l < j; ++l) s -= L[i * n + l] * L[j * n + l];
      if (i == j) {
        if (!(s > 0.0) || !std::isfinite(s)) return false;
        L[i * n + i] = std::sqrt(s);
      } else {
        L[i * n + j] = s / L[j * n + j];
      }
    }
    for (int j = i + 1; j < n; ++j) L[i * n + j] = 0.0;
  }
  return true;
}

// log det A = 2 sum log L(i, i) for the Cholesky factor L of A.
inline double log_det_from_cholesky(const double* L, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += std::log(L[i * n + i]);
  return 2.0 * s;
}

// x = L^-1 b (forward substitution); x may be b.
inline void solve_lower(const double* L, int n, const double* b, double* x) {
  for (int i = 0; i < n; ++i) {
    double s = b[i];
    for (int l = 0; l < i; ++l) s -= L[i * n + l] * x[l];
    x[i] = s / L[i * n + i];
  }
}

// x = L'^-1 b (back substitution with the transpose of L); x may be b.
inline void solve_lower_transpose(const double* L, int n, const double* b,
                                  double* x) {
  for (int i = n - 1; i >= 0; --i) {
    double s = b[i];
    for (int l = i + 1; l < n; ++l) s -= L[l * n + i] * x[l];
    x[i] = s / L[i * n + i];
  }
}

// Ainv = A^-1 = L'^-1 L^-1 from the Cholesky factor L of A (symmetric,
// both triangles written). work holds n doubles. Ainv must not be L.
//
// T = L^-1 is formed first in Ainv's lower triangle, by forward substitution
// with the reciprocals of L's diagonal: n divisions, where solving A x = e_c
// for each column takes two per entry (their latency is most of the time
// at p = 4). Then Ainv_ij = sum_{k >= max(i, j)} T_ki T_kj goes into the
// upper triangle, which the sums do not read, and the diagonal, whose entry
// (i, i) is the last to read T_ii.
inline void inverse_from_cholesky(const double* L, int n, double* Ainv,
                                  double* work) {
  double* reciprocal = work;
  for (int i = 0; i < n; ++i) reciprocal[i] = 1.0 / L[i * n + i];
  for (int j = 0; j < n; ++j) {
    Ainv[j * n + j] = reciprocal[j];
    for (int i = j + 1; i < n; ++i) {
      double s = 0.0;
      for (int k = j; k < i; ++k) s += L[i * n + k] * Ainv[k * n + j];
      Ainv[i * n + j] = -s * reciprocal[i];
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      double s = 0.0;
      for (int k = j; k < n; ++k) s += Ainv[k * n + i] * Ainv[k * n + j];
      Ainv[i * n + j] = s;
    }
    double s = 0.0;
    for (int k = i; k < n; ++k) s += Ainv[k * n + i] * Ainv[k * n + i];
    Ainv[i * n + i] = s;
  }
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) Ainv[j * n + i] = Ainv[i * n + j];
}

// y' A y for a symmetric n x n A.
inline double quadratic_form(const double* A, int n, const double* y) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) {
    double row = 0.0;
    for (int j = 0; j < n; ++j) row += A[i * n + j] * y[j];
    s += y[i] * row;
  }
  return s;
}

}  // namespace dense
}  // namespace mvk

#endif  // MORVAK_SAMPLER_SHARED_DENSE_H
