// Cost of one orthant probability of the log-likelihood with a prepared
// correlation matrix, normal and t (7.3 degrees of freedom), in one to three
// dimensions, over a fixed set of limits typical of fitted linear predictors;
// and the preparation of a three-dimensional matrix. Four dimensions
// integrate the three-dimensional probability over the first variable.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "library/orthant.h"

namespace {

std::vector<double> limits(int count) {
  std::mt19937 generator(1);
  std::normal_distribution<double> normal(0.0, 0.8);
  std::vector<double> b(count);
  for (double& x : b) x = normal(generator);
  return b;
}

const double kR4[16] = {1, 0.4, 0.2, 0.1, 0.4, 1, 0.3, 0.2, 0.2, 0.3, 1, 0.25, 0.1, 0.2, 0.25, 1};

void BM_orthant(benchmark::State& state, double df) {
  const int d = static_cast<int>(state.range(0));
  ZEVUVU::orthant_probability P(df, 4);
  double R[16];
  for (int i = 0; i < d; ++i)
    for (int j = 0; j < d; ++j) R[i * d + j] = kR4[i * 4 + j];
  P.prepare(R, d);
  const std::vector<double> b = limits(4 * 1024);
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(P.probability(&b[k]));
    k = (k + 4) % b.size();
  }
}
BENCHMARK_CAPTURE(BM_orthant, normal, 0.0)->DenseRange(1, 4);
BENCHMARK_CAPTURE(BM_orthant, t, 7.3)->DenseRange(1, 4);

void BM_prepare3(benchmark::State& state) {
  ZEVUVU::orthant_probability P(0.0, 3);
  const double R[9] = {1, 0.4, 0.2, 0.4, 1, 0.3, 0.2, 0.3, 1};
  for (auto _ : state) P.prepare(R, 3);
}
BENCHMARK(BM_prepare3);

}  // namespace
