// Pairs of doubles for the sampler's element-wise loops.
//
// With GCC and Clang a pair is a two-lane vector (SSE2 on x86-64, NEON on
// ARM); elsewhere it is a plain struct. Either way every lane is computed
// with the same IEEE operations, in the same order, as the scalar
// expression it replaces, so the results are the same bits; the vector form
// only does two of them at once.
#ifndef MORVAK_SAMPLER_SHARED_SIMD_H
#define MORVAK_SAMPLER_SHARED_SIMD_H

#include <cstring>

namespace mvk {

#if defined(__GNUC__) || defined(__clang__)

typedef double double2 __attribute__((vector_size(16)));

inline double2 load2(const double* p) {
  double2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store2(double* p, double2 v) { std::memcpy(p, &v, sizeof v); }
inline double2 broadcast2(double x) { return double2{x, x}; }

#else

struct double2 {
  double lo, hi;
};
inline double2 operator+(double2 a, double2 b) { return {a.lo + b.lo, a.hi + b.hi}; }
inline double2 operator-(double2 a, double2 b) { return {a.lo - b.lo, a.hi - b.hi}; }
inline double2 operator*(double2 a, double2 b) { return {a.lo * b.lo, a.hi * b.hi}; }
inline double2 load2(const double* p) { return {p[0], p[1]}; }
inline void store2(double* p, double2 v) {
  p[0] = v.lo;
  p[1] = v.hi;
}
inline double2 broadcast2(double x) { return {x, x}; }

#endif

// y += a x for n doubles, two at a time: each entry's multiply and add as
// the scalar loop makes them, so the same bits.
inline void add_scaled(double* __restrict y, double a, const double* __restrict x, int n) {
  const double2 av = broadcast2(a);
  int l = 0;
  for (; l + 2 <= n; l += 2) store2(y + l, load2(y + l) + av * load2(x + l));
  for (; l < n; ++l) y[l] += a * x[l];
}

}  // namespace mvk

#endif  // MORVAK_SAMPLER_SHARED_SIMD_H
