// The R interface's chains through .Call (declarations in fit_call.h).
//
// R objects are created only outside guarded_call, in frames that own no
// C++ resources: the external pointer before the chain is built (the chain
// is then handed to it), the results after the chain's own work is done.
#include "entry/fit_call.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "entry/column_major.h"
#include "entry/host_boundary.h"
#include "entry/thread_probe.h"
#include "library/exceptions.h"
#include "library/generator_selection.h"
#include "sampler/shared/block_threads.h"
#include "sampler/shared/checks.h"
#include "sampler/shared/chain.h"

namespace {

using ZEVUVU::Matrix;

// The positions in the settings vector, and the names R gives them: each is
// checked, so that a setting added on one side only cannot shift the others.
enum setting {
  s_n, s_p, s_k, s_burnin, s_mcmc, s_thin, s_tlink, s_metropolis,
  s_uselecuyer, s_stream, s_correlation_moves, s_scale_moves, s_uniform_correlations,
  setting_count
};
constexpr const char* setting_names[setting_count] = {
    "n", "p", "k", "burnin", "mcmc", "thin", "tlink", "metropolis",
    "uselecuyer", "stream", "correlation_moves", "scale_moves", "uniform_correlations"};

// More correlation moves per iteration than anyone would ask for (R offers
// at most 20).
constexpr int max_correlation_moves = 1000;

using mvk::refuse;

// The names of the settings vector, read before any C++ object is built
// (null where it has none or is not of the expected length).
struct setting_labels {
  const char* given[setting_count] = {};
  bool present = false;
};

setting_labels labels_of(SEXP settings) {
  setting_labels out;
  SEXP names = Rf_getAttrib(settings, R_NamesSymbol);
  if (TYPEOF(names) != STRSXP || XLENGTH(names) != setting_count) return out;
  for (int e = 0; e < setting_count; ++e) out.given[e] = CHAR(STRING_ELT(names, e));
  out.present = true;
  return out;
}

void require_setting_names(const setting_labels& labels) {
  std::string expected;
  for (const char* name : setting_names) expected += (expected.empty() ? "" : ", ") + std::string(name);
  if (!labels.present)
    refuse("settings must be named " + expected);
  for (int e = 0; e < setting_count; ++e)
    if (std::string(labels.given[e]) != setting_names[e])
      refuse("setting " + std::to_string(e + 1) + " is named '" + labels.given[e] +
             "', not '" + setting_names[e] + "' (settings: " + expected + ")");
}

// The values of a double vector for reading, or nullptr for another type.
// Taken before any C++ object is built: for an ALTREP vector the pointer
// may have to be made, which can raise an R error.
const double* doubles_of(SEXP x) {
  return TYPEOF(x) == REALSXP ? REAL_RO(x) : nullptr;
}

// A double vector argument of the given length: its values.
const double* require_doubles(SEXP x, const double* values, R_xlen_t length,
                              const char* name) {
  if (values == nullptr || XLENGTH(x) != length)
    refuse(std::string(name) + " must be a double vector of length " +
           std::to_string(static_cast<long long>(length)));
  return values;
}

// A double matrix argument with its dimensions checked.
Matrix<double> matrix_argument(SEXP x, const double* values, int rows, int cols,
                               const char* name) {
  require_doubles(x, values, static_cast<R_xlen_t>(rows) * cols, name);
  return mvk::from_column_major(values, rows, cols);
}

void release(SEXP pointer) {
  delete static_cast<mvk::chain*>(R_ExternalPtrAddr(pointer));
  R_ClearExternalPtr(pointer);
}

void finalize(SEXP pointer) { release(pointer); }

// A size in bytes as people read it: "512 B", "3.1 KB", ..., "7.5 GB"
// (units of 1024).
std::string byte_text(double bytes) {
  const char* units[] = {"B", "KB", "MB", "GB", "TB", "PB"};
  int u = 0;
  while (bytes >= 1024.0 && u < 5) {
    bytes /= 1024.0;
    ++u;
  }
  char text[64];
  std::snprintf(text, sizeof text, u == 0 ? "%.0f %s" : "%.1f %s", bytes, units[u]);
  return text;
}

// The sizes of a chain, for the message when it cannot get its memory.
struct chain_size {
  int n, p, k, mcmc, thin;
  long long ncorr;
};

// What a chain that could not get its memory needed: its retained draws
// (kept whole from the start) and, roughly, its working copy of the data
// (the covariates, responses, latent variables and their means).
std::string chain_memory_text(const chain_size& setup) {
  const long long kept = setup.thin > 0 ? setup.mcmc / setup.thin : 0;
  const long long values = setup.k + setup.ncorr;
  const double draws = 8.0 * static_cast<double>(kept) * static_cast<double>(values);
  const double data = 8.0 * static_cast<double>(setup.n) * setup.p * (setup.k + 4.0);
  return "morvak: not enough memory for the chain: its retained draws take " +
         byte_text(draws) + " (" + std::to_string(kept) + " draws of " +
         std::to_string(values) + " values) and its working copy of the data about " +
         byte_text(data) + " (" + std::to_string(setup.n) + " subjects, " +
         std::to_string(setup.p) + " responses, " + std::to_string(setup.k) +
         " coefficients), more than the system would give; keep fewer draws (a larger "
         "'thin' or a smaller 'mcmc') or fit fewer subjects";
}

// The ordinal responses' arguments, read before any C++ object is built:
// the list's elements by name, each a pointer to its values (nullptr where
// missing or of another type) and its length.
struct ordinal_arguments {
  bool given = false, is_list = false;
  const int* categories = nullptr;
  const double *g0 = nullptr, *G0 = nullptr, *start = nullptr;
  R_xlen_t categories_length = 0, g0_length = 0, G0_length = 0, start_length = 0;
  bool start_null = true;
};

SEXP list_element(SEXP list, const char* name) {
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  if (TYPEOF(names) != STRSXP) return R_NilValue;
  for (R_xlen_t e = 0; e < XLENGTH(list); ++e)
    if (std::string(CHAR(STRING_ELT(names, e))) == name) return VECTOR_ELT(list, e);
  return R_NilValue;
}

ordinal_arguments ordinal_of(SEXP ordinal) {
  ordinal_arguments out;
  if (ordinal == R_NilValue) return out;
  out.given = true;
  out.is_list = TYPEOF(ordinal) == VECSXP;
  if (!out.is_list) return out;
  SEXP categories = list_element(ordinal, "categories"), g0 = list_element(ordinal, "g0"),
       G0 = list_element(ordinal, "G0"), start = list_element(ordinal, "start");
  if (TYPEOF(categories) == INTSXP) {
    out.categories = INTEGER_RO(categories);
    out.categories_length = XLENGTH(categories);
  }
  out.g0 = doubles_of(g0);
  out.g0_length = out.g0 != nullptr ? XLENGTH(g0) : 0;
  out.G0 = doubles_of(G0);
  out.G0_length = out.G0 != nullptr ? XLENGTH(G0) : 0;
  out.start_null = start == R_NilValue;
  out.start = doubles_of(start);
  out.start_length = out.start != nullptr ? XLENGTH(start) : 0;
  return out;
}

// The ordinal part of the setup, checked against p.
void set_ordinal(const ordinal_arguments& a, bool metropolis, mvk::chain_setup& setup) {
  if (!a.given) return;
  if (!a.is_list)
    refuse("ordinal must be NULL or a list (categories, g0, G0, start)");
  if (metropolis) refuse("the Metropolis update cannot fit ordinal responses");
  if (a.categories == nullptr || a.categories_length != setup.p)
    refuse("ordinal$categories must be an integer vector of length p = " +
           std::to_string(setup.p));
  R_xlen_t free = 0;
  for (int j = 0; j < setup.p; ++j) {
    if (a.categories[j] < 2 || a.categories[j] > 255)
      refuse("ordinal$categories must be from 2 to 255");
    free += a.categories[j] - 2;
  }
  const std::string vector = "a double vector of length " +
                             std::to_string(static_cast<long long>(free));
  if (a.g0 == nullptr || a.g0_length != free) refuse("ordinal$g0 must be " + vector);
  if (a.G0 == nullptr || a.G0_length != free) refuse("ordinal$G0 must be " + vector);
  if (!a.start_null && (a.start == nullptr || a.start_length != free))
    refuse("ordinal$start must be NULL or " + vector);
  setup.ordinal.categories = a.categories;
  setup.ordinal.g0 = a.g0;
  setup.ordinal.G0 = a.G0;
  setup.ordinal.start = a.start_null ? nullptr : a.start;
}

mvk::chain& chain_of(SEXP pointer) {
  if (TYPEOF(pointer) != EXTPTRSXP || R_ExternalPtrAddr(pointer) == nullptr)
    refuse("the chain has been released");
  return *static_cast<mvk::chain*>(R_ExternalPtrAddr(pointer));
}

}  // namespace

extern "C" SEXP morvak_chain_new(SEXP Y, SEXP X, SEXP offset, SEXP beta,
                                 SEXP R, SEXP b0, SEXP B0, SEXP r0, SEXP R0,
                                 SEXP settings, SEXP seeds, SEXP tune, SEXP ordinal) {
  SEXP pointer = PROTECT(R_MakeExternalPtr(nullptr, R_NilValue, R_NilValue));
  R_RegisterCFinalizerEx(pointer, finalize, TRUE);
  const double *y = doubles_of(Y), *x = doubles_of(X), *o = doubles_of(offset),
               *beta0 = doubles_of(beta), *R_start = doubles_of(R),
               *b0v = doubles_of(b0), *B0v = doubles_of(B0), *r0v = doubles_of(r0),
               *R0v = doubles_of(R0), *tunev = doubles_of(tune);
  const int* s = TYPEOF(settings) == INTSXP ? INTEGER_RO(settings) : nullptr;
  const int* seedv = TYPEOF(seeds) == INTSXP ? INTEGER_RO(seeds) : nullptr;
  const setting_labels labels = labels_of(settings);
  const ordinal_arguments ordinal_args = ordinal_of(ordinal);
  mvk::guarded_call([&] {
    if (s == nullptr || XLENGTH(settings) != setting_count)
      refuse("settings must be an integer vector of length " +
             std::to_string(setting_count));
    require_setting_names(labels);
    if (seedv == nullptr || XLENGTH(seeds) != 6)
      refuse("seeds must be an integer vector of length 6");
    require_doubles(tune, tunev, 1, "tune");
    mvk::chain_setup setup;
    setup.n = s[s_n];
    setup.p = s[s_p];
    setup.k = s[s_k];
    if (setup.n < 1 || setup.p < 2 || setup.k < 1)
      refuse("n >= 1, p >= 2 and k >= 1 are needed");
    const R_xlen_t np = static_cast<R_xlen_t>(setup.n) * setup.p;
    setup.Y = require_doubles(Y, y, np, "Y");
    setup.X = require_doubles(X, x, np * setup.k, "X");
    setup.X_rows = static_cast<std::size_t>(np);
    setup.offset = offset == R_NilValue ? nullptr : require_doubles(offset, o, np, "offset");
    const long long ncorr = static_cast<long long>(setup.p) * (setup.p - 1) / 2;
    if (ncorr > std::numeric_limits<int>::max())
      refuse("p = " + std::to_string(setup.p) + " responses have too many correlations");
    setup.beta = matrix_argument(beta, beta0, setup.k, 1, "beta");
    setup.R = matrix_argument(R, R_start, setup.p, setup.p, "R");
    setup.b0 = matrix_argument(b0, b0v, setup.k, 1, "b0");
    setup.B0 = matrix_argument(B0, B0v, setup.k, setup.k, "B0");
    setup.r0 = matrix_argument(r0, r0v, setup.p, setup.p, "r0");
    setup.R0 = matrix_argument(R0, R0v, static_cast<int>(ncorr), static_cast<int>(ncorr), "R0");
    setup.burnin = s[s_burnin];
    setup.mcmc = s[s_mcmc];
    setup.thin = s[s_thin];
    if (setup.burnin < 0 || setup.mcmc < 0 || setup.thin < 1 ||
        setup.mcmc % setup.thin != 0)
      refuse("burnin >= 0, mcmc >= 0, thin >= 1 and mcmc a multiple of thin are needed");
    if (static_cast<long long>(setup.burnin) + setup.mcmc > std::numeric_limits<int>::max())
      refuse("burnin + mcmc is too large");
    setup.tlink = s[s_tlink] != 0;
    setup.tune = tunev[0];
    if (s[s_metropolis] != 0 && !(std::isfinite(setup.tune) && setup.tune > 0))
      refuse("the Metropolis step's scale must be a finite positive number");
    setup.correlation_moves = s[s_correlation_moves];
    if (setup.correlation_moves < 0 || setup.correlation_moves > max_correlation_moves)
      refuse("the correlation moves per iteration must be from 0 to " +
             std::to_string(max_correlation_moves));
    setup.scale_moves = s[s_scale_moves] != 0;
    setup.uniform_correlations = s[s_uniform_correlations] != 0;
    // (The Gibbs chain refuses designs it cannot expand, an offset among them.)
    if (setup.uniform_correlations && s[s_metropolis] != 0)
      refuse("the marginally uniform prior on the correlations needs the Gibbs sampler");
    set_ordinal(ordinal_args, s[s_metropolis] != 0, setup);
    setup.gen.reset(ZEVUVU::DEVOvova_get_rng(s[s_uselecuyer], seedv, s[s_stream]));
    // The chain takes the setup over; what the memory message needs is kept.
    const chain_size sizes{setup.n, setup.p, setup.k, setup.mcmc, setup.thin, ncorr};
    std::unique_ptr<mvk::chain> made;
    try {
      made = s[s_metropolis] != 0 ? mvk::make_metropolis_chain(std::move(setup))
                                  : mvk::make_gibbs_chain(std::move(setup));
    } catch (const std::bad_alloc&) {
      throw std::runtime_error(chain_memory_text(sizes));
    } catch (const ZEVUVU::zevuvu_alloc_error&) {
      throw std::runtime_error(chain_memory_text(sizes));
    }
    R_SetExternalPtrAddr(pointer, made.release());
  });
  UNPROTECT(1);
  return pointer;
}

extern "C" SEXP morvak_chain_run(SEXP pointer, SEXP iterations, SEXP threads) {
  mvk::chain* c = nullptr;
  const int* count = TYPEOF(iterations) == INTSXP ? INTEGER_RO(iterations) : nullptr;
  const int* team = TYPEOF(threads) == INTSXP ? INTEGER_RO(threads) : nullptr;
  int started = 1;
  mvk::guarded_call([&] {
    c = &chain_of(pointer);
    if (count == nullptr || XLENGTH(iterations) != 1 || count[0] < 0)
      refuse("iterations must be one whole number >= 0");
    if (team == nullptr || XLENGTH(threads) != 1 || team[0] < 1)
      refuse("threads must be one whole number >= 1");
    // OpenMP ends the process when it cannot start a thread: ask it for no
    // more than can be started (the draws do not depend on the number).
    started = mvk::startable_threads(team[0]);
    c->set_threads(started);
    c->run(count[0]);
    // R itself looks for a pending interrupt only now and then; each piece
    // looks once, so an interrupt stops the fit within a piece.
    if (mvk::interrupt_requested()) throw mvk::host_interrupt{};
  });
  SEXP out = PROTECT(Rf_allocVector(INTSXP, 3));
  INTEGER(out)[0] = c->done();
  INTEGER(out)[1] = c->failed_at();
  INTEGER(out)[2] = started;
  UNPROTECT(1);
  return out;
}

extern "C" SEXP morvak_chain_draws(SEXP pointer) {
  mvk::chain* c = nullptr;
  mvk::guarded_call([&] { c = &chain_of(pointer); });
  const Matrix<double>& draws = c->draws();
  const int rows = c->stored(), cols = draws.cols();
  SEXP out = PROTECT(Rf_allocMatrix(REALSXP, rows, cols));
  double* v = REAL(out);
  for (int r = 0; r < rows; ++r)
    for (int col = 0; col < cols; ++col)
      v[static_cast<R_xlen_t>(col) * rows + r] = draws(r, col);
  UNPROTECT(1);
  return out;
}

extern "C" SEXP morvak_chain_counts(SEXP pointer) {
  mvk::chain* c = nullptr;
  mvk::guarded_call([&] { c = &chain_of(pointer); });
  const mvk::chain::move_counts counts = c->counts();
  SEXP out = PROTECT(Rf_allocVector(REALSXP, counts.size));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, counts.size));
  for (int e = 0; e < counts.size; ++e) {
    REAL(out)[e] = counts.values[e];
    SET_STRING_ELT(names, e, Rf_mkChar(counts.names[e]));
  }
  Rf_setAttrib(out, R_NamesSymbol, names);
  UNPROTECT(2);
  return out;
}

extern "C" SEXP morvak_chain_free(SEXP pointer) {
  if (TYPEOF(pointer) == EXTPTRSXP) release(pointer);
  return R_NilValue;
}

extern "C" SEXP morvak_threads_supported(void) {
  return Rf_ScalarLogical(mvk::threads_supported() ? TRUE : FALSE);
}
