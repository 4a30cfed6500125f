// R's side of the boundary: R_UnwindProtect holds a long jump that R begins
// inside a call, R_ContinueUnwind resumes it once the C++ frames are gone.
//
// R_UnwindProtect runs its cleanup function after it has closed its own
// context; when R was jumping, the cleanup function here long-jumps back into
// held_jump_call, over nothing but R_UnwindProtect's C frame. The jump's
// target is kept in the continuation token, which lives for the whole
// session (preserved, so that the collector leaves it).
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include <csetjmp>
#include <cstring>

#include "entry/host_boundary.h"

namespace mvk {

namespace {

SEXP continuation = nullptr;
bool jump_held = false;

// Fixed storage: the frame that raises the R error must own nothing.
char failure_text[8192];

struct held_call {
  void (*call)(void*);
  void* data;
};

SEXP run_held_call(void* data) {
  const held_call* call = static_cast<const held_call*>(data);
  call->call(call->data);
  return R_NilValue;
}

void return_from_jump(void* return_point, Rboolean jump) {
  if (jump) std::longjmp(*static_cast<std::jmp_buf*>(return_point), 1);
}

void check_interrupt(void*) { R_CheckUserInterrupt(); }

}  // namespace

namespace detail {

bool held_jump_call(void (*call)(void*), void* data) {
  held_call held{call, data};
  std::jmp_buf return_point;
  if (setjmp(return_point)) {
    jump_held = true;
    return true;
  }
  R_UnwindProtect(run_held_call, &held, return_from_jump, &return_point,
                  continuation);
  return false;
}

void prepare_boundary() {
  if (continuation != nullptr) return;
  continuation = R_MakeUnwindCont();
  R_PreserveObject(continuation);
}

void record_failure(const char* text) {
  std::strncpy(failure_text, text, sizeof failure_text - 1);
  failure_text[sizeof failure_text - 1] = '\0';
}

void settle(outcome result) {
  switch (result) {
    case outcome::completed:
      return;
    case outcome::failed:
      Rf_error("%s", failure_text);
    case outcome::jumped:
      if (jump_held) {
        jump_held = false;
        R_ContinueUnwind(continuation);
      }
      // host_interrupt without a poll that saw R jump: nothing to resume.
      Rf_error("%s", "computation stopped without a request from R");
  }
}

}  // namespace detail

bool interrupt_requested() {
  return detail::held_jump_call(check_interrupt, nullptr);
}

}  // namespace mvk
