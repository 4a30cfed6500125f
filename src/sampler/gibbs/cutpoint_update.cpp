#include "sampler/gibbs/cutpoint_update.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "library/distributions.h"
#include "sampler/shared/block_threads.h"

namespace mvk {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Steps of stepping out on either side, and points of the shrinkage: far
// more than a unimodal conditional needs; at the limit the cutpoint stays.
constexpr int max_steps = 50;
constexpr int max_points = 200;

using limit_tails = cutpoint_update::limit_tails;

// Phi(x) and 1 - Phi(x): the smaller of the two to full relative accuracy
// from the complementary error function, the other as 1 minus it. The
// interval probabilities below read only the smaller ones (or ones at least
// 1/2).
limit_tails tails_at(double x) {
  constexpr double half_root = 0.70710678118654752440;  // 1 / sqrt(2)
  limit_tails t{x, 0.0, 0.0};
  if (x > 0.0) {
    t.upper = 0.5 * std::erfc(x * half_root);
    t.lower = 1.0 - t.upper;
  } else {
    t.lower = 0.5 * std::erfc(-x * half_root);
    t.upper = 1.0 - t.lower;
  }
  return t;
}

// Below this an interval's probability is taken on the log scale: the tails
// themselves may have underflowed.
constexpr double smallest_direct = 1e-280;

// Phi(b) - Phi(a) for finite a < b from their tails, through the tail
// nearer to the interval, so that neither term is close to 1 (0 for b <= a).
double interval(const limit_tails& a, const limit_tails& b) {
  if (!(a.x < b.x)) return 0.0;
  return a.x > 0.0 ? a.upper - b.upper : b.x < 0.0 ? b.lower - a.lower : 1.0 - a.lower - b.upper;
}

// Its logarithm; far in a tail, where the difference would underflow, from
// the logarithms of the tails.
double log_interval(const limit_tails& a, const limit_tails& b) {
  if (!(a.x < b.x)) return -infinity;
  const double direct = interval(a, b);
  if (direct > smallest_direct) return std::log(direct);
  double la, ua, lb, ub;
  ZEVUVU::pnorm_both(a.x, &la, &ua, 2, true);
  ZEVUVU::pnorm_both(b.x, &lb, &ub, 2, true);
  if (a.x > 0.0) return ua + std::log1p(-std::exp(ub - ua));
  return lb + std::log1p(-std::exp(la - lb));
}

// log Phi(x) and log(1 - Phi(x)) from the tails (on the log scale where
// they are too small to be held).
double log_lower(const limit_tails& t) {
  if (t.lower > smallest_direct) return std::log(t.lower);
  double lower, upper;
  ZEVUVU::pnorm_both(t.x, &lower, &upper, 0, true);
  return lower;
}

double log_upper(const limit_tails& t) {
  if (t.upper > smallest_direct) return std::log(t.upper);
  double lower, upper;
  ZEVUVU::pnorm_both(t.x, &lower, &upper, 1, true);
  return upper;
}

// A sum of logarithms of probabilities formed as the logarithm of their
// running product, which is folded into the sum before it can underflow:
// one logarithm for many terms.
class log_product {
 public:
  // Adds log q for q from 0 to 1; log_q() gives log q where q is too small
  // for the product.
  template <typename LogQ>
  void add(double q, LogQ log_q) {
    if (q > kSmallestFactor) {
      product_ *= q;
      if (product_ < kSmallestProduct) fold();
    } else {
      sum_ += log_q();
    }
  }
  double value() {
    fold();
    return sum_;
  }

 private:
  static constexpr double kSmallestFactor = 1e-100, kSmallestProduct = 1e-150;
  void fold() {
    sum_ += std::log(product_);
    product_ = 1.0;
  }
  double sum_ = 0.0, product_ = 1.0;
};

}  // namespace

double log_normal_interval(double a, double b) {
  if (!(a < b)) return -infinity;
  if (a == -infinity) return b == infinity ? 0.0 : log_lower(tails_at(b));
  if (b == infinity) return log_upper(tails_at(a));
  return log_interval(tails_at(a), tails_at(b));
}

cutpoint_update::cutpoint_update(const int* category, int n, int p,
                                 const ordinal_cutpoints& cuts, std::vector<int> block_bounds)
    : first_(p), bounds_(std::move(block_bounds)) {
  if (bounds_.empty()) bounds_ = {0, n};
  const int blocks = static_cast<int>(bounds_.size()) - 1;
  int widest = 0;  // subjects of two neighbouring categories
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
    for (int c = 0; c + 1 < K; ++c)
      widest = std::max(widest, first[c + 2] - first[c]);
  }
  member_mean_.resize(widest);
  member_inverse_sd_.resize(widest);
  member_fixed_.resize(widest);
  lower_start_.resize(blocks + 1);
  upper_start_.resize(blocks + 1);
  partial_.resize(blocks);
}

double cutpoint_update::log_density(int j, int c, double x, const double* mean,
                                    const double* sd, const ordinal_cutpoints& cuts) {
  fix_neighbours(j, c, mean, sd, cuts, 1);
  return fixed_log_density(j, c, x, cuts, 1);
}

void cutpoint_update::fix_neighbours(int j, int c, const double* mean, const double* sd,
                                     const ordinal_cutpoints& cuts, int threads) {
  const double* limit = cuts.limits(j);
  const double below = limit[c], above = limit[c + 2];
  const std::vector<int>& first = first_[j];
  const int from = first[c], middle = first[c + 1], to = first[c + 2];
  // Each category's members are in the order of the subjects: where each
  // block's begin in either.
  const int blocks = static_cast<int>(partial_.size());
  int lower = from, upper = middle;
  for (int b = 0; b <= blocks; ++b) {
    while (lower < middle && members_[lower] < bounds_[b]) ++lower;
    while (upper < to && members_[upper] < bounds_[b]) ++upper;
    lower_start_[b] = lower - from;
    upper_start_[b] = upper - from;
  }
  // The members' means, inverse standard deviations and the tails at the
  // limit that does not move: the one below for category c, above for
  // category c + 1.
  auto fix = [&](int e, double fixed) {
    const int i = members_[from + e];
    member_mean_[e] = mean[i];
    member_inverse_sd_[e] = 1.0 / sd[i];
    if (std::isfinite(fixed)) member_fixed_[e] = tails_at((fixed - mean[i]) / sd[i]);
  };
  for_each_block(blocks, threads, [&](int b) {
    for (int e = lower_start_[b]; e < lower_start_[b + 1]; ++e) fix(e, below);
    for (int e = upper_start_[b]; e < upper_start_[b + 1]; ++e) fix(e, above);
  });
}

double cutpoint_update::fixed_log_density(int j, int c, double x, const ordinal_cutpoints& cuts,
                                          int threads) {
  const double* limit = cuts.limits(j);
  const double below = limit[c], above = limit[c + 2];
  if (!(x > below && x < above)) return -infinity;
  // The limit below a free cutpoint is finite (the first is 0); the one
  // above is infinite for the highest.
  const bool open_above = above == infinity;
  // The subjects' terms summed block by block, the blocks' sums in their
  // order: the same sum on any number of threads.
  const int blocks = static_cast<int>(partial_.size());
  for_each_block(blocks, threads, [&](int b) {
    log_product sum;
    for (int e = lower_start_[b]; e < lower_start_[b + 1]; ++e) {
      const limit_tails moving = tails_at((x - member_mean_[e]) * member_inverse_sd_[e]);
      const limit_tails& fixed = member_fixed_[e];
      sum.add(interval(fixed, moving), [&] { return log_interval(fixed, moving); });
    }
    for (int e = upper_start_[b]; e < upper_start_[b + 1]; ++e) {
      const limit_tails moving = tails_at((x - member_mean_[e]) * member_inverse_sd_[e]);
      const limit_tails& fixed = member_fixed_[e];
      if (open_above)
        sum.add(moving.upper, [&] { return log_upper(moving); });
      else
        sum.add(interval(moving, fixed), [&] { return log_interval(moving, fixed); });
    }
    partial_[b] = sum.value();
  });
  const int f = cuts.first_free(j) + c - 1;
  double sum = cuts.log_gap_prior(f, x - below);
  if (above < infinity) sum += cuts.log_gap_prior(f + 1, above - x);
  for (int b = 0; b < blocks; ++b) sum += partial_[b];
  return sum;
}

int cutpoint_update::update(int j, const double* mean, const double* sd, double spread,
                            ordinal_cutpoints& cuts, ZEVUVU::rng& gen, int threads) {
  const int K = cuts.categories(j);
  const std::vector<int>& first = first_[j];
  int points = 0;
  for (int c = 1; c <= K - 2; ++c) {
    double* limit = cuts.limits(j);
    const double below = limit[c], above = limit[c + 2];
    fix_neighbours(j, c, mean, sd, cuts, threads);
    auto f = [&](double x) {
      ++points;
      return fixed_log_density(j, c, x, cuts, threads);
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
