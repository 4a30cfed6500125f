// The boundary between R and the C++ code behind the .C entry points.
//
// No C++ exception and no R long jump may cross C++ frames that own
// resources. Entry points therefore run their whole body through
// guarded_call(): the body's objects are destroyed by ordinary unwinding, and
// only then, from a frame that owns nothing, is the failure turned into an R
// error (carrying the library's report text) or a user interrupt.
#ifndef MORVAK_HOST_BOUNDARY_H
#define MORVAK_HOST_BOUNDARY_H

#include <exception>

namespace mvk {

// Thrown by C++ code that saw a pending user interrupt; guarded_call turns it
// into an R interrupt after unwinding.
struct host_interrupt {};

// Polls R for a user interrupt without letting R jump over C++ frames.
// Returns true when the user asked to interrupt.
bool interrupt_requested();

// Remembers the failure text and kind; used by guarded_call only.
void record_failure(const char* text);
[[noreturn]] void raise_recorded_failure();
[[noreturn]] void raise_interrupt();

// Runs body(); any exception escaping it becomes an R error after the body
// has been unwound, a host_interrupt becomes an R interrupt.
template <typename Body>
void guarded_call(Body&& body) {
  bool failed = false;
  bool interrupted = false;
  try {
    body();
  } catch (const host_interrupt&) {
    interrupted = true;
  } catch (const std::exception& error) {
    record_failure(error.what());
    failed = true;
  } catch (...) {
    record_failure("unknown C++ exception");
    failed = true;
  }
  if (interrupted) raise_interrupt();
  if (failed) raise_recorded_failure();
}

}  // namespace mvk

#endif  // MORVAK_HOST_BOUNDARY_H
