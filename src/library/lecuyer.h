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

// Returns 0 when the six seed values are an acceptable MRG32k3a state;
// raises zevuvu_randseed_error at the first failed test otherwise: an entry
// of the first triple at or above m1, an entry of the second triple at or
// above m2, the first triple all zero, the second triple all zero.
int CheckSeed(const unsigned long seed[6]);

class lecuyer : public rng {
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

  // U01d() in increased-precision mode, U01() otherwise.
  double runif() override;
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

}  // namespace ZEVUVU

#endif  // ZEVUVU_LECUYER_H
