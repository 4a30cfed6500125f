// The library's diagnostic streams inside R: standard output goes to the R
// console, standard error to R's error console. The terminate handler ends
// the process with SIGABRT, as abort() would; it is reached only if an
// exception escaped an entry point, which guarded_call prevents.
#include <R.h>

#include <csignal>
#include <streambuf>
#include <string>

#include "library/output_streams.h"

namespace {

// A stream buffer that hands its text to one of R's console printers, a line
// or a buffer-full at a time.
class console_buffer : public std::streambuf {
 public:
  explicit console_buffer(bool error_console) : error_console_(error_console) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return sync() ? c : 0;
    pending_ += traits_type::to_char_type(c);
    if (c == '\n') flush_pending();
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<std::string::size_type>(n));
    if (pending_.find('\n') != std::string::npos) flush_pending();
    return n;
  }
  int sync() override {
    flush_pending();
    return 0;
  }

 private:
  void flush_pending() {
    if (pending_.empty()) return;
    if (error_console_)
      REprintf("%s", pending_.c_str());
    else
      Rprintf("%s", pending_.c_str());
    pending_.clear();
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
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
  // SIGABRT was blocked: end the process with the signal nothing can stop.
  std::raise(SIGKILL);
  __builtin_unreachable();
}

}  // namespace ZEVUVU
