// Small matrices written out in tests: matrix_of(2, 2, {1, 2, 3, 4}) holds
// rows (1, 2) and (3, 4); column_of({1, 2}) is a 2 x 1 column; and
// EXPECT_TRUE(has_elements(m, 2, 2, {1, 2, 3, 4})) checks a result.
#ifndef MORVAK_TESTS_SUPPORT_MATRIX_LITERAL_H
#define MORVAK_TESTS_SUPPORT_MATRIX_LITERAL_H

#include <gtest/gtest.h>

#include <cmath>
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

// How has_elements compares zeros: +0 and -0 as equal, or by their sign too.
enum class zero_sign { ignored, compared };

// m is rows x cols and holds v in storage order; NaN matches NaN.
inline ::testing::AssertionResult has_elements(
    const ZEVUVU::Matrix<double>& m, int rows, int cols,
    const std::vector<double>& v, zero_sign zeros = zero_sign::compared) {
  if (m.rows() != rows || m.cols() != cols || m.size() != rows * cols)
    return ::testing::AssertionFailure()
           << "shape " << m.rows() << " x " << m.cols() << " (size "
           << m.size() << "), expected " << rows << " x " << cols;
  for (int k = 0; k < m.size(); ++k) {
    const bool same =
        std::isnan(v[k])
            ? std::isnan(m[k])
            : m[k] == v[k] && (zeros == zero_sign::ignored ||
                               std::signbit(m[k]) == std::signbit(v[k]));
    if (!same)
      return ::testing::AssertionFailure()
             << "element " << k << " is " << m[k] << ", expected " << v[k];
  }
  return ::testing::AssertionSuccess();
}

}  // namespace morvak_test

#endif  // MORVAK_TESTS_SUPPORT_MATRIX_LITERAL_H
