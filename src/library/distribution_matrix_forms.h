// The matrix-valued forms of the distribution functions: a rows x cols
// matrix every element of which holds the scalar function's value at the
// same arguments. Private to the distribution sources.
#ifndef ZEVUVU_DISTRIBUTION_MATRIX_FORMS_H
#define ZEVUVU_DISTRIBUTION_MATRIX_FORMS_H

#include "library/exceptions.h"
#include "library/matrix.h"

namespace ZEVUVU {
namespace INTERNAL {

// The value is evaluated once per element in storage order (the same number
// each time; evaluating it per element keeps a parameter error at the first
// element). A request whose element count, rows * cols as the int product
// wraps, is below one is refused with the calling function's text; any other
// shape the matrix cannot take (two negative counts, a wrapped product that
// is positive) is left to the matrix constructor's own errors.
template <typename Value>
Matrix<double> distribution_matrix(const int& rows, const int& cols,
                                   const char* function, unsigned int line,
                                   Value value) {
  const int count = static_cast<int>(static_cast<unsigned int>(rows) *
                                     static_cast<unsigned int>(cols));
  if (count < 1)
    raise_error<zevuvu_invalid_arg>("distributions", function, line,
                                    "Tried to create matrix of size <= 0");
  Matrix<double> result(rows, cols, false, 0.0);
  for (int k = 0; k < result.size(); ++k) result[k] = value();
  return result;
}

}  // namespace INTERNAL
}  // namespace ZEVUVU

// The body of a matrix-valued form whose parameters are rows, cols and the
// scalar function's arguments: ZEVUVU_MATRIX_FORM(dgamma(x, shape, scale)).
#define ZEVUVU_MATRIX_FORM(call)                                        \
  ::ZEVUVU::INTERNAL::distribution_matrix(rows, cols, __PRETTY_FUNCTION__, \
                                          __LINE__, [&] { return call; })

#endif  // ZEVUVU_DISTRIBUTION_MATRIX_FORMS_H
