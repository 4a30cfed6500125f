// Small pieces shared by the full-conditional draws.
#ifndef ZEVUVU_MODELS_DRAW_SUPPORT_H
#define ZEVUVU_MODELS_DRAW_SUPPORT_H

#include "library/la.h"
#include "library/matrix.h"
#include "library/rng.h"

namespace ZEVUVU {
namespace INTERNAL {

// A draw from N(mean, C C') for the lower Cholesky factor C: C z + mean with
// z a column of standard normals drawn in order.
inline Matrix<double> normal_draw(const Matrix<double>& C,
                                  const Matrix<double>& mean, rng* stream) {
  return gaxpy(C, stream->rnorm(mean.rows(), 1, 0.0, 1.0), mean);
}

// Column j of A as a rows x 1 matrix.
inline Matrix<double> column(const Matrix<double>& A, const int& j) {
  Matrix<double> result(A.rows(), 1, false, 0.0);
  for (int i = 0; i < A.rows(); ++i) result[i] = A(i, j);
  return result;
}

}  // namespace INTERNAL
}  // namespace ZEVUVU

#endif  // ZEVUVU_MODELS_DRAW_SUPPORT_H
