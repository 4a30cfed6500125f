// The distinct response patterns of a fit's subjects.
#include <gtest/gtest.h>

#include <vector>

#include "sampler/gibbs/response_patterns.h"

namespace {

using mvk::response_value;
constexpr response_value one = response_value::one, zero = response_value::zero,
                         missing = response_value::missing;

TEST(ResponsePatterns, NumberEachPatternByItsFirstSubjectAndCountItsSubjects) {
  // Five subjects, p = 3; subjects 0 and 3 answer alike, as do 1 and 4. A
  // missing response makes a pattern of its own: subject 2 differs from
  // subject 0 only there.
  const std::vector<response_value> y = {one,  zero, one,      // 0
                                         zero, zero, missing,  // 1
                                         one,  zero, missing,  // 2
                                         one,  zero, one,      // 3
                                         zero, zero, missing}; // 4
  const mvk::response_patterns patterns(y.data(), 5, 3);
  ASSERT_EQ(patterns.count(), 3);
  const int expected_of[5] = {0, 1, 2, 0, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(patterns.of(i), expected_of[i]) << "subject " << i;
  const double expected_subjects[3] = {2, 2, 1};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(patterns.subjects(s), expected_subjects[s]) << "pattern " << s;
    // Each pattern holds the responses of its first subject.
    const int first = s == 0 ? 0 : s == 1 ? 1 : 2;
    for (int j = 0; j < 3; ++j) EXPECT_EQ(patterns.response(s, j), y[first * 3 + j]);
  }
}

}  // namespace
