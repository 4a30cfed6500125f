// Posterior means of the reference fits (tests/cpp/support/reference_fit.h)
// by the .C entry point's update run long, for both links: eight chains of
// 1,250,000 iterations after 20,000 of burn-in each, their means and the
// Monte Carlo standard errors of the pooled means (batch means, 100 batches
// per chain). Writes the fit with coefficients per response, or with the
// argument "shared" the fit whose responses share them, to standard output:
// tests/cpp/reference/gibbs_reference.inc and gibbs_shared_reference.inc,
// which tests/cpp/test_sampler_gibbs_chain.cpp holds the Gibbs sampler to.
//
// Not part of any build target. Build the library first (make cpp-test),
// then compile and run by hand from the repository root:
//   g++ -std=c++17 -O2 -Isrc -Itests/cpp -o /tmp/sampler_reference
//       tools/sampler_reference.cpp build/cpp/libmorvak_core.a
//   /tmp/sampler_reference > tests/cpp/reference/gibbs_reference.inc
//   /tmp/sampler_reference shared > tests/cpp/reference/gibbs_shared_reference.inc
// (a few minutes each).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "sampler/shared/chain.h"
#include "support/reference_fit.h"

namespace {

constexpr int chains = 8;
constexpr int burnin = 20000;
constexpr int iterations = 1250000;
constexpr int batches = 100;

void reference(bool tlink, bool shared) {
  const morvak_test::stacked_data d = morvak_test::reference_data(tlink, shared);
  const int cols = d.k + d.p * (d.p - 1) / 2;
  std::vector<double> sum(cols, 0.0), batch_sq(cols, 0.0);
  std::vector<std::vector<double>> batch_means(cols);
  for (int c = 0; c < chains; ++c) {
    std::unique_ptr<mvk::chain> chain = mvk::make_metropolis_chain(
        morvak_test::reference_spec(d, burnin, iterations, tlink, 1000 + c));
    chain->run(chain->total());
    const int size = iterations / batches;
    for (int j = 0; j < cols; ++j)
      for (int b = 0; b < batches; ++b) {
        double m = 0.0;
        for (int t = b * size; t < (b + 1) * size; ++t) m += chain->draws()(t, j);
        batch_means[j].push_back(m / size);
        sum[j] += m;
      }
  }
  std::printf("// %s link: {mean, Monte Carlo standard error} of beta_1 ... beta_%d,\n"
              "// R(1,2), R(1,3), R(2,3).\n", tlink ? "t" : "probit", d.k);
  std::printf("const double %s%s_reference[%d][2] = {\n", shared ? "shared_" : "",
              tlink ? "tlink" : "probit", cols);
  for (int j = 0; j < cols; ++j) {
    const double mean = sum[j] / (static_cast<double>(chains) * iterations);
    double spread = 0.0;
    for (double m : batch_means[j]) spread += (m - mean) * (m - mean);
    const int count = static_cast<int>(batch_means[j].size());
    const double error = std::sqrt(spread / (count - 1) / count);
    std::printf("    {%.10f, %.3e},\n", mean, error);
  }
  std::printf("};\n");
}

}  // namespace

int main(int argc, char** argv) {
  const bool shared = argc > 1 && std::strcmp(argv[1], "shared") == 0;
  std::printf("// Written by tools/sampler_reference.cpp; do not edit.\n");
  reference(false, shared);
  reference(true, shared);
}
