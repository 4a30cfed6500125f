// The random-variate entry points that R calls through .C.
//
// Each one builds a generator from its last three arguments, fills the
// caller's output array with draws and returns. Parameters that may vary from
// draw to draw are recycled (draw k uses entry k mod length). The whole body
// of every entry point runs inside guarded_call, so a library error unwinds
// the generator and the matrices first and only then becomes an R error.
//
// Before anything is drawn every parameter length and dimension is checked to
// be at least 1: a zero length would leave nothing to recycle, and a zero or
// negative dimension has no draws to make.
#include <cstddef>
#include <memory>

#include "entry/entry_points.h"
#include "entry/host_boundary.h"
#include "entry/recycling.h"
#include "entry/variate_support.h"
#include "library/matrix.h"
#include "library/rng.h"
#include "library/rng_multivariate.h"

namespace {

using ZEVUVU::Matrix;
using ZEVUVU::rng;
using mvk::generator_ptr;
using mvk::interrupt_poll;
using mvk::make_generator;
using mvk::recycled;
using mvk::require_positive;
using mvk::square_matrix;

// The output block of draw k of dimension d.
double* block_of(double* out, int k, int d) {
  return out + static_cast<std::ptrdiff_t>(k) * d;
}

// The two-sided truncated normal entry points differ only in the method.
template <typename Method>
void two_sided(const char* entry, const int* n, const double* mean,
               int mean_length, const double* var, int var_length,
               const double* below, int below_length, const double* above,
               int above_length, double* out, const int* uselecuyer,
               const int* seedarray, const int* lecuyerstream, Method method) {
  mvk::guarded_call([&] {
    recycled<double> m(mean, mean_length, entry, "length of mean");
    recycled<double> v(var, var_length, entry, "length of var");
    recycled<double> b(below, below_length, entry, "length of below");
    recycled<double> a(above, above_length, entry, "length of above");
    generator_ptr generator = make_generator(uselecuyer, seedarray, lecuyerstream);
    interrupt_poll poll;
    for (int k = 0; k < *n; ++k) {
      out[k] = method(*generator, m.value(), v.value(), b.value(), a.value());
      m.advance();
      v.advance();
      b.advance();
      a.advance();
      poll.add(1);
    }
  });
}

// The one-sided truncated normal entry points (slice and combination forms):
// mean, var, the truncation point and iter, with lengths[4]. A draw may take
// iter slice steps, so the poll counts steps, and one draw of many steps
// polls inside the slice sampler.
template <typename Method>
void one_sided(const char* entry, const char* point_name, const int* n,
               const double* mean, const double* var, const double* point,
               const int* iter, const int* lengths, double* out,
               const int* uselecuyer, const int* seedarray,
               const int* lecuyerstream, Method method) {
  mvk::guarded_call([&] {
    recycled<double> m(mean, lengths[0], entry, "length of mean");
    recycled<double> v(var, lengths[1], entry, "length of var");
    recycled<double> t(point, lengths[2], entry, point_name);
    recycled<int> it(iter, lengths[3], entry, "length of iter");
    generator_ptr generator = make_generator(uselecuyer, seedarray, lecuyerstream);
    mvk::interruptible_library_loops long_draws;
    interrupt_poll poll;
    for (int k = 0; k < *n; ++k) {
      out[k] = method(*generator, m.value(), v.value(), t.value(), it.value());
      poll.add(it.value() > 1 ? it.value() : 1);
      m.advance();
      v.advance();
      t.advance();
      it.advance();
    }
  });
}

}  // namespace

extern "C" {

void rtnormFromR(double* out, const int* n, const double* mean,
                 const int* mean_length, const double* var,
                 const int* var_length, const double* below,
                 const int* below_length, const double* above,
                 const int* above_length, const int* uselecuyer,
                 const int* seedarray, const int* lecuyerstream) {
  two_sided("rtnormFromR", n, mean, *mean_length, var, *var_length, below,
            *below_length, above, *above_length, out, uselecuyer, seedarray,
            lecuyerstream,
            [](rng& g, double m, double v, double b, double a) {
              return g.rtnorm(m, v, b, a);
            });
}

void rtnormcomboFromR(const int* n, const double* mean, const double* var,
                      const double* below, const double* above,
                      const int* lengths, double* out, const int* uselecuyer,
                      const int* seedarray, const int* lecuyerstream) {
  two_sided("rtnormcomboFromR", n, mean, lengths[0], var, lengths[1], below,
            lengths[2], above, lengths[3], out, uselecuyer, seedarray,
            lecuyerstream,
            [](rng& g, double m, double v, double b, double a) {
              return g.rtnorm_combo(m, v, b, a);
            });
}

void rtbnormsliceFromR(const int* n, const double* mean, const double* var,
                       const double* below, const int* iter,
                       const int* lengths, double* out, const int* uselecuyer,
                       const int* seedarray, const int* lecuyerstream) {
  one_sided("rtbnormsliceFromR", "length of below", n, mean, var, below, iter,
            lengths, out, uselecuyer, seedarray, lecuyerstream,
            [](rng& g, double m, double v, double b, int it) {
              return g.rtbnorm_slice(m, v, b, it);
            });
}

void rtanormsliceFromR(const int* n, const double* mean, const double* var,
                       const double* above, const int* iter,
                       const int* lengths, double* out, const int* uselecuyer,
                       const int* seedarray, const int* lecuyerstream) {
  one_sided("rtanormsliceFromR", "length of above", n, mean, var, above, iter,
            lengths, out, uselecuyer, seedarray, lecuyerstream,
            [](rng& g, double m, double v, double a, int it) {
              return g.rtanorm_slice(m, v, a, it);
            });
}

void rtbnormcomboFromR(const int* n, const double* mean, const double* var,
                       const double* below, const int* iter,
                       const int* lengths, double* out, const int* uselecuyer,
                       const int* seedarray, const int* lecuyerstream) {
  one_sided("rtbnormcomboFromR", "length of below", n, mean, var, below, iter,
            lengths, out, uselecuyer, seedarray, lecuyerstream,
            [](rng& g, double m, double v, double b, int it) {
              return g.rtbnorm_combo(m, v, b, it);
            });
}

void rtanormcomboFromR(const int* n, const double* mean, const double* var,
                       const double* above, const int* iter,
                       const int* lengths, double* out, const int* uselecuyer,
                       const int* seedarray, const int* lecuyerstream) {
  one_sided("rtanormcomboFromR", "length of above", n, mean, var, above, iter,
            lengths, out, uselecuyer, seedarray, lecuyerstream,
            [](rng& g, double m, double v, double a, int it) {
              return g.rtanorm_combo(m, v, a, it);
            });
}

void rigammaFromR(const int* n, const double* alpha, const double* beta,
                  const int* lengths, double* out, const int* uselecuyer,
                  const int* seedarray, const int* lecuyerstream) {
  mvk::guarded_call([&] {
    recycled<double> a(alpha, lengths[0], "rigammaFromR", "length of alpha");
    recycled<double> b(beta, lengths[1], "rigammaFromR", "length of beta");
    generator_ptr generator = make_generator(uselecuyer, seedarray, lecuyerstream);
    interrupt_poll poll;
    for (int k = 0; k < *n; ++k) {
      out[k] = generator->rigamma(a.value(), b.value());
      a.advance();
      b.advance();
      poll.add(1);
    }
  });
}

void richisqFromR(const int* n, const double* nu, const int* nu_length,
                  double* out, const int* uselecuyer, const int* seedarray,
                  const int* lecuyerstream) {
  mvk::guarded_call([&] {
    recycled<double> df(nu, *nu_length, "richisqFromR", "length of nu");
    generator_ptr generator = make_generator(uselecuyer, seedarray, lecuyerstream);
    interrupt_poll poll;
    for (int k = 0; k < *n; ++k) {
      out[k] = generator->richisq(df.value());
      df.advance();
      poll.add(1);
    }
  });
}

void rbernFromR(const int* n, const double* p, const int* p_length,
                double* out, const int* uselecuyer, const int* seedarray,
                const int* lecuyerstream) {
  mvk::guarded_call([&] {
    recycled<double> prob(p, *p_length, "rbernFromR", "length of p");
    generator_ptr generator = make_generator(uselecuyer, seedarray, lecuyerstream);
    interrupt_poll poll;
    for (int k = 0; k < *n; ++k) {
      out[k] = generator->rbern(prob.value()) ? 1.0 : 0.0;
      prob.advance();
      poll.add(1);
    }
  });
}

void rnchypgeomFromR(const int* n, const double* m1, const double* n1,
                     const double* n2, const double* psi, const double* delta,
                     const int* lengths, double* out, const int* uselecuyer,
                     const int* seedarray, const int* lecuyerstream) {
  mvk::guarded_call([&] {
    const char* entry = "rnchypgeomFromR";
    recycled<double> m1s(m1, lengths[0], entry, "length of m1");
    recycled<double> n1s(n1, lengths[1], entry, "length of n1");
    recycled<double> n2s(n2, lengths[2], entry, "length of n2");
    recycled<double> psis(psi, lengths[3], entry, "length of psi");
    recycled<double> deltas(delta, lengths[4], entry, "length of delta");
    generator_ptr generator = make_generator(uselecuyer, seedarray, lecuyerstream);
    interrupt_poll poll;
    for (int k = 0; k < *n; ++k) {
      out[k] = generator->rnchypgeom(m1s.value(), n1s.value(), n2s.value(),
                                     psis.value(), deltas.value());
      m1s.advance();
      n1s.advance();
      n2s.advance();
      psis.advance();
      deltas.advance();
      poll.add(1);
    }
  });
}

void rmvnormFromR(const int* n, const double* mu, const int* d,
                  const int* mu_rows, const double* sigma, double* out,
                  const int* uselecuyer, const int* seedarray,
                  const int* lecuyerstream) {
  mvk::guarded_call([&] {
    const int dim = *d;
    require_positive(dim, "rmvnormFromR", "dimension d");
    recycled<double> means(mu, *mu_rows, "rmvnormFromR", "number of mu rows", dim);
    generator_ptr generator = make_generator(uselecuyer, seedarray, lecuyerstream);
    if (*n < 1) return;
    // Factored once, with the error the first draw would raise.
    ZEVUVU::correlated_normals normals(square_matrix(sigma, dim));
    interrupt_poll poll;
    for (int k = 0; k < *n; ++k) {
      normals.mvnorm(*generator, means.entry(), block_of(out, k, dim));
      means.advance();
      poll.add(1);
    }
  });
}

void rmvtFromR(const int* n, const double* sigma, const int* d,
               const double* nu, const int* nu_length, double* out,
               const int* uselecuyer, const int* seedarray,
               const int* lecuyerstream) {
  mvk::guarded_call([&] {
    const int dim = *d;
    require_positive(dim, "rmvtFromR", "dimension d");
    recycled<double> df(nu, *nu_length, "rmvtFromR", "length of nu");
    generator_ptr generator = make_generator(uselecuyer, seedarray, lecuyerstream);
    const Matrix<double> sig = square_matrix(sigma, dim);
    std::unique_ptr<ZEVUVU::correlated_normals> normals;
    interrupt_poll poll;
    for (int k = 0; k < *n; ++k) {
      // rmvt refuses a non-positive nu before anything else, the factor
      // next; the first draw raises what it raises.
      if (df.value() <= 0) generator->rmvt(sig, df.value());
      if (!normals) normals = std::make_unique<ZEVUVU::correlated_normals>(sig);
      normals->mvt(*generator, df.value(), block_of(out, k, dim));
      df.advance();
      poll.add(1);
    }
  });
}

void rdirichFromR(const int* n, const double* alpha, const int* d,
                  const int* alpha_rows, double* out, const int* uselecuyer,
                  const int* seedarray, const int* lecuyerstream) {
  mvk::guarded_call([&] {
    const int dim = *d;
    require_positive(dim, "rdirichFromR", "dimension d");
    recycled<double> alphas(alpha, *alpha_rows, "rdirichFromR",
                            "number of alpha rows", dim);
    generator_ptr generator = make_generator(uselecuyer, seedarray, lecuyerstream);
    interrupt_poll poll;
    for (int k = 0; k < *n; ++k) {
      const double* row = alphas.entry();
      // rdirich's check, its smallest element above 0; a row that fails
      // goes to rdirich itself, which raises its error.
      double smallest = row[0];
      for (int j = 1; j < dim; ++j) {
        if (row[j] < smallest) smallest = row[j];
      }
      if (smallest <= 0) {
        generator->rdirich(Matrix<double>(dim, 1, row, ZEVUVU::PLAIN, -1, -1, -1, -1));
      }
      ZEVUVU::dirichlet_into(*generator, row, dim, block_of(out, k, dim));
      alphas.advance();
      poll.add(1);
    }
  });
}

void rwishFromR(const int* v, const double* S, const int* d, double* out,
                const int* uselecuyer, const int* seedarray,
                const int* lecuyerstream) {
  mvk::guarded_call([&] {
    const int dim = *d;
    require_positive(dim, "rwishFromR", "dimension d");
    rng& generator = mvk::wishart_generator.get(uselecuyer, seedarray, lecuyerstream);
    const Matrix<double> scale = square_matrix(S, dim);
    // rwish refuses too few degrees of freedom before drawing.
    if (*v < dim) generator.rwish(*v, scale);
    ZEVUVU::correlated_normals normals(scale);
    interrupt_poll poll;
    mvk::wishart_draw(generator, normals, *v, out, poll);
  });
}

// Forgets the kept Wishart generator, so that the next rwishFromR call builds
// a fresh one from its own seeds even when they equal the previous ones. R's
// rwish() calls this first, so the same seeds give the same draws.
void rwishrestartFromR() { mvk::wishart_generator.generator.reset(); }

}  // extern "C"
