// Computes the generating vector of the embedded rank-1 lattice rules of
// src/library/orthant_lattice_rules.cpp and writes that file.
//
// Not part of any build target. Compile and run by hand from the repository
// root (without -march or -ffast-math flags: several candidates come within
// rounding of each other, and fused multiply-adds pick other vectors):
//   g++ -std=c++17 -O2 -Wall -Wextra -o /tmp/orthant_lattice_rules
//       tools/orthant_lattice_rules.cpp
//   /tmp/orthant_lattice_rules > src/library/orthant_lattice_rules.cpp
// (about half a minute).
//
// The rules have N = 2^m points for m = kMinLevel .. kMaxLevel, point k of
// rule m being frac(k z / 2^m): each rule is every other point of the next,
// so a sum can be carried on from one to the next by adding the odd points.
// The vector z is built component by component (Cools, Kuo and Nuyens,
// "Constructing embedded lattice rules for multivariate integration", SIAM
// J. Sci. Comput. 28, 2006): z_1 = 1, and each later z_j is the odd number
// below 2^kMaxLevel that, with the earlier components fixed, minimises the
// largest over the levels of the squared worst-case error in the weighted
// Korobov space of smoothness 2,
//   e_m^2 = -1 + 2^-m sum_k prod_l (1 + gamma_l 2 pi^2 B_2(frac(k z_l / 2^m))),
// divided by the smallest e_m^2 of any candidate, with B_2(x) = x^2 - x + 1/6
// and product weights gamma_l = 1 / l^2 (the first variables of the
// orthant integrals matter most once they are ordered).
//
// The rules are then extended to kExtendedLevel, in the manner of the
// extensible lattice sequences of Hickernell, Hong, L'Ecuyer and Lemieux
// ("Extensible lattice sequences for quasi-Monte Carlo quadrature", SIAM J.
// Sci. Comput. 22, 2000): z_j becomes z_j + c_j 2^kMaxLevel, which leaves
// every rule up to 2^kMaxLevel points as it was (k z mod 2^m depends on z
// mod 2^m only), and c_j in 0 .. 2^(kExtendedLevel - kMaxLevel) - 1 is
// chosen component by component by the same criterion over the levels
// kMaxLevel + 1 .. kExtendedLevel. z_1 = 1 stays.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

constexpr int kMinLevel = 4;
constexpr int kMaxLevel = 14;
constexpr int kExtendedLevel = 20;
constexpr int kComponents = 40;
constexpr double kPi = 3.14159265358979323846;

int trailing_zeros(std::uint32_t k, int most) {
  int n = 0;
  while ((k & 1u) == 0 && n < most) {
    k >>= 1;
    ++n;
  }
  return n;
}

// The extension of the components z to the rules of up to 2^kExtendedLevel
// points (see the comment at the top).
std::vector<std::uint32_t> extend(const std::vector<std::uint32_t>& z) {
  const std::uint32_t size = 1u << kExtendedLevel;
  const std::uint32_t mask = size - 1;
  const std::uint32_t candidates = 1u << (kExtendedLevel - kMaxLevel);
  std::vector<double> omega(size);
  for (std::uint32_t k = 0; k < size; ++k) {
    const double x = static_cast<double>(k) / size;
    omega[k] = 2 * kPi * kPi * (x * x - x + 1.0 / 6.0);
  }
  std::vector<int> level(size);
  for (std::uint32_t k = 0; k < size; ++k)
    level[k] = k == 0 ? 0 : kExtendedLevel - trailing_zeros(k, kExtendedLevel);
  std::vector<double> product(size, 1.0);
  std::vector<double> errors(candidates * (kExtendedLevel + 1));
  std::vector<std::uint32_t> out;
  for (std::size_t j = 0; j < z.size(); ++j) {
    const double gamma = 1.0 / ((j + 1.0) * (j + 1.0));
    std::vector<double> best(kExtendedLevel + 1, std::numeric_limits<double>::infinity());
    const std::uint32_t tried = j == 0 ? 1 : candidates;
    for (std::uint32_t c = 0; c < tried; ++c) {
      const std::uint32_t candidate = z[j] + (c << kMaxLevel);
      double bucket[kExtendedLevel + 1] = {};
      for (std::uint32_t k = 0; k < size; ++k)
        bucket[level[k]] += product[k] * (1 + gamma * omega[(k * candidate) & mask]);
      double sum = 0;
      for (int m = 0; m <= kExtendedLevel; ++m) {
        sum += bucket[m];
        const double e = sum / std::ldexp(1.0, m) - 1;
        errors[c * (kExtendedLevel + 1) + m] = e;
        if (e < best[m]) best[m] = e;
      }
    }
    std::uint32_t chosen = z[j];
    double chosen_score = std::numeric_limits<double>::infinity();
    for (std::uint32_t c = 0; c < tried; ++c) {
      double score = 0;
      for (int m = kMaxLevel + 1; m <= kExtendedLevel; ++m)
        score = std::fmax(score, errors[c * (kExtendedLevel + 1) + m] / best[m]);
      if (score < chosen_score) {
        chosen_score = score;
        chosen = z[j] + (c << kMaxLevel);
      }
    }
    out.push_back(chosen);
    for (std::uint32_t k = 0; k < size; ++k)
      product[k] *= 1 + gamma * omega[(k * chosen) & mask];
    std::fprintf(stderr, "extended component %zu: z = %u, worst ratio %.4f\n", j + 1, chosen,
                 chosen_score);
  }
  return out;
}

}  // namespace

int main() {
  const std::uint32_t size = 1u << kMaxLevel;
  const std::uint32_t mask = size - 1;
  std::vector<double> omega(size);
  for (std::uint32_t k = 0; k < size; ++k) {
    const double x = static_cast<double>(k) / size;
    omega[k] = 2 * kPi * kPi * (x * x - x + 1.0 / 6.0);
  }
  // The level of point k: the smallest m whose rule holds it.
  std::vector<int> level(size);
  for (std::uint32_t k = 0; k < size; ++k)
    level[k] = k == 0 ? 0 : kMaxLevel - trailing_zeros(k, kMaxLevel);
  std::vector<double> product(size, 1.0), trial(size);
  std::vector<std::uint32_t> z;
  std::vector<double> errors((size / 2) * (kMaxLevel + 1));
  for (int j = 0; j < kComponents; ++j) {
    const double gamma = 1.0 / ((j + 1.0) * (j + 1.0));
    std::vector<double> best(kMaxLevel + 1, std::numeric_limits<double>::infinity());
    const std::uint32_t candidates = j == 0 ? 1 : size / 2;
    for (std::uint32_t c = 0; c < candidates; ++c) {
      const std::uint32_t candidate = 2 * c + 1;
      double bucket[kMaxLevel + 1] = {};
      for (std::uint32_t k = 0; k < size; ++k)
        bucket[level[k]] += product[k] * (1 + gamma * omega[(k * candidate) & mask]);
      double sum = 0;
      for (int m = 0; m <= kMaxLevel; ++m) {
        sum += bucket[m];
        const double e = sum / std::ldexp(1.0, m) - 1;
        errors[c * (kMaxLevel + 1) + m] = e;
        if (e < best[m]) best[m] = e;
      }
    }
    std::uint32_t chosen = 0;
    double chosen_score = std::numeric_limits<double>::infinity();
    for (std::uint32_t c = 0; c < candidates; ++c) {
      double score = 0;
      for (int m = kMinLevel; m <= kMaxLevel; ++m)
        score = std::fmax(score, errors[c * (kMaxLevel + 1) + m] / best[m]);
      if (score < chosen_score) {
        chosen_score = score;
        chosen = 2 * c + 1;
      }
    }
    z.push_back(chosen);
    for (std::uint32_t k = 0; k < size; ++k)
      product[k] *= 1 + gamma * omega[(k * chosen) & mask];
    std::fprintf(stderr, "component %d: z = %u, worst ratio %.4f\n", j + 1, chosen, chosen_score);
  }
  z = extend(z);
  std::printf(
      "// Generated by tools/orthant_lattice_rules.cpp; do not edit.\n"
      "// The generating vector of the embedded rank-1 lattice rules of\n"
      "// orthant_lattice.cpp; the tool's comments describe the construction.\n"
      "#include \"library/orthant_lattice_rules.h\"\n\n"
      "namespace ZEVUVU {\n\nnamespace INTERNAL {\n\n"
      "const unsigned kLatticeGenerator[kLatticeComponents] = {");
  for (int j = 0; j < kComponents; ++j)
    std::printf("%s%u", j == 0 ? "\n    " : (j % 8 == 0 ? ",\n    " : ", "), z[j]);
  std::printf("};\n\n}  // namespace INTERNAL\n\n}  // namespace ZEVUVU\n");
  return 0;
}
