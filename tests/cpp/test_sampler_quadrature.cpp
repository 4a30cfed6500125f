// The correlation step leaves the exact conditional posterior of R
// invariant.
//
// For p = 2 with beta, the weights and the latent vectors held fixed, the
// conditional density of r = R(1,2) on (-1, 1) is
//   pi(r) ~ exp(-0.5 R0 (r - r0)^2) * prod_i |R|^(-1/2)
//           * exp(-0.5 (lambda_i / sigma2) e_i' R^-1 e_i),
// computed here by quadrature on a fine grid. The step alone is run for many
// iterations with a proposal scale c that is large against the posterior's
// width, where the truncation of the step length matters most, and the
// distribution of the chain is compared with the quadrature by the
// Kolmogorov-Smirnov distance and by the mean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "library/la.h"
#include "library/matrix.h"
#include "library/mersenne.h"
#include "sampler/metropolis/correlation_step.h"
#include "sampler/shared/model_constants.h"

namespace {

using ZEVUVU::Matrix;

struct fixed_data {
  std::vector<Matrix<double>> X, Z;
  Matrix<double> beta, lambda, r0, R0;
};

// n latent vectors of correlation rho about the mean X beta (X = I, beta =
// (0.3, -0.2)), with weights that vary as in a t-link fit.
fixed_data make_data(int n, double rho, unsigned long seed) {
  ZEVUVU::mersenne gen;
  gen.initialize(seed);
  fixed_data d;
  d.beta = Matrix<double>(2, 1, true, 0.0);
  d.beta[0] = 0.3;
  d.beta[1] = -0.2;
  d.lambda = Matrix<double>(n, 1, true, 0.0);
  for (int i = 0; i < n; ++i) {
    Matrix<double> X = ZEVUVU::eye<double>(2);
    d.lambda[i] = 0.6 + 0.1 * (i % 9);
    const double sd = std::sqrt(mvk::latent_scale / d.lambda[i]);
    const double a = gen.rnorm(0.0, 1.0), b = gen.rnorm(0.0, 1.0);
    Matrix<double> Z(2, 1, true, 0.0);
    Z[0] = 0.3 + sd * a;
    Z[1] = -0.2 + sd * (rho * a + std::sqrt(1 - rho * rho) * b);
    d.X.push_back(X);
    d.Z.push_back(Z);
  }
  d.r0 = Matrix<double>(2, 2, true, 0.0);
  d.r0(0, 1) = 0.2;
  d.R0 = Matrix<double>(1, 1, true, 0.0);
  d.R0[0] = 2.0;
  return d;
}

double log_conditional(const fixed_data& d, double r) {
  double t = -0.5 * d.R0[0] * (r - d.r0(0, 1)) * (r - d.r0(0, 1));
  const double det = 1.0 - r * r;
  for (std::size_t i = 0; i < d.Z.size(); ++i) {
    const double e0 = d.Z[i][0] - d.beta[0], e1 = d.Z[i][1] - d.beta[1];
    const double q = (e0 * e0 - 2.0 * r * e0 * e1 + e1 * e1) / det;
    t -= 0.5 * (std::log(det) + d.lambda[i] / mvk::latent_scale * q);
  }
  return t;
}

struct quadrature {
  std::vector<double> cdf;  // at the right end of each cell
  double mean = 0.0;
  int cells = 0;
  double at(double r) const {
    const double x = (r + 1.0) / 2.0 * cells;
    int i = static_cast<int>(std::floor(x));
    if (i < 0) return 0.0;
    if (i >= cells) return 1.0;
    const double left = i == 0 ? 0.0 : cdf[i - 1];
    return left + (x - i) * (cdf[i] - left);
  }
};

quadrature integrate(const fixed_data& d, int cells) {
  quadrature q;
  q.cells = cells;
  std::vector<double> logs(cells);
  double top = -INFINITY;
  for (int i = 0; i < cells; ++i) {
    const double r = -1.0 + (i + 0.5) * 2.0 / cells;
    logs[i] = log_conditional(d, r);
    top = std::max(top, logs[i]);
  }
  double total = 0.0, first = 0.0;
  q.cdf.resize(cells);
  for (int i = 0; i < cells; ++i) {
    const double r = -1.0 + (i + 0.5) * 2.0 / cells;
    const double w = std::exp(logs[i] - top);
    total += w;
    first += w * r;
    q.cdf[i] = total;
  }
  for (double& c : q.cdf) c /= total;
  q.mean = first / total;
  return q;
}

struct chain_result {
  double ks = 0.0;
  double mean = 0.0;
  double acceptance = 0.0;
};

chain_result run_chain(const fixed_data& d, double c, int iterations,
                       const quadrature& q) {
  ZEVUVU::mersenne gen;
  gen.initialize(20240611);
  Matrix<double> R = ZEVUVU::eye<double>(2);
  std::vector<double> draws;
  draws.reserve(iterations);
  int accepted = 0;
  for (int it = 0; it < 2000 + iterations; ++it) {
    const bool moved = mvk::correlation_step(R, d.r0, d.R0, d.X.data(),
                                                d.beta, d.Z.data(), d.lambda,
                                                c, gen);
    if (it >= 2000) {
      draws.push_back(R(0, 1));
      accepted += moved;
    }
  }
  std::sort(draws.begin(), draws.end());
  chain_result out;
  const double n = static_cast<double>(draws.size());
  for (std::size_t i = 0; i < draws.size(); ++i) {
    const double f = q.at(draws[i]);
    out.ks = std::max(out.ks, std::max(std::fabs(f - i / n), std::fabs((i + 1) / n - f)));
    out.mean += draws[i] / n;
  }
  out.acceptance = accepted / n;
  return out;
}

TEST(CorrelationStepQuadrature, ChainMatchesTheExactConditionalPosterior) {
  const fixed_data d = make_data(40, 0.75, 8675309);
  const quadrature q = integrate(d, 400000);
  ASSERT_GT(q.mean, 0.55);  // a posterior near the boundary
  for (double c : {0.4, 1.0}) {
    const chain_result got = run_chain(d, c, 150000, q);
    EXPECT_LT(got.ks, 0.02) << "c = " << c << ", mean " << got.mean
                            << " against " << q.mean;
    EXPECT_NEAR(got.mean, q.mean, 0.004) << "c = " << c;
    EXPECT_GT(got.acceptance, 0.05);
  }
}

}  // namespace
