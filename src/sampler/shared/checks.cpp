/*
 * Turns a failed argument check into an exception: require_shape compares the dimensions,
 * shape_text words them, and refuse throws.
 */
#include "sampler/shared/checks.h"

#include <stdexcept>

namespace mvk {

void refuse(const std::string& message) { throw std::invalid_argument("morvak: " + message); }

std::string shape_text(long long rows, long long cols) {
  return std::to_string(rows) + " x " + std::to_string(cols);
}

void require_shape(const std::string& name, long long rows, long long cols, long long want_rows,
                   long long want_cols) {
  // Both dimensions must match, so a transposed vector is refused too.
  if (rows != want_rows || cols != want_cols)
    refuse(name + " must be " + shape_text(want_rows, want_cols) + ", not " +
           shape_text(rows, cols));
}

}  // namespace mvk
