#include "entry/host_boundary.h"

#include <R.h>
#include <Rinternals.h>
#include <Rinterface.h>

#include <cstring>

namespace mvk {

namespace {

// Fixed storage: the frame that raises the R error must own nothing.
char failure_text[8192];

void check_interrupt(void*) { R_CheckUserInterrupt(); }

}  // namespace

bool interrupt_requested() {
  // R_ToplevelExec catches the jump that a pending interrupt causes and
  // reports it as FALSE.
  return R_ToplevelExec(check_interrupt, nullptr) == FALSE;
}

void record_failure(const char* text) {
  std::strncpy(failure_text, text, sizeof failure_text - 1);
  failure_text[sizeof failure_text - 1] = '\0';
}

void raise_recorded_failure() { Rf_error("%s", failure_text); }

void raise_interrupt() {
  Rf_onintr();
  Rf_error("%s", "interrupted by the user");  // not reached: onintr jumps
}

}  // namespace mvk
