// The model-fit entry point `morvak`, called from R through .C.
//
// It checks the arguments, copies the column-major R arrays into row-major
// matrices and per-subject blocks, builds the generator and the start values,
// runs the sampler and copies the retained draws back. The whole body runs
// inside guarded_call, so every owning object is destroyed before a library
// error or a user interrupt is handed to R.
#define R_NO_REMAP
#include <R.h>
#include <R_ext/Print.h>

#include <cmath>
#include <cstdarg>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "entry/column_major.h"
#include "entry/entry_points.h"
#include "entry/host_boundary.h"
#include "library/generator_selection.h"
#include "library/matrix.h"
#include "library/rng.h"
#include "sampler/shared/checks.h"
#include "sampler/shared/console.h"
#include "sampler/metropolis/driver.h"
#include "sampler/shared/fit_state.h"
#include "sampler/shared/start_state.h"

namespace {

using ZEVUVU::Matrix;

// Prints through Rprintf and polls R for an interrupt without a long jump.
class r_console final : public mvk::console {
 public:
  void vprint(const char* format, std::va_list args) override {
    Rvprintf(format, args);
  }
  void poll_interrupt() override {
    // Throwing unwinds the sampler's C++ frames, which a long jump would skip.
    if (mvk::interrupt_requested()) throw mvk::host_interrupt{};
  }
};

using mvk::refuse;
using mvk::require_shape;
using mvk::shape_text;

// A plain copy of the scalar arguments, filled by position in morvak. Nearly every member is an
// int, so two swapped entries would still compile and only show up as a wrong check: keep this
// order and that initialiser in step.
struct fit_arguments {
  int samplerow, samplecol;
  int Yrow, Ycol, Xrow, Xcol;
  int burnin, mcmc, thin;
  int betarow, betacol, Rrow, Rcol, b0row, b0col, B0row, B0col;
  int r0row, r0col, R0row, R0col;
  int n, p, k;
  double tune;
};

// Refuses, before anything is built or drawn, every argument the unpacking,
// the loop or the copy-out could not handle.
void check_arguments(const fit_arguments& a) {
  if (a.n < 1) refuse("the number of subjects must be at least 1, not " + std::to_string(a.n));
  if (a.p < 2) refuse("the number of responses per subject must be at least 2, not " + std::to_string(a.p));
  if (a.k < 1) refuse("the number of coefficients must be at least 1, not " + std::to_string(a.k));
  if (a.burnin < 0) refuse("burnin must not be negative, not " + std::to_string(a.burnin));
  if (a.mcmc < 0) refuse("mcmc must not be negative, not " + std::to_string(a.mcmc));
  // This must come before the remainder below, which would divide by zero for thin = 0.
  if (a.thin < 1) refuse("thin must be at least 1, not " + std::to_string(a.thin));
  // Makes mcmc / thin exact: 1000 with thin 10 keeps 100 draws, while 1005 is refused. mcmc = 0
  // passes and retains nothing.
  if (a.mcmc % a.thin != 0) {
    refuse("mcmc (" + std::to_string(a.mcmc) + ") must be a multiple of thin (" +
           std::to_string(a.thin) + ")");
  }
  // The sum is taken in long long because two valid ints can overflow an int, as 2147483000 + 1000
  // would.
  if (static_cast<long long>(a.burnin) + a.mcmc > std::numeric_limits<int>::max()) {
    refuse("burnin + mcmc is too large");
  }
  // isfinite is needed as well as the sign test, since a NaN compares false with 0 and would pass
  // the latter.
  if (!std::isfinite(a.tune) || a.tune <= 0.0) {
    refuse("tune must be a finite positive number");
  }

  const long long np = static_cast<long long>(a.n) * a.p;
  if (np > std::numeric_limits<int>::max()) refuse("n * p is too large");
  // Surplus rows and columns are accepted here, unlike the exact shapes required of the small
  // matrices below.
  if (a.Yrow < np || a.Ycol < 1) {
    refuse("Y must have at least n * p = " + std::to_string(np) +
           " rows and 1 column, not " + shape_text(a.Yrow, a.Ycol));
  }
  if (a.Xrow < np || a.Xcol < a.k) {
    refuse("X must have at least n * p = " + std::to_string(np) +
           " rows and k = " + std::to_string(a.k) + " columns, not " +
           shape_text(a.Xrow, a.Xcol));
  }
  // One correlation for each pair of responses: p = 4 gives 6, so R0 must be 6 x 6.
  const long long ncorr = static_cast<long long>(a.p) * (a.p - 1) / 2;
  require_shape("the start value of beta", a.betarow, a.betacol, a.k, 1);
  require_shape("the start value of R", a.Rrow, a.Rcol, a.p, a.p);
  require_shape("b0", a.b0row, a.b0col, a.k, 1);
  require_shape("B0", a.B0row, a.B0col, a.k, a.k);
  require_shape("r0", a.r0row, a.r0col, a.p, a.p);
  require_shape("R0", a.R0row, a.R0col, ncorr, ncorr);

  const long long nstore = a.mcmc / a.thin;
  const long long ncol = ncorr + a.k;
  // Negative sizes are refused first because the product of two would be positive. Only the cell
  // count has to agree, as the copy-out uses a flat index: mcmc = 1000, thin = 10, p = 3 and k = 6
  // need 100 * (3 + 6) = 900 cells.
  if (a.samplerow < 0 || a.samplecol < 0 ||
      static_cast<long long>(a.samplerow) * a.samplecol != nstore * ncol) {
    refuse("the draws array is " + shape_text(a.samplerow, a.samplecol) +
           " but the fit retains " + std::to_string(nstore) + " draws of " +
           std::to_string(ncol) + " values");
  }
}

}  // namespace

// Results go back only through sampledata; every other argument is read-only. Scalars are pointers
// too, as .C passes each argument by address.
extern "C" void morvak(
    double* sampledata, const int* samplerow, const int* samplecol,
    const double* Ydata, const int* Yrow, const int* Ycol,
    const double* Xdata, const int* Xrow, const int* Xcol,
    const int* burnin, const int* mcmc, const int* thin,
    const int* uselecuyer, const int* seedarray, const int* lecuyerstream,
    const double* betastartdata, const int* betastartrow, const int* betastartcol,
    const double* Rstartdata, const int* Rstartrow, const int* Rstartcol,
    const double* b0data, const int* b0row, const int* b0col,
    const double* B0data, const int* B0row, const int* B0col,
    const double* r0data, const int* r0row, const int* r0col,
    const double* R0data, const int* R0row, const int* R0col,
    const int* nsubj, const int* nresp, const int* ncovar,
    const int* tlink, const double* tune) {
  ::mvk::guarded_call([&] {
    const fit_arguments args{*samplerow, *samplecol, *Yrow, *Ycol, *Xrow,
                             *Xcol, *burnin, *mcmc, *thin, *betastartrow,
                             *betastartcol, *Rstartrow, *Rstartcol, *b0row,
                             *b0col, *B0row, *B0col, *r0row, *r0col, *R0row,
                             *R0col, *nsubj, *nresp, *ncovar, *tune};
    // Must precede the unpacking, which reads rows * cols values through raw pointers on the
    // strength of the stated shapes.
    check_arguments(args);

    // The six small matrix arguments, in the host's column-major order.
    mvk::fit_state state;
    using mvk::from_column_major;
    state.beta = from_column_major(betastartdata, *betastartrow, *betastartcol);
    state.R = from_column_major(Rstartdata, *Rstartrow, *Rstartcol);
    state.b0 = from_column_major(b0data, *b0row, *b0col);
    state.B0 = from_column_major(B0data, *B0row, *B0col);
    state.r0 = from_column_major(r0data, *r0row, *r0col);
    state.R0 = from_column_major(R0data, *R0row, *R0col);

    mvk::fit_settings settings;
    settings.burnin = *burnin;
    settings.mcmc = *mcmc;
    settings.thin = *thin;
    settings.tlink = *tlink != 0;
    settings.tune = *tune;

    // Set before add_subject_blocks, which receives these sizes only through state.
    state.n = *nsubj;
    state.p = *nresp;
    state.k = *ncovar;
    const int nstore = settings.mcmc / settings.thin;
    // Width of one retained draw, the same ncorr + k that check_arguments compared with the host's
    // array.
    const int ncol = (state.p - 1) * state.p / 2 + state.k;

    // Per-subject blocks: rows i*p ... i*p + p - 1 of Y (column 0) and X.
    mvk::add_subject_blocks(state, Ydata, Xdata, *Xrow);

    // The sampler fills this separate matrix, so a run that throws leaves sampledata untouched.
    Matrix<double> draws(nstore, ncol, true, 0.0);

    std::unique_ptr<ZEVUVU::rng> gen(
        ZEVUVU::DEVOvova_get_rng(*uselecuyer, seedarray, *lecuyerstream));
    // The same generator goes on to run_sampler, so any draw taken here shifts the random stream
    // of the whole run.
    mvk::set_start_values(state, settings.tlink, *gen);

    r_console console;
    mvk::run_sampler(state, settings, draws, *gen, console);

    gen.reset();
    const long long count = static_cast<long long>(*samplerow) * *samplecol;
    // Values leave in the matrix's own flat order, without the reordering applied to the input
    // matrices. The checks made count equal to nstore * ncol, so this covers draws exactly.
    for (long long i = 0; i < count; ++i) sampledata[i] = draws[static_cast<int>(i)];
  });
}

