// The partial sums and the scratch space of the subject blocks, each block's
// on cache lines of its own.
//
// Threads sweep different blocks at the same time, and each adds every
// subject into its block's sums: blocks whose sums shared a cache line would
// pass that line from core to core at each subject (false sharing). Each
// block's region therefore starts on a boundary of 128 bytes (two lines:
// processors that fetch lines in pairs would otherwise still share one) and
// spans whole such units. Per block: the cross products, the upper triangle
// of S, the Gram matrix (where it is not fixed), the sums of the means that
// the fixed-mean expansion needs (where it runs) and the scratch values.
#ifndef MORVAK_SAMPLER_GIBBS_BLOCK_SUMS_H
#define MORVAK_SAMPLER_GIBBS_BLOCK_SUMS_H

#include <cstddef>
#include <vector>

namespace mvk {

// The size of the means' sums of one copy: sum_i w_i e_i m_i' (p x p) and
// the upper triangle of sum_i w_i m_i m_i'.
inline int mean_sums_size(int p) { return p * p + p * (p + 1) / 2; }

class block_sums {
 public:
  // `blocks` regions of cross, triangle, gram (0: none), means (0: none)
  // and scratch values, all zero.
  block_sums(int blocks, int cross, int triangle, int gram, int means,
             int scratch);

  double* cross(int b) { return region(b); }
  double* triangle(int b) { return region(b) + cross_; }
  // nullptr without a Gram matrix.
  double* gram(int b) { return gram_ > 0 ? region(b) + cross_ + triangle_ : nullptr; }
  // nullptr without the sums of the means.
  double* means(int b) {
    return means_ > 0 ? region(b) + cross_ + triangle_ + gram_ : nullptr;
  }
  double* scratch(int b) { return region(b) + sums_; }
  // Block b's sums (not its scratch values) set to zero.
  void clear(int b);

  // Adds the sums (not the scratch) of blocks 1, 2, ... into block 0's, in
  // block order, so that the totals do not depend on which thread swept
  // which block.
  void combine();

 private:
  double* region(int b) {
    return storage_.data() + start_ + static_cast<std::size_t>(b) * stride_;
  }

  int blocks_, cross_, triangle_, gram_, means_, sums_;
  std::size_t stride_, start_;
  std::vector<double> storage_;
};

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_BLOCK_SUMS_H
