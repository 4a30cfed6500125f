// The sums of the latent data as the moves that rescale them update them,
// against the same sums formed again from the rescaled subjects: with the
// means rescaled along (S' = A S A) and with the means fixed (S' and M' from
// S, M and G), for every response, one response and a pair.
#include <gtest/gtest.h>

#include <vector>

#include "library/mersenne.h"
#include "sampler/gibbs/latent_sums.h"

namespace {

constexpr int n = 7, p = 4;

// Latent values Z, means mu and weights w of seven subjects.
struct subjects {
  std::vector<double> z, mu, w;
  subjects() : z(n * p), mu(n * p), w(n) {
    ZEVUVU::mersenne gen;
    gen.initialize(2027);
    for (int e = 0; e < n * p; ++e) {
      z[e] = gen.rnorm1();
      mu[e] = 0.5 * gen.rnorm1();
    }
    for (int i = 0; i < n; ++i) w[i] = 0.5 + gen.runif();
  }
  // S, M and G of these subjects, with Z's column u times factor[u] and
  // the means times factor[u] too where `means_along`.
  void sums(const std::vector<double>& factor, bool means_along, std::vector<double>& S,
            std::vector<double>& M, std::vector<double>& G) const {
    S.assign(p * p, 0.0);
    M.assign(p * p, 0.0);
    G.assign(p * p, 0.0);
    for (int i = 0; i < n; ++i) {
      double e[p], m[p];
      for (int u = 0; u < p; ++u) {
        m[u] = mu[i * p + u] * (means_along ? factor[u] : 1.0);
        e[u] = z[i * p + u] * factor[u] - m[u];
      }
      for (int a = 0; a < p; ++a)
        for (int b = 0; b < p; ++b) {
          S[a * p + b] += w[i] * e[a] * e[b];
          M[a * p + b] += w[i] * e[a] * m[b];
          G[a * p + b] += w[i] * m[a] * m[b];
        }
    }
  }
};

void expect_equal(const std::vector<double>& got, const std::vector<double>& want,
                  const char* what) {
  for (int e = 0; e < p * p; ++e) EXPECT_NEAR(got[e], want[e], 1e-12) << what << ", entry " << e;
}

TEST(LatentSums, RescalingAgreesWithTheSumsOfTheRescaledSubjects) {
  const subjects d;
  const std::vector<double> ones(p, 1.0), all = {1.3, 0.7, 1.1, 0.9};
  std::vector<double> one_response = ones;
  one_response[2] = 1.4;
  struct { const char* what; bool fixed_means; int response; const std::vector<double>* factor; }
  cases[] = {{"scale", false, -1, &all},
             {"scale_response", false, 2, &one_response},
             {"shift", true, -1, &all},
             {"shift_response", true, 2, &one_response}};
  for (const auto& c : cases) {
    std::vector<double> S, M, G, S_want, M_want, G_want;
    d.sums(ones, false, S, M, G);
    const mvk::latent_sums sums{S.data(), M.data(), G.data(), p};
    if (!c.fixed_means) {
      if (c.response < 0) sums.scale(c.factor->data());
      else sums.scale_response(c.response, (*c.factor)[c.response]);
    } else {
      if (c.response < 0) sums.shift(c.factor->data());
      else sums.shift_response(c.response, (*c.factor)[c.response]);
    }
    d.sums(*c.factor, !c.fixed_means, S_want, M_want, G_want);
    expect_equal(S, S_want, c.what);
    if (c.fixed_means) expect_equal(M, M_want, c.what);
  }
}

TEST(LatentSums, PairTermsMoveTheSumsAsRescalingThePairDoes) {
  // Responses 1 and 3 times kappa = 1 + eps with the means fixed, through
  // the pair's terms, at compile-time and run-time indices alike.
  const subjects d;
  const double eps = 0.35;
  std::vector<double> factor(p, 1.0);
  factor[1] = factor[3] = 1.0 + eps;
  std::vector<double> S_want, M_want, G_want;
  d.sums(factor, false, S_want, M_want, G_want);
  for (bool fixed : {false, true}) {
    std::vector<double> S, M, G, terms(2 * p + 3);
    d.sums(std::vector<double>(p, 1.0), false, S, M, G);
    const mvk::latent_sums sums{S.data(), M.data(), G.data(), p};
    if (fixed) {
      sums.pair_terms<p, 1, 3>(1, 3, terms.data());
      sums.add_pair_terms<p, 1, 3>(1, 3, eps, terms.data());
      sums.shift_pair_means<p, 1, 3>(1, 3, 1.0 + eps, eps);
    } else {
      sums.pair_terms<0, -1, -1>(1, 3, terms.data());
      sums.add_pair_terms<0, -1, -1>(1, 3, eps, terms.data());
      sums.shift_pair_means<0, -1, -1>(1, 3, 1.0 + eps, eps);
    }
    expect_equal(S, S_want, fixed ? "pair, fixed indices" : "pair, run-time indices");
    expect_equal(M, M_want, fixed ? "pair means, fixed indices" : "pair means, run-time indices");
  }
}

}  // namespace
