// Cost per draw of the truncated normal samplers that the model-fit sampler
// calls in its innermost loop, in each of their truncation regimes, on the
// Mersenne twister. The argument of every case is the truncation point or
// interval expressed in standard deviations from the mean.

#include <benchmark/benchmark.h>

#include <limits>

#include "library/lecuyer.h"
#include "library/mersenne.h"
#include "library/rng.h"
#include "library/rng_truncated_auto.h"
#include "library/ziggurat.h"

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

// The draws the exact sampler rtnorm_auto is built from, through the
// abstract generator as the sampler holds it: their ratios set the attempt
// costs of rng_truncated_auto.cpp (a normal attempt against a uniform plus
// an exponential, or two exponentials).
ZEVUVU::rng& as_base(ZEVUVU::rng& g) {
  benchmark::DoNotOptimize(&g);
  return g;
}

void BM_ziggurat_normal(benchmark::State& state) {
  ZEVUVU::mersenne m = seeded();
  ZEVUVU::rng& g = as_base(m);
  for (auto _ : state)
    benchmark::DoNotOptimize(ZEVUVU::INTERNAL::standard_normal(g));
}
BENCHMARK(BM_ziggurat_normal);

void BM_ziggurat_exponential(benchmark::State& state) {
  ZEVUVU::mersenne m = seeded();
  ZEVUVU::rng& g = as_base(m);
  for (auto _ : state)
    benchmark::DoNotOptimize(ZEVUVU::INTERNAL::standard_exponential(g));
}
BENCHMARK(BM_ziggurat_exponential);

void BM_uniform_and_exponential(benchmark::State& state) {
  ZEVUVU::mersenne m = seeded();
  ZEVUVU::rng& g = as_base(m);
  for (auto _ : state) {
    benchmark::DoNotOptimize(g.runif());
    benchmark::DoNotOptimize(ZEVUVU::INTERNAL::standard_exponential(g));
  }
}
BENCHMARK(BM_uniform_and_exponential);

// rtnorm_auto over its regions (mean 0, sd 1). The one-sided regions are the
// model-fit sampler's: a bound at 0 with the mean on either side, so the
// argument names the standardised bound a = -mean / sd.
void BM_rtnorm_auto(benchmark::State& state, double lower, double upper) {
  ZEVUVU::mersenne m = seeded();
  ZEVUVU::rng& g = as_base(m);
  for (auto _ : state)
    benchmark::DoNotOptimize(g.rtnorm_auto(0.0, 1.0, lower, upper));
}
BENCHMARK_CAPTURE(BM_rtnorm_auto, lower_m2, -2.0, kInf);
BENCHMARK_CAPTURE(BM_rtnorm_auto, lower_m0p5, -0.5, kInf);
BENCHMARK_CAPTURE(BM_rtnorm_auto, lower_0, 0.0, kInf);
BENCHMARK_CAPTURE(BM_rtnorm_auto, lower_0p4, 0.4, kInf);
BENCHMARK_CAPTURE(BM_rtnorm_auto, lower_0p7, 0.7, kInf);
BENCHMARK_CAPTURE(BM_rtnorm_auto, lower_0p9, 0.9, kInf);
BENCHMARK_CAPTURE(BM_rtnorm_auto, lower_1p5, 1.5, kInf);
BENCHMARK_CAPTURE(BM_rtnorm_auto, lower_3, 3.0, kInf);
BENCHMARK_CAPTURE(BM_rtnorm_auto, lower_8, 8.0, kInf);
BENCHMARK_CAPTURE(BM_rtnorm_auto, lower_30, 30.0, kInf);
BENCHMARK_CAPTURE(BM_rtnorm_auto, upper_m1, -kInf, -1.0);
BENCHMARK_CAPTURE(BM_rtnorm_auto, upper_1, -kInf, 1.0);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_m1_2, -1.0, 2.0);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_m0p5_0p5, -0.5, 0.5);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_m0p7_0p7, -0.7, 0.7);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_m0p9_0p9, -0.9, 0.9);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_m1p1_1p1, -1.1, 1.1);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_m0p1_1p5, -0.1, 1.5);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_m0p1_2, -0.1, 2.0);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_0_0p6, 0.0, 0.6);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_0_1, 0.0, 1.0);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_0_1p5, 0.0, 1.5);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_0p4_1, 0.4, 1.0);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_0p4_2, 0.4, 2.0);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_1p5_2, 1.5, 2.0);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_1p5_2p5, 1.5, 2.5);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_1p5_3, 1.5, 3.0);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_5_5p1, 5.0, 5.1);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_5_5p2, 5.0, 5.2);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_5_5p4, 5.0, 5.4);
BENCHMARK_CAPTURE(BM_rtnorm_auto, interval_5_6, 5.0, 6.0);
BENCHMARK_CAPTURE(BM_rtnorm_auto, whole_line, -kInf, kInf);

}  // namespace

// The latent draw of the model-fit sampler, N(mean, 1) on [0, infinity), on
// the concrete multiple-stream generator its subject blocks hold (uniforms
// inlined). Independent draws: in the sampler each mean depends on the draw
// before, so its draws cost more (bench_sampler.cpp times those).
void BM_positive_normal_lecuyer(benchmark::State& state, double mean) {
  ZEVUVU::lecuyer g;
  for (auto _ : state)
    benchmark::DoNotOptimize(ZEVUVU::INTERNAL::positive_normal(g, mean, 1.0));
}
BENCHMARK_CAPTURE(BM_positive_normal_lecuyer, mean_2, 2.0);
BENCHMARK_CAPTURE(BM_positive_normal_lecuyer, mean_1, 1.0);
BENCHMARK_CAPTURE(BM_positive_normal_lecuyer, mean_0p5, 0.5);
BENCHMARK_CAPTURE(BM_positive_normal_lecuyer, mean_0, 0.0);
BENCHMARK_CAPTURE(BM_positive_normal_lecuyer, mean_m0p3, -0.3);
BENCHMARK_CAPTURE(BM_positive_normal_lecuyer, mean_m0p5, -0.5);
BENCHMARK_CAPTURE(BM_positive_normal_lecuyer, mean_m0p6, -0.6);
BENCHMARK_CAPTURE(BM_positive_normal_lecuyer, mean_m1p5, -1.5);
BENCHMARK_CAPTURE(BM_positive_normal_lecuyer, mean_m3, -3.0);

void BM_lecuyer_uniform(benchmark::State& state) {
  ZEVUVU::lecuyer g;
  for (auto _ : state) benchmark::DoNotOptimize(g.runif());
}
BENCHMARK(BM_lecuyer_uniform);

void BM_lecuyer_ziggurat_normal(benchmark::State& state) {
  ZEVUVU::lecuyer g;
  for (auto _ : state)
    benchmark::DoNotOptimize(ZEVUVU::INTERNAL::standard_normal(g));
}
BENCHMARK(BM_lecuyer_ziggurat_normal);

void BM_lecuyer_ziggurat_exponential(benchmark::State& state) {
  ZEVUVU::lecuyer g;
  for (auto _ : state)
    benchmark::DoNotOptimize(ZEVUVU::INTERNAL::standard_exponential(g));
}
BENCHMARK(BM_lecuyer_ziggurat_exponential);
