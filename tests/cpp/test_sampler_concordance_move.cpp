// The concordance moves: the projections of a pair's terms that evaluate
// the move's density, against one_correlation::project of the full
// matrices; and the sums the moves keep per response pattern, against the
// sums of the latent data rescaled by the factors the moves record.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "library/lecuyer.h"
#include "sampler/gibbs/concordance_move.h"
#include "sampler/gibbs/correlation_conditional.h"
#include "sampler/gibbs/response_patterns.h"

namespace {

struct pair_case {
  int p, j, l;
};

class PairTerms : public ::testing::TestWithParam<pair_case> {};

// An AR(1) correlation matrix (positive definite) and a prior.
std::vector<double> ar1(int p, double rho) {
  std::vector<double> R(p * p);
  for (int a = 0; a < p; ++a)
    for (int b = 0; b < p; ++b) R[a * p + b] = std::pow(rho, std::abs(a - b));
  return R;
}

TEST_P(PairTerms, ProjectAsTheFullMatrices) {
  const pair_case c = GetParam();
  const int p = c.p, j = c.j, l = c.l;
  const std::vector<double> R = ar1(p, 0.45);
  std::vector<double> S(p * p);
  for (int a = 0; a < p; ++a)
    for (int b = 0; b < p; ++b) S[a * p + b] = (a == b ? 50.0 : 0.0) + 3.0 * std::cos(a + b);
  mvk::correlation_prior prior;
  prior.p = p;
  prior.r0.assign(p * (p - 1) / 2, 0.0);
  prior.R0.assign(prior.r0.size() * prior.r0.size(), 0.0);
  mvk::correlation_workspace ws(p);
  const mvk::one_correlation f(R.data(), j, l, S.data(), 100.0, prior, ws);
  ASSERT_TRUE(f.valid());

  // P: symmetric, rows and columns j and l only, every value distinct; Q:
  // the block {j, l} only.
  std::vector<double> rows(2 * p), P(p * p, 0.0), Q(p * p, 0.0);
  for (int h = 0; h < 2; ++h)
    for (int v = 0; v < p; ++v) rows[h * p + v] = std::sin(1.0 + 0.7 * v + 2.3 * h);
  rows[p + j] = rows[l];  // P_lj = P_jl
  for (int h = 0; h < 2; ++h) {
    const int u = h == 0 ? j : l;
    for (int v = 0; v < p; ++v) P[u * p + v] = P[v * p + u] = rows[h * p + v];
  }
  const double q[3] = {1.7, -0.4, 2.9};
  Q[j * p + j] = q[0];
  Q[j * p + l] = Q[l * p + j] = q[1];
  Q[l * p + l] = q[2];

  const mvk::one_correlation::block want_p = f.project(P.data(), ws);
  const mvk::one_correlation::block want_q = f.project(Q.data(), ws);
  const mvk::one_correlation::block got_p =
      mvk::project_linear_terms(ws.K.data(), p, j, l, rows.data());
  const mvk::one_correlation::block got_q =
      mvk::project_square_terms(ws.K.data(), p, j, l, q);
  const double tol = 1e-12;
  EXPECT_NEAR(got_p.trace, want_p.trace, tol);
  EXPECT_NEAR(got_p.n11, want_p.n11, tol);
  EXPECT_NEAR(got_p.n12, want_p.n12, tol);
  EXPECT_NEAR(got_p.n22, want_p.n22, tol);
  EXPECT_NEAR(got_q.trace, want_q.trace, tol);
  EXPECT_NEAR(got_q.n11, want_q.n11, tol);
  EXPECT_NEAR(got_q.n12, want_q.n12, tol);
  EXPECT_NEAR(got_q.n22, want_q.n22, tol);
}

// Neighbours and distant pairs, the first and the last response, p = 2 (the
// pair is all of R) and larger.
INSTANTIATE_TEST_SUITE_P(Pairs, PairTerms,
                         ::testing::Values(pair_case{2, 0, 1}, pair_case{4, 1, 2},
                                           pair_case{4, 0, 3}, pair_case{5, 2, 4}));

// Subjects with p responses (some missing), latent values signed by them,
// means, weights and two covariate values each.
struct latent_fixture {
  int n, p, m = 2;
  std::vector<mvk::response_value> y;
  std::vector<double> z, mean, w, x;
  latent_fixture(int n_, int p_) : n(n_), p(p_) {
    ZEVUVU::lecuyer g("concordance fixture");
    for (int i = 0; i < n; ++i) {
      w.push_back(0.5 + g.runif());
      for (int c = 0; c < m; ++c) x.push_back(c == 0 ? 1.0 : g.rnorm1());
      for (int j = 0; j < p; ++j) {
        const double u = g.runif();
        const auto v = u < 0.45 ? mvk::response_value::one
                       : u < 0.93 ? mvk::response_value::zero : mvk::response_value::missing;
        y.push_back(v);
        const double size = std::fabs(g.rnorm1()) + 0.05;
        z.push_back(v == mvk::response_value::zero ? -size : v == mvk::response_value::one ? size : g.rnorm1());
        mean.push_back(0.3 * j - 0.2 + 0.1 * g.rnorm1());
      }
    }
  }
  // The sums of each pattern's subjects with the latent values times
  // factor (p per pattern; nullptr: 1).
  mvk::pattern_sums sums(const mvk::response_patterns& patterns, const double* factor) const {
    mvk::pattern_sums out(patterns.count(), p, m);
    for (int i = 0; i < n; ++i) {
      const int s = patterns.of(i);
      double* S = out.S_of(s);
      double* M = out.M_of(s);
      double* G = out.G_of(s);
      double* H = out.H_of(s);
      std::vector<double> zi(p), e(p);
      for (int j = 0; j < p; ++j) {
        zi[j] = z[i * p + j] * (factor != nullptr ? factor[s * p + j] : 1.0);
        e[j] = zi[j] - mean[i * p + j];
      }
      for (int a = 0; a < p; ++a) {
        for (int b = 0; b < p; ++b) {
          S[a * p + b] += w[i] * e[a] * e[b];
          M[a * p + b] += w[i] * e[a] * mean[i * p + b];
          G[a * p + b] += w[i] * mean[i * p + a] * mean[i * p + b];
        }
        for (int c = 0; c < m; ++c) H[a * m + c] += w[i] * zi[a] * x[i * m + c];
      }
    }
    return out;
  }
};

// p = 3 runs the moves with the pairs fixed at compile time, p = 7 with
// everything taken at run time.
class ConcordanceMoves : public ::testing::TestWithParam<int> {};

TEST_P(ConcordanceMoves, KeepEachPatternsSumsThoseOfItsRescaledLatentData) {
  const latent_fixture d(60, GetParam());
  const mvk::response_patterns patterns(d.y.data(), d.n, d.p);
  mvk::pattern_sums sums = d.sums(patterns, nullptr);
  const mvk::pattern_sums before = sums;
  const int p = d.p;
  std::vector<double> S(p * p, 0.0);
  for (int s = 0; s < sums.patterns; ++s)
    for (int e = 0; e < p * p; ++e) S[e] += sums.S_of(s)[e];
  std::vector<double> R = ar1(p, 0.3);
  const std::vector<double> R_before = R;
  mvk::correlation_prior prior;
  prior.p = p;
  const int pairs = p * (p - 1) / 2;
  prior.r0.assign(pairs, 0.0);
  prior.R0.assign(pairs * pairs, 0.0);
  for (int e = 0; e < pairs; ++e) prior.R0[e * pairs + e] = 0.1;
  mvk::concordance_workspace ws(p, patterns);
  ZEVUVU::lecuyer gen("concordance moves");
  mvk::concordance_moves(R.data(), S.data(), sums, d.n, prior, gen, ws);

  int moved = 0;
  for (int e = 0; e < p * p; ++e) moved += R[e] != R_before[e];
  EXPECT_GT(moved, 0) << "no correlation moved";
  mvk::pattern_sums want = d.sums(patterns, sums.scale.data());
  std::vector<double> total(p * p, 0.0);
  for (int s = 0; s < sums.patterns; ++s) {
    for (int e = 0; e < p * p; ++e) {
      const double scale = 1.0 + std::fabs(want.S_of(s)[e]);
      EXPECT_NEAR(sums.S_of(s)[e], want.S_of(s)[e], 1e-11 * scale) << "S, pattern " << s;
      EXPECT_NEAR(sums.M_of(s)[e], want.M_of(s)[e], 1e-11 * scale) << "M, pattern " << s;
      EXPECT_EQ(sums.G_of(s)[e], before.G[s * p * p + e]) << "G, pattern " << s;
      total[e] += want.S_of(s)[e];
    }
    // The cross products stay as they were; with the factors they give
    // those of the rescaled latent data.
    for (int a = 0; a < p; ++a)
      for (int c = 0; c < d.m; ++c) {
        const double h = sums.H_of(s)[a * d.m + c];
        EXPECT_EQ(h, before.H[(s * p + a) * d.m + c]);
        EXPECT_NEAR(sums.scale_of(s)[a] * h, want.H_of(s)[a * d.m + c], 1e-11 * (1.0 + std::fabs(h)));
      }
  }
  for (int e = 0; e < p * p; ++e) EXPECT_NEAR(S[e], total[e], 1e-10 * (1.0 + std::fabs(total[e])));
}

TEST_P(ConcordanceMoves, GroupEachPairsPatternsByTheirAnswers) {
  const latent_fixture d(60, GetParam());
  const mvk::response_patterns patterns(d.y.data(), d.n, d.p);
  const mvk::concordance_workspace ws(d.p, patterns);
  int q = 0;
  for (int j = 0; j < d.p; ++j)
    for (int l = j + 1; l < d.p; ++l, ++q) {
      std::vector<int> want[2];
      double subjects[2] = {0.0, 0.0};
      for (int s = 0; s < patterns.count(); ++s) {
        const auto a = patterns.response(s, j), b = patterns.response(s, l);
        if (a == mvk::response_value::missing || b == mvk::response_value::missing) continue;
        want[a == b ? 0 : 1].push_back(s);
        subjects[a == b ? 0 : 1] += patterns.subjects(s);
      }
      for (int h = 0; h < 2; ++h) {
        const auto group = ws.members(q, h);
        EXPECT_EQ(std::vector<int>(group.begin(), group.end()), want[h]) << "pair " << j << "," << l << " group " << h;
        EXPECT_EQ(ws.subjects[2 * q + h], subjects[h]) << "pair " << j << "," << l << " group " << h;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(ResponseCounts, ConcordanceMoves, ::testing::Values(3, 7));

}  // namespace
