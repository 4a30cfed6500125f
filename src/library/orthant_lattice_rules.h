// The generating vector of the embedded rank-1 lattice rules with which
// orthant_lattice integrates: rule m has the 2^m points frac(k z / 2^m),
// k = 0 .. 2^m - 1, for kLatticeMinLevel <= m <= kLatticeMaxLevel, and each
// rule is every other point of the next. Computed by
// tools/orthant_lattice_rules.cpp (component by component, for the weighted
// Korobov space of smoothness 2, good at every level at once): first the
// rules up to 2^kLatticeBaseLevel points, then their extension to
// 2^kLatticeMaxLevel, which leaves the smaller rules as they were (each
// component modulo 2^kLatticeBaseLevel is the component of the smaller
// rules).
#ifndef ZEVUVU_ORTHANT_LATTICE_RULES_H
#define ZEVUVU_ORTHANT_LATTICE_RULES_H

namespace ZEVUVU {

namespace INTERNAL {

constexpr int kLatticeMinLevel = 4;
constexpr int kLatticeBaseLevel = 14;
constexpr int kLatticeMaxLevel = 20;
constexpr int kLatticeComponents = 40;

extern const unsigned kLatticeGenerator[kLatticeComponents];

}  // namespace INTERNAL

}  // namespace ZEVUVU

#endif  // ZEVUVU_ORTHANT_LATTICE_RULES_H
