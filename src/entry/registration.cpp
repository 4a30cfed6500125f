// Registers the package's .C entry points with R.
#include <R.h>
#include <R_ext/Rdynload.h>

#include "entry/entry_points.h"

namespace {

const R_CMethodDef c_methods[] = {
    // model fit
    // random variates
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

extern "C" void R_init_morvak(DllInfo* dll) {
  R_registerRoutines(dll, c_methods, nullptr, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
