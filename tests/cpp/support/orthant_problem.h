// One orthant-probability problem from a row of the reference tables
// (tests/cpp/reference/orthant*.inc):
//   {df, d, b_1 .. b_D, the strict upper triangle of R row by row, P}
// with D limit slots and D (D - 1) / 2 correlation slots (D = 5 in the
// table up to three dimensions, 8 in the lattice one), unused ones 0.
#ifndef MORVAK_TEST_ORTHANT_PROBLEM_H
#define MORVAK_TEST_ORTHANT_PROBLEM_H

#include <vector>

namespace morvak_test {

struct orthant_problem {
  double df;
  int d;
  std::vector<double> b;
  std::vector<double> R;  // d x d, row-major
  double p;
};

inline orthant_problem orthant_problem_from_row(const double* row, int slots) {
  const double p = row[2 + slots + slots * (slots - 1) / 2];
  orthant_problem out{row[0], static_cast<int>(row[1]), {}, {}, p};
  const int d = out.d;
  out.b.assign(row + 2, row + 2 + d);
  out.R.assign(static_cast<std::size_t>(d) * d, 0.0);
  int slot = 2 + slots;
  for (int i = 0; i < d; ++i) {
    out.R[i * d + i] = 1;
    for (int j = i + 1; j < d; ++j) out.R[i * d + j] = out.R[j * d + i] = row[slot++];
  }
  return out;
}

}  // namespace morvak_test

#endif  // MORVAK_TEST_ORTHANT_PROBLEM_H
