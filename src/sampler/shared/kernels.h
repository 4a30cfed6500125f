// Small dense products written into caller-owned storage.
//
// The sampler's inner loops run once per subject, so they must not allocate.
// These kernels compute exactly what the library's Matrix operators compute
// for the same expressions (same operand rules, same summation order, same
// rounding), but into preallocated buffers. For the matrix product, element
// (i, j) is the running sum, started at 0.0, of B(k, j) * A(i, k) for
// k = 0, 1, ... in increasing order; an operand with a single element acts as
// a scalar instead. All blocks are row-major.
#ifndef MORVAK_SAMPLER_SHARED_KERNELS_H
#define MORVAK_SAMPLER_SHARED_KERNELS_H

// Fully unrolls the short fixed-length sums (GCC; other compilers decide
// for themselves).
#if defined(__GNUC__) && !defined(__clang__)
#define MORVAK_UNROLL _Pragma("GCC unroll 8")
#else
#define MORVAK_UNROLL
#endif

namespace mvk {

// The summation length may be fixed at compile time (Inner > 0) so that the
// short sums unroll into straight-line code; Inner = 0 takes it at run time.
template <int Inner>
inline int summation_length(int runtime) {
  return Inner > 0 ? Inner : runtime;
}

// out (rows x 1) = A (rows x inner) * b (inner x 1), with b of one element
// (inner = 1) acting as a scalar.
inline void matrix_vector(const double* __restrict A, int rows, int inner,
                          const double* __restrict b, double* __restrict out) {
  if (inner == 1) {
    const double s = b[0];
    for (int r = 0; r < rows; ++r) out[r] = s * A[r];
    return;
  }
  for (int r = 0; r < rows; ++r) {
    const double* row = A + r * inner;
    double sum = 0.0;
    for (int l = 0; l < inner; ++l) sum += b[l] * row[l];
    out[r] = sum;
  }
}

// out (k x cols) = X' * M for X (p x k) and M (p x cols), p * k > 1 and
// p * cols > 1 (the product rule). The sums run over p.
template <int Inner = 0>
inline void transpose_times(const double* __restrict X, int p_rt, int k,
                            const double* __restrict M, int cols,
                            double* __restrict out) {
  const int p = summation_length<Inner>(p_rt);
  for (int i = 0; i < k; ++i) {
    for (int j = 0; j < cols; ++j) {
      double sum = 0.0;
      MORVAK_UNROLL
      for (int l = 0; l < p; ++l) sum += M[l * cols + j] * X[l * k + i];
      out[i * cols + j] = sum;
    }
  }
}

// out (rows x cols) = A (rows x inner) * B (inner x cols), both operands
// with more than one element.
template <int Inner = 0>
inline void matrix_product(const double* __restrict A, int rows, int inner_rt,
                           const double* __restrict B, int cols,
                           double* __restrict out) {
  const int inner = summation_length<Inner>(inner_rt);
  for (int i = 0; i < rows; ++i) {
    const double* row = A + i * inner;
    for (int j = 0; j < cols; ++j) {
      double sum = 0.0;
      MORVAK_UNROLL
      for (int l = 0; l < inner; ++l) sum += B[l * cols + j] * row[l];
      out[i * cols + j] = sum;
    }
  }
}

// The single element of (e' * M) * e for a vector e of length p and a p x p
// matrix M. work must hold p doubles.
inline double quadratic_form(const double* __restrict e,
                             const double* __restrict M, int p,
                             double* __restrict work) {
  if (p == 1) return (e[0] * M[0]) * e[0];
  for (int j = 0; j < p; ++j) {
    double sum = 0.0;
    for (int l = 0; l < p; ++l) sum += M[l * p + j] * e[l];
    work[j] = sum;
  }
  double result = 0.0;
  for (int j = 0; j < p; ++j) result += e[j] * work[j];
  return result;
}

}  // namespace mvk

#endif  // MORVAK_SAMPLER_SHARED_KERNELS_H
