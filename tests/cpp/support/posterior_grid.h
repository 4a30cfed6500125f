// Exact posterior moments of tiny fits by quadrature on a grid, from the
// bivariate normal probabilities of their response patterns.
#ifndef MORVAK_TESTS_SUPPORT_POSTERIOR_GRID_H
#define MORVAK_TESTS_SUPPORT_POSTERIOR_GRID_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/goodness_of_fit.h"

namespace morvak_test {


// P(X < h, Y < k) for a standard bivariate normal with correlation rho, by
// Sheppard's formula Phi(h) Phi(k) + (1 / 2 pi) int_0^asin(rho)
// exp(-(h^2 + k^2 - 2 h k sin t) / (2 cos^2 t)) dt with 24-point
// Gauss-Legendre quadrature (ample for |rho| < 0.95). The nodes' sines and
// cosines depend on rho only and are kept.
class bivariate_cdf {
 public:
  explicit bivariate_cdf(double rho) : half_(0.5 * std::asin(rho)) {
    static const double node[12] = {
        0.0640568928626056, 0.1911188674736163, 0.3150426796961634,
        0.4337935076260451, 0.5454214713888396, 0.6480936519369755,
        0.7401241915785544, 0.8200019859739029, 0.8864155270044011,
        0.9382745520027328, 0.9747285559713095, 0.9951872199970213};
    static const double weight[12] = {
        0.1279381953467522, 0.1258374563468283, 0.1216704729278034,
        0.1155056680537256, 0.1074442701159656, 0.0976186521041139,
        0.0861901615319533, 0.0733464814110803, 0.0592985849154368,
        0.0442774388174198, 0.0285313886289337, 0.0123412297999872};
    for (int q = 0; q < 24; ++q) {
      const double t = half_ + (q % 2 == 0 ? -1 : 1) * half_ * node[q / 2];
      const double c = std::cos(t);
      sine_[q] = std::sin(t);
      scale_[q] = 1.0 / (2 * c * c);
      weight_[q] = weight[q / 2];
    }
  }
  double operator()(double h, double k) const {
    double s = 0.0;
    for (int q = 0; q < 24; ++q)
      s += weight_[q] * std::exp(-(h * h + k * k - 2 * h * k * sine_[q]) * scale_[q]);
    // Where the two terms cancel the probability is tiny and may come out
    // at or below 0; such points carry no posterior weight.
    return std::max(1e-300, goodness::normal_cdf(h) * goodness::normal_cdf(k) + half_ * s / (2 * M_PI));
  }

 private:
  double half_;
  double sine_[24], scale_[24], weight_[24];
};

// Posterior moments of up to four parameters.
struct moments {
  static constexpr int capacity = 4;
  double mean[capacity], sd[capacity];
  double edge;  // the largest density on the grid's border
};

// The moments of the first `count` parameters under the unnormalised
// density exp(logs[e]) on a grid: point(e, v) writes the parameters of grid
// point e into v and says whether the point lies on the grid's border.
template <typename Point>
moments grid_moments(const std::vector<double>& logs, int count, Point point) {
  const double top = *std::max_element(logs.begin(), logs.end());
  moments out{};
  double w_sum = 0, m1[moments::capacity] = {}, m2[moments::capacity] = {};
  for (std::size_t e = 0; e < logs.size(); ++e) {
    double v[moments::capacity];
    const bool border = point(e, v);
    const double w = std::exp(logs[e] - top);
    if (border) out.edge = std::max(out.edge, w);
    w_sum += w;
    for (int j = 0; j < count; ++j) {
      m1[j] += w * v[j];
      m2[j] += w * v[j] * v[j];
    }
  }
  for (int j = 0; j < count; ++j) {
    out.mean[j] = m1[j] / w_sum;
    out.sd[j] = std::sqrt(m2[j] / w_sum - out.mean[j] * out.mean[j]);
  }
  return out;
}

}  // namespace morvak_test

#endif  // MORVAK_TESTS_SUPPORT_POSTERIOR_GRID_H
