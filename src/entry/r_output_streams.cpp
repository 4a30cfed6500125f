// The library's diagnostic streams inside R: standard output goes to the R
// console, standard error to R's error console. The terminate handler ends
// the process with SIGABRT, as abort() would; it is reached only if an
// exception escaped an entry point, which guarded_call prevents.
//
// The R functions can hold back what the library writes to the error console
// for the length of one call (console_host::hold_error_lines and
// release_error_lines, behind the .Call routines of entry/console_calls.cpp),
// to report it as R conditions in the user's terms instead of printing it;
// the .C entry points called directly print as they always have. This file
// is also compiled into the packages that link to the library, and so
// includes nothing of the package's own.
#include <R.h>

#include <csignal>
#include <mutex>
#include <streambuf>
#include <string>
#include <vector>

#include "library/output_streams.h"

// The interface of entry/console_hold.h, written out here (the same
// declarations) because the linking packages have no copy of that header.
namespace console_host {

struct held_line {
  std::string text;
  int times;
};

void hold_error_lines();
std::vector<held_line> release_error_lines();

}  // namespace console_host

namespace {

// The error console's lines held back since hold_error_lines(), while
// holding is on, each with the number of times it came in a row (a sampler
// can warn once per draw, a million times in one call). The R functions hold
// and release from R's thread; the library may write from a sampler's
// threads too, so the buffers and the held lines are kept under one lock.
std::recursive_mutex console_lock;
using held_line = console_host::held_line;
bool holding_error_lines = false;
std::vector<held_line> held_error_lines;

void print_held_lines() {
  for (const held_line& line : held_error_lines)
    for (int i = 0; i < line.times; ++i) REprintf("%s\n", line.text.c_str());
  held_error_lines.clear();
}

// A stream buffer that hands its text to one of R's console printers, a line
// or a buffer-full at a time.
class console_buffer : public std::streambuf {
 public:
  explicit console_buffer(bool error_console) : error_console_(error_console) {}

 protected:
  int_type overflow(int_type c) override {
    std::lock_guard<std::recursive_mutex> guard(console_lock);
    if (traits_type::eq_int_type(c, traits_type::eof())) return sync() ? c : 0;
    pending_ += traits_type::to_char_type(c);
    if (c == '\n') flush_pending();
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard<std::recursive_mutex> guard(console_lock);
    pending_.append(s, static_cast<std::string::size_type>(n));
    if (pending_.find('\n') != std::string::npos) flush_pending();
    return n;
  }
  int sync() override {
    std::lock_guard<std::recursive_mutex> guard(console_lock);
    flush_pending();
    return 0;
  }

 private:
  void flush_pending() {
    if (pending_.empty()) return;
    if (error_console_ && holding_error_lines) {
      hold(pending_);
    } else if (error_console_)
      REprintf("%s", pending_.c_str());
    else
      Rprintf("%s", pending_.c_str());
    pending_.clear();
  }

  // Keeps the text line by line (a last line without its newline too).
  static void hold(const std::string& text) {
    std::string::size_type start = 0;
    while (start < text.size()) {
      std::string::size_type end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      if (!held_error_lines.empty() && held_error_lines.back().text == line &&
          held_error_lines.back().times < 2147483647)
        ++held_error_lines.back().times;
      else
        held_error_lines.push_back(held_line{line, 1});
      start = end + 1;
    }
  }

  bool error_console_;
  std::string pending_;
};

}  // namespace

namespace ZEVUVU {

std::ostream& standard_output() {
  static console_buffer buffer(false);
  static std::ostream stream(&buffer);
  return stream;
}

std::ostream& standard_error() {
  static console_buffer buffer(true);
  static std::ostream stream(&buffer);
  return stream;
}

void abort_process() {
  // What was held back is printed before the process ends.
  if (holding_error_lines) {
    holding_error_lines = false;
    print_held_lines();
  }
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
  // SIGABRT was blocked: end the process with the signal nothing can stop.
  std::raise(SIGKILL);
  __builtin_unreachable();
}

}  // namespace ZEVUVU

namespace console_host {

// From now on the error console's lines are kept, not printed.
void hold_error_lines() {
  ZEVUVU::standard_error().flush();
  std::lock_guard<std::recursive_mutex> guard(console_lock);
  held_error_lines.clear();
  holding_error_lines = true;
}

// The lines kept since hold_error_lines(); they are printed again from now on.
std::vector<held_line> release_error_lines() {
  ZEVUVU::standard_error().flush();
  std::vector<held_line> held;
  std::lock_guard<std::recursive_mutex> guard(console_lock);
  holding_error_lines = false;
  held.swap(held_error_lines);
  return held;
}

}  // namespace console_host

