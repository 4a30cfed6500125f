// Quadrature rules of the ZEVUVU library: Gauss-Legendre rules of any order,
// and adaptive Gauss-Kronrod quadrature.
//
// Gauss-Legendre nodes are the roots of the Legendre polynomial P_n, found by
// Newton's method from Tricomi's approximation cos(pi (i - 1/4) / (n + 1/2)),
// with P_n and its derivative from the three-term recurrence; the weights are
// 2 / ((1 - x^2) P_n'(x)^2).
//
// In the adaptive integration each panel is integrated by the 15-point Kronrod extension of the 7-point
// Gauss-Legendre rule; their difference, scaled as in QUADPACK (Piessens, de
// Doncker-Kapenga, Ueberhuber and Kahaner, 1983, routine QK15), estimates the
// panel's error. The adaptive driver bisects the panel of largest estimated
// error until the summed error falls below the requested relative tolerance
// or a fixed number of panels is in use; the panels live in a fixed array, so
// an integration allocates nothing.
#ifndef ZEVUVU_QUADRATURE_H
#define ZEVUVU_QUADRATURE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace ZEVUVU {

// The n-point Gauss-Legendre rule (n >= 1) mapped to [0, 1]: nodes in
// increasing order and their weights, which sum to 1.
struct quadrature_rule {
  std::vector<double> nodes;
  std::vector<double> weights;
};

inline quadrature_rule gauss_legendre(int n) {
  constexpr double kPi = 3.141592653589793;
  quadrature_rule rule{std::vector<double>(n), std::vector<double>(n)};
  for (int i = 1; i <= (n + 1) / 2; ++i) {
    double x = std::cos(kPi * (i - 0.25) / (n + 0.5));
    double derivative = 1;
    for (int iteration = 0; iteration < 100; ++iteration) {
      double p = 1;  // P_m(x), from P_0 and P_1 by the recurrence
      double previous = 0;
      for (int m = 1; m <= n; ++m) {
        const double next = ((2 * m - 1) * x * p - (m - 1) * previous) / m;
        previous = p;
        p = next;
      }
      derivative = n * (x * p - previous) / (x * x - 1);
      const double step = p / derivative;
      x -= step;
      if (std::fabs(step) < 1e-16) break;
    }
    const double weight = 2 / ((1 - x * x) * derivative * derivative);
    // Node -x sits at position i - 1 and +x at n - i of the ordered rule.
    rule.nodes[i - 1] = 0.5 * (1 - x);
    rule.nodes[n - i] = 0.5 * (1 + x);
    rule.weights[i - 1] = rule.weights[n - i] = 0.5 * weight;
  }
  return rule;
}

namespace INTERNAL {

// Nodes of the 15-point Kronrod rule on [-1, 1] (the positive half, largest
// first; the odd positions 1, 3, 5 and the centre are the 7-point Gauss
// nodes) and the weights of both rules.
constexpr double kKronrodNodes[8] = {
    0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
    0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
    0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
    0.207784955007898467600689403773245, 0.0};
constexpr double kKronrodWeights[8] = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
    0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
    0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
constexpr double kGaussWeights[4] = {
    0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
    0.381830050505118944950369775488975, 0.417959183673469387755102040816327};

// The same for the 21-point Kronrod extension of the 10-point Gauss rule
// (QUADPACK's QK21): the Gauss nodes are the odd positions 1, 3, ..., 9.
constexpr double kKronrod21Nodes[11] = {
    0.995657163025808080735527280689003, 0.973906528517171720077964012084452,
    0.930157491355708226001207180059508, 0.865063366688984510732096688423493,
    0.780817726586416897063717578345042, 0.679409568299024406234327365114874,
    0.562757134668604683339000099272694, 0.433395394129247190799265943165784,
    0.294392862701460198131126603103866, 0.148874338981631210884826001129720,
    0.0};
constexpr double kKronrod21Weights[11] = {
    0.011694638867371874278064396062192, 0.032558162307964727478818972459390,
    0.054755896574351996031381300244580, 0.075039674810919952767043140916190,
    0.093125454583697605535065465083366, 0.109387158802297641899210590325805,
    0.123491976262065851077600525452758, 0.134709217311473325928054001771707,
    0.142775938577060080797094273138717, 0.147739104901338491374841515972068,
    0.149445554002916905664936468389821};
constexpr double kGauss10Weights[5] = {
    0.066671344308688137593568809893332, 0.149451349150580593145776339657697,
    0.219086362515982043995534934228163, 0.269266719309996355091226921569469,
    0.295524224714752870173892994651338};

// QUADPACK's error estimate of a Kronrod value from the difference to its
// embedded Gauss value and the spread of the integrand about its mean (the
// integral of |f - mean|), with absolute the integral of |f|.
inline double kronrod_error(double difference, double spread, double absolute) {
  double error = std::fabs(difference);
  if (spread != 0 && error != 0) error = spread * std::min(1.0, std::pow(200 * error / spread, 1.5));
  constexpr double epsilon = std::numeric_limits<double>::epsilon();
  if (absolute > std::numeric_limits<double>::min() / (50 * epsilon))
    error = std::max(50 * epsilon * absolute, error);
  return error;
}

struct quadrature_panel {
  double lower;
  double upper;
  double value;
  double error;
};

// One panel [lower, upper]: the Kronrod value and its error estimate.
template <typename Function>
quadrature_panel gauss_kronrod_panel(Function& f, double lower, double upper) {
  const double centre = 0.5 * (lower + upper);
  const double half = 0.5 * (upper - lower);
  double values[15];
  values[7] = f(centre);
  for (int m = 0; m < 7; ++m) {
    const double dx = half * kKronrodNodes[m];
    values[m] = f(centre - dx);
    values[14 - m] = f(centre + dx);
  }
  double kronrod = kKronrodWeights[7] * values[7];
  double gauss = kGaussWeights[3] * values[7];
  double absolute = std::fabs(kronrod);
  for (int m = 0; m < 7; ++m) {
    const double pair = values[m] + values[14 - m];
    kronrod += kKronrodWeights[m] * pair;
    absolute += kKronrodWeights[m] * (std::fabs(values[m]) + std::fabs(values[14 - m]));
    if (m % 2 == 1) gauss += kGaussWeights[m / 2] * pair;
  }
  // Spread of the integrand about its mean, the scale QUADPACK measures the
  // Gauss-Kronrod difference against.
  const double mean = 0.5 * kronrod;
  double spread = kKronrodWeights[7] * std::fabs(values[7] - mean);
  for (int m = 0; m < 7; ++m) {
    spread += kKronrodWeights[m] *
              (std::fabs(values[m] - mean) + std::fabs(values[14 - m] - mean));
  }
  const double scale = std::fabs(half);
  const double error = kronrod_error((kronrod - gauss) * half, spread * scale, absolute * scale);
  return {lower, upper, kronrod * half, error};
}

constexpr int kMaxPanels = 48;

}  // namespace INTERNAL

// The integral of f over [lower, upper]. known is a part of the final
// quantity computed elsewhere (the integral is added to it); panels are
// bisected until the summed error is at most rel_tol * |known + integral|,
// or until INTERNAL::kMaxPanels panels are in use, whichever comes first.
template <typename Function>
double adaptive_gauss_kronrod(Function&& f, double lower, double upper,
                              double known, double rel_tol) {
  using INTERNAL::quadrature_panel;
  std::array<quadrature_panel, INTERNAL::kMaxPanels> panels;
  panels[0] = INTERNAL::gauss_kronrod_panel(f, lower, upper);
  int count = 1;
  double value = panels[0].value;
  double error = panels[0].error;
  while (error > rel_tol * std::fabs(known + value) &&
         count < INTERNAL::kMaxPanels) {
    int worst = 0;
    for (int m = 1; m < count; ++m) {
      if (panels[m].error > panels[worst].error) worst = m;
    }
    const quadrature_panel old = panels[worst];
    const double middle = 0.5 * (old.lower + old.upper);
    if (!(old.lower < middle && middle < old.upper)) break;  // cannot split
    panels[worst] = INTERNAL::gauss_kronrod_panel(f, old.lower, middle);
    panels[count] = INTERNAL::gauss_kronrod_panel(f, middle, old.upper);
    ++count;
    // Summed afresh, so that no rounding accumulates over the updates.
    value = 0;
    error = 0;
    for (int m = 0; m < count; ++m) {
      value += panels[m].value;
      error += panels[m].error;
    }
  }
  return value;
}

}  // namespace ZEVUVU

#endif  // ZEVUVU_QUADRATURE_H
