// A console that keeps everything the sampler prints, piece by piece, and
// records the interrupt polls among the pieces, so tests can check the exact
// text and where the poll happened.
#ifndef MORVAK_TESTS_SUPPORT_CAPTURING_CONSOLE_H
#define MORVAK_TESTS_SUPPORT_CAPTURING_CONSOLE_H

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "sampler/shared/console.h"

namespace morvak_test {

class capturing_console : public mvk::console {
 public:
  // Marks a poll in pieces().
  static constexpr const char* poll_marker = "<poll>";

  void vprint(const char* format, std::va_list args) override {
    std::va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string piece(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    std::vsnprintf(piece.data(), piece.size() + 1, format, args);
    text_ += piece;
    pieces_.push_back(piece);
  }

  void poll_interrupt() override {
    ++polls_;
    pieces_.push_back(poll_marker);
    if (interrupt_) throw interrupted{};
  }

  // Thrown by poll_interrupt() after request_interrupt().
  struct interrupted {};
  void request_interrupt() { interrupt_ = true; }

  const std::string& text() const { return text_; }
  const std::vector<std::string>& pieces() const { return pieces_; }
  int polls() const { return polls_; }

  // The printed lines that start with a tab (the progress lines).
  std::vector<std::string> progress_lines() const {
    std::vector<std::string> lines;
    for (const std::string& piece : pieces_)
      if (!piece.empty() && piece[0] == '\t') lines.push_back(piece);
    return lines;
  }

 private:
  std::string text_;
  std::vector<std::string> pieces_;
  int polls_ = 0;
  bool interrupt_ = false;
};

}  // namespace morvak_test

#endif  // MORVAK_TESTS_SUPPORT_CAPTURING_CONSOLE_H
