// The console the sampler prints through.
//
// The sampler knows nothing of its host: the R entry point passes a console
// that forwards to Rprintf and polls R for a user interrupt, and the C++ tests
// pass one that captures the text. Nothing in this directory includes R.
#ifndef MORVAK_SAMPLER_SHARED_CONSOLE_H
#define MORVAK_SAMPLER_SHARED_CONSOLE_H

#include <cstdarg>

namespace mvk {

class console {
 public:
  console() = default;
  console(const console&) = delete;
  console& operator=(const console&) = delete;
  virtual ~console() = default;

  // Writes text formatted by the printf-style format and its arguments.
  virtual void vprint(const char* format, std::va_list args) = 0;

  // Asks the host whether the user wants to interrupt. An implementation
  // that sees a pending interrupt unwinds by throwing; it returns normally
  // otherwise.
  virtual void poll_interrupt() = 0;

  // printf-style convenience over vprint: one call, one piece of output.
#if defined(__GNUC__)
  __attribute__((format(printf, 2, 3)))
#endif
  void print(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    vprint(format, args);
    va_end(args);
  }
};

}  // namespace mvk

#endif  // MORVAK_SAMPLER_SHARED_CONSOLE_H
