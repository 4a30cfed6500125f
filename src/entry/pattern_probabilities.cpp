// The .Call entry point for response-pattern probabilities: the likelihood
// of each subject's observed responses with its missing ones integrated out,
// and the joint and conditional probabilities of response patterns.
//
// Response j of row i is 1 when eta_ij + e_ij > 0, with e_i ~ N(0, R)
// (probit) or multivariate t with df degrees of freedom and scale matrix
// scale * R (t-link). With s_j = +1 for a response of 1 and -1 for 0, the
// pattern's probability is the orthant probability P(W_j < s_j eta_ij /
// sqrt(scale)) over the responses given, where W has the correlation matrix
// with entries s_j s_l R_jl. Rows that give the same responses share that
// matrix in each draw, so the rows are grouped by their pattern once and each
// group's matrix is prepared once per draw; rows that also share their
// covariates and offsets share the probability, computed once per draw.
//
// An ordinal response j with K_j categories is c when g_{j,c-1} < eta_ij +
// e_ij <= g_{j,c} (g_{j,-1} = -Inf, g_{j,0} = 0, g_{j,K_j-1} = +Inf, the
// free cutpoints from the draws): a binary response is the case K_j = 2. A
// pattern whose responses each have one finite limit is an orthant
// probability as above (sign +1 with the limit eta - g_{c-1}, -1 with
// g_c - eta); one with a middle category of some ordinal response is the
// rectangle probability of the limits (g_{c-1} - eta, g_c - eta] over the
// responses given (rectangle.h).
//
// The draws are shared among threads (OpenMP), each thread with its own
// orthant_probability: every probability depends on its own arguments only,
// so the result does not depend on the number of threads. R is polled for an
// interrupt from its own thread, at most every few milliseconds of work
// (also inside one long lattice sum); the other threads then stop at their
// next poll.
#include "entry/pattern_probabilities.h"

#include <R_ext/Arith.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "entry/host_boundary.h"
#include "library/orthant.h"
#include "library/rectangle.h"
#include "library/work_poll.h"
#include "sampler/shared/block_threads.h"

namespace {

// Each response of a row: 0 missing, else 1 + its category (1 for 0, 2 for
// 1 of a binary response). Rows are ordered by these digits, response 1
// first (a number made of them would overflow from 20 responses on).
unsigned short response_digit(double y) {
  return ISNAN(y) ? 0 : (y == 0 ? 1 : static_cast<unsigned short>(1 + (y < 1 ? 1 : y)));
}

// The digits of every row, row after row.
std::vector<unsigned short> pattern_digits(const double* patterns, int m, int p) {
  std::vector<unsigned short> digits(static_cast<std::size_t>(m) * p);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < p; ++j)
      digits[static_cast<std::size_t>(i) * p + j] =
          response_digit(patterns[i + static_cast<R_xlen_t>(j) * m]);
  return digits;
}

// The work one probability of up to four dimensions counts for between two
// polls (the lattice rules of five on count their own evaluations): a few
// microseconds against the few milliseconds of kStepsPerWorkPoll steps.
constexpr long kStepsPerSmallProbability = 64;
// A rectangle of four responses limited on both sides is an integral of
// three-dimensional ones: a tenth of a millisecond to a millisecond.
constexpr long kStepsPerConditionedRectangle = 8192;
// R is asked about an interrupt at most this often.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

bool is_real_matrix(SEXP x) { return TYPEOF(x) == REALSXP && Rf_isMatrix(x); }

// The interrupt poll of one call: work_poll's hook, called on every thread.
// Only R's thread asks R, and once R wants to stop, every thread stops at
// its next poll. host_interrupt leaves each thread's block, and guarded_call
// resumes R's jump once the threads are done.
struct interrupt_poll {
  std::thread::id host_thread;
  std::chrono::steady_clock::time_point last;
  std::atomic<bool> stop{false};
};
interrupt_poll* current_poll = nullptr;

void poll_host() {
  interrupt_poll& poll = *current_poll;
  if (poll.stop.load(std::memory_order_relaxed)) throw mvk::host_interrupt{};
  if (std::this_thread::get_id() != poll.host_thread) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - poll.last < kPollInterval) return;
  poll.last = now;
  if (mvk::interrupt_requested()) {
    poll.stop.store(true, std::memory_order_relaxed);
    throw mvk::host_interrupt{};
  }
}

// Installs poll_host as the library's hook while it lives.
class polled_call {
 public:
  polled_call() {
    poll_.host_thread = std::this_thread::get_id();
    poll_.last = std::chrono::steady_clock::now();
    current_poll = &poll_;
    before_ = ZEVUVU::set_work_poll(poll_host);
  }
  ~polled_call() {
    ZEVUVU::set_work_poll(before_);
    current_poll = nullptr;
  }
  polled_call(const polled_call&) = delete;
  polled_call& operator=(const polled_call&) = delete;

 private:
  interrupt_poll poll_;
  ZEVUVU::work_poll_function before_;
};

struct arguments {
  const double* patterns;
  const double* design;
  const double* offset;  // null when there is none
  const double* beta;
  const double* correlations;
  int m, p, k, draws, threads;
  double df, scale, tolerance;
  bool log;
  double* out;
  const double* cutpoints;   // draws x ncut, null when every response is binary
  const int* categories;     // p, null when every response is binary
  std::vector<int> first_cut;  // per response: its first free cutpoint's column
  bool ordinal = false;        // whether some response has three categories or more
};

// What the probabilities that missed their tolerance came to.
struct shortfall {
  double missed = 0;  // how many
  double worst = 0;   // their largest estimated relative error
  void add(const shortfall& other) {
    missed += other.missed;
    worst = std::max(worst, other.worst);
  }
};

// The rows in the order they are computed in: by pattern, and within one
// pattern by covariates and offsets (compared bit by bit), with each row's
// pattern group and whether it repeats the row before it exactly.
struct row_plan {
  std::vector<int> order;
  std::vector<int> group_end;     // per position: one past its pattern group
  std::vector<char> repeats;      // per position: same pattern, covariates, offsets
};

row_plan plan_rows(const arguments& a) {
  const int m = a.m, p = a.p, k = a.k;
  const R_xlen_t rows = static_cast<R_xlen_t>(m) * p;
  const std::vector<unsigned short> digits = pattern_digits(a.patterns, m, p);
  const auto row = [&](int i) { return digits.begin() + static_cast<std::ptrdiff_t>(i) * p; };
  const auto bits = [](double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
  };
  // -1, 0, 1 as row x's covariates and offsets come before, equal or after y's.
  const auto compare_covariates = [&](int x, int y) {
    for (int j = 0; j < p; ++j) {
      const R_xlen_t rx = static_cast<R_xlen_t>(x) * p + j, ry = static_cast<R_xlen_t>(y) * p + j;
      for (int c = 0; c <= k; ++c) {
        const double* column = c < k ? a.design + static_cast<R_xlen_t>(c) * rows : a.offset;
        if (column == nullptr) continue;
        const std::uint64_t u = bits(column[rx]), v = bits(column[ry]);
        if (u != v) return u < v ? -1 : 1;
      }
    }
    return 0;
  };
  const auto before = [&](int x, int y) {
    const auto mismatch = std::mismatch(row(x), row(x) + p, row(y));
    if (mismatch.first != row(x) + p) return *mismatch.first < *mismatch.second;
    return compare_covariates(x, y) < 0;
  };
  const auto same = [&](int x, int y) { return std::equal(row(x), row(x) + p, row(y)); };
  row_plan plan;
  plan.order.resize(m);
  std::iota(plan.order.begin(), plan.order.end(), 0);
  std::stable_sort(plan.order.begin(), plan.order.end(), before);
  plan.group_end.resize(m);
  plan.repeats.assign(m, 0);
  for (int start = 0; start < m;) {
    int end = start + 1;
    while (end < m && same(plan.order[end], plan.order[start])) {
      plan.repeats[end] = compare_covariates(plan.order[end], plan.order[end - 1]) == 0;
      ++end;
    }
    for (int g = start; g < end; ++g) plan.group_end[g] = end;
    start = end;
  }
  return plan;
}

// One thread's working storage: allocated once per call, not per draw.
struct workspace {
  workspace(const arguments& a)
      : orthant(a.df, a.p, a.tolerance),
        rectangle(a.ordinal
                      ? std::make_unique<ZEVUVU::rectangle_probability>(a.df, a.p, a.tolerance)
                      : nullptr),
        eta(static_cast<std::size_t>(a.m) * a.p),
        R(static_cast<std::size_t>(a.p) * a.p),
        R_pattern(static_cast<std::size_t>(a.p) * a.p),
        limits(a.p),
        lower(a.p),
        sign(a.p),
        below(a.p),
        above(a.p),
        given(a.p) {}
  ZEVUVU::orthant_probability orthant;
  std::unique_ptr<ZEVUVU::rectangle_probability> rectangle;  // with ordinal responses
  std::vector<double> eta, R, R_pattern, limits, lower, sign;
  // per given response of the pattern: the cutpoints below and above its
  // category in this draw
  std::vector<double> below, above;
  std::vector<int> given;
  long work = 0;
  shortfall missed;
};

// Every probability of draw s.
void compute_draw(const arguments& a, const row_plan& plan, int s, workspace& w) {
  const int m = a.m, p = a.p, k = a.k, draws = a.draws;
  const R_xlen_t rows = static_cast<R_xlen_t>(m) * p;
  const double limit_scale = 1 / std::sqrt(a.scale);
  double* R = w.R.data();
  double* eta = w.eta.data();
  for (int j = 0; j < p; ++j) R[j * p + j] = 1;
  int pair = 0;
  for (int j = 0; j < p; ++j) {
    for (int l = j + 1; l < p; ++l, ++pair) {
      R[j * p + l] = R[l * p + j] = a.correlations[s + static_cast<R_xlen_t>(pair) * draws];
    }
  }
  for (R_xlen_t r = 0; r < rows; ++r) eta[r] = a.offset ? a.offset[r] : 0.0;
  for (int c = 0; c < k; ++c) {
    const double b = a.beta[s + static_cast<R_xlen_t>(c) * draws];
    if (b == 0) continue;
    const double* column = a.design + static_cast<R_xlen_t>(c) * rows;
    for (R_xlen_t r = 0; r < rows; ++r) eta[r] += column[r] * b;
  }
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  for (int start = 0; start < m;) {
    const int end = plan.group_end[start];
    // The responses the pattern gives, their signs and correlations, and
    // the cutpoints about their categories.
    const int first = plan.order[start];
    int d = 0;
    bool two_sided = false;
    for (int j = 0; j < p; ++j) {
      const double y = a.patterns[first + static_cast<R_xlen_t>(j) * m];
      if (ISNAN(y)) continue;
      w.given[d] = j;
      w.sign[d] = y == 0 ? -1.0 : 1.0;
      // binary: 0 below the cutpoint 0, 1 above it
      w.below[d] = y == 0 ? -kInfinity : 0.0;
      w.above[d] = y == 0 ? 0.0 : kInfinity;
      if (a.categories != nullptr && a.categories[j] > 2) {
        const int c = static_cast<int>(y), top = a.categories[j] - 1;
        const auto cut = [&](int g) {
          return a.cutpoints[s + static_cast<R_xlen_t>(a.first_cut[j] + g - 1) * draws];
        };
        w.below[d] = c == 0 ? -kInfinity : (c == 1 ? 0.0 : cut(c - 1));
        w.above[d] = c == top ? kInfinity : (c == 0 ? 0.0 : cut(c));
        w.sign[d] = c == 0 ? -1.0 : 1.0;
        if (c > 0 && c < top) two_sided = true;
      }
      ++d;
    }
    if (two_sided) {
      for (int u = 0; u < d; ++u)
        for (int v = 0; v < d; ++v) w.R_pattern[u * d + v] = R[w.given[u] * p + w.given[v]];
      w.rectangle->prepare(w.R_pattern.data(), d);
    } else {
      for (int u = 0; u < d; ++u)
        for (int v = 0; v < d; ++v)
          w.R_pattern[u * d + v] = w.sign[u] * w.sign[v] * R[w.given[u] * p + w.given[v]];
      w.orthant.prepare(w.R_pattern.data(), d);
    }
    double value = 0;
    bool reached = true;
    for (int g = start; g < end; ++g) {
      const int i = plan.order[g];
      if (!plan.repeats[g]) {
        if (d < 5) {
          w.work += two_sided && d == 4 ? kStepsPerConditionedRectangle : kStepsPerSmallProbability;
          if (w.work >= ZEVUVU::kStepsPerWorkPoll) {
            w.work = 0;
            ZEVUVU::poll_work();
          }
        }
        double probability;
        if (two_sided) {
          for (int u = 0; u < d; ++u) {
            const double e = eta[static_cast<R_xlen_t>(i) * p + w.given[u]];
            w.lower[u] = (w.below[u] - e) * limit_scale;
            w.limits[u] = (w.above[u] - e) * limit_scale;
          }
          probability = w.rectangle->probability(w.lower.data(), w.limits.data());
          reached = w.rectangle->reached();
          if (!reached)
            w.missed.worst = std::max(w.missed.worst, w.rectangle->relative_error());
        } else {
          // sign +1: the limit eta - g_{c-1}; -1: g_c - eta (for a binary
          // response both cutpoints are 0)
          for (int u = 0; u < d; ++u)
            w.limits[u] = w.sign[u] *
                          (eta[static_cast<R_xlen_t>(i) * p + w.given[u]] -
                           (w.sign[u] > 0 ? w.below[u] : w.above[u])) *
                          limit_scale;
          probability = w.orthant.probability(w.limits.data());
          reached = w.orthant.reached();
          if (!reached) w.missed.worst = std::max(w.missed.worst, w.orthant.relative_error());
        }
        if (!reached) ++w.missed.missed;
        value = a.log ? std::log(probability) : probability;
      } else if (!reached) {
        ++w.missed.missed;  // each row counts, whether computed or repeated
      }
      a.out[s + static_cast<R_xlen_t>(i) * draws] = value;
    }
    start = end;
  }
}

shortfall compute(const arguments& a) {
  const row_plan plan = plan_rows(a);
  const int team = mvk::usable_threads(a.threads, a.draws);
  std::vector<std::unique_ptr<workspace>> spaces;
  for (int t = 0; t < team; ++t) spaces.push_back(std::make_unique<workspace>(a));
  polled_call polled;
  mvk::for_each_block(a.draws, team, [&](int s) {
#ifdef _OPENMP
    workspace& w = *spaces[team > 1 ? omp_get_thread_num() : 0];
#else
    workspace& w = *spaces[0];
#endif
    ZEVUVU::poll_work();
    compute_draw(a, plan, s, w);
  });
  shortfall total;
  for (const auto& w : spaces) total.add(w->missed);
  return total;
}

}  // namespace

extern "C" SEXP morvak_pattern_probabilities(SEXP patterns, SEXP design, SEXP offset,
                                             SEXP beta, SEXP correlations, SEXP df,
                                             SEXP scale, SEXP log, SEXP tolerance,
                                             SEXP threads, SEXP cutpoints, SEXP categories) {
  // Shapes are checked before anything is owned, so R's errors may jump.
  if (!is_real_matrix(patterns) || !is_real_matrix(design) || !is_real_matrix(beta) ||
      !is_real_matrix(correlations))
    Rf_error("pattern_probabilities: patterns, design, beta and correlations must be double matrices");
  const int m = Rf_nrows(patterns), p = Rf_ncols(patterns);
  const int k = Rf_ncols(design), draws = Rf_nrows(beta);
  if (p < 1 || static_cast<R_xlen_t>(Rf_nrows(design)) != static_cast<R_xlen_t>(m) * p ||
      Rf_ncols(beta) != k || Rf_nrows(correlations) != draws ||
      Rf_ncols(correlations) != static_cast<R_xlen_t>(p) * (p - 1) / 2)
    Rf_error("pattern_probabilities: the dimensions of the arguments do not match");
  if (offset != R_NilValue &&
      (TYPEOF(offset) != REALSXP || XLENGTH(offset) != static_cast<R_xlen_t>(m) * p))
    Rf_error("pattern_probabilities: offset must be NULL or a double vector of length m p");
  if (TYPEOF(df) != REALSXP || XLENGTH(df) != 1 || TYPEOF(scale) != REALSXP ||
      XLENGTH(scale) != 1 || !(REAL(scale)[0] > 0) || TYPEOF(log) != LGLSXP ||
      XLENGTH(log) != 1 || LOGICAL(log)[0] == NA_LOGICAL)
    Rf_error("pattern_probabilities: df and scale must be numbers, log TRUE or FALSE");
  if (TYPEOF(tolerance) != REALSXP || XLENGTH(tolerance) != 1 ||
      !(REAL(tolerance)[0] > 0 && REAL(tolerance)[0] <= 0.1))
    Rf_error("pattern_probabilities: tolerance must be a number in (0, 0.1]");
  if (TYPEOF(threads) != INTSXP || XLENGTH(threads) != 1 || !(INTEGER(threads)[0] >= 1))
    Rf_error("pattern_probabilities: threads must be one integer >= 1");
  std::vector<int> first_cut;
  bool ordinal = false;
  if (categories != R_NilValue) {
    if (TYPEOF(categories) != INTSXP || XLENGTH(categories) != p)
      Rf_error("pattern_probabilities: categories must be NULL or an integer vector of length p");
    first_cut.resize(p);
    int ncut = 0;
    for (int j = 0; j < p; ++j) {
      const int K = INTEGER(categories)[j];
      if (K == NA_INTEGER || K < 2 || K > 1000)
        Rf_error("pattern_probabilities: each response needs 2 to 1000 categories");
      first_cut[j] = ncut;
      ncut += K - 2;
      if (K > 2) ordinal = true;
      for (int i = 0; i < m; ++i) {
        const double y = REAL(patterns)[i + static_cast<R_xlen_t>(j) * m];
        if (!ISNAN(y) && !(y >= 0 && y <= K - 1 && y == std::floor(y)))
          Rf_error(
              "pattern_probabilities: response %d of pattern %d is not a category code 0 to %d",
              j + 1, i + 1, K - 1);
      }
    }
    if (ncut > 0 && (!is_real_matrix(cutpoints) || Rf_nrows(cutpoints) != draws ||
                     Rf_ncols(cutpoints) != ncut))
      Rf_error("pattern_probabilities: cutpoints must be a draws x %d double matrix", ncut);
  } else if (cutpoints != R_NilValue) {
    Rf_error("pattern_probabilities: cutpoints need the categories");
  }

  SEXP result = PROTECT(Rf_allocMatrix(REALSXP, draws, m));
  SEXP missed = PROTECT(Rf_allocVector(REALSXP, 2));
  arguments a{REAL(patterns), REAL(design), offset == R_NilValue ? nullptr : REAL(offset),
                    REAL(beta), REAL(correlations), m, p, k, draws, INTEGER(threads)[0],
                    REAL(df)[0], REAL(scale)[0], REAL(tolerance)[0], LOGICAL(log)[0] == TRUE,
                    REAL(result)};
  a.cutpoints = ordinal ? REAL(cutpoints) : nullptr;
  a.categories = ordinal ? INTEGER(categories) : nullptr;
  a.first_cut = std::move(first_cut);
  a.ordinal = ordinal;
  shortfall total;
  mvk::guarded_call([&] { total = compute(a); });
  REAL(missed)[0] = total.missed;
  REAL(missed)[1] = total.worst;
  Rf_setAttrib(result, Rf_install("missed"), missed);
  UNPROTECT(2);
  return result;
}
