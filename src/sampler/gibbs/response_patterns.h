// The distinct response patterns of a fit's subjects (each response one,
// zero or missing), numbered in the order of their first subject.
#ifndef MORVAK_SAMPLER_GIBBS_RESPONSE_PATTERNS_H
#define MORVAK_SAMPLER_GIBBS_RESPONSE_PATTERNS_H

#include <vector>

#include "sampler/shared/response_coding.h"

namespace mvk {

class response_patterns {
 public:
  response_patterns() = default;
  // y holds n p responses, subject by subject.
  response_patterns(const response_value* y, int n, int p);

  int count() const { return static_cast<int>(sizes_.size()); }
  // The pattern of subject i.
  int of(int i) const { return of_[i]; }
  const int* of_subjects() const { return of_.data(); }
  // Response j in pattern s.
  response_value response(int s, int j) const { return codes_[s * p_ + j]; }
  // The number of subjects with pattern s.
  double subjects(int s) const { return sizes_[s]; }
  // The copies of the latent sweep's sums kept where the patterns are used:
  // one per pattern (one where there are none).
  int sum_copies() const { return count() > 0 ? count() : 1; }

 private:
  int p_ = 0;
  std::vector<int> of_;
  std::vector<response_value> codes_;
  std::vector<double> sizes_;
};

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_RESPONSE_PATTERNS_H
