// A one-dimensional law known up to a constant, tabulated on a fine grid of
// cell midpoints: its distribution function (linear within a cell), mean
// and standard deviation. The sampler tests hold chains to such exact laws.
#ifndef MORVAK_TESTS_SUPPORT_GRID_LAW_H
#define MORVAK_TESTS_SUPPORT_GRID_LAW_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace morvak_test {

class grid_law {
 public:
  // The law with log density log_f (up to a constant) on (lo, hi).
  template <typename LogDensity>
  grid_law(LogDensity log_f, double lo, double hi, int cells)
      : lo_(lo), hi_(hi), cdf_(cells) {
    std::vector<double> logs(cells);
    double top = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < cells; ++i) {
      logs[i] = log_f(midpoint(i));
      top = std::max(top, logs[i]);
    }
    double total = 0.0, first = 0.0, second = 0.0;
    for (int i = 0; i < cells; ++i) {
      const double w = std::exp(logs[i] - top);
      const double x = midpoint(i);
      total += w;
      first += w * x;
      second += w * x * x;
      cdf_[i] = total;
    }
    for (double& c : cdf_) c /= total;
    mean_ = first / total;
    sd_ = std::sqrt(std::max(0.0, second / total - mean_ * mean_));
  }

  double cdf(double x) const {
    const int cells = static_cast<int>(cdf_.size());
    const double t = (x - lo_) / (hi_ - lo_) * cells;
    const int i = static_cast<int>(std::floor(t));
    if (i < 0) return 0.0;
    if (i >= cells) return 1.0;
    const double left = i == 0 ? 0.0 : cdf_[i - 1];
    return left + (t - i) * (cdf_[i] - left);
  }
  double mean() const { return mean_; }
  double sd() const { return sd_; }

 private:
  double midpoint(int i) const {
    return lo_ + (i + 0.5) * (hi_ - lo_) / static_cast<double>(cdf_.size());
  }
  double lo_, hi_;
  std::vector<double> cdf_;
  double mean_ = 0.0, sd_ = 0.0;
};

// Mean and standard deviation of a chain's draws with their Monte Carlo
// standard errors by batch means (the standard deviation's through the
// batch means of the squared deviations).
struct chain_moments {
  double mean = 0.0, sd = 0.0, mean_error = 0.0, sd_error = 0.0;
};

inline chain_moments moments_of(const std::vector<double>& x, int batches = 50) {
  chain_moments m;
  const std::size_t n = x.size();
  for (double v : x) m.mean += v / n;
  double var = 0.0;
  for (double v : x) var += (v - m.mean) * (v - m.mean) / n;
  m.sd = std::sqrt(var);
  const std::size_t size = n / batches;
  double spread_mean = 0.0, spread_var = 0.0;
  for (int b = 0; b < batches; ++b) {
    double bm = 0.0, bv = 0.0;
    for (std::size_t i = b * size; i < (b + 1) * size; ++i) {
      bm += x[i] / size;
      bv += (x[i] - m.mean) * (x[i] - m.mean) / size;
    }
    spread_mean += (bm - m.mean) * (bm - m.mean) / (batches - 1);
    spread_var += (bv - var) * (bv - var) / (batches - 1);
  }
  m.mean_error = std::sqrt(spread_mean / batches);
  // d sd = d var / (2 sd)
  m.sd_error = std::sqrt(spread_var / batches) / (2.0 * m.sd);
  return m;
}

}  // namespace morvak_test

#endif  // MORVAK_TESTS_SUPPORT_GRID_LAW_H
