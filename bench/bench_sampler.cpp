// Cost of one iteration of the model-fit sampler on simulated data shaped
// like the R-level comparison with bayesm: n subjects, p binary responses,
// a response-specific intercept and slope (k = 2p, so every row of a
// subject's design has two nonzero entries), correlation 0.4^|i-j|, both
// links, on the Mersenne twister. Each timed call runs 25 sampler
// iterations (one fit's setup, such as the covariates' zero pattern, is
// spread over them); the state carries over from one call to the next, as in
// a real run. The counter "iteration" is the time of one sampler iteration.
// The fourth argument 1 runs every kernel with p taken at run time
// (runtime_p_scope, dispatch.h): the pairs of rows with 0 and 1 show what
// compiling the short loops for a fixed p gains.
//
// Run one case under a profiler with, e.g.
//   bench_sampler --benchmark_filter=BM_iteration/1000/6/0/0
//                 --benchmark_min_time=10

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdarg>
#include <memory>
#include <utility>
#include <vector>

#include "library/ide.h"
#include "library/la.h"
#include "library/matrix.h"
#include "library/mersenne.h"
#include "sampler/shared/chain.h"
#include "sampler/shared/console.h"
#include "sampler/shared/dispatch.h"
#include "sampler/metropolis/driver.h"
#include "sampler/shared/fit_state.h"
#include "sampler/shared/start_state.h"
#include "../tests/cpp/support/stacked_data.h"

namespace {

using ZEVUVU::Matrix;

class null_console final : public mvk::console {
 public:
  void vprint(const char*, std::va_list) override {}
  void poll_interrupt() override {}
};

mvk::fit_state simulated_state(int n, int p, bool tlink,
                                  ZEVUVU::rng& gen) {
  const int k = 2 * p;
  mvk::fit_state s;
  s.n = n;
  s.p = p;
  s.k = k;
  Matrix<double> truth(p, p, true, 0.0);
  for (int a = 0; a < p; ++a)
    for (int b = 0; b < p; ++b) truth(a, b) = std::pow(0.4, std::abs(a - b));
  const Matrix<double> L = ZEVUVU::cholesky(truth);
  for (int i = 0; i < n; ++i) {
    const double x = gen.rnorm(0.0, 1.0);
    Matrix<double> Xi(p, k, true, 0.0);
    Matrix<double> e(p, 1, true, 0.0);
    for (int j = 0; j < p; ++j) e[j] = gen.rnorm(0.0, 1.0);
    const Matrix<double> noise = L * e;
    Matrix<double> Yi(p, 1, true, 0.0);
    for (int j = 0; j < p; ++j) {
      Xi(j, 2 * j) = 1.0;
      Xi(j, 2 * j + 1) = x;
      const double b0 = (j % 2 == 0 ? 0.3 : -0.5);
      const double b1 = 2.0 * (j % 2 == 0 ? -0.5 : 0.3);
      Yi[j] = b0 + b1 * x + noise[j] > 0.0 ? 1.0 : 0.0;
    }
    s.Y.push_back(Yi);
    s.X.push_back(Xi);
  }
  mvk::set_zero_start_and_priors(s, 0.01, 0.01);
  mvk::set_start_values(s, tlink, gen);
  return s;
}

constexpr int kIterations = 25;

// Arguments: n, p, link (0 probit, 1 t), dispatch (0 p fixed, 1 run time).
void BM_iteration(benchmark::State& bm) {
  const int n = static_cast<int>(bm.range(0));
  const int p = static_cast<int>(bm.range(1));
  const bool tlink = bm.range(2) != 0;
  std::unique_ptr<mvk::runtime_p_scope> runtime_p;
  if (bm.range(3) != 0) runtime_p = std::make_unique<mvk::runtime_p_scope>();
  ZEVUVU::mersenne gen;
  gen.initialize(20240601UL);
  mvk::fit_state s = simulated_state(n, p, tlink, gen);
  mvk::fit_settings cfg;
  cfg.burnin = 0;
  cfg.mcmc = kIterations;
  cfg.thin = 1;
  cfg.tlink = tlink;
  cfg.tune = std::fmin(0.5, 2.0 / std::sqrt(static_cast<double>(n)));
  Matrix<double> draws(kIterations, s.k + p * (p - 1) / 2, true, 0.0);
  null_console out;
  long accepted = 0;
  for (auto _ : bm) {
    accepted += mvk::run_sampler(s, cfg, draws, gen, out).accepted;
    benchmark::DoNotOptimize(draws.data());
  }
  bm.counters["acceptance"] = benchmark::Counter(
      static_cast<double>(accepted) / (kIterations * bm.iterations()));
  bm.counters["iteration"] = benchmark::Counter(
      kIterations, benchmark::Counter::kIsIterationInvariantRate |
                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_iteration)
    ->Args({1000, 3, 0, 0})
    ->Args({10000, 3, 0, 0})
    ->Args({1000, 5, 0, 0})
    ->Args({1000, 5, 0, 1})
    ->Args({1000, 6, 0, 0})
    ->Args({1000, 3, 1, 0})
    ->Args({1000, 6, 1, 0})
    ->Args({1000, 40, 0, 0})
    ->Unit(benchmark::kMillisecond);

// The same data in the stacked column-major form the R interface passes.
morvak_test::stacked_data stacked(const mvk::fit_state& s) {
  morvak_test::stacked_data d(s.n, s.p, s.k);
  for (int i = 0; i < s.n; ++i)
    for (int j = 0; j < s.p; ++j) {
      d.y(i, j) = s.Y[i][j];
      for (int c = 0; c < s.k; ++c) d.x(i, j, c) = s.X[i](j, c);
    }
  return d;
}

// One iteration of the R interface's Gibbs sampler on the same data.
// Arguments: n, p, link (0 probit, 1 t), dispatch (0 p fixed, 1 run time).
void BM_gibbs_iteration(benchmark::State& bm) {
  const int n = static_cast<int>(bm.range(0));
  const int p = static_cast<int>(bm.range(1));
  const bool tlink = bm.range(2) != 0;
  std::unique_ptr<mvk::runtime_p_scope> runtime_p;
  if (bm.range(3) != 0) runtime_p = std::make_unique<mvk::runtime_p_scope>();
  ZEVUVU::mersenne gen;
  gen.initialize(20240601UL);
  const morvak_test::stacked_data d = stacked(simulated_state(n, p, tlink, gen));
  // More iterations than any run of the benchmark; only the first is kept.
  mvk::chain_setup setup = d.setup(0, 1 << 24, tlink, 7UL);
  setup.thin = 1 << 24;
  std::unique_ptr<mvk::chain> chain = mvk::make_gibbs_chain(std::move(setup));
  for (auto _ : bm) chain->run(kIterations);
  bm.counters["iteration"] = benchmark::Counter(
      kIterations, benchmark::Counter::kIsIterationInvariantRate |
                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_gibbs_iteration)
    ->Args({1000, 3, 0, 0})
    ->Args({10000, 3, 0, 0})
    ->Args({1000, 6, 0, 0})
    ->Args({1000, 6, 0, 1})
    ->Args({1000, 3, 1, 0})
    ->Args({1000, 6, 1, 0})
    ->Args({1000, 40, 0, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
