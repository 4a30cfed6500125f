// The compact covariates: which columns each response keeps and owns, and
// every product against the same product over the dense blocks X_i.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "sampler/gibbs/compact_design.h"
#include "support/stacked_data.h"

namespace {

enum class kind { response_specific, shared, mixed, repeated };

// n subjects, p responses, k columns of the given kind. Shared: every
// column in every row, the rows differing; repeated: one row repeated p
// times (one outcome measured p times, here with five columns); mixed: an intercept per response,
// one slope shared by all, and a column that is zero everywhere. Some
// covariate values are exactly 0 (they stay in the pattern of their column).
morvak_test::stacked_data design(kind what, int n, int p, int& k) {
  k = what == kind::response_specific ? 2 * p
      : what == kind::mixed            ? p + 2
      : what == kind::repeated         ? 5
                                       : 3;
  morvak_test::stacked_data d(n, p, k);
  for (int i = 0; i < n; ++i) {
    const double x = i % 4 == 1 ? 0.0 : std::sin(1.3 * i + 0.2);
    for (int j = 0; j < p; ++j) {
      if (what == kind::response_specific) {
        d.x(i, j, 2 * j) = 1.0;
        d.x(i, j, 2 * j + 1) = x * (j + 1);
      } else if (what == kind::shared || what == kind::repeated) {
        d.x(i, j, 0) = 1.0;
        d.x(i, j, 1) = x;
        d.x(i, j, 2) = std::cos(0.7 * i - (what == kind::shared ? j : 0));
        if (what == kind::repeated) {
          // five values per subject: a chunk of four and one more
          d.x(i, j, 3) = x * x;
          d.x(i, j, 4) = std::sin(0.3 * i);
        }
      } else {
        d.x(i, j, j) = 1.0;
        d.x(i, j, p) = x + 0.1 * j;
      }
    }
  }
  return d;
}

struct design_case {
  kind what;
  int p;
  int width;                // values kept per subject
  bool owned;               // every used column belongs to one response
  bool common;              // one row per subject stored
  std::vector<int> owner;   // of each column
};

void PrintTo(const design_case& c, std::ostream* os) {
  *os << (c.what == kind::response_specific ? "response-specific"
          : c.what == kind::shared          ? "shared"
          : c.what == kind::repeated        ? "repeated"
                                            : "mixed")
      << ", p = " << c.p;
}

class CompactDesign : public ::testing::TestWithParam<design_case> {};

TEST_P(CompactDesign, KeepsThePatternAndFormsTheDenseProducts) {
  const design_case c = GetParam();
  const int n = 9;
  int k = 0;
  morvak_test::stacked_data d = design(c.what, n, c.p, k);
  const mvk::compact_design cd(d.X.data(), static_cast<std::size_t>(n) * c.p, n, c.p, k);
  EXPECT_EQ(cd.width(), c.width);
  EXPECT_EQ(cd.responses_own_their_columns(), c.owned);
  EXPECT_EQ(cd.common_rows(), c.common);
  for (int col = 0; col < k; ++col) EXPECT_EQ(cd.owner(col), c.owner[col]) << col;

  std::vector<double> beta(k), K(c.p * c.p);
  for (int col = 0; col < k; ++col) beta[col] = 0.3 * col - 0.5;
  for (int a = 0; a < c.p; ++a)
    for (int b = 0; b < c.p; ++b) K[a * c.p + b] = a == b ? 1.5 : 0.2 / (1 + a + b);
  std::vector<double> g(k, 0.0), G(cd.gram_size(), 0.0), A(k * k, 0.0);
  std::vector<double> H(c.p * cd.width(), 0.0);
  std::vector<double> want_g(k, 0.0), want_A(k * k, 0.0);
  std::vector<double> mu(c.p), v(c.p), u(c.p);
  for (int i = 0; i < n; ++i) {
    const double w = 0.5 + 0.1 * i;
    cd.mean(i, beta.data(), mu.data());
    for (int j = 0; j < c.p; ++j) {
      double want = 0.0;
      for (int col = 0; col < k; ++col) want += d.x(i, j, col) * beta[col];
      EXPECT_NEAR(mu[j], want, 1e-14) << i << "," << j;
      v[j] = std::cos(i + 2.0 * j);
    }
    // X_i' K (w v) through the cross products of u = w v.
    for (int j = 0; j < c.p; ++j) u[j] = w * v[j];
    cd.products().add_cross(i, u.data(), H.data());
    cd.add_gram(i, w, G.data());
    for (int col = 0; col < k; ++col)
      for (int j = 0; j < c.p; ++j) {
        for (int l = 0; l < c.p; ++l)
          want_g[col] += w * d.x(i, j, col) * K[j * c.p + l] * v[l];
        for (int e = 0; e < k; ++e)
          for (int l = 0; l < c.p; ++l)
            want_A[col * k + e] += w * d.x(i, j, col) * K[j * c.p + l] * d.x(i, l, e);
      }
  }
  cd.add_transpose_times(H.data(), K.data(), g.data());
  cd.add_precision(G.data(), K.data(), A.data());
  for (int col = 0; col < k; ++col) EXPECT_NEAR(g[col], want_g[col], 1e-13) << col;
  for (int e = 0; e < k * k; ++e) EXPECT_NEAR(A[e], want_A[e], 1e-12) << e;
}

INSTANTIATE_TEST_SUITE_P(
    Designs, CompactDesign,
    ::testing::Values(
        design_case{kind::response_specific, 3, 6, true, false, {0, 0, 1, 1, 2, 2}},
        design_case{kind::shared, 4, 12, false, false, {-1, -1, -1}},
        design_case{kind::repeated, 4, 5, false, true, {-1, -1, -1, -1, -1}},
        // the intercepts are owned, the slope shared, the last column unused
        design_case{kind::mixed, 3, 6, false, false, {0, 1, 2, -1, -1}}));

TEST(CompactDesign, ReadsAnArrayWithMoreRowsAndKnowsTheLargestValue) {
  // X_rows larger than n p: the rows beyond are never read.
  const int n = 3, p = 2, k = 2;
  std::vector<double> X(2 * 8, 99.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < p; ++j) {
      X[0 * 8 + i * p + j] = j == 0 ? 1.0 : 0.0;
      X[1 * 8 + i * p + j] = j == 1 ? -2.5 * (i + 1) : 0.0;
    }
  const mvk::compact_design cd(X.data(), 8, n, p, k);
  EXPECT_EQ(cd.width(), 2);
  EXPECT_TRUE(cd.responses_own_their_columns());
  EXPECT_EQ(cd.largest(), 7.5);
  EXPECT_EQ(cd.values(2)[1], -7.5);
}

}  // namespace

namespace {

// The products of the sweep with p fixed at compile time against the same
// products with p taken at run time, over the stored widths m = 1 to 10
// (the fixed-width forms and the chunked loop with its remainder): equal to
// the bit, since each form computes every value by the same operations.
template <int P>
void expect_fixed_products_match(bool common) {
  SCOPED_TRACE(::testing::Message() << "p = " << P << (common ? ", common rows" : ""));
  for (int m = 1; m <= 10; ++m) {
    SCOPED_TRACE(::testing::Message() << "m = " << m);
    const int n = 3;
    std::vector<int> first(P + 1), column(m);
    for (int j = 0; j <= P; ++j) first[j] = common ? 0 : (m * j) / P;
    for (int e = 0; e < m; ++e) column[e] = e;
    std::vector<double> value(n * m), coef(m), u(P);
    for (int e = 0; e < n * m; ++e) value[e] = std::sin(0.37 * e + 0.1) * (1.0 + e % 3);
    for (int e = 0; e < m; ++e) coef[e] = std::cos(0.9 * e) - 0.25;
    for (int a = 0; a < P; ++a) u[a] = 0.5 - 0.3 * a + 0.01 * a * a;
    const mvk::compact_design::view X{P, m, common, first.data(), column.data(), value.data()};
    std::vector<double> H_fixed(P * m), H_general(P * m);
    for (int e = 0; e < P * m; ++e) H_fixed[e] = H_general[e] = 0.1 * e - 1.0;
    for (int i = 0; i < n; ++i) {
      std::vector<double> mu_fixed(P, -7.0), mu_general(P, -7.0);
      X.mean<P>(i, coef.data(), mu_fixed.data());
      X.mean(i, coef.data(), mu_general.data());
      for (int j = 0; j < P; ++j) EXPECT_EQ(mu_fixed[j], mu_general[j]) << "mean " << j;
      X.add_cross<P>(i, u.data(), H_fixed.data());
      X.add_cross(i, u.data(), H_general.data());
    }
    for (int e = 0; e < P * m; ++e) EXPECT_EQ(H_fixed[e], H_general[e]) << "H " << e;
  }
}

TEST(CompactDesign, FixedResponseCountsGiveTheBitsOfTheGeneralProducts) {
  for (bool common : {false, true}) {
    expect_fixed_products_match<2>(common);
    expect_fixed_products_match<3>(common);
    expect_fixed_products_match<4>(common);
    expect_fixed_products_match<5>(common);
    expect_fixed_products_match<6>(common);
  }
}

}  // namespace
