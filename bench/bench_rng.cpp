// Per-call cost of the generators and of the variates in the sampler's
// innermost loops. Each case draws through the abstract interface where the
// sampler does (rng&), so the one virtual runif() call is part of the figure.
#include <benchmark/benchmark.h>

#include "library/lecuyer.h"
#include "library/mersenne.h"
#include "library/rng.h"

namespace {

using ZEVUVU::mersenne;
using ZEVUVU::rng;

mersenne seeded_mersenne() {
  mersenne g;
  g.initialize(5489UL);
  return g;
}

// Hides the concrete type from the optimiser, as the sampler sees it.
rng& as_base(rng& g) {
  benchmark::DoNotOptimize(&g);
  return g;
}

void BM_MersenneGenrandInt32(benchmark::State& state) {
  mersenne g = seeded_mersenne();
  for (auto _ : state) benchmark::DoNotOptimize(g.genrand_int32());
}
BENCHMARK(BM_MersenneGenrandInt32);

void BM_MersenneRunif(benchmark::State& state) {
  mersenne m = seeded_mersenne();
  rng& g = as_base(m);
  for (auto _ : state) benchmark::DoNotOptimize(g.runif());
}
BENCHMARK(BM_MersenneRunif);

void BM_MersenneRnorm1(benchmark::State& state) {
  mersenne m = seeded_mersenne();
  rng& g = as_base(m);
  for (auto _ : state) benchmark::DoNotOptimize(g.rnorm1());
}
BENCHMARK(BM_MersenneRnorm1);

void BM_MersenneRnorm(benchmark::State& state) {
  mersenne m = seeded_mersenne();
  rng& g = as_base(m);
  for (auto _ : state) benchmark::DoNotOptimize(g.rnorm(1.0, 2.0));
}
BENCHMARK(BM_MersenneRnorm);

// The t-link mixing-weight update draws a gamma per subject and iteration.
void BM_MersenneRgamma(benchmark::State& state) {
  mersenne m = seeded_mersenne();
  rng& g = as_base(m);
  const double shape = static_cast<double>(state.range(0)) / 10.0;
  for (auto _ : state) benchmark::DoNotOptimize(g.rgamma(shape, 1.5));
}
BENCHMARK(BM_MersenneRgamma)->Arg(5)->Arg(41)->Arg(400);

void BM_MersenneRpois(benchmark::State& state) {
  mersenne m = seeded_mersenne();
  rng& g = as_base(m);
  const double lambda = static_cast<double>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(g.rpois(lambda));
}
BENCHMARK(BM_MersenneRpois)->Arg(4)->Arg(100);

// Block of standard normals, as the coefficient and multivariate draws use.
void BM_MersenneRnormMatrix(benchmark::State& state) {
  mersenne m = seeded_mersenne();
  rng& g = as_base(m);
  const int k = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(g.rnorm(k, 1, 0.0, 1.0));
  state.SetItemsProcessed(state.iterations() * k);
}
BENCHMARK(BM_MersenneRnormMatrix)->Arg(10);

// ---------------------------------------------------------------------------
// Multiple-stream generator
// ---------------------------------------------------------------------------

void BM_LecuyerRunif(benchmark::State& state) {
  ZEVUVU::lecuyer l;
  rng& g = as_base(l);
  for (auto _ : state) benchmark::DoNotOptimize(g.runif());
}
BENCHMARK(BM_LecuyerRunif);

void BM_LecuyerRnorm1(benchmark::State& state) {
  ZEVUVU::lecuyer l;
  rng& g = as_base(l);
  for (auto _ : state) benchmark::DoNotOptimize(g.rnorm1());
}
BENCHMARK(BM_LecuyerRnorm1);

}  // namespace
