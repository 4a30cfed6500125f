// Per-call cost of the generators and of the variates in the sampler's
// innermost loops. Each case draws through the abstract interface where the
// sampler does (rng&), so the one virtual runif() call is part of the figure.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "library/lecuyer.h"
#include "library/mersenne.h"
#include "library/matrix.h"
#include "library/rng.h"
#include "library/rng_multivariate.h"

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

// The inverse gamma and inverse chi-square of the R functions rigamma() and
// richisq(), whose cost from R is compared with R's own rgamma.
template <typename Draw>
void BM_MersenneDraw(benchmark::State& state, Draw draw) {
  mersenne m = seeded_mersenne();
  rng& g = as_base(m);
  for (auto _ : state) benchmark::DoNotOptimize(draw(g));
}
BENCHMARK_CAPTURE(BM_MersenneDraw, rigamma_3_2, [](rng& g) { return g.rigamma(3.0, 2.0); });
BENCHMARK_CAPTURE(BM_MersenneDraw, richisq_5, [](rng& g) { return g.richisq(5.0); });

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

// One Wishart draw of the R function rwish(n, 10, diag(5)): 10 outer
// products of correlated normals into caller storage.
void BM_MersenneWishartDraw(benchmark::State& state) {
  mersenne m = seeded_mersenne();
  rng& g = as_base(m);
  ZEVUVU::Matrix<double> S(5, 5, true, 0.0);
  for (int i = 0; i < 5; ++i) S(i, i) = 1.0;
  ZEVUVU::correlated_normals normals(S);
  double W[25];
  for (auto _ : state) {
    for (double& w : W) w = 0.0;
    normals.add_outer_products(g, 10, W);
    benchmark::DoNotOptimize(W);
  }
}
BENCHMARK(BM_MersenneWishartDraw);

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

// fill() of a block of draws at once, the same values as runif() one by
// one: the counter "draw" is the time per draw, to hold against
// BM_LecuyerRunif.
void BM_LecuyerFill(benchmark::State& state) {
  ZEVUVU::lecuyer l;
  std::vector<double> out(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    l.fill(out.data(), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["draw"] = benchmark::Counter(
      static_cast<double>(out.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LecuyerFill)->Arg(64)->Arg(4096);

}  // namespace
