// The nonzero pattern of the subjects' covariate blocks, and the products
// of the sampler that skip its zeros.
//
// Designs with response-specific coefficients are block-sparse: row j of a
// subject's block Xi is zero outside the columns of response j. The products
// the sampler forms with Xi are running sums started at +0.0 and taken in
// increasing index. A term x * 0 with x finite is +0 or -0, and adding a
// signed zero to a running sum that started at +0.0 never changes its bits
// in round-to-nearest (the sum can only be -0 if every addend was -0, and
// +0.0 is the first). So the sums below, which leave out exactly the terms
// whose covariate factor is zero and keep the order of the others, are bit
// for bit the dense sums, provided the other factor of every skipped term is
// finite. Each kernel states what it needs finite; the callers test it.
#ifndef MORVAK_SAMPLER_METROPOLIS_SPARSE_DESIGN_H
#define MORVAK_SAMPLER_METROPOLIS_SPARSE_DESIGN_H

#include <vector>

#include "library/matrix.h"

namespace mvk {

class sparse_design {
 public:
  // The pattern of the n blocks X[0], ..., X[n-1], each p x k.
  sparse_design(const ZEVUVU::Matrix<double>* X, int n, int p, int k);

  // Every entry of every block is finite (the kernels need that).
  bool finite() const { return finite_; }

  // Whether the sparse products may stand in for the dense ones this
  // iteration: the blocks and R^-1 are finite and so small that no entry of
  // Xi' R^-1 can overflow.
  bool usable_with(const ZEVUVU::Matrix<double>& Rinv) const;

  // mean (p values) = Xi * beta, the dense matrix-vector product's row sums
  // of beta[c] * Xi(r, c). Needs k > 1 (with k = 1 the product is the
  // scalar rule) and beta finite.
  void mean(int i, const double* beta, double* mean) const;

  // The entries of Rinv that the accumulation of the blocks with one
  // nonzero per column reads, gathered once per iteration into gathered:
  // for each distinct row pattern (row[c] the row of column c's nonzero),
  // G(c, d) = Rinv(row[c], row[d]) (k x k) and then H(l, c) = Rinv(row[c], l)
  // (p x k).
  void gather(const ZEVUVU::Matrix<double>& Rinv,
              std::vector<double>& gathered) const;

  // A <- A + lambda ((Xi' Rinv) Xi) and a <- a + lambda ((Xi' Rinv) Zi)
  // exactly as the dense accumulation forms them. Needs usable_with(Rinv),
  // Zi and lambda finite, and gathered from gather(Rinv). work holds at
  // least k * p doubles.
  void accumulate(int i, const double* Rinv,
                  const std::vector<double>& gathered, const double* Zi,
                  double lambda, double* A, double* a, double* work) const;

 private:
  // Distinct row patterns kept for the gathered path; blocks with further
  // patterns take the general one.
  static constexpr int max_patterns = 32;

  int p_, k_;
  bool finite_ = true;
  double max_abs_ = 0.0;  // the largest absolute entry (0 if all are zero)
  // Row lists: the nonzeros of row r of block i are entries
  // row_start_[i * p + r] ... row_start_[i * p + r + 1] - 1 of row_col_ and
  // row_value_, in increasing column.
  std::vector<int> row_start_;
  std::vector<int> row_col_;
  std::vector<double> row_value_;
  // Blocks in which every column has exactly one nonzero (the designs with
  // response-specific coefficients): pattern_of_[i] >= 0 numbers the row
  // pattern, whose rows are patterns_[t * k] ... patterns_[t * k + k - 1],
  // and column c's nonzero is single_value_[i * k + c]. -1 otherwise.
  std::vector<int> pattern_of_;
  std::vector<int> patterns_;
  // The columns of each row of pattern t, in increasing column: row r has
  // columns pattern_col_[t * k + e] for e = pattern_row_start_[t * (p + 1)
  // + r] ... pattern_row_start_[t * (p + 1) + r + 1] - 1.
  std::vector<int> pattern_row_start_;
  std::vector<int> pattern_col_;
  std::vector<double> single_value_;
  // Column lists: the columns of block i with a nonzero are active_col_[t]
  // for t = active_start_[i] ... active_start_[i + 1] - 1; the nonzeros of
  // active column t are entries col_start_[t] ... col_start_[t + 1] - 1 of
  // col_row_ and col_value_, in increasing row.
  std::vector<int> active_start_;
  std::vector<int> active_col_;
  std::vector<int> col_start_;
  std::vector<int> col_row_;
  std::vector<double> col_value_;
};

}  // namespace mvk

#endif  // MORVAK_SAMPLER_METROPOLIS_SPARSE_DESIGN_H
