// Pins the random stream of whole fits.
//
// A plain transcription of the sampler with the library's matrix operators
// (every product, transpose and temporary written out, as slow as it is
// clear) serves as the reference: the optimised driver must reproduce its
// draws, latent vectors and weights bit for bit, for both links, one and
// several coefficients, two to six responses, dense designs and the
// block-sparse designs of response-specific coefficients (with covariate
// values of +0 and -0, empty columns and empty rows), and missing responses.
// Two small fits are also pinned to exact values, so a change of the stream
// shows up even if both versions changed together.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <vector>

#include "library/add.h"
#include "library/distributions.h"
#include "library/ide.h"
#include "library/la.h"
#include "library/matrix.h"
#include "library/mersenne.h"
#include "sampler/metropolis/driver.h"
#include "sampler/metropolis/latent_update.h"
#include "support/capturing_console.h"
#include "support/fit_fixture.h"

namespace {

using ZEVUVU::Matrix;

// The pieces of the correlation target, written with matrix operators.
void reference_logp(const Matrix<double>& R, const mvk::fit_state& s,
                    double m, double c, double& eigen, double& target) {
  const int p = R.rows();
  const double a = m / (1.4142135623730951 * c);
  eigen = std::log(ZEVUVU::pnorm(a, 0.0, 1.0) - ZEVUVU::pnorm(-a, 0.0, 1.0));
  const Matrix<double> e0 = ZEVUVU::UNIK(R) - ZEVUVU::UNIK(s.r0);
  const double q = -0.5 * ((ZEVUVU::t(e0) * s.R0) * e0)[0];
  const Matrix<double> Rinv = ZEVUVU::invpd(R);
  const double ld = std::log(std::fabs(~R));
  double sum = 0.0;
  for (int i = 0; i < s.n; ++i) {
    const Matrix<double> P = (s.lambda[i] / 2.3885344) * Rinv;
    const Matrix<double> e = s.Z[i] - s.X[i] * s.beta;
    double h = p * std::log(2.3885344 / s.lambda[i]) + ld;
    h = h + ((ZEVUVU::t(e) * P) * e)[0];
    sum = sum - h;
  }
  target = q + 0.5 * sum;
}

bool reference_step(mvk::fit_state& s, double c, ZEVUVU::rng& gen) {
  const int p = s.p;
  const Matrix<double> u = gen.rnorm(p * (p - 1) / 2, 1, 0.0, 1.0);
  Matrix<double> ev(p, 1, true, 0.0);
  Matrix<double> V = ZEVUVU::eye<double>(p);
  ZEVUVU::JACOBI(s.R, ev, V);
  const double mR = ZEVUVU::min(ev);
  const double d = gen.rtnorm(0.0, c * c, mR / -1.4142135623730951,
                              mR / 1.4142135623730951);
  Matrix<double> D = 0.0 * ZEVUVU::eye<double>(p);
  const double w = (ZEVUVU::t(u) * u)[0];
  int idx = -1;
  for (int a = 0; a < p - 1; ++a)
    for (int b = a + 1; b < p; ++b) {
      ++idx;
      D(a, b) = (d * u[idx]) / std::sqrt(w);
      D(b, a) = D(a, b);
    }
  const Matrix<double> Rc = s.R + D;
  Matrix<double> evc(p, 1, true, 0.0);
  Matrix<double> Vc = ZEVUVU::eye<double>(p);
  ZEVUVU::JACOBI(Rc, evc, Vc);
  const double mC = ZEVUVU::min(evc);
  if (!ZEVUVU::ispd(Rc)) return false;
  double alpha = 0.0;
  if (std::fabs(d) <= mC / 1.4142135623730951) {
    double o0, t0, o1, t1;
    reference_logp(s.R, s, mR, c, o0, t0);
    reference_logp(Rc, s, mC, c, o1, t1);
    const double lr = (t1 - t0) + (o0 - o1);
    if (!std::isnan(lr)) alpha = std::exp(lr) < 1.0 ? std::exp(lr) : 1.0;
  }
  const double v = gen.runif();
  if (alpha > v) {
    s.R = Rc;
    return true;
  }
  return false;
}

Matrix<double> reference_fit(mvk::fit_state& s,
                             const mvk::fit_settings& cfg,
                             ZEVUVU::rng& gen, int& accepted) {
  const int n = s.n, p = s.p, k = s.k;
  const int total = cfg.burnin + cfg.mcmc;
  Matrix<double> draws(cfg.mcmc / cfg.thin, k + p * (p - 1) / 2, true, 0.0);
  int stored = 0;
  accepted = 0;
  for (int iter = 0; iter < total; ++iter) {
    const double shape = (p + 7.3) * 0.5;
    Matrix<double> A(k, k, true, 0.0), a(k, 1, true, 0.0);
    const Matrix<double> Rinv = ZEVUVU::invpd(s.R);
    for (int i = 0; i < n; ++i) {
      const Matrix<double> mu = s.X[i] * s.beta;
      const Matrix<double> P = (s.lambda[i] / 2.3885344) * Rinv;
      for (int j = 0; j < p; ++j) {
        double m, v;
        mvk::cndnorm(s.Z[i], mu, P, p, j + 1, m, v);
        if (s.Y[i][j] == 1.0) {
          s.Z[i][j] = gen.rtbnorm_combo(m, v, 0.0, 10);
          if (std::isinf(s.Z[i][j])) s.Z[i][j] = 1.0;
        } else if (s.Y[i][j] == 0.0) {
          s.Z[i][j] = gen.rtanorm_combo(m, v, 0.0, 10);
          if (std::isinf(s.Z[i][j])) s.Z[i][j] = -1.0;
        } else {
          s.Z[i][j] = gen.rnorm(m, std::sqrt(v));
        }
      }
      if (cfg.tlink) {
        const Matrix<double> e = s.Z[i] - s.X[i] * s.beta;
        const double Q = ((ZEVUVU::t(e) * Rinv) * e)[0];
        s.lambda[i] = gen.rgamma(shape, (0.4186667774179848 * Q + 7.3) * 0.5);
      }
      A = A + s.lambda[i] * ((ZEVUVU::t(s.X[i]) * Rinv) * s.X[i]);
      a = a + s.lambda[i] * ((ZEVUVU::t(s.X[i]) * Rinv) * s.Z[i]);
    }
    const Matrix<double> V = ZEVUVU::invpd(s.B0 + 0.4186667774179848 * A);
    const Matrix<double> m = V * (s.B0 * s.b0 + 0.4186667774179848 * a);
    const Matrix<double> z = gen.rnorm(k, 1, 0.0, 1.0);
    const Matrix<double> L = ZEVUVU::cholesky(V);
    s.beta = m + L * z;
    if (reference_step(s, cfg.tune, gen)) ++accepted;
    if (iter >= cfg.burnin && iter % cfg.thin == 0) {
      const Matrix<double> r = ZEVUVU::UNIK(s.R);
      for (int j = 0; j < k; ++j) draws(stored, j) = s.beta[j];
      for (int j = 0; j < r.rows(); ++j) draws(stored, k + j) = r[j];
      ++stored;
    }
  }
  return draws;
}

// Designs of the golden fits.
enum class design {
  dense,              // intercept and cosines in every row (the fixture's)
  response_specific,  // row j: intercept in column 2j, covariate in 2j + 1
  shared_slope,       // row j: intercept in column j, one common slope column
};

// The fixture's state with its covariates replaced by the given design:
// responses follow the new covariates (missing ones stay missing) and the
// latent start values are re-signed to match them; no extra draws.
//  - response_specific (k = 2p): the covariate of subject i is +0 for
//    i % 5 == 2 and -0 for i % 5 == 4, leaving every slope column empty.
//  - shared_slope (k = p + 1): the slope of row j is sin(0.9 i + 1.1 j), +0
//    or -0 now and then, and row 0 of every sixth subject is all zero.
mvk::fit_state make_design_state(int n, int p, design kind, bool tlink,
                                    ZEVUVU::rng& gen, int& k) {
  k = kind == design::dense ? 3 : kind == design::response_specific ? 2 * p
                                                                     : p + 1;
  mvk::fit_state s = morvak_test::make_fit_state(n, p, k, tlink, gen);
  if (kind == design::dense) return s;
  for (int i = 0; i < n; ++i) {
    Matrix<double> Xi(p, k, true, 0.0);
    const double x = i % 5 == 2 ? 0.0 : i % 5 == 4 ? -0.0 : std::cos(1.7 * i + 0.3);
    for (int j = 0; j < p; ++j) {
      if (kind == design::response_specific) {
        Xi(j, 2 * j) = 1.0;
        Xi(j, 2 * j + 1) = x;
      } else {
        const int r = (i + j) % 7;
        Xi(j, j) = 1.0;
        Xi(j, p) = r == 3 ? 0.0 : r == 5 ? -0.0 : std::sin(0.9 * i + 1.1 * j);
        if (j == 0 && i % 6 == 1) {
          Xi(j, j) = 0.0;
          Xi(j, p) = 0.0;
        }
      }
    }
    for (int j = 0; j < p; ++j) {
      double signal = 0.1 * (j % 3) - 0.15;
      for (int l = 0; l < k; ++l) signal += (l % 2 == 0 ? 0.6 : -0.8) * Xi(j, l);
      signal += 0.4 * std::sin(2.3 * i + 1.7 * j);
      if (!std::isnan(s.Y[i][j])) s.Y[i][j] = signal > 0.0 ? 1.0 : 0.0;
      if (s.Y[i][j] == 1.0) s.Z[i][j] = std::fabs(s.Z[i][j]);
      if (s.Y[i][j] == 0.0) s.Z[i][j] = -std::fabs(s.Z[i][j]);
    }
    s.X[i] = Xi;
  }
  return s;
}

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

struct golden_case {
  int n, p;
  design kind;
  bool tlink;
  int burnin, mcmc, thin;
  double tune;
  unsigned long seed;
};

// Each case runs with the zero-skipping products of the covariates (the
// default) and with the dense products forced.
class GoldenFit
    : public ::testing::TestWithParam<std::tuple<golden_case, bool>> {};

TEST_P(GoldenFit, DriverReproducesThePlainTranscriptionBitForBit) {
  const golden_case c = std::get<0>(GetParam());
  mvk::fit_settings cfg =
      morvak_test::fit_settings_of(c.burnin, c.mcmc, c.thin, c.tlink, c.tune);
  cfg.sparse_products = std::get<1>(GetParam());

  int k = 0;
  ZEVUVU::mersenne g1 = morvak_test::twister(c.seed);
  mvk::fit_state s1 = make_design_state(c.n, c.p, c.kind, c.tlink, g1, k);
  ZEVUVU::mersenne g2 = morvak_test::twister(c.seed);
  mvk::fit_state s2 = make_design_state(c.n, c.p, c.kind, c.tlink, g2, k);

  int accepted_reference = 0;
  const Matrix<double> want = reference_fit(s2, cfg, g2, accepted_reference);

  Matrix<double> draws = morvak_test::draw_storage(s1, cfg);
  morvak_test::capturing_console out;
  const mvk::fit_summary got = mvk::run_sampler(s1, cfg, draws, g1, out);

  EXPECT_EQ(got.accepted, accepted_reference);
  EXPECT_GT(got.accepted, 0);
  EXPECT_LT(got.accepted, c.burnin + c.mcmc);
  ASSERT_EQ(draws.size(), want.size());
  for (int e = 0; e < want.size(); ++e)
    EXPECT_TRUE(same_bits(draws[e], want[e])) << e << ": " << draws[e] << " vs " << want[e];
  // The latent vectors and weights the run ends with, bit for bit.
  for (int i = 0; i < c.n; ++i) {
    EXPECT_TRUE(same_bits(s1.lambda[i], s2.lambda[i])) << i;
    for (int j = 0; j < c.p; ++j)
      EXPECT_TRUE(same_bits(s1.Z[i][j], s2.Z[i][j])) << i << "," << j;
  }
  EXPECT_EQ(g1.runif(), g2.runif());  // the streams end at the same place
}

INSTANTIATE_TEST_SUITE_P(
    Fits, GoldenFit,
    ::testing::Combine(::testing::Values(
        golden_case{12, 3, design::dense, false, 5, 8, 2, 0.2, 4357},
        golden_case{12, 3, design::dense, false, 5, 20, 2, 0.2, 4357},
        golden_case{10, 2, design::dense, true, 0, 15, 1, 0.3, 99},
        golden_case{8, 4, design::dense, true, 3, 12, 3, 0.1, 2024},
        golden_case{15, 3, design::dense, false, 0, 10, 5, 0.5, 7},
        golden_case{10, 6, design::dense, false, 2, 20, 1, 0.05, 31},
        golden_case{40, 3, design::response_specific, false, 2, 20, 1, 0.2, 11},
        golden_case{40, 3, design::response_specific, true, 2, 20, 1, 0.2, 12},
        golden_case{30, 6, design::response_specific, false, 0, 24, 2, 0.08, 13},
        golden_case{30, 6, design::response_specific, true, 0, 24, 2, 0.08, 14},
        golden_case{25, 2, design::response_specific, true, 0, 15, 1, 0.3, 15},
        golden_case{25, 3, design::shared_slope, false, 1, 16, 1, 0.2, 16},
        golden_case{25, 4, design::shared_slope, true, 1, 16, 1, 0.15, 17}),
        ::testing::Bool()));

TEST(GoldenFit, SmallProbitFitGivesThePinnedDraws) {
  ZEVUVU::mersenne gen = morvak_test::twister(4357);
  mvk::fit_state s = morvak_test::make_fit_state(12, 3, 2, false, gen);
  const mvk::fit_settings cfg = morvak_test::fit_settings_of(5, 8, 2, false, 0.2);
  Matrix<double> draws = morvak_test::draw_storage(s, cfg);
  ASSERT_EQ(draws.rows(), 4);
  morvak_test::capturing_console out;
  const mvk::fit_summary summary = mvk::run_sampler(s, cfg, draws, gen, out);
  // One row per retained draw: beta_1, beta_2, R(1,2), R(1,3), R(2,3).
  const double pinned[20] = {
      0x1.febfd934a7834p-2, 0x1.eaa567bb3b1bfp+0, -0x1.ea1cc068a62ddp-4, -0x1.f2929f89036dap-3, -0x1.57c8b962f08eep-2,
      0x1.57bb67982a58dp-2, 0x1.fbdd148e52b2p+0, -0x1.dd62164357ecp-4, -0x1.ae5df0df918d4p-5, -0x1.db16b5721489cp-2,
      0x1.2c6ee057418bep-1, 0x1.26ca2f2a81beap+1, -0x1.09304e5a13bddp-3, -0x1.fa1dc4bc1b1adp-5, -0x1.e0e569d9aef51p-2,
      0x1.42d01dd084b1p-1, 0x1.3a6f3575c3cb9p+1, -0x1.1fbe090099298p-5, -0x1.f9afe3ed94eb6p-3, -0x1.84cd4bd7c4981p-2,
  };
  for (int e = 0; e < 20; ++e) EXPECT_EQ(draws[e], pinned[e]) << e;
  if (::testing::Test::HasFailure()) {
    for (int e = 0; e < 20; ++e) std::printf("%a,\n", draws[e]);
  }
  EXPECT_EQ(summary.stored, 4);
}


// Block-sparse designs, pinned: a t-link fit with p = 3 (both retained rows)
// and a probit fit with p = 6 (the last retained row), each with missing
// responses and subjects whose slope columns are empty.
struct pinned_case {
  int n, p;
  bool tlink;
  int mcmc, thin;
  double tune;
  unsigned long seed;
  int first_row;  // first row of draws that is pinned
  std::vector<double> values;
};

class PinnedSparseFit : public ::testing::TestWithParam<pinned_case> {};

TEST_P(PinnedSparseFit, GivesThePinnedDraws) {
  const pinned_case c = GetParam();
  int k = 0;
  ZEVUVU::mersenne gen = morvak_test::twister(c.seed);
  mvk::fit_state s =
      make_design_state(c.n, c.p, design::response_specific, c.tlink, gen, k);
  const mvk::fit_settings cfg = morvak_test::fit_settings_of(0, c.mcmc, c.thin, c.tlink, c.tune);
  Matrix<double> draws = morvak_test::draw_storage(s, cfg);
  morvak_test::capturing_console out;
  mvk::run_sampler(s, cfg, draws, gen, out);
  const int offset = c.first_row * draws.cols();
  const int count = static_cast<int>(c.values.size());
  EXPECT_EQ(count, draws.size() - offset);
  for (int e = 0; e < count && offset + e < draws.size(); ++e)
    EXPECT_TRUE(same_bits(draws[offset + e], c.values[e])) << e;
  if (::testing::Test::HasFailure()) {
    for (int e = offset; e < draws.size(); ++e) std::printf("%a,\n", draws[e]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fits, PinnedSparseFit,
    ::testing::Values(
        // beta_1 ... beta_6, R(1,2), R(1,3), R(2,3); two rows.
        pinned_case{40, 3, true, 4, 2, 0.2, 21, 0,
                    {
             0x1.01cb386c5db22p-1, -0x1.c7f2ec6f94f2ep+0, 0x1.0df7efc1f7c63p+0,
             -0x1.c669e5e0e5ed5p-3, 0x1.9126d74259548p-1, -0x1.c43dfbdd63114p-1,
             -0x1.0f189e6121365p-6, 0x1.b5b7b97f2eff7p-5, -0x1.2e47976ead6dap-4,
             0x1.b063ac093bd8dp-1, -0x1.c389e9982f75ep+0, 0x1.3d786683c4e5cp+0,
             -0x1.86e4efc69820fp-1, 0x1.49835892d9b01p+0, -0x1.6e6a5ae21fd3ep-1,
             -0x1.0f189e6121365p-6, 0x1.b5b7b97f2eff7p-5, -0x1.2e47976ead6dap-4,
                    }},
        // beta_1 ... beta_12, then the 15 correlations of the third row.
        pinned_case{30, 6, false, 6, 2, 0.08, 22, 2,
                    {
             0x1.5a29805e0fe57p+0, -0x1.13ba971fc2dd2p+1, 0x1.0ea5b2d35361bp+0,
             -0x1.0ac0a272e38cp+0, 0x1.688c8b78af008p+0, -0x1.bc29067c4e14cp+0,
             0x1.63eda9bc332ccp+0, -0x1.cfe05710e02eap+0, 0x1.532befe054f04p-1,
             -0x1.58f4a7e528625p+0, 0x1.b4d75b28a1507p-1, -0x1.101e1596ce004p+0,
             -0x1.9ba8b64386b5p-10, 0x1.e390c5bd3093dp-9, -0x1.6e62f021187bp-5,
             -0x1.ef2ca23429883p-4, -0x1.3eb8dc0832f24p-5, -0x1.0e20771ac19d6p-4,
             0x1.0b702314d3f53p-3, 0x1.1304f3098fbep-10, -0x1.ffef287c96fdp-5,
             0x1.aa0dcf3289968p-5, -0x1.7fe2318244d18p-5, 0x1.30d73b6cf8d7p-7,
             0x1.28e793263ca2p-4, 0x1.0433d9eb08341p-4, 0x1.3fa65cab64507p-4,
                    }}));

}  // namespace
