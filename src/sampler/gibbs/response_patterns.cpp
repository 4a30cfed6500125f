/*
 * Groups equal rows of y in one pass, through a map that lives only during construction.
 */
#include "sampler/gibbs/response_patterns.h"

#include <cstddef>
#include <map>
#include <string>

namespace mvk {

response_patterns::response_patterns(const response_value* y, int n, int p)
    : p_(p), of_(n) {
  std::map<std::string, int> seen;
  std::string key(p, '\0');
  for (int i = 0; i < n; ++i) {
    const response_value* row = y + static_cast<std::size_t>(i) * p;
    for (int j = 0; j < p; ++j) key[j] = static_cast<char>(row[j]);
    // emplace leaves a known key's number alone, and count() is the next free one: rows A, B, A
    // give of_ 0, 1, 0 and sizes_ 2, 1.
    auto found = seen.emplace(key, count());
    if (found.second) {
      codes_.insert(codes_.end(), row, row + p);
      sizes_.push_back(0.0);
    }
    of_[i] = found.first->second;
    sizes_[of_[i]] += 1.0;
  }
}

}  // namespace mvk
