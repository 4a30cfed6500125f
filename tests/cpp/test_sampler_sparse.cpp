// The zero-skipping products of the covariate blocks against the dense
// kernels they stand in for, bit for bit: response-specific blocks (one
// nonzero per column, the gathered path), blocks with shared columns, empty
// columns and rows, +0 and -0 entries (the general path), and the tests that
// keep the sparse products away from non-finite values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "library/ide.h"
#include "library/matrix.h"
#include "sampler/metropolis/beta_update.h"
#include "sampler/shared/kernels.h"
#include "sampler/metropolis/sparse_design.h"
#include "support/ulps.h"

namespace {

using ZEVUVU::Matrix;

using morvak_test::same_bits;

// A correlation matrix with unequal off-diagonal entries, and its inverse.
Matrix<double> correlation(int p) {
  Matrix<double> R(p, p, true, 0.0);
  for (int a = 0; a < p; ++a)
    for (int b = 0; b < p; ++b)
      R(a, b) = a == b ? 1.0 : 0.3 * std::cos(1.0 + a + 2.0 * b + a * b);
  for (int a = 0; a < p; ++a)
    for (int b = a + 1; b < p; ++b) R(b, a) = R(a, b);
  return R;
}

// Block i of a design of the given kind (p x k).
enum class kind { response_specific, shared_slope, mixed };

Matrix<double> block(kind what, int i, int p, int k) {
  Matrix<double> X(p, k, true, 0.0);
  const double x = i % 4 == 1 ? 0.0 : i % 4 == 3 ? -0.0 : std::sin(0.7 * i + 0.2);
  for (int j = 0; j < p; ++j) {
    switch (what) {
      case kind::response_specific:  // k = 2p
        X(j, 2 * j) = 1.0;
        X(j, 2 * j + 1) = x;
        break;
      case kind::shared_slope:  // k = p + 1
        X(j, j) = 1.0;
        X(j, p) = (i + j) % 3 == 0 ? -0.0 : std::cos(0.4 * i + j);
        break;
      case kind::mixed:  // k = p + 2: a dense column, an empty one
        X(j, 0) = 0.5 + 0.1 * j - 0.05 * i;
        if (j + 1 < k - 1) X(j, j + 1) = i % 2 == 0 ? -1.5 : 0.0;
        break;
    }
  }
  if (i % 5 == 2)
    for (int c = 0; c < k; ++c) X(0, c) = c % 2 == 0 ? 0.0 : -0.0;  // empty row
  return X;
}

struct sparse_case {
  kind what;
  int p, k;
};

class SparseProducts : public ::testing::TestWithParam<sparse_case> {};

TEST_P(SparseProducts, AreTheDenseProductsBitForBit) {
  const sparse_case c = GetParam();
  const int n = 23;
  std::vector<Matrix<double>> X;
  for (int i = 0; i < n; ++i) X.push_back(block(c.what, i, c.p, c.k));
  const mvk::sparse_design design(X.data(), n, c.p, c.k);
  ASSERT_TRUE(design.finite());
  const Matrix<double> Rinv = ZEVUVU::invpd(correlation(c.p));
  ASSERT_TRUE(design.usable_with(Rinv));

  Matrix<double> beta(c.k, 1, true, 0.0);
  for (int l = 0; l < c.k; ++l) beta[l] = 0.8 - 0.35 * l;
  beta[c.k - 1] = -0.0;

  std::vector<double> gathered;
  design.gather(Rinv, gathered);
  Matrix<double> A_dense(c.k, c.k, true, 0.0), a_dense(c.k, 1, true, 0.0);
  Matrix<double> A_sparse(c.k, c.k, true, 0.0), a_sparse(c.k, 1, true, 0.0);
  mvk::beta_workspace ws(c.p, c.k);
  std::vector<double> work(static_cast<std::size_t>(c.k) * c.p);
  std::vector<double> want(c.p), got(c.p);
  for (int i = 0; i < n; ++i) {
    mvk::matrix_vector(X[i].data(), c.p, c.k, beta.data(), want.data());
    design.mean(i, beta.data(), got.data());
    for (int r = 0; r < c.p; ++r)
      EXPECT_TRUE(same_bits(got[r], want[r])) << "mean " << i << "," << r;

    Matrix<double> Z(c.p, 1, true, 0.0);
    for (int r = 0; r < c.p; ++r) Z[r] = std::cos(2.1 * i + 0.9 * r);
    if (i == 4) Z[1] = 0.0;
    const double lambda = i % 3 == 0 ? 2.3885344 : 0.5 + 0.07 * i;
    mvk::accumulate_beta_terms(X[i], Z, Rinv, lambda, A_dense, a_dense, ws);
    design.accumulate(i, Rinv.data(), gathered, Z.data(), lambda,
                      A_sparse.data(), a_sparse.data(), work.data());
  }
  for (int e = 0; e < c.k * c.k; ++e)
    EXPECT_TRUE(same_bits(A_sparse[e], A_dense[e])) << "A " << e;
  for (int e = 0; e < c.k; ++e)
    EXPECT_TRUE(same_bits(a_sparse[e], a_dense[e])) << "a " << e;
}

INSTANTIATE_TEST_SUITE_P(
    Designs, SparseProducts,
    ::testing::Values(sparse_case{kind::response_specific, 2, 4},
                      sparse_case{kind::response_specific, 3, 6},
                      sparse_case{kind::response_specific, 4, 8},
                      sparse_case{kind::response_specific, 5, 10},
                      sparse_case{kind::response_specific, 6, 12},
                      sparse_case{kind::shared_slope, 3, 4},
                      sparse_case{kind::shared_slope, 6, 7},
                      sparse_case{kind::mixed, 3, 5},
                      sparse_case{kind::mixed, 4, 6}));

// The accumulation over the blocks X (p x k each) with weight lambda and
// latent values Z[i][r] = latent(i, r), by the dense kernel and by the
// sparse products.
struct both_sums {
  Matrix<double> A_dense, a_dense, A_sparse, a_sparse;
  bool usable = false;  // whether the sparse products apply to this R^-1
};

template <typename Latent>
both_sums accumulate_both(const std::vector<Matrix<double>>& X, int p, int k,
                          double lambda, Latent latent) {
  const int n = static_cast<int>(X.size());
  const mvk::sparse_design design(X.data(), n, p, k);
  const Matrix<double> Rinv = ZEVUVU::invpd(correlation(p));
  both_sums out{Matrix<double>(k, k, true, 0.0), Matrix<double>(k, 1, true, 0.0),
                Matrix<double>(k, k, true, 0.0), Matrix<double>(k, 1, true, 0.0)};
  out.usable = design.usable_with(Rinv);
  std::vector<double> gathered;
  design.gather(Rinv, gathered);
  mvk::beta_workspace ws(p, k);
  std::vector<double> work(k * p);
  for (int i = 0; i < n; ++i) {
    Matrix<double> Z(p, 1, true, 0.0);
    for (int r = 0; r < p; ++r) Z[r] = latent(i, r);
    mvk::accumulate_beta_terms(X[i], Z, Rinv, lambda, out.A_dense, out.a_dense, ws);
    design.accumulate(i, Rinv.data(), gathered, Z.data(), lambda,
                      out.A_sparse.data(), out.a_sparse.data(), work.data());
  }
  return out;
}

void expect_same_sums(const both_sums& s) {
  for (int e = 0; e < s.A_dense.size(); ++e)
    EXPECT_TRUE(same_bits(s.A_sparse[e], s.A_dense[e])) << "A " << e;
  for (int e = 0; e < s.a_dense.size(); ++e)
    EXPECT_TRUE(same_bits(s.a_sparse[e], s.a_dense[e])) << "a " << e;
}

TEST(SparseProducts, ManyRowPatternsFallBackToTheGeneralPath) {
  // Every subject its own row pattern (one nonzero per column, rows
  // permuted): beyond the patterns the gathered path keeps, the general path
  // must give the same bits.
  const int n = 60, p = 4, k = 4;
  std::vector<Matrix<double>> X;
  for (int i = 0; i < n; ++i) {
    Matrix<double> Xi(p, k, true, 0.0);
    for (int c = 0; c < k; ++c) Xi((c + i + c * i / 7) % p, c) = 1.0 + 0.1 * i - 0.3 * c;
    X.push_back(Xi);
  }
  const both_sums sums = accumulate_both(
      X, p, k, 1.7, [](int i, int r) { return std::sin(1.3 * i - r); });
  expect_same_sums(sums);
}

TEST(SparseProducts, OverflowOfAKeptTermMatchesTheDenseSums) {
  // Slopes of 1e200: X' R^-1 stays finite (so the sparse products apply) but
  // (X' R^-1) X overflows to infinity, in the sparse and the dense sums alike.
  const int p = 3, k = 6, n = 4;
  std::vector<Matrix<double>> X;
  for (int i = 0; i < n; ++i) {
    Matrix<double> Xi = block(kind::response_specific, i, p, k);
    if (i % 2 == 0) Xi(1, 3) = i == 0 ? 1e200 : -1e200;
    X.push_back(Xi);
  }
  const both_sums sums = accumulate_both(
      X, p, k, 1.3, [](int i, int r) { return 0.5 - 0.25 * r + i; });
  ASSERT_TRUE(sums.usable);
  EXPECT_TRUE(std::isinf(sums.A_dense(3, 3)));
  expect_same_sums(sums);
}

TEST(SparseProducts, AreRefusedWhereAZeroCouldMeetAnInfinity) {
  const double inf = std::numeric_limits<double>::infinity();
  const int p = 2, k = 4;
  std::vector<Matrix<double>> X(1, Matrix<double>(p, k, true, 0.0));
  X[0](0, 0) = 1.0;
  X[0](1, 2) = 1e308;
  const Matrix<double> Rinv = ZEVUVU::invpd(correlation(p));
  // X' R^-1 can overflow: 0 * inf would be NaN in the dense sums.
  EXPECT_FALSE(mvk::sparse_design(X.data(), 1, p, k).usable_with(Rinv));
  X[0](1, 2) = 1e3;
  EXPECT_TRUE(mvk::sparse_design(X.data(), 1, p, k).usable_with(Rinv));
  Matrix<double> bad = Rinv;
  bad(0, 1) = inf;
  EXPECT_FALSE(mvk::sparse_design(X.data(), 1, p, k).usable_with(bad));
  bad(0, 1) = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(mvk::sparse_design(X.data(), 1, p, k).usable_with(bad));
  for (const double v : {inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
    X[0](1, 3) = v;
    const mvk::sparse_design design(X.data(), 1, p, k);
    EXPECT_FALSE(design.finite()) << v;
    EXPECT_FALSE(design.usable_with(Rinv)) << v;
  }
}

}  // namespace
