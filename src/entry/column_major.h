// R's matrices are column-major, the library's row-major.
#ifndef MORVAK_ENTRY_COLUMN_MAJOR_H
#define MORVAK_ENTRY_COLUMN_MAJOR_H

#include <cstddef>

#include "library/matrix.h"

namespace mvk {

// The rows x cols matrix whose element (r, c) is data[c * rows + r].
inline ZEVUVU::Matrix<double> from_column_major(const double* data, int rows,
                                                int cols) {
  ZEVUVU::Matrix<double> m(rows, cols, false, 0.0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      m(r, c) = data[static_cast<std::size_t>(c) * rows + r];
  return m;
}

}  // namespace mvk

#endif  // MORVAK_ENTRY_COLUMN_MAJOR_H
