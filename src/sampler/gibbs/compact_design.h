// The covariates of a fit as the mixing sampler keeps them: one compact
// copy, subject by subject.
//
// The stacked design X (n p x k) gives response j of subject i the row
// x_ij (k values). Most of a row is zero when coefficients belong to one
// response each (an intercept and slopes per response); a covariate shared
// by every response fills its column in every row. The pattern keeps, for
// each response j, the columns that are nonzero in row j of some subject,
// cols(j); a subject then stores the values of those columns only, response
// by response: m = sum_j |cols(j)| values per subject, at most p k and, for
// response-specific coefficients, k. Every product the sampler forms with
// X_i runs over the stored values, in increasing column within a response.
//
// When every subject's p rows are the same (every coefficient shared by all
// responses, as for one outcome measured p times), a subject stores its one
// row, m = the columns used, and the products use X_i = 1 x_i'.
#ifndef MORVAK_SAMPLER_GIBBS_COMPACT_DESIGN_H
#define MORVAK_SAMPLER_GIBBS_COMPACT_DESIGN_H

#include <cstddef>
#include <vector>

#include "sampler/shared/kernels.h"

namespace mvk {

class compact_design {
 public:
  // From the column-major array X with X_rows rows (at least n p): the
  // value of covariate c in row j of subject i is X[c * X_rows + i * p + j].
  compact_design(const double* X, std::size_t X_rows, int n, int p, int k);

  int subjects() const { return n_; }
  int responses() const { return p_; }
  int coefficients() const { return k_; }
  // Values stored per subject.
  int width() const { return m_; }

  // The columns of response j: column(first(j)), ..., column(first(j + 1)
  // - 1), in increasing order.
  int first(int j) const { return first_[j]; }
  int column(int e) const { return column_[e]; }
  // The response whose rows alone hold column c, or -1 for a column that
  // several responses share or that is zero everywhere.
  int owner(int c) const { return owner_[c]; }
  // Columns that belong to response j alone.
  int owned_count(int j) const { return owned_count_[j]; }
  // Whether every column that is nonzero anywhere belongs to one response.
  bool responses_own_their_columns() const { return all_owned_; }
  // Whether every subject's rows are one row repeated, stored once.
  bool common_rows() const { return common_; }
  // The largest absolute covariate value.
  double largest() const { return largest_; }

  // The m values of subject i, response by response.
  const double* values(int i) const {
    return values_.data() + static_cast<std::size_t>(i) * m_;
  }

  // The stored values and their pattern as plain pointers, for the inner
  // loops: a copy held in local variables stays in registers across the
  // calls to the generator there, which members would not.
  struct view {
    static constexpr int chunk = 4;
    int p, m;
    bool common;          // one row per subject
    const int* first;     // p + 1
    const int* column;    // m
    const double* value;  // n m

    const double* values(int i) const {
      return value + static_cast<std::size_t>(i) * m;
    }
    // The coefficient of each stored value, coef[e] = beta[column(e)]:
    // gathered once per sweep, the products then read both arrays in order.
    void gather(const double* beta, double* coef) const {
      for (int e = 0; e < m; ++e) coef[e] = beta[column[e]];
    }
    // mu[j] = x_ij' beta for the p responses of subject i, from the
    // gathered coefficients of beta. P > 0 fixes p = P at compile time.
    template <int P = 0>
    void mean(int i, const double* coef, double* mu) const {
      const int p = summation_length<P>(this->p);
      const double* x = values(i);
      if (common) {
        double s = 0.0;
        for (int e = 0; e < m; ++e) s += x[e] * coef[e];
        MORVAK_UNROLL
        for (int j = 0; j < p; ++j) mu[j] = s;
        return;
      }
      MORVAK_UNROLL
      for (int j = 0; j < p; ++j) {
        double s = 0.0;
        for (int e = first[j]; e < first[j + 1]; ++e) s += x[e] * coef[e];
        mu[j] = s;
      }
    }
    // H += u x_i' for a p-vector u and the stored values x_i of subject i:
    // H(a, e) += u[a] x_ie, H p x m, row-major. With p fixed (P > 0) and a
    // common m, loops of known lengths (add_cross_fixed); otherwise in
    // chunks of four values, loops of a known length that the compiler
    // vectorises (restrict: H does not overlap u or the values). Every form
    // computes each value as ua * x + H alone, so all agree to the bit.
    template <int P = 0>
    void add_cross(int i, const double* __restrict u, double* __restrict H) const {
      const double* __restrict x = values(i);
      if constexpr (P > 0) {
        switch (m) {
          case 2: return add_cross_fixed<P, 2>(x, u, H);
          case 3: return add_cross_fixed<P, 3>(x, u, H);
          case 4: return add_cross_fixed<P, 4>(x, u, H);
          case 5: return add_cross_fixed<P, 5>(x, u, H);
          case 6: return add_cross_fixed<P, 6>(x, u, H);
          case 8: return add_cross_fixed<P, 8>(x, u, H);
          default: break;
        }
      }
      const int p = summation_length<P>(this->p);
      MORVAK_UNROLL
      for (int a = 0; a < p; ++a) {
        const double ua = u[a];
        double* __restrict row = H + a * m;
        int e = 0;
        for (; e + chunk <= m; e += chunk)
          for (int f = 0; f < chunk; ++f) row[e + f] += ua * x[e + f];
        for (; e < m; ++e) row[e] += ua * x[e];
      }
    }
    // add_cross with p = P and m = M fixed at compile time.
    template <int P, int M>
    static void add_cross_fixed(const double* __restrict x, const double* __restrict u,
                                double* __restrict H) {
      MORVAK_UNROLL
      for (int a = 0; a < P; ++a) {
        const double ua = u[a];
        MORVAK_UNROLL
        for (int e = 0; e < M; ++e) H[a * M + e] += ua * x[e];
      }
    }
    // G += w x_i x_i' over the stored values x_i of subject i (m values):
    // the upper triangle of the m x m matrix G, row by row (gram_size()
    // values).
    void add_gram(int i, double w, double* G) const {
      const double* x = values(i);
      for (int e = 0; e < m; ++e) {
        const double wx = w * x[e];
        for (int f = e; f < m; ++f) *G++ += wx * x[f];
      }
    }
  };
  view products() const {
    return view{p_, m_, common_, first_.data(), column_.data(), values_.data()};
  }

  // mu = X_i beta (allocates: the sweep gathers beta once instead).
  void mean(int i, const double* beta, double* mu) const {
    std::vector<double> coef(m_);
    products().gather(beta, coef.data());
    products().mean(i, coef.data(), mu);
  }
  void add_gram(int i, double w, double* G) const { products().add_gram(i, w, G); }
  int gram_size() const { return m_ * (m_ + 1) / 2; }

  // g += sum_i X_i' K u_i from the cross products H = sum_i u_i x_i'
  // (add_cross's layout) of p-vectors u_i: g[column(e)] += sum_a
  // K(response(e), a) H(a, e), with K p x p.
  void add_transpose_times(const double* H, const double* K, double* g) const;

  // A += sum_{j, l} K(j, l) X_i' e_j e_l' X_i summed over subjects, from
  // their Gram matrix G (add_gram's layout): the k x k matrix
  // sum_i w_i X_i' K X_i when G = sum_i w_i x_i x_i'. K is p x p and
  // symmetric; A is k x k and both its triangles are written.
  void add_precision(const double* G, const double* K, double* A) const;

 private:
  int n_, p_, k_, m_ = 0;
  std::vector<int> first_;        // p + 1 offsets into column_
  std::vector<int> column_;       // m columns, response by response
  std::vector<int> response_of_;  // m: the response of each stored value
                                  // (-1 with common rows)
  std::vector<int> owner_;        // k
  std::vector<int> owned_count_;  // p
  bool all_owned_ = true;
  bool common_ = false;
  double largest_ = 0.0;
  std::vector<double> values_;    // n m
};

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_COMPACT_DESIGN_H
