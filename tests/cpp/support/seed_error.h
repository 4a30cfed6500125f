// Test helper: expects a callable to raise the seed error of the
// multiple-stream generator, zevuvu_randseed_error from CheckSeed in the
// source file "lecuyer", with the given message.
//
//   expect_seed_error([&] { ZEVUVU::CheckSeed(seed); }, "Last 3 seeds = 0.\n\n");
#ifndef MORVAK_TESTS_SUPPORT_SEED_ERROR_H
#define MORVAK_TESTS_SUPPORT_SEED_ERROR_H

#include <string>

#include "library/exceptions.h"
#include "support/expect_error.h"

namespace morvak_test {

// The compiler's pretty-function text of CheckSeed as declared in
// lecuyer.h; seed errors name it.
inline const char* check_seed_function() {
  return "int ZEVUVU::CheckSeed(const long unsigned int*)";
}

template <typename Body>
void expect_seed_error(Body body, const std::string& message) {
  EXPECT_TRUE(zevuvu_error_matches<ZEVUVU::zevuvu_randseed_error>(
      body, "lecuyer", check_seed_function(), message));
}

}  // namespace morvak_test

#endif  // MORVAK_TESTS_SUPPORT_SEED_ERROR_H
