// Routines drawing from morvak's library. The library comes first: R's
// headers define macros (length() among them) that break C++ code after them.
#include <cstdio>
#include <exception>
#include <memory>

#include "zevuvu/generator_selection.h"
#include "zevuvu/matrix.h"
#include "zevuvu/rng.h"

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

namespace {

// Runs body, which may throw the library's errors; false, with the error's
// text in failure, if it did. The caller raises the R error: R's error jumps
// over C++ frames without running their destructors, so no frame that owns
// C++ objects may still be live when it is raised.
template <typename Body>
bool drawn(Body body, char (&failure)[512]) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    std::snprintf(failure, sizeof failure, "%s", e.what());
  } catch (...) {
    std::snprintf(failure, sizeof failure, "unknown C++ exception");
  }
  return false;
}

}  // namespace

extern "C" SEXP tail_draws(SEXP n, SEXP lower, SEXP seed) {
  const R_xlen_t count = Rf_asInteger(n);
  const double bound = Rf_asReal(lower);
  int seeds[6] = {Rf_asInteger(seed), 0, 0, 0, 0, 0};
  SEXP out = PROTECT(Rf_allocVector(REALSXP, count));
  double* x = REAL(out);
  char failure[512];
  const bool ok = drawn([&] {
    // generator 0 is the Mersenne twister, seeded with seeds[0]
    std::unique_ptr<ZEVUVU::rng> g(ZEVUVU::DEVOvova_get_rng(0, seeds, 1));
    for (R_xlen_t i = 0; i < count; ++i) x[i] = g->rtnorm_auto(0.0, 1.0, bound, R_PosInf);
  }, failure);
  UNPROTECT(1);
  if (!ok) Rf_error("%s", failure);
  return out;
}

extern "C" SEXP correlated_draws(SEXP n, SEXP mean, SEXP sigma, SEXP seed) {
  const int count = Rf_asInteger(n);
  const int d = Rf_length(mean);
  if (Rf_length(sigma) != d * d || Rf_length(seed) != 6) Rf_error("shapes do not fit");
  SEXP out = PROTECT(Rf_allocMatrix(REALSXP, count, d));
  double* x = REAL(out);
  const double* mu = REAL(mean);
  const double* s = REAL(sigma);
  int* seeds = INTEGER(seed);
  char failure[512];
  const bool ok = drawn([&] {
    // generator 1 is MRG32k3a; its first stream
    std::unique_ptr<ZEVUVU::rng> g(ZEVUVU::DEVOvova_get_rng(1, seeds, 1));
    const ZEVUVU::Matrix<double> m(d, 1, mu);
    const ZEVUVU::Matrix<double> v(d, d, s);
    for (int i = 0; i < count; ++i) {
      const ZEVUVU::Matrix<double> draw = g->rmvnorm(m, v);
      for (int j = 0; j < d; ++j) x[i + static_cast<R_xlen_t>(j) * count] = draw(j, 0);
    }
  }, failure);
  UNPROTECT(1);
  if (!ok) Rf_error("%s", failure);
  return out;
}

extern "C" void R_init_morvaklink(DllInfo* dll) {
  static const R_CallMethodDef routines[] = {
      {"tail_draws", reinterpret_cast<DL_FUNC>(&tail_draws), 3},
      {"correlated_draws", reinterpret_cast<DL_FUNC>(&correlated_draws), 4},
      {nullptr, nullptr, 0}};
  R_registerRoutines(dll, nullptr, routines, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
