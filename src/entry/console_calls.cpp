// The .Call routines with which the R functions hold back the library's
// error-console lines for one call and take them to report as R conditions.
#include <Rinternals.h>

#include <cstddef>
#include <vector>

#include "entry/console_hold.h"
#include "entry/variate_calls.h"

SEXP morvak_console_hold(void) {
  console_host::hold_error_lines();
  return R_NilValue;
}

// The held lines as a character vector, with the integer attribute "times":
// how often each came in a row.
SEXP morvak_console_release(void) {
  // R's allocations below may jump out: the held lines are a local copy by
  // then, and nothing is locked.
  const std::vector<console_host::held_line> held = console_host::release_error_lines();
  const R_xlen_t count = static_cast<R_xlen_t>(held.size());
  SEXP lines = PROTECT(Rf_allocVector(STRSXP, count));
  SEXP times = PROTECT(Rf_allocVector(INTSXP, count));
  for (R_xlen_t i = 0; i < count; ++i) {
    const console_host::held_line& line = held[static_cast<std::size_t>(i)];
    SET_STRING_ELT(lines, i, Rf_mkChar(line.text.c_str()));
    INTEGER(times)[i] = line.times;
  }
  Rf_setAttrib(lines, Rf_install("times"), times);
  UNPROTECT(2);
  return lines;
}
