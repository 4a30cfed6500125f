/*
 * Keeps one aligned region of sums and scratch values per block in a single zeroed buffer, which
 * combine folds into block 0 after the blocks are filled.
 */
#include "sampler/gibbs/block_sums.h"

#include <algorithm>
#include <cstdint>

namespace mvk {

namespace {

constexpr std::size_t unit_bytes = 128;
constexpr std::size_t unit = unit_bytes / sizeof(double);

// Rounds up to whole units of 16 doubles: 17 values take 32.
std::size_t whole_units(std::size_t values) {
  return (values + unit - 1) / unit * unit;
}

}  // namespace

block_sums::block_sums(int blocks, int cross, int triangle, int gram,
                       int means, int scratch)
    : blocks_(blocks), cross_(cross), triangle_(triangle), gram_(gram),
      means_(means), sums_(cross + triangle + gram + means),
      stride_(whole_units(static_cast<std::size_t>(sums_) + scratch)),
      storage_(static_cast<std::size_t>(blocks) * stride_ + unit, 0.0) {
  // The first value on a unit boundary; the vector's buffer never moves.
  const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
  // An address 16 bytes past a boundary skips 112 / 8 = 14 values, which the extra unit in
  // storage_ leaves room for.
  start_ = (unit_bytes - address % unit_bytes) % unit_bytes / sizeof(double);
}

void block_sums::clear(int b) {
  double* sums = region(b);
  std::fill(sums, sums + sums_, 0.0);
}

// Block 0 is overwritten, so a second call without clearing counts the other blocks twice.
void block_sums::combine() {
  double* total = region(0);
  for (int b = 1; b < blocks_; ++b) {
    const double* part = region(b);
    for (int e = 0; e < sums_; ++e) total[e] += part[e];
  }
}

}  // namespace mvk
