#include "sampler/metropolis/sparse_design.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "sampler/shared/dispatch.h"
#include "sampler/shared/kernels.h"
#include "sampler/shared/simd.h"

namespace mvk {

using ZEVUVU::Matrix;

sparse_design::sparse_design(const Matrix<double>* X, int n, int p, int k)
    : p_(p), k_(k) {
  row_start_.reserve(static_cast<std::size_t>(n) * p + 1);
  active_start_.reserve(static_cast<std::size_t>(n) + 1);
  pattern_of_.assign(n, -1);
  single_value_.assign(static_cast<std::size_t>(n) * k, 0.0);
  row_start_.push_back(0);
  active_start_.push_back(0);
  col_start_.push_back(0);
  std::vector<int> rows(k);
  for (int i = 0; i < n; ++i) {
    const double* x = X[i].data();
    for (int r = 0; r < p; ++r) {
      for (int c = 0; c < k; ++c) {
        const double v = x[r * k + c];
        if (!std::isfinite(v)) finite_ = false;
        if (std::fabs(v) > max_abs_) max_abs_ = std::fabs(v);
        if (v != 0.0) {
          row_col_.push_back(c);
          row_value_.push_back(v);
        }
      }
      row_start_.push_back(static_cast<int>(row_col_.size()));
    }

    bool single = true;
    for (int c = 0; c < k; ++c) {
      bool any = false;
      int count = 0;
      for (int r = 0; r < p; ++r) {
        const double v = x[r * k + c];
        if (v != 0.0) {
          col_row_.push_back(r);
          col_value_.push_back(v);
          any = true;
          ++count;
          rows[c] = r;
          single_value_[static_cast<std::size_t>(i) * k + c] = v;
        }
      }
      if (count != 1) single = false;
      if (any) {
        active_col_.push_back(c);
        col_start_.push_back(static_cast<int>(col_row_.size()));
      }
    }
    active_start_.push_back(static_cast<int>(active_col_.size()));

    if (single) {
      const int known = static_cast<int>(patterns_.size()) / k;
      int t = 0;
      while (t < known && !std::equal(rows.begin(), rows.end(),
                                      patterns_.begin() + t * k))
        ++t;
      if (t == known && known < max_patterns) {
        patterns_.insert(patterns_.end(), rows.begin(), rows.end());
        for (int r = 0; r < p; ++r) {
          pattern_row_start_.push_back(static_cast<int>(pattern_col_.size()) - t * k);
          for (int c = 0; c < k; ++c)
            if (rows[c] == r) pattern_col_.push_back(c);
        }
        pattern_row_start_.push_back(k);
      }
      if (t < max_patterns) pattern_of_[i] = t;
    }
  }
}

bool sparse_design::usable_with(const Matrix<double>& Rinv) const {
  if (!finite_) return false;
  double largest = 0.0;
  const int pp = p_ * p_;
  for (int e = 0; e < pp; ++e) {
    const double v = Rinv[e];
    if (!std::isfinite(v)) return false;
    if (std::fabs(v) > largest) largest = std::fabs(v);
  }
  // Every entry of Xi' R^-1 is a sum of p products each at most
  // largest * max_abs in size; a factor 2 covers the rounding.
  const double bound = largest * max_abs_;
  return bound < DBL_MAX / (2.0 * p_);
}

void sparse_design::mean(int i, const double* beta, double* mean) const {
  const int t = pattern_of_[i];
  if (t >= 0) {
    // Row r's nonzeros are the columns whose one nonzero lies in row r.
    const int* start = pattern_row_start_.data() + t * (p_ + 1);
    const int* cols = pattern_col_.data() + t * k_;
    const double* value = single_value_.data() + static_cast<std::size_t>(i) * k_;
    for (int r = 0; r < p_; ++r) {
      double sum = 0.0;
      for (int e = start[r]; e < start[r + 1]; ++e)
        sum += beta[cols[e]] * value[cols[e]];
      mean[r] = sum;
    }
    return;
  }
  const int* start = row_start_.data() + static_cast<std::size_t>(i) * p_;
  for (int r = 0; r < p_; ++r) {
    double sum = 0.0;
    for (int e = start[r]; e < start[r + 1]; ++e)
      sum += beta[row_col_[e]] * row_value_[e];
    mean[r] = sum;
  }
}

void sparse_design::gather(const Matrix<double>& Rinv,
                           std::vector<double>& gathered) const {
  const int p = p_;
  const int k = k_;
  const int count = static_cast<int>(patterns_.size()) / k;
  const int size = k * k + p * k;
  gathered.resize(static_cast<std::size_t>(count) * size);
  for (int t = 0; t < count; ++t) {
    const int* row = patterns_.data() + t * k;
    double* G = gathered.data() + static_cast<std::size_t>(t) * size;
    double* H = G + k * k;
    for (int c = 0; c < k; ++c)
      for (int d = 0; d < k; ++d) G[c * k + d] = Rinv[row[c] * p + row[d]];
    for (int l = 0; l < p; ++l)
      for (int c = 0; c < k; ++c) H[l * k + c] = Rinv[row[c] * p + l];
  }
}

namespace {

// The accumulation for a block whose column c has its one nonzero value[c]
// in row row[c], with G and H as gather() lays them out and p and k fixed at
// compile time (P, K > 0) or taken at run time. Here
//   (Xi' Rinv)(c, l) = Rinv(row[c], l) * value[c] = H(l, c) * value[c],
//   ((Xi' Rinv) Xi)(c, d) = value[d] * (Xi' Rinv)(c, row[d])
//                         = value[d] * (G(c, d) * value[c]),
// each the single term of its sum. The dense sums add that term to +0.0,
// which only turns a -0 into +0; the sign of a zero never reaches A or a
// (A + lambda * (+-0) is A, and a running sum started at +0.0 ignores
// signed zeros), so the addition is left out.
template <int P, int K>
void accumulate_single(int p_rt, int k_rt, const double* __restrict value,
                       const double* __restrict G, const double* __restrict H,
                       const double* __restrict Zi, double lambda,
                       double* __restrict A, double* __restrict a,
                       double* __restrict work) {
  const int p = P > 0 ? P : p_rt;
  const int k = K > 0 ? K : k_rt;
  if (K > 0 && K % 2 == 0) {
    // The same expressions, two columns d (or c) at a time.
    const double2 lam = broadcast2(lambda);
    for (int c = 0; c < K; ++c) {
      const double2 vc = broadcast2(value[c]);
      const double* Grow = G + c * K;
      double* Arow = A + c * K;
      MORVAK_UNROLL
      for (int d = 0; d < K; d += 2) {
        const double2 term = lam * (load2(value + d) * (load2(Grow + d) * vc));
        store2(Arow + d, load2(Arow + d) + term);
      }
    }
    double2 s[K > 0 ? K / 2 : 1];
    MORVAK_UNROLL
    for (int c = 0; c < K / 2; ++c) s[c] = broadcast2(0.0);
    MORVAK_UNROLL
    for (int l = 0; l < p; ++l) {
      const double2 z = broadcast2(Zi[l]);
      const double* Hrow = H + l * K;
      MORVAK_UNROLL
      for (int c = 0; c < K / 2; ++c)
        s[c] = s[c] + z * (load2(Hrow + 2 * c) * load2(value + 2 * c));
    }
    MORVAK_UNROLL
    for (int c = 0; c < K / 2; ++c)
      store2(a + 2 * c, load2(a + 2 * c) + lam * s[c]);
    return;
  }
  for (int c = 0; c < k; ++c) {
    const double vc = value[c];
    const double* Grow = G + c * k;
    double* Arow = A + c * k;
    for (int d = 0; d < k; ++d)
      Arow[d] = Arow[d] + lambda * (value[d] * (Grow[d] * vc));
  }
  // ((Xi' Rinv) Zi)(c): the sum over l in increasing order of
  // Zi[l] * (Xi' Rinv)(c, l), for all c at once.
  for (int c = 0; c < k; ++c) work[c] = 0.0;
  for (int l = 0; l < p; ++l) {
    const double z = Zi[l];
    const double* Hrow = H + l * k;
    for (int c = 0; c < k; ++c) work[c] += z * (Hrow[c] * value[c]);
  }
  for (int c = 0; c < k; ++c) a[c] = a[c] + lambda * work[c];
}

}  // namespace

void sparse_design::accumulate(int i, const double* Rinv,
                               const std::vector<double>& gathered,
                               const double* Zi, double lambda, double* A,
                               double* a, double* work) const {
  const int p = p_;
  const int k = k_;
  const int t = pattern_of_[i];
  if (t >= 0) {
    const double* value = single_value_.data() + static_cast<std::size_t>(i) * k;
    const double* G =
        gathered.data() + static_cast<std::size_t>(t) * (k * k + p * k);
    const double* H = G + k * k;
    // The fixed forms cover the common design of an intercept and a slope
    // per response (k = 2p).
    with_fixed_p(p, [&](auto P) {
      constexpr int fixed = decltype(P)::value;
      if (fixed > 0 && k == 2 * fixed) {
        accumulate_single<fixed, 2 * fixed>(p, k, value, G, H, Zi, lambda, A,
                                            a, work);
      } else {
        accumulate_single<0, 0>(p, k, value, G, H, Zi, lambda, A, a, work);
      }
    });
    return;
  }

  const int first = active_start_[i];
  const int count = active_start_[i + 1] - first;
  const int* cols = active_col_.data() + first;
  const int* start = col_start_.data() + first;

  // work row t = row cols[t] of Xi' Rinv: (Xi' Rinv)(c, j) is the sum over
  // the rows l with Xi(l, c) != 0 of Rinv(l, j) * Xi(l, c). The rows of the
  // inactive columns are +0 and are not stored.
  for (int t = 0; t < count; ++t) {
    double* out = work + t * p;
    for (int j = 0; j < p; ++j) {
      double sum = 0.0;
      for (int e = start[t]; e < start[t + 1]; ++e)
        sum += Rinv[col_row_[e] * p + j] * col_value_[e];
      out[j] = sum;
    }
  }

  // ((Xi' Rinv) Xi)(c, d) is the sum over the rows l with Xi(l, d) != 0 of
  // Xi(l, d) * (Xi' Rinv)(c, l). Where c or d is inactive it is +0, and
  // A + lambda * (+0) keeps A (A is never -0: it starts at +0.0).
  for (int t = 0; t < count; ++t) {
    const double* row = work + t * p;
    double* Arow = A + cols[t] * k;
    for (int u = 0; u < count; ++u) {
      double sum = 0.0;
      for (int e = start[u]; e < start[u + 1]; ++e)
        sum += col_value_[e] * row[col_row_[e]];
      Arow[cols[u]] = Arow[cols[u]] + lambda * sum;
    }
  }

  // ((Xi' Rinv) Zi)(c) is dense in its p terms for an active column c and
  // +0 for an inactive one (Zi finite).
  for (int t = 0; t < count; ++t) {
    const double* row = work + t * p;
    double sum = 0.0;
    for (int l = 0; l < p; ++l) sum += Zi[l] * row[l];
    a[cols[t]] = a[cols[t]] + lambda * sum;
  }
}

}  // namespace mvk
