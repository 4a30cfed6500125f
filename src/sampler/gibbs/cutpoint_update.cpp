#include "sampler/gibbs/cutpoint_update.h"

#include <cmath>
#include <limits>

#include "library/distributions.h"

namespace mvk {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Steps of stepping out on either side, and points of the shrinkage: far
// more than a unimodal conditional needs; at the limit the cutpoint stays.
constexpr int max_steps = 50;
constexpr int max_points = 200;

double log_lower(double x) {
  double lower, upper;
  ZEVUVU::pnorm_both(x, &lower, &upper, 0, true);
  return lower;
}

double log_upper(double x) {
  double lower, upper;
  ZEVUVU::pnorm_both(x, &lower, &upper, 1, true);
  return upper;
}

}  // namespace

double log_normal_interval(double a, double b) {
  if (!(a < b)) return -infinity;
  if (a == -infinity) return b == infinity ? 0.0 : log_lower(b);
  if (b == infinity) return log_upper(a);
  // Differences of the tail nearer to the interval, so that neither term is
  // close to 1.
  if (a > 0.0) {
    const double la = log_upper(a), lb = log_upper(b);
    return la + std::log1p(-std::exp(lb - la));
  }
  if (b < 0.0) {
    const double la = log_lower(a), lb = log_lower(b);
    return lb + std::log1p(-std::exp(la - lb));
  }
  return std::log1p(-(std::exp(log_lower(a)) + std::exp(log_upper(b))));
}

cutpoint_update::cutpoint_update(const int* category, int n, int p,
                                 const ordinal_cutpoints& cuts)
    : first_(p) {
  for (int j = 0; j < p; ++j) {
    if (!cuts.ordinal(j)) continue;
    const int K = cuts.categories(j);
    std::vector<int> count(K, 0);
    for (int i = 0; i < n; ++i) {
      const int c = category[static_cast<std::size_t>(i) * p + j];
      if (c >= 0) ++count[c];
    }
    std::vector<int>& first = first_[j];
    first.assign(K + 1, 0);
    first[0] = static_cast<int>(members_.size());
    for (int c = 0; c < K; ++c) first[c + 1] = first[c] + count[c];
    members_.resize(first[K]);
    std::vector<int> next(first.begin(), first.end() - 1);
    for (int i = 0; i < n; ++i) {
      const int c = category[static_cast<std::size_t>(i) * p + j];
      if (c >= 0) members_[next[c]++] = i;
    }
  }
}

double cutpoint_update::log_density(int j, int c, double x, const double* mean,
                                    const double* sd, const ordinal_cutpoints& cuts) const {
  const double* limit = cuts.limits(j);
  // Free cutpoint c is limit c + 1, between categories c and c + 1.
  const double below = limit[c], above = limit[c + 2];
  if (!(x > below && x < above)) return -infinity;
  const int f = cuts.first_free(j) + c - 1;
  double sum = cuts.log_gap_prior(f, x - below);
  if (above < infinity) sum += cuts.log_gap_prior(f + 1, above - x);
  const std::vector<int>& first = first_[j];
  for (int e = first[c]; e < first[c + 1]; ++e) {
    const int i = members_[e];
    const double inv = 1.0 / sd[i];
    sum += log_normal_interval((below - mean[i]) * inv, (x - mean[i]) * inv);
  }
  for (int e = first[c + 1]; e < first[c + 2]; ++e) {
    const int i = members_[e];
    const double inv = 1.0 / sd[i];
    sum += log_normal_interval((x - mean[i]) * inv, (above - mean[i]) * inv);
  }
  return sum;
}

int cutpoint_update::update(int j, const double* mean, const double* sd, double spread,
                            ordinal_cutpoints& cuts, ZEVUVU::rng& gen) {
  const int K = cuts.categories(j);
  const std::vector<int>& first = first_[j];
  int points = 0;
  for (int c = 1; c <= K - 2; ++c) {
    double* limit = cuts.limits(j);
    const double below = limit[c], above = limit[c + 2];
    auto f = [&](double x) {
      ++points;
      return log_density(j, c, x, mean, sd, cuts);
    };
    const double x0 = limit[c + 1];
    const double height = f(x0) + std::log(gen.runif());
    // The cutpoint is known to about the spread over the root of the
    // subjects on either side of it.
    const int beside = first[c + 2] - first[c];
    const double w = 3.0 * spread / std::sqrt(beside > 0 ? beside : 1.0);
    double lo = x0 - w * gen.runif();
    double hi = lo + w;
    int left = static_cast<int>(max_steps * gen.runif());
    int right = max_steps - 1 - left;
    for (; left > 0 && lo > below && f(lo) > height; --left) lo -= w;
    if (lo < below) lo = below;
    for (; right > 0 && hi < above && f(hi) > height; --right) hi += w;
    if (hi > above) hi = above;
    double x = x0;
    for (int point = 0; point < max_points; ++point) {
      const double candidate = lo + gen.runif() * (hi - lo);
      if (f(candidate) > height) {
        x = candidate;
        break;
      }
      if (candidate < x0) lo = candidate; else hi = candidate;
    }
    limit[c + 1] = x;
  }
  return points;
}

}  // namespace mvk
