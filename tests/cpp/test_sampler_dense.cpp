// The sampler's small dense algebra: the inverse from a Cholesky factor.
#include "sampler/shared/dense.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct InverseCase {
  const char* name;
  int n;
  std::vector<double> A;  // symmetric positive definite, row-major
};

// A = B B' + d I with B's entries sin(3 i + 7 j + 1): dense, unstructured.
std::vector<double> gram_plus(int n, double d) {
  std::vector<double> A(n * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) A[i * n + j] += std::sin(3 * i + 7 * k + 1) * std::sin(3 * j + 7 * k + 1);
      if (i == j) A[i * n + j] += d;
    }
  return A;
}

// The correlation matrix r^|i - j| (p x p).
std::vector<double> ar1(int p, double r) {
  std::vector<double> A(p * p);
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < p; ++j) A[i * p + j] = std::pow(r, std::abs(i - j));
  return A;
}

const InverseCase kCases[] = {
    {"one_by_one", 1, {2.5}},
    {"two_by_two", 2, {4.0, -1.5, -1.5, 1.0}},
    {"three_gram", 3, gram_plus(3, 0.5)},
    {"four_correlations", 4, ar1(4, 0.5)},
    {"four_nearly_singular", 4, ar1(4, 0.995)},
    {"seven_gram", 7, gram_plus(7, 0.1)},
};

// A Ainv = I to rounding relative to the condition number, and Ainv exactly
// symmetric.
TEST(DenseInverse, InvertsFromTheCholeskyFactor) {
  for (const InverseCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const int n = c.n;
    std::vector<double> L(n * n), Ainv(n * n, -7.0), work(n);
    ASSERT_TRUE(mvk::dense::cholesky(c.A.data(), n, L.data()));
    mvk::dense::inverse_from_cholesky(L.data(), n, Ainv.data(), work.data());
    double norm_A = 0.0, norm_inv = 0.0, error = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        EXPECT_EQ(Ainv[i * n + j], Ainv[j * n + i]);
        double s = 0.0;
        for (int k = 0; k < n; ++k) s += c.A[i * n + k] * Ainv[k * n + j];
        error = std::fmax(error, std::fabs(s - (i == j ? 1.0 : 0.0)));
        norm_A = std::fmax(norm_A, std::fabs(c.A[i * n + j]));
        norm_inv = std::fmax(norm_inv, std::fabs(Ainv[i * n + j]));
      }
    EXPECT_LT(error, 1e-13 * n * n * norm_A * norm_inv);
  }
}

}  // namespace
