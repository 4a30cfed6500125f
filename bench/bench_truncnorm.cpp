// Cost per draw of the truncated normal samplers that the model-fit sampler
// calls in its innermost loop, in each of their truncation regimes, on the
// Mersenne twister. The argument of every case is the truncation point or
// interval expressed in standard deviations from the mean.

#include <benchmark/benchmark.h>

#include <limits>

#include "library/mersenne.h"
#include "library/rng.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

ZEVUVU::mersenne seeded() {
  ZEVUVU::mersenne g;
  g.initialize(12345);
  return g;
}

// Baseline: one uniform of the generator.
void BM_runif(benchmark::State& state) {
  ZEVUVU::mersenne g = seeded();
  for (auto _ : state) benchmark::DoNotOptimize(g.runif());
}
BENCHMARK(BM_runif);

// Baseline: one standard normal (half a polar pair on average).
void BM_rnorm(benchmark::State& state) {
  ZEVUVU::mersenne g = seeded();
  for (auto _ : state) benchmark::DoNotOptimize(g.rnorm(0.0, 1.0));
}
BENCHMARK(BM_rnorm);

// rtbnorm_combo with mean 0, variance 1 and the truncation point below:
// rejection (below < 0.5), inversion (0.5 <= below < 5), slice (below >= 5,
// with the iteration count of the second argument).
void BM_rtbnorm_combo(benchmark::State& state, double below, int iter) {
  ZEVUVU::mersenne g = seeded();
  for (auto _ : state)
    benchmark::DoNotOptimize(g.rtbnorm_combo(0.0, 1.0, below, iter));
}
BENCHMARK_CAPTURE(BM_rtbnorm_combo, rejection_below_0, 0.0, 10);
BENCHMARK_CAPTURE(BM_rtbnorm_combo, rejection_below_0p4, 0.4, 10);
BENCHMARK_CAPTURE(BM_rtbnorm_combo, inversion_below_0p5, 0.5, 10);
BENCHMARK_CAPTURE(BM_rtbnorm_combo, inversion_below_3, 3.0, 10);
BENCHMARK_CAPTURE(BM_rtbnorm_combo, slice_below_6_iter_1, 6.0, 1);
BENCHMARK_CAPTURE(BM_rtbnorm_combo, slice_below_6_iter_10, 6.0, 10);

// rtanorm_combo, the mirror image, for the draws below zero.
void BM_rtanorm_combo(benchmark::State& state, double above, int iter) {
  ZEVUVU::mersenne g = seeded();
  for (auto _ : state)
    benchmark::DoNotOptimize(g.rtanorm_combo(0.0, 1.0, above, iter));
}
BENCHMARK_CAPTURE(BM_rtanorm_combo, rejection_above_0, 0.0, 10);
BENCHMARK_CAPTURE(BM_rtanorm_combo, inversion_above_m3, -3.0, 10);
BENCHMARK_CAPTURE(BM_rtanorm_combo, slice_above_m6_iter_10, -6.0, 10);

// rtnorm (inversion) over the four far-tail rules.
void BM_rtnorm(benchmark::State& state, double below, double above) {
  ZEVUVU::mersenne g = seeded();
  for (auto _ : state)
    benchmark::DoNotOptimize(g.rtnorm(0.0, 1.0, below, above));
}
BENCHMARK_CAPTURE(BM_rtnorm, interval_m1_2, -1.0, 2.0);
BENCHMARK_CAPTURE(BM_rtnorm, half_line_below_0, -kInf, 0.0);
BENCHMARK_CAPTURE(BM_rtnorm, upper_tail_3_inf, 3.0, kInf);
BENCHMARK_CAPTURE(BM_rtnorm, deep_tail_6_7, 6.0, 7.0);
BENCHMARK_CAPTURE(BM_rtnorm, whole_line, -kInf, kInf);

// rtnorm_combo: rejection with the mean inside, inversion in a tail.
void BM_rtnorm_combo(benchmark::State& state, double below, double above) {
  ZEVUVU::mersenne g = seeded();
  for (auto _ : state)
    benchmark::DoNotOptimize(g.rtnorm_combo(0.0, 1.0, below, above));
}
BENCHMARK_CAPTURE(BM_rtnorm_combo, rejection_m1_1, -1.0, 1.0);
BENCHMARK_CAPTURE(BM_rtnorm_combo, rejection_m3_0p1, -3.0, 0.1);
BENCHMARK_CAPTURE(BM_rtnorm_combo, inversion_1p5_3, 1.5, 3.0);

}  // namespace
