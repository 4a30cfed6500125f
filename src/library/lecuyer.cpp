#include "library/lecuyer.h"

#include <iostream>

#include "library/exceptions.h"
#include "library/matrix.h"
#include "library/output_streams.h"

namespace ZEVUVU {

namespace {

const double m1 = 4294967087.0;
const double m2 = 4294944443.0;
const double norm = 2.328306549295728e-10;  // 1 / (m1 + 1)
const double a12 = 1403580.0;
const double a13n = 810728.0;
const double a21 = 527612.0;
const double a23n = 1370589.0;
const double two17 = 131072.0;
const double two53 = 9007199254740992.0;
const double fact = 5.9604644775390625e-8;  // 2^-24

// One-step transition matrices of the two components.
constexpr double A1p0[3][3] = {
    {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, {-810728.0, 1403580.0, 0.0}};
constexpr double A2p0[3][3] = {
    {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, {-1370589.0, 0.0, 527612.0}};

// Their inverses modulo m1 and m2 (checked by
// tools/lecuyer_jump_matrices.cpp).
constexpr double InvA1[3][3] = {
    {184888585.0, 0.0, 1945170933.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
constexpr double InvA2[3][3] = {
    {0.0, 360363334.0, 4225571728.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};

// Substream jumps A1^(2^76) mod m1, A2^(2^76) mod m2 and stream jumps
// A1^(2^127) mod m1, A2^(2^127) mod m2, computed once by the program
// tools/lecuyer_jump_matrices.cpp (repeated squaring of A1 and A2 in exact
// 64/128-bit integer arithmetic, cross-checked there by binary
// exponentiation) and pasted here. tests/cpp/test_lecuyer.cpp checks the
// streams and substreams they give against R's "L'Ecuyer-CMRG" generator.
constexpr double A1p76[3][3] = {{82758667.0, 1871391091.0, 4127413238.0},
                                {3672831523.0, 69195019.0, 1871391091.0},
                                {3672091415.0, 3528743235.0, 69195019.0}};
constexpr double A2p76[3][3] = {{1511326704.0, 3759209742.0, 1610795712.0},
                                {4292754251.0, 1511326704.0, 3889917532.0},
                                {3859662829.0, 4292754251.0, 3708466080.0}};
constexpr double A1p127[3][3] = {{2427906178.0, 3580155704.0, 949770784.0},
                                 {226153695.0, 1230515664.0, 3580155704.0},
                                 {1988835001.0, 986791581.0, 1230515664.0}};
constexpr double A2p127[3][3] = {{1464411153.0, 277697599.0, 1610723613.0},
                                 {32183930.0, 1464411153.0, 1022607788.0},
                                 {2824425944.0, 32183930.0, 2093834863.0}};

// (a * s + c) mod m, exact for |a|, |s|, |c| below 2^32: when a * s + c
// would lose bits in a double, a is split at bit 17 and the high part is
// reduced first.
double MultModM(double a, double s, double c, double m) {
  double v = a * s + c;
  if (v >= two53 || v <= -two53) {
    long a1 = static_cast<long>(a / two17);
    a -= a1 * two17;
    v = a1 * s;
    a1 = static_cast<long>(v / m);
    v -= a1 * m;
    v = v * two17 + a * s + c;
  }
  const long a1 = static_cast<long>(v / m);
  v -= a1 * m;
  if (v < 0.0) v += m;
  return v;
}

// v = A s mod m; v may be s.
void MatVecModM(const double A[3][3], const double s[3], double v[3],
                double m) {
  double x[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = MultModM(A[i][0], s[0], 0.0, m);
    x[i] = MultModM(A[i][1], s[1], x[i], m);
    x[i] = MultModM(A[i][2], s[2], x[i], m);
  }
  for (int i = 0; i < 3; ++i) v[i] = x[i];
}

// C = A B mod m, column by column; C may be A or B.
void MatMatModM(const double A[3][3], const double B[3][3], double C[3][3],
                double m) {
  double V[3];
  double W[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) V[j] = B[j][i];
    MatVecModM(A, V, V, m);
    for (int j = 0; j < 3; ++j) W[j][i] = V[j];
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) C[i][j] = W[i][j];
}

// B = A^(2^e) mod m by e squarings.
void MatTwoPowModM(const double A[3][3], double B[3][3], double m,
                   unsigned long e) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) B[i][j] = A[i][j];
  for (unsigned long k = 0; k < e; ++k) MatMatModM(B, B, B, m);
}

// B = A^n mod m by binary exponentiation.
void MatPowModM(const double A[3][3], double B[3][3], double m,
                unsigned long n) {
  double W[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      W[i][j] = A[i][j];
      B[i][j] = 0.0;
    }
  }
  for (int j = 0; j < 3; ++j) B[j][j] = 1.0;
  while (n > 0) {
    if (n % 2) MatMatModM(W, B, B, m);
    MatMatModM(W, W, W, m);
    n /= 2;
  }
}

// |x| as an unsigned count, also for the most negative long.
unsigned long magnitude(long x) {
  return x < 0 ? 0UL - static_cast<unsigned long>(x)
               : static_cast<unsigned long>(x);
}

void write_values(const double v[6]) {
  for (int i = 0; i < 5; ++i) {
    standard_output() << static_cast<unsigned long>(v[i]) << ", ";
  }
  standard_output() << static_cast<unsigned long>(v[5]);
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

double lecuyer::nextSeed[6] = {12345.0, 12345.0, 12345.0,
                               12345.0, 12345.0, 12345.0};

lecuyer::lecuyer(const char* s)
    : anti(false), incPrec(false), name(s != nullptr ? s : "") {
  for (int i = 0; i < 6; ++i) Bg[i] = Cg[i] = Ig[i] = nextSeed[i];
  MatVecModM(A1p127, nextSeed, nextSeed, m1);
  MatVecModM(A2p127, &nextSeed[3], &nextSeed[3], m2);
}

lecuyer::~lecuyer() = default;

void lecuyer::SetPackageSeed(const unsigned long seed[6]) {
  if (CheckSeed(seed)) return;
  for (int i = 0; i < 6; ++i) nextSeed[i] = static_cast<double>(seed[i]);
}

void lecuyer::ResetStartStream() {
  for (int i = 0; i < 6; ++i) Cg[i] = Bg[i] = Ig[i];
}

void lecuyer::ResetStartSubstream() {
  for (int i = 0; i < 6; ++i) Cg[i] = Bg[i];
}

void lecuyer::ResetNextSubstream() {
  MatVecModM(A1p76, Bg, Bg, m1);
  MatVecModM(A2p76, &Bg[3], &Bg[3], m2);
  for (int i = 0; i < 6; ++i) Cg[i] = Bg[i];
}

void lecuyer::SetAntithetic(bool a) { anti = a; }

void lecuyer::IncreasedPrecis(bool incp) { incPrec = incp; }

void lecuyer::SetSeed(const unsigned long seed[6]) {
  if (CheckSeed(seed)) return;
  for (int i = 0; i < 6; ++i) {
    Cg[i] = Bg[i] = Ig[i] = static_cast<double>(seed[i]);
  }
}

void lecuyer::AdvanceState(long e, long c) {
  double B1[3][3], C1[3][3], B2[3][3], C2[3][3];

  if (e > 0) {
    MatTwoPowModM(A1p0, B1, m1, magnitude(e));
    MatTwoPowModM(A2p0, B2, m2, magnitude(e));
  } else if (e < 0) {
    MatTwoPowModM(InvA1, B1, m1, magnitude(e));
    MatTwoPowModM(InvA2, B2, m2, magnitude(e));
  }

  if (c >= 0) {
    MatPowModM(A1p0, C1, m1, magnitude(c));
    MatPowModM(A2p0, C2, m2, magnitude(c));
  } else {
    MatPowModM(InvA1, C1, m1, magnitude(c));
    MatPowModM(InvA2, C2, m2, magnitude(c));
  }

  if (e != 0) {
    MatMatModM(B1, C1, C1, m1);
    MatMatModM(B2, C2, C2, m2);
  }

  MatVecModM(C1, Cg, Cg, m1);
  MatVecModM(C2, &Cg[3], &Cg[3], m2);
}

void lecuyer::GetState(unsigned long seed[6]) const {
  for (int i = 0; i < 6; ++i) seed[i] = static_cast<unsigned long>(Cg[i]);
}

void lecuyer::WriteState() const {
  standard_output() << "The current state of the Rngstream";
  if (!name.empty()) standard_output() << " " << name;
  standard_output() << ":\n   Cg = { ";
  write_values(Cg);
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
  write_values(Cg);
  standard_output() << " }\n\n";
}

// The sign tests below are close to coin flips, so the corrections are
// written as additions of m or 0, which compile to branch-free selects; adding
// 0.0 to the exact integers involved changes nothing.
double lecuyer::U01() {
  // First component.
  double p1 = a12 * Cg[1] - a13n * Cg[0];
  long k = static_cast<long>(p1 / m1);
  p1 -= k * m1;
  p1 += (p1 < 0.0) ? m1 : 0.0;
  Cg[0] = Cg[1];
  Cg[1] = Cg[2];
  Cg[2] = p1;

  // Second component.
  double p2 = a21 * Cg[5] - a23n * Cg[3];
  k = static_cast<long>(p2 / m2);
  p2 -= k * m2;
  p2 += (p2 < 0.0) ? m2 : 0.0;
  Cg[3] = Cg[4];
  Cg[4] = Cg[5];
  Cg[5] = p2;

  // Combination: (p1 - p2) / (m1 + 1), shifted by m1 when p1 <= p2.
  const double u = (p1 - p2 + ((p1 > p2) ? 0.0 : m1)) * norm;
  return anti ? (1 - u) : u;
}

double lecuyer::U01d() {
  double u = U01();
  if (anti) {
    // U01() already returns 1 - u here.
    u += (U01() - 1.0) * fact;
    return (u < 0.0) ? u + 1.0 : u;
  }
  u += U01() * fact;
  return (u < 1.0) ? u : (u - 1.0);
}

double lecuyer::runif() { return incPrec ? U01d() : U01(); }

Matrix<double> lecuyer::runif(const int& rows, const int& cols) {
  return rng::runif(rows, cols);
}

int lecuyer::RandInt(long i, long j) {
  return static_cast<int>(i + static_cast<long>((j - i + 1.0) * runif()));
}

}  // namespace ZEVUVU
