// lecuyer::fill: many uniforms of MRG32k3a at once, the same values as the
// same number of calls of U01().
//
// One call of U01() waits for the step before it: the second component's
// new value y(n) = a21 y(n-1) - a23 y(n-3) needs y(n-1), so a sequence of
// draws runs at the latency of a multiply and two reductions per value.
// Here the eight values after a state are computed at once, each from the
// state itself: v(n + i) = c_i . (v(n-3), v(n-2), v(n-1)) mod m, with c_i the
// last row of A^(i+1) (A a component's one-step matrix, lecuyer.cpp). The
// eight are independent of one another, so they fill the lanes of vector
// registers, and only one step of eight waits for the one before.
//
// In the lanes a product c s of two residues is below 2^64; each is folded
// once (fold() in lecuyer.h) before the three are summed, and the sum is
// folded and reduced once more (combine4). The vector code is compiled for
// AVX2 and chosen at run time where the processor has it; elsewhere the
// scalar recurrence of U01() runs.
#include <cstdint>

#include "library/lecuyer.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZEVUVU_LECUYER_AVX2 1
#endif

namespace ZEVUVU {

namespace {

using namespace INTERNAL::mrg32k3a;

#ifdef ZEVUVU_LECUYER_AVX2

constexpr int kLanes = 8;

// c[j][i]: the weight of state word j (v(n-3), v(n-2), v(n-1)) in v(n + i),
// for the recurrence v(n) = w2 v(n-1) + w1 v(n-2) + w0 v(n-3) mod m.
struct lane_weights {
  u64 c[3][kLanes];
};

constexpr lane_weights weights_of(u64 w0, u64 w1, u64 w2, u64 m, u64 f) {
  // row[t] is v(n - 3 + t) as weights of the state: the state words
  // themselves for t < 3, the recurrence after. (mult_mod qualified: where
  // the library is compiled as one unit, lecuyer.cpp's own overload for
  // the two moduli would hide it.)
  u64 row[kLanes + 3][3] = {};
  for (int t = 0; t < 3; ++t) row[t][t] = 1;
  for (int t = 3; t < kLanes + 3; ++t)
    for (int j = 0; j < 3; ++j) {
      const u64 s = INTERNAL::mrg32k3a::mult_mod(w0, row[t - 3][j], m, f) +
                    INTERNAL::mrg32k3a::mult_mod(w1, row[t - 2][j], m, f);
      row[t][j] = reduce(s + INTERNAL::mrg32k3a::mult_mod(w2, row[t - 1][j], m, f), m, f);
    }
  lane_weights out = {};
  for (int i = 0; i < kLanes; ++i)
    for (int j = 0; j < 3; ++j) out.c[j][i] = row[i + 3][j];
  return out;
}

constexpr lane_weights kFirst = weights_of(m1 - a13n, a12, 0, m1, m1_fold);
constexpr lane_weights kSecond = weights_of(m2 - a23n, 0, a21, m2, m2_fold);

// Four 64-bit lanes below 2^64, each folded once: hi f + lo.
__attribute__((target("avx2"))) inline __m256i fold4(__m256i x, __m256i f) {
  const __m256i low = _mm256_set1_epi64x(0xffffffff);
  return _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), f),
                          _mm256_and_si256(x, low));
}

// c0 s0 + c1 s1 + c2 s2 mod m in four lanes (residues in, residues out).
__attribute__((target("avx2"))) inline __m256i combine4(
    const __m256i c[3], __m256i s0, __m256i s1, __m256i s2, __m256i f,
    __m256i m) {
  __m256i t = _mm256_add_epi64(
      _mm256_add_epi64(fold4(_mm256_mul_epu32(c[0], s0), f),
                       fold4(_mm256_mul_epu32(c[1], s1), f)),
      fold4(_mm256_mul_epu32(c[2], s2), f));
  // Each folded product is below (f + 1) 2^32, the sum below 3 (f + 1) 2^32;
  // one more fold leaves it below 2^32 + 3 (f + 1) f < 2 m (f is at most
  // 22853), and one conditional subtraction gives the residue. The lanes
  // are far below 2^63, so the signed comparison is exact.
  t = fold4(t, f);
  const __m256i over = _mm256_cmpgt_epi64(t, _mm256_sub_epi64(m, _mm256_set1_epi64x(1)));
  return _mm256_sub_epi64(t, _mm256_and_si256(over, m));
}

// The uniforms of four lanes of both components: (p1 - p2) / (m1 + 1),
// shifted by m1 where p1 <= p2, as U01() forms them. The difference lies in
// 1 .. m1 < 2^52, so it converts exactly through the bits of 2^52 + d.
__attribute__((target("avx2"))) inline __m256d uniforms4(__m256i p1, __m256i p2) {
  const __m256i m1v = _mm256_set1_epi64x(static_cast<long long>(m1));
  const __m256i shift = _mm256_andnot_si256(_mm256_cmpgt_epi64(p1, p2), m1v);
  const __m256i d = _mm256_sub_epi64(_mm256_add_epi64(p1, shift), p2);
  const __m256i two52 = _mm256_set1_epi64x(0x4330000000000000LL);
  const __m256d x = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(d, two52)),
                                  _mm256_set1_pd(4503599627370496.0));
  return _mm256_mul_pd(x, _mm256_set1_pd(norm));
}

__attribute__((target("avx2"))) void load_weights(const lane_weights& w,
                                                  __m256i lo[3], __m256i hi[3]) {
  for (int j = 0; j < 3; ++j) {
    lo[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.c[j]));
    hi[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.c[j] + 4));
  }
}

// The state (residues) moves on by count, a multiple of kLanes; out takes
// the count uniforms.
__attribute__((target("avx2"))) void fill_lanes(u64 state[6], double* out,
                                                int count) {
  __m256i a_lo[3], a_hi[3], b_lo[3], b_hi[3];
  load_weights(kFirst, a_lo, a_hi);
  load_weights(kSecond, b_lo, b_hi);
  const __m256i f1 = _mm256_set1_epi64x(m1_fold), f2 = _mm256_set1_epi64x(m2_fold);
  const __m256i m1v = _mm256_set1_epi64x(static_cast<long long>(m1));
  const __m256i m2v = _mm256_set1_epi64x(static_cast<long long>(m2));
  __m256i x0 = _mm256_set1_epi64x(static_cast<long long>(state[0]));
  __m256i x1 = _mm256_set1_epi64x(static_cast<long long>(state[1]));
  __m256i x2 = _mm256_set1_epi64x(static_cast<long long>(state[2]));
  __m256i y0 = _mm256_set1_epi64x(static_cast<long long>(state[3]));
  __m256i y1 = _mm256_set1_epi64x(static_cast<long long>(state[4]));
  __m256i y2 = _mm256_set1_epi64x(static_cast<long long>(state[5]));
  __m256i x_hi = x2, y_hi = y2;
  for (int g = 0; g < count; g += kLanes) {
    const __m256i x_lo = combine4(a_lo, x0, x1, x2, f1, m1v);
    x_hi = combine4(a_hi, x0, x1, x2, f1, m1v);
    const __m256i y_lo = combine4(b_lo, y0, y1, y2, f2, m2v);
    y_hi = combine4(b_hi, y0, y1, y2, f2, m2v);
    _mm256_storeu_pd(out + g, uniforms4(x_lo, y_lo));
    _mm256_storeu_pd(out + g + 4, uniforms4(x_hi, y_hi));
    // The next state: values 5, 6 and 7 of the eight, lanes 1 to 3 of hi.
    x0 = _mm256_permute4x64_epi64(x_hi, 0x55);
    x1 = _mm256_permute4x64_epi64(x_hi, 0xAA);
    x2 = _mm256_permute4x64_epi64(x_hi, 0xFF);
    y0 = _mm256_permute4x64_epi64(y_hi, 0x55);
    y1 = _mm256_permute4x64_epi64(y_hi, 0xAA);
    y2 = _mm256_permute4x64_epi64(y_hi, 0xFF);
  }
  alignas(32) u64 last[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(last), x_hi);
  for (int t = 0; t < 3; ++t) state[t] = last[t + 1];
  _mm256_store_si256(reinterpret_cast<__m256i*>(last), y_hi);
  for (int t = 0; t < 3; ++t) state[3 + t] = last[t + 1];
}

// Whether the processor (and the system, for the vector registers' state)
// supports AVX2; __builtin_cpu_init first, in case the first fill runs
// during static initialisation.
bool has_avx2() {
  static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return yes;
}

#endif  // ZEVUVU_LECUYER_AVX2

}  // namespace

void lecuyer::fill(double* out, int count) {
  int done = 0;
#ifdef ZEVUVU_LECUYER_AVX2
  if (!anti && !incPrec && count >= kLanes && has_avx2()) {
    u64 state[6];
    canonical_state(state);
    done = count - count % kLanes;
    fill_lanes(state, out, done);
    for (int t = 0; t < 6; ++t) Cg[t] = state[t];
  }
#endif
  for (; done < count; ++done) out[done] = runif();
}

}  // namespace ZEVUVU
