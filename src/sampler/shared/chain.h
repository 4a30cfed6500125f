// A chain of the R interface: a fit that runs a given number of iterations
// at a time, so that its host can poll for an interrupt and show progress
// between the pieces. Nothing in a piece calls the host.
#ifndef MORVAK_SAMPLER_SHARED_CHAIN_H
#define MORVAK_SAMPLER_SHARED_CHAIN_H

#include <cstddef>
#include <memory>

#include "library/matrix.h"
#include "library/rng.h"

namespace mvk {

// Everything a chain starts from. The arrays are the host's and are read
// only while the chain is built.
struct chain_setup {
  int n = 0, p = 0, k = 0;
  const double* Y = nullptr;       // n p responses, subject by subject
  const double* X = nullptr;       // column-major, X_rows x k
  std::size_t X_rows = 0;          // at least n p
  const double* offset = nullptr;  // n p, subject by subject, or nullptr
  ZEVUVU::Matrix<double> beta, R;  // start values, k x 1 and p x p
  ZEVUVU::Matrix<double> b0, B0;   // beta ~ N(b0, B0^-1)
  ZEVUVU::Matrix<double> r0, R0;   // correlations ~ N(UNIK(r0), R0^-1)
  int burnin = 0, mcmc = 0, thin = 1;
  bool tlink = false;
  double tune = 0.0;  // the Metropolis step's scale
  // The Gibbs sampler's correlation moves per iteration: that many expanded
  // moves and one sweep over the correlations where the expanded move
  // applies, twice that many sweeps otherwise; and whether to make the scale
  // moves.
  int correlation_moves = 2;
  bool scale_moves = true;
  // The Gibbs chain only: the prior on R that Sigma ~ IW(p + 1, I) induces
  // (every correlation uniform on (-1, 1)) instead of the normal one of r0
  // and R0, which are then not read. R is then moved by the expanded moves
  // of the whole matrix alone, whose ratio has no prior term under it; they
  // expand every coefficient with its response, so each must belong to one
  // response, and no offset. (With shared coefficients the form that holds
  // the means fixed is seldom accepted beyond a dozen responses, and R
  // would all but stand still.)
  bool uniform_correlations = false;
  // false leaves out the sweeps over the correlations (for tests of the
  // other moves).
  bool correlation_sweeps = true;
  // Where the responses share coefficients, the concordance moves
  // (concordance_move.h): where they pay for their time and memory, always
  // (for tests) or never.
  enum class use { where_it_pays, always, never };
  use concordance_moves = use::where_it_pays;
  // Where every coefficient belongs to one response, the expanded moves of
  // one response at a time (response_expansion.h): where they mix better
  // than the expanded move of the whole matrix, always or never.
  use response_moves = use::where_it_pays;
  std::unique_ptr<ZEVUVU::rng> gen;  // the chain's generator
  // Ordinal responses (the Gibbs chain only): p numbers of categories
  // (2 for a binary response), or nullptr where every response is binary;
  // then Y holds each ordinal response's category 0 .. K_j - 1. Per free
  // cutpoint (cutpoints.h): the prior mean and precision of its log gap,
  // and its start value (or nullptr for the default).
  struct ordinal_responses {
    const int* categories = nullptr;
    const double* g0 = nullptr;
    const double* G0 = nullptr;
    const double* start = nullptr;
    // The cutpoint step runs every this many iterations (0 for the
    // chain's default).
    int cutpoint_every = 0;
  } ordinal;
};

class chain {
 public:
  chain(int burnin, int mcmc, int thin);
  chain(const chain&) = delete;
  chain& operator=(const chain&) = delete;
  virtual ~chain() = default;

  // Runs up to `iterations` further iterations, never past the last one,
  // and stops after an iteration whose coefficients or correlations are
  // not finite or in which a library error was raised.
  void run(int iterations);

  // The threads the chain may use for its work over the subjects (the
  // Gibbs chain's sweep; the Metropolis chain uses one): the draws are the
  // same for any number, which may change between runs. At least 1.
  void set_threads(int threads) { threads_ = threads < 1 ? 1 : threads; }

  int done() const { return done_; }
  int total() const { return total_; }
  // The iteration (from 1) whose draws were not finite (or that raised a
  // library error), or 0.
  int failed_at() const { return failed_at_; }

  // The retained draws: one row per draw, beta_1 ... beta_k, then the
  // correlations R(1,2), R(1,3), ..., R(p-1,p) and the free cutpoints of
  // ordinal responses, if any (in response order); the first stored() rows
  // are filled.
  virtual const ZEVUVU::Matrix<double>& draws() const = 0;
  virtual int stored() const = 0;
  // Named counts of the chain's moves (proposals, acceptances).
  struct move_counts {
    static constexpr int capacity = 4;
    int size = 0;
    const char* names[capacity] = {};
    double values[capacity] = {};
    void add(const char* name, double value) {
      names[size] = name;
      values[size++] = value;
    }
  };
  virtual move_counts counts() const = 0;

 protected:
  // One iteration, storing its draw when it is retained; returns whether
  // its coefficients and correlations are finite.
  virtual bool iterate() = 0;
  int burnin() const { return burnin_; }
  int thin() const { return thin_; }
  int threads() const { return threads_; }

 private:
  int burnin_, thin_, total_;
  int threads_ = 1;
  int done_ = 0;
  int failed_at_ = 0;
};

// The chain of the .C entry point's update (its draws for the same seeds;
// driver.h), and the chain of the Gibbs sampler with exact correlation draws
// and expanded moves (gibbs_chain.h). Both refuse, by throwing
// std::invalid_argument, a setup they cannot run.
std::unique_ptr<chain> make_metropolis_chain(chain_setup setup);
std::unique_ptr<chain> make_gibbs_chain(chain_setup setup);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_SHARED_CHAIN_H
