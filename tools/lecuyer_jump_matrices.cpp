// Computes the stream- and substream-jump matrices of the MRG32k3a generator
// (src/library/lecuyer.cpp) by exact integer arithmetic, and checks the
// inverse transition matrices written there.
//
// Not part of any build target. Compile and run by hand:
//   g++ -std=c++17 -O2 -Wall -Wextra -o /tmp/lecuyer_jump_matrices
//       tools/lecuyer_jump_matrices.cpp
//   /tmp/lecuyer_jump_matrices
//
// For each component the 3x3 one-step transition matrix A (entries reduced
// into 0..m-1) is squared e times modulo m, giving A^(2^e) mod m. Every
// product of two entries is below 2^64 and each dot product of three is
// accumulated in unsigned 128-bit integers before the single reduction, so
// no rounding takes place anywhere. The program prints the matrices as C++
// initialisers, the package seed 12345 (six times) advanced by one stream and
// by one substream (to compare with R's parallel::nextRNGStream and
// parallel::nextRNGSubStream, see tools/lecuyer_reference.R), and the result
// of the inverse checks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;
using Mat = u64[3][3];

const u64 m1 = 4294967087ULL;
const u64 m2 = 4294944443ULL;

void mat_mul(const Mat a, const Mat b, Mat out, u64 m) {
  Mat r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      u128 acc = 0;
      for (int k = 0; k < 3; ++k) acc += static_cast<u128>(a[i][k]) * b[k][j];
      r[i][j] = static_cast<u64>(acc % m);
    }
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = r[i][j];
}

// out = a^(2^e) mod m by e squarings.
void mat_two_pow(const Mat a, Mat out, u64 m, int e) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = a[i][j];
  for (int s = 0; s < e; ++s) mat_mul(out, out, out, m);
}

// out = a^n mod m by binary exponentiation; an independent route used to
// cross-check the squarings (n = 2^e needs e + 1 bits).
void mat_pow(const Mat a, Mat out, u64 m, u128 n) {
  Mat w;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      w[i][j] = a[i][j];
      out[i][j] = (i == j) ? 1 : 0;
    }
  while (n > 0) {
    if (n & 1) mat_mul(w, out, out, m);
    mat_mul(w, w, w, m);
    n >>= 1;
  }
}

void mat_vec(const Mat a, const u64 s[3], u64 out[3], u64 m) {
  u64 r[3];
  for (int i = 0; i < 3; ++i) {
    u128 acc = 0;
    for (int k = 0; k < 3; ++k) acc += static_cast<u128>(a[i][k]) * s[k];
    r[i] = static_cast<u64>(acc % m);
  }
  for (int i = 0; i < 3; ++i) out[i] = r[i];
}

bool same(const Mat a, const Mat b) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (a[i][j] != b[i][j]) return false;
  return true;
}

bool is_identity(const Mat a) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (a[i][j] != ((i == j) ? 1u : 0u)) return false;
  return true;
}

void print_matrix(const char* name, const Mat a) {
  std::printf("constexpr double %s[3][3] = {\n", name);
  for (int i = 0; i < 3; ++i) {
    std::printf("    {%llu.0, %llu.0, %llu.0}%s\n",
                static_cast<unsigned long long>(a[i][0]),
                static_cast<unsigned long long>(a[i][1]),
                static_cast<unsigned long long>(a[i][2]), i < 2 ? "," : "");
  }
  std::printf("};\n");
}

int failures = 0;

void check(bool ok, const char* what) {
  std::printf("check %-58s %s\n", what, ok ? "ok" : "FAILED");
  if (!ok) ++failures;
}

}  // namespace

int main() {
  // One-step matrices with the negative entries taken modulo m.
  const Mat A1 = {{0, 1, 0}, {0, 0, 1}, {m1 - 810728, 1403580, 0}};
  const Mat A2 = {{0, 1, 0}, {0, 0, 1}, {m2 - 1370589, 0, 527612}};
  // Inverses as written in lecuyer.cpp (checked below, not computed).
  const Mat InvA1 = {{184888585, 0, 1945170933}, {1, 0, 0}, {0, 1, 0}};
  const Mat InvA2 = {{0, 360363334, 4225571728ULL}, {1, 0, 0}, {0, 1, 0}};

  Mat A1p76, A2p76, A1p127, A2p127;
  mat_two_pow(A1, A1p76, m1, 76);
  mat_two_pow(A2, A2p76, m2, 76);
  mat_two_pow(A1, A1p127, m1, 127);
  mat_two_pow(A2, A2p127, m2, 127);

  print_matrix("A1p76", A1p76);
  print_matrix("A2p76", A2p76);
  print_matrix("A1p127", A1p127);
  print_matrix("A2p127", A2p127);

  Mat t;
  mat_mul(A1, InvA1, t, m1);
  check(is_identity(t), "A1 * InvA1 = I (mod m1)");
  mat_mul(InvA1, A1, t, m1);
  check(is_identity(t), "InvA1 * A1 = I (mod m1)");
  mat_mul(A2, InvA2, t, m2);
  check(is_identity(t), "A2 * InvA2 = I (mod m2)");
  mat_mul(InvA2, A2, t, m2);
  check(is_identity(t), "InvA2 * A2 = I (mod m2)");

  mat_pow(A1, t, m1, static_cast<u128>(1) << 76);
  check(same(t, A1p76), "A1^(2^76) squarings = binary exponentiation");
  mat_pow(A2, t, m2, static_cast<u128>(1) << 76);
  check(same(t, A2p76), "A2^(2^76) squarings = binary exponentiation");
  mat_pow(A1, t, m1, static_cast<u128>(1) << 127);
  check(same(t, A1p127), "A1^(2^127) squarings = binary exponentiation");
  mat_pow(A2, t, m2, static_cast<u128>(1) << 127);
  check(same(t, A2p127), "A2^(2^127) squarings = binary exponentiation");
  mat_two_pow(A1p76, t, m1, 51);
  check(same(t, A1p127), "(A1^(2^76))^(2^51) = A1^(2^127)");
  mat_two_pow(A2p76, t, m2, 51);
  check(same(t, A2p127), "(A2^(2^76))^(2^51) = A2^(2^127)");

  const u64 seed[3] = {12345, 12345, 12345};
  u64 s1[3], s2[3];
  mat_vec(A1p127, seed, s1, m1);
  mat_vec(A2p127, seed, s2, m2);
  std::printf("12345 x 6 advanced by one stream:    %llu %llu %llu %llu %llu %llu\n",
              (unsigned long long)s1[0], (unsigned long long)s1[1],
              (unsigned long long)s1[2], (unsigned long long)s2[0],
              (unsigned long long)s2[1], (unsigned long long)s2[2]);
  mat_vec(A1p76, seed, s1, m1);
  mat_vec(A2p76, seed, s2, m2);
  std::printf("12345 x 6 advanced by one substream: %llu %llu %llu %llu %llu %llu\n",
              (unsigned long long)s1[0], (unsigned long long)s1[1],
              (unsigned long long)s1[2], (unsigned long long)s2[0],
              (unsigned long long)s2[1], (unsigned long long)s2[2]);

  std::printf("%s\n", failures == 0 ? "all checks passed" : "CHECKS FAILED");
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
