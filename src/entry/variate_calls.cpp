// The .Call routines behind the package's R variate functions: the output is
// allocated once and returned, with nothing copied in or out (a .C entry
// point copies every argument twice), and each draws what the matching .C
// entry point draws.
//
// R has checked every argument before the call; the routines check the
// types and lengths again so that a misuse from other code gets an R error.
// These checks, and the allocation of the result, are made with R's API in
// frames that own no C++ objects; the draws run inside guarded_call, which
// unwinds before any error reaches R.
#include "entry/variate_calls.h"

#include <R.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "entry/host_boundary.h"
#include "entry/recycling.h"
#include "entry/variate_support.h"
#include "library/exceptions.h"
#include "library/rng.h"
#include "library/rng_multivariate.h"

namespace {

using mvk::generator_ptr;
using mvk::interrupt_poll;
using mvk::make_generator;
using mvk::recycled;

struct doubles {
  const double* values;
  int length;
};

doubles doubles_of(SEXP x, const char* name) {
  if (TYPEOF(x) != REALSXP || XLENGTH(x) > INT_MAX) {
    Rf_error("'%s' must be a double vector", name);
  }
  return {REAL(x), static_cast<int>(XLENGTH(x))};
}

int int_of(SEXP x, const char* name) {
  if (TYPEOF(x) != INTSXP || XLENGTH(x) != 1 || INTEGER(x)[0] == NA_INTEGER) {
    Rf_error("'%s' must be one integer", name);
  }
  return INTEGER(x)[0];
}

int count_of(SEXP n) {
  const int count = int_of(n, "n");
  if (count < 0) Rf_error("'n' must be at least 0");
  return count;
}

struct generator_args {
  int uselecuyer;
  const int* seeds;
  int stream;
};

generator_args generator_of(SEXP uselecuyer, SEXP seedarray, SEXP stream) {
  if (TYPEOF(seedarray) != INTSXP || XLENGTH(seedarray) != 6) {
    Rf_error("'seedarray' must be six integers");
  }
  return {int_of(uselecuyer, "uselecuyer"), INTEGER(seedarray),
          int_of(stream, "lecuyerstream")};
}

generator_ptr generator_for(const generator_args& g) {
  return make_generator(&g.uselecuyer, g.seeds, &g.stream);
}

std::string number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", x);
  return text;
}

template <typename Value>
Value* elements(SEXP x);
template <>
double* elements<double>(SEXP x) {
  return REAL(x);
}
template <>
int* elements<int>(SEXP x) {
  return INTEGER(x);
}

// The body of a .Call routine that draws `n` variates with parameter
// vectors recycled over the draws: checks the arguments, allocates the
// result (an R vector of `type`, whose elements are Value), and fills it with
// draw(generator, v), v[i] the current entry of parameter i.
template <typename Value, std::size_t K, typename Draw>
SEXP recycled_draws(const char* entry, SEXPTYPE type, SEXP n,
                    const std::array<SEXP, K>& params,
                    const std::array<const char*, K>& names, SEXP uselecuyer,
                    SEXP seedarray, SEXP lecuyerstream, Draw draw) {
  const int count = count_of(n);
  std::array<doubles, K> vectors;
  for (std::size_t i = 0; i < K; ++i) vectors[i] = doubles_of(params[i], names[i]);
  const generator_args g = generator_of(uselecuyer, seedarray, lecuyerstream);
  SEXP result = PROTECT(Rf_allocVector(type, count));
  Value* out = elements<Value>(result);
  mvk::guarded_call([&] {
    std::vector<recycled<double>> values;
    for (std::size_t i = 0; i < K; ++i) {
      const std::string what = std::string("length of ") + names[i];
      values.emplace_back(vectors[i].values, vectors[i].length, entry, what.c_str());
    }
    generator_ptr generator = generator_for(g);
    std::array<double, K> v;
    interrupt_poll poll;
    // one draw can be long too (a mass table of millions of terms)
    mvk::interruptible_library_loops long_draws;
    for (int k = 0; k < count; ++k) {
      for (std::size_t i = 0; i < K; ++i) v[i] = values[i].value();
      out[k] = draw(*generator, v);
      for (recycled<double>& r : values) r.advance();
      poll.add(1);
    }
  });
  UNPROTECT(1);
  return result;
}

}  // namespace

extern "C" {

SEXP rigamma_draws(SEXP n, SEXP shape, SEXP scale, SEXP uselecuyer,
                   SEXP seedarray, SEXP lecuyerstream) {
  return recycled_draws<double, 2>(
      "rigamma", REALSXP, n, {shape, scale}, {"shape", "scale"}, uselecuyer,
      seedarray, lecuyerstream,
      [](ZEVUVU::rng& gen, const std::array<double, 2>& v) {
        return gen.rigamma(v[0], v[1]);
      });
}

SEXP richisq_draws(SEXP n, SEXP df, SEXP uselecuyer, SEXP seedarray,
                   SEXP lecuyerstream) {
  return recycled_draws<double, 1>(
      "richisq", REALSXP, n, {df}, {"df"}, uselecuyer, seedarray, lecuyerstream,
      [](ZEVUVU::rng& gen, const std::array<double, 1>& v) { return gen.richisq(v[0]); });
}

SEXP rbern_draws(SEXP n, SEXP prob, SEXP uselecuyer, SEXP seedarray,
                 SEXP lecuyerstream) {
  return recycled_draws<int, 1>(
      "rbern", INTSXP, n, {prob}, {"prob"}, uselecuyer, seedarray, lecuyerstream,
      [](ZEVUVU::rng& gen, const std::array<double, 1>& v) { return gen.rbern(v[0]); });
}

SEXP rtnorm_auto_draws(SEXP n, SEXP mean, SEXP sd, SEXP lower, SEXP upper,
                       SEXP uselecuyer, SEXP seedarray, SEXP lecuyerstream) {
  return recycled_draws<double, 4>(
      "rtnorm", REALSXP, n, {mean, sd, lower, upper}, {"mean", "sd", "lower", "upper"},
      uselecuyer, seedarray, lecuyerstream,
      [](ZEVUVU::rng& gen, const std::array<double, 4>& v) {
        return gen.rtnorm_auto(v[0], v[1], v[2], v[3]);
      });
}

SEXP rnchypgeom_draws(SEXP n, SEXP m1, SEXP n1, SEXP n2, SEXP psi, SEXP delta,
                      SEXP uselecuyer, SEXP seedarray, SEXP lecuyerstream) {
  return recycled_draws<int, 5>(
      "rnchypgeom", INTSXP, n, {m1, n1, n2, psi, delta},
      {"m1", "n1", "n2", "psi", "delta"}, uselecuyer, seedarray, lecuyerstream,
      [](ZEVUVU::rng& gen, const std::array<double, 5>& v) {
        // The generator keeps the mass table while the parameters repeat.
        // A library error is reported in the user's terms: its message,
        // without the library's file, function and line.
        try {
          // R has kept the margins within the int range, so the count is.
          return static_cast<int>(gen.rnchypgeom(v[0], v[1], v[2], v[3], v[4]));
        } catch (const ZEVUVU::zevuvu_exception& e) {
          throw std::invalid_argument("no draw for m1 = " + number(v[0]) + ", n1 = " +
                                      number(v[1]) + ", n2 = " + number(v[2]) +
                                      ", psi = " + number(v[3]) + ": " + e.message());
        }
      });
}

SEXP rwish_draws(SEXP n, SEXP df, SEXP scale, SEXP uselecuyer, SEXP seedarray,
                 SEXP lecuyerstream) {
  const int count = count_of(n);
  const int v = int_of(df, "df");
  const doubles S = doubles_of(scale, "scale");
  int d = 1;
  while (static_cast<long>(d) * d < S.length) ++d;
  if (static_cast<long>(d) * d != S.length) Rf_error("'scale' must be a square matrix");
  if (v < d) Rf_error("'df' must be at least the dimension of 'scale'");
  if (static_cast<double>(d) * d * count > static_cast<double>(R_XLEN_T_MAX)) {
    Rf_error("'n' draws of this dimension do not fit in one array");
  }
  const generator_args g = generator_of(uselecuyer, seedarray, lecuyerstream);
  SEXP result = PROTECT(Rf_allocVector(REALSXP, static_cast<R_xlen_t>(d) * d * count));
  double* out = REAL(result);
  mvk::guarded_call([&] {
    ZEVUVU::rng& generator =
        mvk::wishart_generator.get(&g.uselecuyer, g.seeds, &g.stream);
    if (count == 0) return;
    ZEVUVU::correlated_normals normals(mvk::square_matrix(S.values, d));
    std::vector<double> W(static_cast<std::size_t>(d) * d);
    interrupt_poll poll;
    for (int k = 0; k < count; ++k) {
      mvk::wishart_draw(generator, normals, v, W.data(), poll);
      // Draw k in column-major order: element (i, j) at i + j d.
      double* block = out + static_cast<R_xlen_t>(k) * d * d;
      for (int i = 0; i < d; ++i) {
        for (int j = 0; j < d; ++j) block[i + j * d] = W[static_cast<std::size_t>(i) * d + j];
      }
    }
  });
  UNPROTECT(1);
  return result;
}

}  // extern "C"
