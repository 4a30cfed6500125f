// Cost of one orthant probability of the log-likelihood with a prepared
// correlation matrix, normal and t (7.3 degrees of freedom): in one to three
// dimensions by the path integrals, in four by the conditional integral, from
// five to ten by the lattice rules at the default tolerance (the counter
// gives their mean number of points); limits typical of fitted linear
// predictors, an exchangeable correlation of 0.4. And the preparation of a
// three-dimensional matrix.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "library/orthant.h"
#include "library/orthant_lattice.h"

namespace {

constexpr int kLargest = 10;

std::vector<double> limits(int count) {
  std::mt19937 generator(1);
  std::normal_distribution<double> normal(0.3, 0.8);
  std::vector<double> b(count);
  for (double& x : b) x = normal(generator);
  return b;
}

std::vector<double> exchangeable(int d, double r) {
  std::vector<double> R(static_cast<std::size_t>(d) * d, r);
  for (int i = 0; i < d; ++i) R[i * d + i] = 1;
  return R;
}

void BM_orthant(benchmark::State& state, double df) {
  const int d = static_cast<int>(state.range(0));
  ZEVUVU::orthant_probability P(df, d);
  const std::vector<double> R = exchangeable(d, 0.4);
  P.prepare(R.data(), d);
  const std::vector<double> b = limits(kLargest * 256);
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(P.probability(&b[k]));
    k = (k + kLargest) % b.size();
  }
}
BENCHMARK_CAPTURE(BM_orthant, normal, 0.0)->DenseRange(1, 4);
BENCHMARK_CAPTURE(BM_orthant, t, 7.3)->DenseRange(1, 4);

// The lattice rules directly, with the points they took.
void BM_lattice(benchmark::State& state, double df) {
  const int d = static_cast<int>(state.range(0));
  ZEVUVU::INTERNAL::orthant_lattice lattice(df, d, ZEVUVU::orthant_probability::kDefaultTolerance);
  const std::vector<double> R = exchangeable(d, 0.4);
  const std::vector<double> b = limits(kLargest * 256);
  std::size_t k = 0;
  double points = 0;
  for (auto _ : state) {
    lattice.prepare(&b[k], R.data(), d);
    benchmark::DoNotOptimize(lattice.probability());
    points += lattice.points();
    k = (k + kLargest) % b.size();
  }
  state.counters["points"] = benchmark::Counter(points, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_lattice, normal, 0.0)->Arg(5)->Arg(6)->Arg(8)->Arg(10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_lattice, t, 7.3)->Arg(5)->Arg(6)->Arg(8)->Arg(10)
    ->Unit(benchmark::kMicrosecond);

void BM_prepare3(benchmark::State& state) {
  ZEVUVU::orthant_probability P(0.0, 3);
  const double R[9] = {1, 0.4, 0.2, 0.4, 1, 0.3, 0.2, 0.3, 1};
  for (auto _ : state) P.prepare(R, 3);
}
BENCHMARK(BM_prepare3);

}  // namespace
