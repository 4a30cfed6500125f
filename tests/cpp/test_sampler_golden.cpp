// Pins the random stream of whole fits.
//
// A plain transcription of the sampler with the library's matrix operators
// (every product, transpose and temporary written out, as slow as it is
// clear) serves as the reference: the optimised driver must reproduce its
// draws bit for bit, for both links, one and several coefficients, and
// missing responses. One small fit is also pinned to exact values, so a
// change of the stream shows up even if both versions changed together.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "library/add.h"
#include "library/distributions.h"
#include "library/ide.h"
#include "library/la.h"
#include "library/matrix.h"
#include "library/mersenne.h"
#include "sampler/driver.h"
#include "sampler/latent_update.h"
#include "support/capturing_console.h"
#include "test_sampler_fixture.h"

namespace {

using ZEVUVU::Matrix;

// The pieces of the correlation target, written with matrix operators.
void reference_logp(const Matrix<double>& R, const morvak::fit_state& s,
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

bool reference_step(morvak::fit_state& s, double c, ZEVUVU::rng& gen) {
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

Matrix<double> reference_fit(morvak::fit_state s,
                             const morvak::fit_settings& cfg,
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
        ZEVUVU::cndnorm(s.Z[i], mu, P, p, j + 1, m, v);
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

struct golden_case {
  int n, p, k;
  bool tlink;
  int burnin, mcmc, thin;
  double tune;
  unsigned long seed;
};

class GoldenFit : public ::testing::TestWithParam<golden_case> {};

TEST_P(GoldenFit, DriverReproducesThePlainTranscriptionBitForBit) {
  const golden_case c = GetParam();
  morvak::fit_settings cfg;
  cfg.burnin = c.burnin;
  cfg.mcmc = c.mcmc;
  cfg.thin = c.thin;
  cfg.tlink = c.tlink;
  cfg.tune = c.tune;

  ZEVUVU::mersenne g1;
  g1.initialize(c.seed);
  morvak::fit_state s1 = morvak_test::make_fit_state(c.n, c.p, c.k, c.tlink, g1);
  ZEVUVU::mersenne g2;
  g2.initialize(c.seed);
  morvak::fit_state s2 = morvak_test::make_fit_state(c.n, c.p, c.k, c.tlink, g2);

  int accepted_reference = 0;
  const Matrix<double> want = reference_fit(s2, cfg, g2, accepted_reference);

  Matrix<double> draws(c.mcmc / c.thin, c.k + c.p * (c.p - 1) / 2, true, 0.0);
  morvak_test::capturing_console out;
  const morvak::fit_summary got = morvak::run_sampler(s1, cfg, draws, g1, out);

  EXPECT_EQ(got.accepted, accepted_reference);
  EXPECT_GT(got.accepted, 0);
  ASSERT_EQ(draws.size(), want.size());
  for (int e = 0; e < want.size(); ++e) EXPECT_EQ(draws[e], want[e]) << e;
  EXPECT_EQ(g1.runif(), g2.runif());  // the streams end at the same place
}

INSTANTIATE_TEST_SUITE_P(
    Fits, GoldenFit,
    ::testing::Values(golden_case{12, 3, 2, false, 5, 8, 2, 0.2, 4357},
                      golden_case{12, 3, 2, false, 5, 20, 2, 0.2, 4357},
                      golden_case{10, 2, 1, true, 0, 15, 1, 0.3, 99},
                      golden_case{8, 4, 3, true, 3, 12, 3, 0.1, 2024},
                      golden_case{15, 3, 4, false, 0, 10, 5, 0.5, 7}));

TEST(GoldenFit, SmallProbitFitGivesThePinnedDraws) {
  ZEVUVU::mersenne gen;
  gen.initialize(4357);
  morvak::fit_state s = morvak_test::make_fit_state(12, 3, 2, false, gen);
  morvak::fit_settings cfg;
  cfg.burnin = 5;
  cfg.mcmc = 8;
  cfg.thin = 2;
  cfg.tune = 0.2;
  Matrix<double> draws(4, 5, true, 0.0);
  morvak_test::capturing_console out;
  const morvak::fit_summary summary = morvak::run_sampler(s, cfg, draws, gen, out);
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

}  // namespace
