#include "sampler/gibbs/concordance_move.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "sampler/gibbs/latent_sums.h"
#include "sampler/shared/dense.h"
#include "sampler/shared/dispatch.h"
#include "sampler/shared/kernels.h"

namespace mvk {

namespace {

constexpr double minus_infinity = -std::numeric_limits<double>::infinity();

// Stepping out takes at most this many steps of the width (Neal's limit m,
// split at random between the two sides); the shrinkage at most
// max_points points, a guard against a density that is not a number (t
// then stays 0, which leaves the target invariant too).
constexpr int max_steps = 16;
constexpr int max_points = 200;

// The q-th pair (j, l), j < l, of p responses in the order of the moves:
// (0, 1), (0, 2), ..., (0, p - 1), (1, 2), ...
constexpr int pair_first(int p, int q) {
  int j = 0;
  while (q >= p - 1 - j) q -= p - 1 - j++;
  return j;
}
constexpr int pair_second(int p, int q) {
  const int j = pair_first(p, q);
  for (int a = 0; a < j; ++a) q -= p - 1 - a;
  return j + 1 + q;
}

// Whether pair_first and pair_second number the pairs of p responses as the
// nested loops over j < l do (the order the workspace keeps their groups in).
constexpr bool pairs_in_loop_order(int p) {
  int q = 0;
  for (int j = 0; j < p; ++j)
    for (int l = j + 1; l < p; ++l, ++q)
      if (pair_first(p, q) != j || pair_second(p, q) != l) return false;
  return true;
}
static_assert(pairs_in_loop_order(2) && pairs_in_loop_order(3) && pairs_in_loop_order(4) &&
                  pairs_in_loop_order(5) && pairs_in_loop_order(6),
              "the compile-time pairs must follow the moves' order");

// The slice's step in atanh(r_jl), times sqrt(n): several of the
// correlation's standard deviations given the latent data (about 1 / sqrt(n)
// on that scale). Steps of 2 / sqrt(n) mixed about a fifth worse per
// iteration on the shared design of bench/ess_vs_bayesm.R, steps from 6.7 to
// 40 alike.
constexpr double step_width = 8.0;

// Pattern s's sums after its latent values j and l are multiplied by
// kappa = 1 + eps (latent_sums.h), and its factors. Its cross products H
// take the factors when the totals are formed (pattern_sums).
template <int P, int J, int L>
void rescale_pattern(pattern_sums& sums, int s, int j, int l, double eps,
                     const double* terms) {
  const double kappa = 1.0 + eps;
  const latent_sums pattern{sums.S_of(s), sums.M_of(s), sums.G_of(s), sums.p};
  pattern.add_pair_terms<P, J, L>(j, l, eps, terms);
  pattern.shift_pair_means<P, J, L>(j, l, kappa, eps);
  const int u = pair_member<J>(j), v = pair_member<L>(l);
  double* factor = sums.scale_of(s);
  factor[u] *= kappa;
  factor[v] *= kappa;
}

}  // namespace

// tr(K P) and the block {j, l} of K P K, P = sum_u (e_u r_u' + r_u e_u')
// - E P E over u in {j, l}, r_u the rows of P: with w_au = K_a. r_u,
//   (K P K)_ab = sum_u (K_au w_bu + w_au K_bu) - sum_uv P_uv K_au K_bv.
one_correlation::block project_linear_terms(const double* K, int p, int j, int l,
                                            const double* rows) {
  const int at[2] = {j, l};
  double w[2][2], block[2][2];
  for (int a = 0; a < 2; ++a)
    for (int u = 0; u < 2; ++u) {
      const double* Ka = K + at[a] * p;
      const double* r = rows + u * p;
      double s = 0.0;
      for (int v = 0; v < p; ++v) s += Ka[v] * r[v];
      w[a][u] = s;
    }
  for (int u = 0; u < 2; ++u)
    for (int v = 0; v < 2; ++v) block[u][v] = rows[u * p + at[v]];
  auto k = [&](int a, int u) { return K[at[a] * p + at[u]]; };
  auto entry = [&](int a, int b) {
    double s = 0.0;
    for (int u = 0; u < 2; ++u) s += k(a, u) * w[b][u] + w[a][u] * k(b, u);
    for (int u = 0; u < 2; ++u)
      for (int v = 0; v < 2; ++v) s -= block[u][v] * k(a, u) * k(b, v);
    return s;
  };
  one_correlation::block out;
  out.trace = 2.0 * (w[0][0] + w[1][1]);
  for (int u = 0; u < 2; ++u)
    for (int v = 0; v < 2; ++v) out.trace -= k(v, u) * block[u][v];
  out.n11 = entry(0, 0);
  out.n12 = entry(0, 1);
  out.n22 = entry(1, 1);
  return out;
}

// The same for Q = E Q E with the block q = (qjj, qjl, qll).
one_correlation::block project_square_terms(const double* K, int p, int j, int l,
                                            const double* q) {
  const double kjj = K[j * p + j], kjl = K[j * p + l], kll = K[l * p + l];
  // The rows of B Q with B = (kjj, kjl; kjl, kll).
  const double a11 = kjj * q[0] + kjl * q[1], a12 = kjj * q[1] + kjl * q[2];
  const double a21 = kjl * q[0] + kll * q[1], a22 = kjl * q[1] + kll * q[2];
  one_correlation::block out;
  out.trace = a11 + a22;
  out.n11 = a11 * kjj + a12 * kjl;
  out.n12 = a11 * kjl + a12 * kll;
  out.n22 = a21 * kjl + a22 * kll;
  return out;
}

namespace {

// log q(t) up to a constant for the pair (j, l): the correlation's
// conditional of one_correlation at delta = r(t) - r, the groups' terms
// of the trace, and the Jacobian. ws.K holds R^-1.
class pair_conditional {
 public:
  pair_conditional(const double* R, int j, int l, const double* S,
                   double subjects, const correlation_prior& prior,
                   const double* group_terms, double agreeing,
                   double disagreeing, correlation_workspace& ws)
      : f_(R, j, l, S, subjects, prior, ws, true), r_(R[j * prior.p + l]),
        z_(std::atanh(r_)), jacobian_(2.0 * (agreeing - disagreeing)) {
    if (!f_.valid()) return;
    const int p = prior.p;
    for (int h = 0; h < 2; ++h) {
      const double* terms = group_terms + h * (2 * p + 3);
      linear_[h] = project_linear_terms(ws.K.data(), p, j, l, terms);
      square_[h] = project_square_terms(ws.K.data(), p, j, l, terms + 2 * p);
    }
  }
  bool valid() const { return f_.valid(); }
  // The correlation after a move by t.
  double correlation(double t) const { return std::tanh(z_ + concordance_rate * t); }

  double log_density(double t) const {
    const double r = correlation(t);
    // The groups' change of S, eps P + eps^2 Q for each, projected.
    const double up = std::expm1(t);
    const double eps[2] = {up, -up / (1.0 + up)};  // kappa - 1 and 1 / kappa - 1
    one_correlation::block change;
    for (int h = 0; h < 2; ++h) {
      const double e1 = eps[h], e2 = eps[h] * eps[h];
      change.trace += e1 * linear_[h].trace + e2 * square_[h].trace;
      change.n11 += e1 * linear_[h].n11 + e2 * square_[h].n11;
      change.n12 += e1 * linear_[h].n12 + e2 * square_[h].n12;
      change.n22 += e1 * linear_[h].n22 + e2 * square_[h].n22;
    }
    const double base = f_.log_density(r - r_, change);
    if (!(base > minus_infinity)) return minus_infinity;
    return base + jacobian_ * t + std::log1p(-r * r);
  }

 private:
  one_correlation f_;
  double r_, z_, jacobian_;
  one_correlation::block linear_[2], square_[2];
};

// t from q by slice sampling: the slice's height below log q(0), an interval
// of the given width around 0 stepped out, then shrunk towards 0.
double draw_move(const pair_conditional& q, double width, ZEVUVU::rng& gen,
                 int& points) {
  const double height = q.log_density(0.0) + std::log(gen.runif());
  ++points;
  double lo = -width * gen.runif();
  double hi = lo + width;
  int left = static_cast<int>(max_steps * gen.runif());
  int right = max_steps - 1 - left;
  auto inside = [&](double t) {
    ++points;
    return q.log_density(t) > height;
  };
  for (; left > 0 && inside(lo); --left) lo -= width;
  for (; right > 0 && inside(hi); --right) hi += width;
  for (int k = 0; k < max_points; ++k) {
    const double t = lo + (hi - lo) * gen.runif();
    ++points;
    if (q.log_density(t) > height) return t;
    if (t < 0.0) lo = t; else hi = t;
  }
  return 0.0;
}

}  // namespace

pattern_sums::pattern_sums(int patterns, int p, int m)
    : patterns(patterns), p(p), m(m), S(patterns * p * p), M(patterns * p * p),
      G(patterns * p * p), H(patterns * p * m), scale(patterns * p, 1.0) {}

concordance_workspace::concordance_workspace(int p, const response_patterns& patterns)
    : groups(2 * (2 * p + 3)), terms(patterns.count() * (2 * p + 3)),
      correlation(p) {
  for (int j = 0; j < p; ++j)
    for (int l = j + 1; l < p; ++l) {
      double members[2] = {0.0, 0.0};
      for (int s = 0; s < patterns.count(); ++s) {
        const response_value a = patterns.response(s, j), b = patterns.response(s, l);
        if (a == response_value::missing || b == response_value::missing) continue;
        const int h = a == b ? 0 : 1;
        group_patterns[h].push_back(s);
        members[h] += patterns.subjects(s);
      }
      for (int h = 0; h < 2; ++h) {
        group_end[h].push_back(static_cast<int>(group_patterns[h].size()));
        subjects.push_back(members[h]);
      }
    }
}

namespace {

// The terms of the patterns of group h (0: agreeing, 1: disagreeing) of the
// q-th pair (j, l), each pattern's in ws.terms and their sum in ws.groups.
template <int P, int J, int L>
void group_terms(pattern_sums& sums, int q, int j, int l, int h,
                 concordance_workspace& ws) {
  const int p = summation_length<P>(sums.p), size = 2 * p + 3;
  double* group = ws.groups.data() + h * size;
  std::fill(group, group + size, 0.0);
  for (const int s : ws.members(q, h)) {
    double* own = ws.terms.data() + s * size;
    const latent_sums pattern{sums.S_of(s), sums.M_of(s), sums.G_of(s), p};
    pattern.pair_terms<P, J, L>(j, l, own);
    MORVAK_UNROLL
    for (int v = 0; v < size; ++v) group[v] += own[v];
  }
}

// The move of the q-th pair (j, l) (J, L >= 0: fixed at compile time).
template <int P, int J, int L>
void move_pair(double* R, double* S, pattern_sums& sums, int q, int j_rt, int l_rt,
               double subjects, double width, const correlation_prior& prior,
               ZEVUVU::rng& gen, concordance_workspace& ws, int& points) {
  const int p = summation_length<P>(sums.p), size = 2 * p + 3;
  const int j = pair_member<J>(j_rt), l = pair_member<L>(l_rt);
  correlation_workspace& cw = ws.correlation;
  for (int h = 0; h < 2; ++h) group_terms<P, J, L>(sums, q, j, l, h, ws);
  const pair_conditional c(R, j, l, S, subjects, prior, ws.groups.data(),
                           ws.subjects[2 * q], ws.subjects[2 * q + 1], cw);
  if (!c.valid()) return;
  const double t = draw_move(c, width, gen, points);
  if (t == 0.0) return;
  const double r = R[j * p + l];
  R[j * p + l] = R[l * p + j] = c.correlation(t);
  // A point at the very edge of the interval can lose its positive
  // definiteness to rounding; the state then stays as it was.
  if (!dense::cholesky(R, p, cw.L.data())) {
    R[j * p + l] = R[l * p + j] = r;
    return;
  }
  update_inverse(cw.K.data(), p, j, l, R[j * p + l] - r, cw);
  const double eps[2] = {std::expm1(t), std::expm1(-t)};
  for (int h = 0; h < 2; ++h) {
    latent_sums{S, nullptr, nullptr, p}.add_pair_terms<P, J, L>(j, l, eps[h],
                                                               ws.groups.data() + h * size);
    for (const int s : ws.members(q, h))
      rescale_pattern<P, J, L>(sums, s, j, l, eps[h], &ws.terms[s * size]);
  }
}

// Calls f(fixed_p<j>, fixed_p<l>, q) for the pairs q = 0, 1, ... of P
// responses in order.
template <int P, typename F, int... Q>
void each_fixed_pair(F&& f, std::integer_sequence<int, Q...>) {
  (f(fixed_p<pair_first(P, Q)>{}, fixed_p<pair_second(P, Q)>{}, Q), ...);
}

// concordance_moves with p fixed at compile time (P > 0) or not: the
// patterns' short loops unroll and, with each pair's (j, l) fixed as well,
// index the sums by constants; the same operations in the same order.
template <int P>
int concordance_moves_fixed(double* R, double* S, pattern_sums& sums,
                            double subjects, const correlation_prior& prior,
                            ZEVUVU::rng& gen, concordance_workspace& ws) {
  const int p = summation_length<P>(sums.p);
  const double width = step_width / (concordance_rate * std::sqrt(subjects));
  if (!factor_and_invert(R, p, ws.correlation)) return 0;
  int points = 0;
  if constexpr (P > 0) {
    each_fixed_pair<P>(
        [&](auto J, auto L, int q) {
          move_pair<P, decltype(J)::value, decltype(L)::value>(
              R, S, sums, q, J, L, subjects, width, prior, gen, ws, points);
        },
        std::make_integer_sequence<int, P * (P - 1) / 2>{});
  } else {
    int q = 0;
    for (int j = 0; j < p; ++j)
      for (int l = j + 1; l < p; ++l, ++q)
        move_pair<0, -1, -1>(R, S, sums, q, j, l, subjects, width, prior, gen, ws, points);
  }
  return points;
}

}  // namespace

int concordance_moves(double* R, double* S, pattern_sums& sums, double subjects,
                      const correlation_prior& prior, ZEVUVU::rng& gen,
                      concordance_workspace& ws) {
  return with_fixed_p(sums.p, [&](auto P) {
    return concordance_moves_fixed<decltype(P)::value>(R, S, sums, subjects, prior,
                                                       gen, ws);
  });
}

}  // namespace mvk
