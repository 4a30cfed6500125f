/*
 * Scans the full design once for its pattern of nonzeros, then copies only the columns that
 * pattern needs into a dense record of m_ values per subject. The two product functions map sums
 * formed over those records back to the k coefficients through column_ and response_of_. Both have
 * a shorter path for common rows, where response_of_ holds -1 and must not be used as an index.
 */
#include "sampler/gibbs/compact_design.h"

#include <cmath>

namespace mvk {

compact_design::compact_design(const double* X, std::size_t X_rows, int n,
                               int p, int k)
    : n_(n), p_(p), k_(k), first_(p + 1, 0), owner_(k, -1),
      owned_count_(p, 0) {
  // The pattern: which responses have a nonzero in each column.
  std::vector<char> used(static_cast<std::size_t>(p) * k, 0);
  for (int c = 0; c < k; ++c) {
    const double* col = X + static_cast<std::size_t>(c) * X_rows;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < p; ++j) {
        const double v = col[static_cast<std::size_t>(i) * p + j];
        if (v != 0.0) used[static_cast<std::size_t>(j) * k + c] = 1;
        if (std::fabs(v) > largest_) largest_ = std::fabs(v);
      }
  }
  // Common rows: every subject's p rows equal (compared bit for bit).
  common_ = p > 1;
  // A single response never counts as common, so p = 1 takes the general layout with response 0 as
  // the owner of its columns.
  for (int c = 0; c < k && common_; ++c) {
    const double* col = X + static_cast<std::size_t>(c) * X_rows;
    for (int i = 0; i < n && common_; ++i) {
      const double* rows = col + static_cast<std::size_t>(i) * p;
      for (int j = 1; j < p; ++j)
        if (!(rows[j] == rows[0])) common_ = false;
    }
  }
  if (common_) {
    // The rows are equal, so the flags of response 0, the first k entries of used, stand for every
    // response.
    for (int c = 0; c < k; ++c)
      if (used[c]) {
        column_.push_back(c);
        response_of_.push_back(-1);
        ++m_;
      }
  } else {
    for (int j = 0; j < p; ++j) {
      first_[j] = m_;
      for (int c = 0; c < k; ++c)
        if (used[static_cast<std::size_t>(j) * k + c]) {
          column_.push_back(c);
          response_of_.push_back(j);
          ++m_;
        }
    }
  }
  // Closes the last response's range. With common rows the earlier offsets all stay 0, so first_
  // does not delimit responses there.
  first_[p] = m_;
  for (int c = 0; c < k; ++c) {
    int holders = 0, holder = -1;
    for (int j = 0; j < p; ++j)
      if (used[static_cast<std::size_t>(j) * k + c]) {
        ++holders;
        holder = j;
      }
    // A column that is zero everywhere has no holder: it keeps owner -1, is not stored, and leaves
    // all_owned_ true.
    if (holders == 1) {
      owner_[c] = holder;
      ++owned_count_[holder];
    } else if (holders > 1) {
      all_owned_ = false;
    }
  }

  // The values, column by column of X (a sequential read).
  values_.assign(static_cast<std::size_t>(n) * m_, 0.0);
  for (int e = 0; e < m_; ++e) {
    const int j = common_ ? 0 : response_of_[e];
    const double* col = X + static_cast<std::size_t>(column_[e]) * X_rows;
    for (int i = 0; i < n; ++i)
      values_[static_cast<std::size_t>(i) * m_ + e] =
          col[static_cast<std::size_t>(i) * p + j];
  }
}

void compact_design::add_transpose_times(const double* H, const double* K,
                                         double* g) const {
  if (common_) {
    // X_i' K u_i = x_i (1' K u_i): the column sums of K weigh the rows of H.
    for (int e = 0; e < m_; ++e) {
      double s = 0.0;
      for (int a = 0; a < p_; ++a) {
        double column_sum = 0.0;
        for (int j = 0; j < p_; ++j) column_sum += K[j * p_ + a];
        s += column_sum * H[a * m_ + e];
      }
      g[column_[e]] += s;
    }
    return;
  }
  // Each stored value belongs to one response, so only that response's row of K enters. A column
  // shared by several responses occurs at several e, and its contributions add up in the same g
  // entry.
  for (int e = 0; e < m_; ++e) {
    const double* Krow = K + response_of_[e] * p_;
    double s = 0.0;
    for (int a = 0; a < p_; ++a) s += Krow[a] * H[a * m_ + e];
    g[column_[e]] += s;
  }
}

void compact_design::add_precision(const double* G, const double* K,
                                   double* A) const {
  if (common_) {
    // X_i' K X_i = (1' K 1) x_i x_i'.
    double total = 0.0;
    for (int e = 0; e < p_ * p_; ++e) total += K[e];
    for (int e = 0; e < m_; ++e) {
      const int c = column_[e];
      A[c * k_ + c] += total * *G++;
      for (int f = e + 1; f < m_; ++f) {
        const int d = column_[f];
        const double t = total * *G++;
        A[c * k_ + d] += t;
        A[d * k_ + c] += t;
      }
    }
    return;
  }
  // G is read as a packed upper triangle, so these loops must visit pairs in add_gram's order: for
  // m = 3, (0,0), (0,1), (0,2), (1,1), (1,2), (2,2).
  for (int e = 0; e < m_; ++e) {
    const int c = column_[e];
    const double* Krow = K + response_of_[e] * p_;
    A[c * k_ + c] += Krow[response_of_[e]] * *G++;
    for (int f = e + 1; f < m_; ++f) {
      const int d = column_[f];
      const double t = Krow[response_of_[f]] * *G++;
      // When two responses share a column, c equals d and both lines add t to the same diagonal
      // entry. That is intended: for responses 0 and 1 the entry needs K01 x0 x1 and K10 x1 x0,
      // which are equal because K is symmetric.
      A[c * k_ + d] += t;
      A[d * k_ + c] += t;
    }
  }
}

}  // namespace mvk
