// Small matrices written out in tests: matrix_of(2, 2, {1, 2, 3, 4}) holds
// rows (1, 2) and (3, 4); column_of({1, 2}) is a 2 x 1 column.
#ifndef MORVAK_TESTS_SUPPORT_MATRIX_LITERAL_H
#define MORVAK_TESTS_SUPPORT_MATRIX_LITERAL_H

#include <vector>

#include "library/matrix.h"

namespace morvak_test {

// The values in storage (row-major) order; missing values are 0.
inline ZEVUVU::Matrix<double> matrix_of(int rows, int cols,
                                        const std::vector<double>& values) {
  ZEVUVU::Matrix<double> m(rows, cols, true, 0.0);
  for (int e = 0; e < rows * cols && e < static_cast<int>(values.size()); ++e)
    m[e] = values[e];
  return m;
}

inline ZEVUVU::Matrix<double> column_of(const std::vector<double>& values) {
  return matrix_of(static_cast<int>(values.size()), 1, values);
}

}  // namespace morvak_test

#endif  // MORVAK_TESTS_SUPPORT_MATRIX_LITERAL_H
