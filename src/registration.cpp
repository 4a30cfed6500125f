// Registers the package's .C entry points with R.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>  // REALSXP, INTSXP: .C argument types

#include "entry/entry_points.h"
#include "entry/fit_call.h"
#include "entry/pattern_probabilities.h"
#include "entry/variate_calls.h"

namespace {

// c_entry() converts through void (*)(), the one function type that may be
// cast to and from every other without a warning.
template <typename Function>
DL_FUNC c_entry(Function* function) {
  return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)()>(function));
}

// The argument types of each entry point, so that .C refuses a call with a
// vector of the wrong type.

// model fit: 38 arguments (sampledata, Y, X, ..., tlink, tune).
R_NativePrimitiveArgType morvak_types[] = {
    REALSXP, INTSXP, INTSXP,                     // sampledata, rows, cols
    REALSXP, INTSXP, INTSXP,                     // Y
    REALSXP, INTSXP, INTSXP,                     // X
    INTSXP,  INTSXP, INTSXP,                     // burnin, mcmc, thin
    INTSXP,  INTSXP, INTSXP,                     // generator
    REALSXP, INTSXP, INTSXP,                     // beta start
    REALSXP, INTSXP, INTSXP,                     // R start
    REALSXP, INTSXP, INTSXP,                     // b0
    REALSXP, INTSXP, INTSXP,                     // B0
    REALSXP, INTSXP, INTSXP,                     // r0
    REALSXP, INTSXP, INTSXP,                     // R0
    INTSXP,  INTSXP, INTSXP, INTSXP, REALSXP};   // n, p, k, tlink, tune

// random variates
R_NativePrimitiveArgType rtnorm_types[] = {
    REALSXP, INTSXP, REALSXP, INTSXP, REALSXP, INTSXP, REALSXP,
    INTSXP, REALSXP, INTSXP, INTSXP, INTSXP, INTSXP};
R_NativePrimitiveArgType two_sided_types[] = {
    INTSXP, REALSXP, REALSXP, REALSXP, REALSXP, INTSXP, REALSXP,
    INTSXP, INTSXP, INTSXP};
R_NativePrimitiveArgType one_sided_types[] = {
    INTSXP, REALSXP, REALSXP, REALSXP, INTSXP, INTSXP, REALSXP,
    INTSXP, INTSXP, INTSXP};
R_NativePrimitiveArgType rigamma_types[] = {
    INTSXP, REALSXP, REALSXP, INTSXP, REALSXP, INTSXP, INTSXP, INTSXP};
R_NativePrimitiveArgType one_vector_types[] = {
    INTSXP, REALSXP, INTSXP, REALSXP, INTSXP, INTSXP, INTSXP};
R_NativePrimitiveArgType rnchypgeom_types[] = {
    INTSXP, REALSXP, REALSXP, REALSXP, REALSXP, REALSXP, INTSXP,
    REALSXP, INTSXP, INTSXP, INTSXP};
R_NativePrimitiveArgType rmvnorm_types[] = {
    INTSXP, REALSXP, INTSXP, INTSXP, REALSXP, REALSXP, INTSXP, INTSXP, INTSXP};
R_NativePrimitiveArgType rmvt_types[] = {
    INTSXP, REALSXP, INTSXP, REALSXP, INTSXP, REALSXP, INTSXP, INTSXP, INTSXP};
R_NativePrimitiveArgType rdirich_types[] = {
    INTSXP, REALSXP, INTSXP, INTSXP, REALSXP, INTSXP, INTSXP, INTSXP};
R_NativePrimitiveArgType rwish_types[] = {
    INTSXP, REALSXP, INTSXP, REALSXP, INTSXP, INTSXP, INTSXP};

const R_CMethodDef c_methods[] = {
    // model fit
    {"morvak", c_entry(&morvak), 38, morvak_types},
    // random variates
    {"rtnormFromR", c_entry(&rtnormFromR), 13, rtnorm_types},
    {"rtnormcomboFromR", c_entry(&rtnormcomboFromR), 10, two_sided_types},
    {"rtbnormsliceFromR", c_entry(&rtbnormsliceFromR), 10, one_sided_types},
    {"rtanormsliceFromR", c_entry(&rtanormsliceFromR), 10, one_sided_types},
    {"rtbnormcomboFromR", c_entry(&rtbnormcomboFromR), 10, one_sided_types},
    {"rtanormcomboFromR", c_entry(&rtanormcomboFromR), 10, one_sided_types},
    {"rigammaFromR", c_entry(&rigammaFromR), 8, rigamma_types},
    {"richisqFromR", c_entry(&richisqFromR), 7, one_vector_types},
    {"rbernFromR", c_entry(&rbernFromR), 7, one_vector_types},
    {"rnchypgeomFromR", c_entry(&rnchypgeomFromR), 11, rnchypgeom_types},
    {"rmvnormFromR", c_entry(&rmvnormFromR), 9, rmvnorm_types},
    {"rmvtFromR", c_entry(&rmvtFromR), 9, rmvt_types},
    {"rdirichFromR", c_entry(&rdirichFromR), 8, rdirich_types},
    {"rwishFromR", c_entry(&rwishFromR), 7, rwish_types},
    {"rwishrestartFromR", c_entry(&rwishrestartFromR), 0, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// .Call routines of the R API.
const R_CallMethodDef call_methods[] = {
    // the R interface's chains
    {"morvak_chain_new", c_entry(&morvak_chain_new), 13},
    {"morvak_chain_run", c_entry(&morvak_chain_run), 3},
    {"morvak_chain_draws", c_entry(&morvak_chain_draws), 1},
    {"morvak_chain_counts", c_entry(&morvak_chain_counts), 1},
    {"morvak_chain_free", c_entry(&morvak_chain_free), 1},
    {"morvak_threads_supported", c_entry(&morvak_threads_supported), 0},
    // random variates
    {"rigamma_draws", c_entry(&rigamma_draws), 6},
    {"richisq_draws", c_entry(&richisq_draws), 5},
    {"rbern_draws", c_entry(&rbern_draws), 5},
    {"rtnorm_auto_draws", c_entry(&rtnorm_auto_draws), 8},
    {"rnchypgeom_draws", c_entry(&rnchypgeom_draws), 9},
    {"rwish_draws", c_entry(&rwish_draws), 6},
    {"morvak_console_hold", c_entry(&morvak_console_hold), 0},
    {"morvak_console_release", c_entry(&morvak_console_release), 0},
    // orthant probabilities of response patterns
    {"pattern_probabilities", c_entry(&morvak_pattern_probabilities), 12},
    {nullptr, nullptr, 0}};

}  // namespace

extern "C" void R_init_morvak(DllInfo* dll) {
  R_registerRoutines(dll, c_methods, call_methods, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
