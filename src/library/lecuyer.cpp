#include "library/lecuyer.h"

#include <cstdint>
#include <iostream>

#include "library/exceptions.h"
#include "library/matrix.h"
#include "library/output_streams.h"

namespace ZEVUVU {

namespace {


// The constants and the reduction by folding: lecuyer.h.
using namespace INTERNAL::mrg32k3a;

using matrix = u64[3][3];

// One-step transition matrices of the two components, entries as residues
// (the negative multipliers as m - a).
constexpr matrix A1p0 = {{0, 1, 0}, {0, 0, 1}, {m1 - a13n, a12, 0}};
constexpr matrix A2p0 = {{0, 1, 0}, {0, 0, 1}, {m2 - a23n, 0, a21}};

// Their inverses modulo m1 and m2 (checked by
// tools/lecuyer_jump_matrices.cpp).
constexpr matrix InvA1 = {{184888585, 0, 1945170933}, {1, 0, 0}, {0, 1, 0}};
constexpr matrix InvA2 = {{0, 360363334, 4225571728}, {1, 0, 0}, {0, 1, 0}};

// Substream jumps A1^(2^76) mod m1, A2^(2^76) mod m2 and stream jumps
// A1^(2^127) mod m1, A2^(2^127) mod m2, computed once by the program
// tools/lecuyer_jump_matrices.cpp (repeated squaring of A1 and A2 in exact
// 64/128-bit integer arithmetic, cross-checked there by binary
// exponentiation) and pasted here. tests/cpp/test_lecuyer.cpp checks the
// streams and substreams they give against R's "L'Ecuyer-CMRG" generator.
constexpr matrix A1p76 = {{82758667, 1871391091, 4127413238},
                          {3672831523, 69195019, 1871391091},
                          {3672091415, 3528743235, 69195019}};
constexpr matrix A2p76 = {{1511326704, 3759209742, 1610795712},
                          {4292754251, 1511326704, 3889917532},
                          {3859662829, 4292754251, 3708466080}};
constexpr matrix A1p127 = {{2427906178, 3580155704, 949770784},
                           {226153695, 1230515664, 3580155704},
                           {1988835001, 986791581, 1230515664}};
constexpr matrix A2p127 = {{1464411153, 277697599, 1610723613},
                           {32183930, 1464411153, 1022607788},
                           {2824425944, 32183930, 2093834863}};

// a s mod m for either modulus.
u64 mult_mod(u64 a, u64 s, u64 m) {
  return INTERNAL::mrg32k3a::mult_mod(a, s, m, m == m1 ? m1_fold : m2_fold);
}

u64 add_mod(u64 a, u64 b, u64 m) {
  const u64 x = a + b;
  return x >= m ? x - m : x;
}

// v = A s mod m; v may be s.
void mat_vec_mod(const matrix A, const std::uint64_t s[3], std::uint64_t v[3],
                 u64 m) {
  u64 x[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = add_mod(add_mod(mult_mod(A[i][0], s[0], m), mult_mod(A[i][1], s[1], m),
                           m),
                   mult_mod(A[i][2], s[2], m), m);
  }
  for (int i = 0; i < 3; ++i) v[i] = x[i];
}

// C = A B mod m; C may be A or B.
void mat_mat_mod(const matrix A, const matrix B, matrix C, u64 m) {
  matrix W;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      W[i][j] = add_mod(add_mod(mult_mod(A[i][0], B[0][j], m),
                                mult_mod(A[i][1], B[1][j], m), m),
                        mult_mod(A[i][2], B[2][j], m), m);
    }
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) C[i][j] = W[i][j];
}

// B = A^(2^e) mod m by e squarings.
void mat_two_pow_mod(const matrix A, matrix B, u64 m, unsigned long e) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) B[i][j] = A[i][j];
  for (unsigned long k = 0; k < e; ++k) mat_mat_mod(B, B, B, m);
}

// B = A^n mod m by binary exponentiation: the squares A, A^2, A^4, ... are
// multiplied in for the bits of n that are set.
void mat_pow_mod(const matrix A, matrix B, u64 m, unsigned long n) {
  matrix W;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      W[i][j] = A[i][j];
      B[i][j] = (i == j) ? 1 : 0;
    }
  }
  while (n > 0) {
    if (n % 2) mat_mat_mod(W, B, B, m);
    mat_mat_mod(W, W, W, m);
    n /= 2;
  }
}

// |x| as an unsigned count, also for the most negative long.
unsigned long magnitude(long x) {
  return x < 0 ? 0UL - static_cast<unsigned long>(x)
               : static_cast<unsigned long>(x);
}

void write_values(const std::uint64_t v[6]) {
  for (int i = 0; i < 5; ++i) standard_output() << v[i] << ", ";
  standard_output() << v[5];
}

}  // namespace

int CheckSeed(const unsigned long seed[6]) {
  for (int i = 0; i < 3; ++i) {
    if (seed[i] >= 4294967087UL) {
      ZEVUVU_RAISE(zevuvu_randseed_error, "lecuyer",
                   compose_message("Seed[", i,
                                   "] >= 4294967087, Seed is not set."));
    }
  }
  for (int i = 3; i < 6; ++i) {
    if (seed[i] >= 4294944443UL) {
      ZEVUVU_RAISE(zevuvu_randseed_error, "lecuyer",
                   compose_message("Seed[", i,
                                   "] >= 4294944443, Seed is not set."));
    }
  }
  if (seed[0] == 0 && seed[1] == 0 && seed[2] == 0) {
    ZEVUVU_RAISE(zevuvu_randseed_error, "lecuyer", "First 3 seeds = 0.\n\n");
  }
  if (seed[3] == 0 && seed[4] == 0 && seed[5] == 0) {
    ZEVUVU_RAISE(zevuvu_randseed_error, "lecuyer", "Last 3 seeds = 0.\n\n");
  }
  return 0;
}

std::uint64_t lecuyer::nextSeed[6] = {12345, 12345, 12345,
                                      12345, 12345, 12345};

lecuyer::lecuyer(const char* s)
    : anti(false), incPrec(false), name(s != nullptr ? s : "") {
  for (int i = 0; i < 6; ++i) Bg[i] = Cg[i] = Ig[i] = nextSeed[i];
  mat_vec_mod(A1p127, nextSeed, nextSeed, m1);
  mat_vec_mod(A2p127, &nextSeed[3], &nextSeed[3], m2);
}

lecuyer::~lecuyer() = default;

void lecuyer::SetPackageSeed(const unsigned long seed[6]) {
  if (CheckSeed(seed)) return;
  for (int i = 0; i < 6; ++i) nextSeed[i] = static_cast<std::uint64_t>(seed[i]);
}

void lecuyer::SkipStreams(unsigned long streams) {
  matrix J1, J2;
  mat_pow_mod(A1p127, J1, m1, streams);
  mat_pow_mod(A2p127, J2, m2, streams);
  mat_vec_mod(J1, nextSeed, nextSeed, m1);
  mat_vec_mod(J2, &nextSeed[3], &nextSeed[3], m2);
}

void lecuyer::ResetStartStream() {
  for (int i = 0; i < 6; ++i) Cg[i] = Bg[i] = Ig[i];
}

void lecuyer::ResetStartSubstream() {
  for (int i = 0; i < 6; ++i) Cg[i] = Bg[i];
}

void lecuyer::ResetNextSubstream() {
  mat_vec_mod(A1p76, Bg, Bg, m1);
  mat_vec_mod(A2p76, &Bg[3], &Bg[3], m2);
  for (int i = 0; i < 6; ++i) Cg[i] = Bg[i];
}

void lecuyer::SetAntithetic(bool a) { anti = a; }

void lecuyer::IncreasedPrecis(bool incp) { incPrec = incp; }

void lecuyer::SetSeed(const unsigned long seed[6]) {
  if (CheckSeed(seed)) return;
  for (int i = 0; i < 6; ++i) {
    Cg[i] = Bg[i] = Ig[i] = static_cast<std::uint64_t>(seed[i]);
  }
}

void lecuyer::AdvanceState(long e, long c) {
  matrix B1, C1, B2, C2;

  if (e > 0) {
    mat_two_pow_mod(A1p0, B1, m1, magnitude(e));
    mat_two_pow_mod(A2p0, B2, m2, magnitude(e));
  } else if (e < 0) {
    mat_two_pow_mod(InvA1, B1, m1, magnitude(e));
    mat_two_pow_mod(InvA2, B2, m2, magnitude(e));
  }

  if (c >= 0) {
    mat_pow_mod(A1p0, C1, m1, magnitude(c));
    mat_pow_mod(A2p0, C2, m2, magnitude(c));
  } else {
    mat_pow_mod(InvA1, C1, m1, magnitude(c));
    mat_pow_mod(InvA2, C2, m2, magnitude(c));
  }

  if (e != 0) {
    mat_mat_mod(B1, C1, C1, m1);
    mat_mat_mod(B2, C2, C2, m2);
  }

  canonical_state(Cg);
  mat_vec_mod(C1, Cg, Cg, m1);
  mat_vec_mod(C2, &Cg[3], &Cg[3], m2);
}

void lecuyer::canonical_state(std::uint64_t state[6]) const {
  for (int i = 0; i < 3; ++i) state[i] = Cg[i];
  for (int i = 3; i < 6; ++i) state[i] = Cg[i] >= m2 ? Cg[i] - m2 : Cg[i];
}

void lecuyer::GetState(unsigned long seed[6]) const {
  std::uint64_t state[6];
  canonical_state(state);
  for (int i = 0; i < 6; ++i) seed[i] = static_cast<unsigned long>(state[i]);
}

void lecuyer::WriteState() const {
  standard_output() << "The current state of the Rngstream";
  if (!name.empty()) standard_output() << " " << name;
  standard_output() << ":\n   Cg = { ";
  std::uint64_t state[6];
  canonical_state(state);
  write_values(state);
  standard_output() << " }\n\n";
}

void lecuyer::WriteStateFull() const {
  standard_output() << "The RngStream";
  if (!name.empty()) standard_output() << " " << name;
  standard_output() << ":\n   anti = " << (anti ? "true" : "false") << "\n";
  standard_output() << "   incPrec = " << (incPrec ? "true" : "false") << "\n";
  standard_output() << "   Ig = { ";
  write_values(Ig);
  standard_output() << " }\n";
  standard_output() << "   Bg = { ";
  write_values(Bg);
  standard_output() << " }\n";
  standard_output() << "   Cg = { ";
  std::uint64_t state[6];
  canonical_state(state);
  write_values(state);
  standard_output() << " }\n\n";
}

Matrix<double> lecuyer::runif(const int& rows, const int& cols) {
  return rng::runif(rows, cols);
}

int lecuyer::RandInt(long i, long j) {
  return static_cast<int>(i + static_cast<long>((j - i + 1.0) * runif()));
}

}  // namespace ZEVUVU
