// The multiple-stream generator of the ZEVUVU library: L'Ecuyer's combined
// multiple recursive generator MRG32k3a with streams and substreams
// (L'Ecuyer 1999, "Good parameters and implementations for combined multiple
// recursive random number generators"; L'Ecuyer, Simard, Chen and Kelton
// 2002, "An object-oriented random-number package with many long streams
// and substreams", whose objects describe themselves as "RngStream").
//
// The period of about 2^191 is cut into consecutive streams of 2^127 values
// and each stream into substreams of 2^76 values. Each newly constructed
// generator starts at the next stream counted from the process-wide package
// seed, so generators built one after another never overlap.
//
// A state is six integers: three for the first component (0 to m1 - 1),
// three for the second (0 to m2 - 1). The recurrences run in exact 64-bit
// integer arithmetic, which gives the same states and uniforms as the
// double-precision implementation published with the generator.
//
// Seed errors are raised as zevuvu_randseed_error from the source file
// "lecuyer" by CheckSeed.
#ifndef ZEVUVU_LECUYER_H
#define ZEVUVU_LECUYER_H

#include <cstdint>
#include <string>

#include "library/rng.h"

namespace ZEVUVU {

namespace INTERNAL {
namespace mrg32k3a {

using u64 = std::uint64_t;

// The two moduli and the multipliers of the recurrences
//   x(n) = (1403580 x(n-2) - 810728 x(n-3)) mod m1,
//   y(n) = (527612 y(n-1) - 1370589 y(n-3)) mod m2.
// Both moduli lie just below 2^32: 2^32 = m1 + 209 = m2 + 22853, which makes
// reduction by folding the high word cheap (fold below).
constexpr u64 m1 = 4294967087;
constexpr u64 m2 = 4294944443;
constexpr u64 m1_fold = 209;
constexpr u64 m2_fold = 22853;
constexpr u64 a12 = 1403580;
constexpr u64 a13n = 810728;
constexpr u64 a21 = 527612;
constexpr u64 a23n = 1370589;
constexpr double norm = 2.328306549295728e-10;  // 1 / (m1 + 1)
constexpr double fact = 5.9604644775390625e-8;  // 2^-24

// For m = 2^32 - f the high word h of x counts h 2^32 = h (m + f), so
// x = h f + low (mod m): one fold takes x < 2^64 below 2^47 + 2^32, a second
// one below 2^32 + 2^15 f < 2 m.
constexpr u64 fold(u64 x, u64 f) { return (x >> 32) * f + (x & 0xffffffffu); }

// x mod m for m = 2^32 - f and any x < 2^64: two folds and one subtraction.
constexpr u64 reduce(u64 x, u64 m, u64 f) {
  x = fold(fold(x, f), f);
  return x >= m ? x - m : x;
}

// a b mod m for residues a, b below m = 2^32 - f: the product is below 2^64.
constexpr u64 mult_mod(u64 a, u64 b, u64 m, u64 f) { return reduce(a * b, m, f); }

}  // namespace mrg32k3a
}  // namespace INTERNAL

// Returns 0 when the six seed values are an acceptable MRG32k3a state;
// raises zevuvu_randseed_error at the first failed test otherwise: an entry
// of the first triple at or above m1, an entry of the second triple at or
// above m2, the first triple all zero, the second triple all zero.
int CheckSeed(const unsigned long seed[6]);

// Final, and its uniforms defined here: code that holds a `lecuyer` itself
// (a sampler's per-block streams) draws without a virtual call, with the
// recurrences inlined into its loop.
class lecuyer final : public rng {
 public:
  // A generator at the start of the next stream; advances the package seed
  // by one stream.
  explicit lecuyer(const char* name = "");
  lecuyer(const lecuyer&) = default;
  lecuyer& operator=(const lecuyer&) = default;
  ~lecuyer() override;

  // Sets the package seed (the start of the next constructed generator)
  // after CheckSeed has accepted it.
  static void SetPackageSeed(const unsigned long seed[6]);

  // Moves the package seed on by `streams` streams, as that many
  // constructions would, by binary exponentiation of the stream-jump
  // matrices: a cost logarithmic in the count.
  static void SkipStreams(unsigned long streams);

  // Restarts this generator's stream, its current substream, or moves to
  // the start of the next substream.
  void ResetStartStream();
  void ResetStartSubstream();
  void ResetNextSubstream();

  // Antithetic mode: every U01() returns 1 - u instead of u.
  void SetAntithetic(bool a);
  // Increased precision: runif() combines two steps into about 53 bits.
  void IncreasedPrecis(bool incp);

  // Sets the stream start, substream start and current state to seed after
  // CheckSeed has accepted it. The package seed is not touched.
  void SetSeed(const unsigned long seed[6]);

  // Moves the current state by 2^e + c steps (e > 0), -2^(-e) + c steps
  // (e < 0) or c steps (e = 0); negative counts move backwards.
  void AdvanceState(long e, long c);

  // Copies the current state into seed.
  void GetState(unsigned long seed[6]) const;

  // Print the current state, or the whole generator, to standard output.
  void WriteState() const;
  void WriteStateFull() const;

  // One step of the recurrence and its output in (0, 1).
  double U01();
  // An output with about 53 bits of resolution, from two steps.
  double U01d();

  // count successive runif() draws into out: the same values, and the same
  // state after, as count calls. Without the antithetic and increased
  // precision modes the recurrence runs eight steps at a time
  // (lecuyer_fill.cpp), which saves the calls' overhead and lets the steps
  // overlap; bench/bench_rng.cpp (BM_LecuyerFill against BM_LecuyerRunif)
  // measures the gain.
  void fill(double* out, int count);

  // U01d() in increased-precision mode, U01() otherwise.
  [[gnu::always_inline]] double runif() override {
    return incPrec ? U01d() : U01();
  }
  Matrix<double> runif(const int& rows, const int& cols) override;

  // i + the integer part of (j - i + 1) * runif(): a whole number in i..j.
  int RandInt(long i, long j);

 private:
  // The current state; the second component's words may exceed their
  // residue by m2 (see U01).
  std::uint64_t Cg[6];
  std::uint64_t Bg[6];  // start of the current substream
  std::uint64_t Ig[6];  // start of the stream
  bool anti;
  bool incPrec;
  std::string name;

  // The package seed: the state at which the next generator will start.
  static std::uint64_t nextSeed[6];

  // Cg with every word reduced to its residue.
  void canonical_state(std::uint64_t state[6]) const;
};

// One step of each component in 64-bit integers: the products are below
// 2^55, and the negative term is added as a multiple of (m - s), which keeps
// the sum non-negative. The state words are the exact residues, so every
// uniform equals the one the double-precision recurrences of the published
// implementation give.
//
// The second component's new value depends on the one before it, so the
// time of a draw is the latency of that step: it is kept on two folds, and
// its words are left below 2 m2 rather than below m2 (canonical_state()
// finishes the reduction wherever a state is read).
[[gnu::always_inline]] inline double lecuyer::U01() {
  using namespace INTERNAL::mrg32k3a;
  const u64 p1 = reduce(a12 * Cg[1] + a13n * (m1 - Cg[0]), m1, m1_fold);
  Cg[0] = Cg[1];
  Cg[1] = Cg[2];
  Cg[2] = p1;

  const u64 y = fold(fold(a21 * Cg[5] + a23n * (2 * m2 - Cg[3]), m2_fold),
                     m2_fold);
  Cg[3] = Cg[4];
  Cg[4] = Cg[5];
  Cg[5] = y;
  const u64 p2 = y >= m2 ? y - m2 : y;

  // Combination: (p1 - p2) / (m1 + 1), shifted by m1 when p1 <= p2; the
  // difference is an integer in 1 .. m1, exact in a double. The comparison
  // is a coin flip, so the shift is selected by a mask rather than a branch.
  const u64 shift = m1 & (0 - static_cast<u64>(p1 <= p2));
  const std::int64_t d = static_cast<std::int64_t>(p1 + shift - p2);
  const double u = static_cast<double>(d) * norm;
  return anti ? (1 - u) : u;
}

inline double lecuyer::U01d() {
  double u = U01();
  if (anti) {
    // U01() already returns 1 - u here.
    u += (U01() - 1.0) * INTERNAL::mrg32k3a::fact;
    return (u < 0.0) ? u + 1.0 : u;
  }
  u += U01() * INTERNAL::mrg32k3a::fact;
  return (u < 1.0) ? u : (u - 1.0);
}

}  // namespace ZEVUVU

#endif  // ZEVUVU_LECUYER_H
