// A test generator that hands out a scripted list of uniforms and counts how
// many it gave away, so a test can prove how many uniforms a variate method
// consumes and which branch it takes.
//
// Running past the end of the script is a test failure: runif() records a
// GoogleTest failure and throws script_exhausted (which is no zevuvu_*
// exception, so it cannot be mistaken for an error the library raises and
// it ends any rejection loop).
//
//   scripted_rng g{0.25, 0.75};
//   double x = g.rexp(1.0);
//   EXPECT_EQ(g.used(), 1u);
#ifndef MORVAK_TESTS_SUPPORT_SCRIPTED_RNG_H
#define MORVAK_TESTS_SUPPORT_SCRIPTED_RNG_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "library/rng.h"

namespace morvak_test {

struct script_exhausted : std::runtime_error {
  explicit script_exhausted(const std::string& what)
      : std::runtime_error(what) {}
};

class scripted_rng : public ZEVUVU::rng {
 public:
  scripted_rng() = default;
  scripted_rng(std::initializer_list<double> script) : script_(script) {}
  explicit scripted_rng(std::vector<double> script)
      : script_(std::move(script)) {}

  double runif() override {
    if (next_ >= script_.size()) {
      ADD_FAILURE() << "scripted_rng: script of " << script_.size()
                    << " uniforms exhausted (draw number " << next_ + 1
                    << " requested)";
      throw script_exhausted("scripted_rng: script exhausted");
    }
    return script_[next_++];
  }
  using ZEVUVU::rng::runif;  // keep runif(rows, cols) visible

  // Appends further uniforms to the end of the script.
  void append(std::initializer_list<double> more) {
    script_.insert(script_.end(), more);
  }
  void append(const std::vector<double>& more) {
    script_.insert(script_.end(), more.begin(), more.end());
  }

  // Number of uniforms handed out so far, and number still unused.
  std::size_t used() const { return next_; }
  std::size_t remaining() const { return script_.size() - next_; }

 private:
  std::vector<double> script_;
  std::size_t next_ = 0;
};

// One script for a draw and its replay: gen for the code under test, replay
// for the test, which draws from the same uniforms what the code should
// have drawn. Afterwards gen must have used exactly as many as replay.
struct replayed_script {
  explicit replayed_script(const std::vector<double>& script)
      : gen(script), replay(script) {}
  scripted_rng gen, replay;
};

// A script of `count` uniforms spread over (0, 1) without pattern: the
// fractional parts of start + step * i (a Weyl sequence).
inline std::vector<double> weyl_uniforms(double start, double step, int count) {
  std::vector<double> u;
  u.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) u.push_back(std::fmod(start + step * i, 1.0));
  return u;
}

}  // namespace morvak_test

#endif  // MORVAK_TESTS_SUPPORT_SCRIPTED_RNG_H
