// Noncentral hypergeometric variate of the generator class rng.
//
// Fisher's noncentral hypergeometric distribution: the count X in the first
// cell of a 2 x 2 table with row margin n1, n2, first-column margin m1 and
// odds ratio psi, with unnormalised mass
//   f(x) = C(n1, x) C(n2, m1 - x) psi^x,  max(0, m1 - n2) <= x <= min(n1, m1).
// The mass is computed relative to the mode by the ratio recurrence
// f(x) / f(x - 1), optionally only as far as it matters at the requested
// accuracy, and one uniform is inverted by walking outwards from the mode,
// always to the more probable neighbour (Liao & Rosen, "Fast and stable
// algorithms for computing and sampling from the noncentral hypergeometric
// distribution", The American Statistician 55, 2001).

#include "library/rng_hypergeometric.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include "library/exceptions.h"
#include "library/rng.h"
#include "library/work_poll.h"

namespace ZEVUVU {

namespace {

// Largest count that the recurrence can step through one by one in double
// precision (every integer up to 2^53 is exact).
constexpr double kLargestCount = 9007199254740992.0;

// The truncated branch stops once a term is below delta / 10 and the terms
// fall by at least a factor 5/6 per step: the ratios shrink away from the
// mode, so the terms left out on that side sum to less than 5 times the
// last one, delta / 2, and to less than delta on both sides together.
constexpr double kFallingRatioUp = 0.8333333333333334;  // f(x) / f(x - 1)
constexpr double kFallingRatioDown = 1.2;  // f(x + 1) / f(x), its reciprocal

// Terms below 2^-60 (relative to the mode's 1) are left out with all the
// smaller ones beyond them: added to the normaliser (at least 1) or, divided
// by it, to a cumulative probability of the walk (at least 1 / normaliser),
// each is below half a unit in the last place and changes nothing. The walk
// reaches such a term only when the other side has nothing larger left, so
// every step after it adds nothing either.
constexpr double kNegligibleTerm = 0x1p-60;

// Beyond the stored terms the recurrence still runs, without storing, to the
// end of the table (the support, or the truncation's stopping point), so
// that the draw for a uniform above the rounded total can be the count the
// walk over every term ends on; at most this many steps per side, after
// which the last count that carries probability is taken instead.
constexpr std::int64_t kMaxTailSteps = nchypgeom_table::kMaxTerms;

// While every ratio of neighbouring terms lies between these bounds, the
// terms beyond a negligible one stay negligible: no ratio overflows to turn
// them into an infinity or a NaN that would poison the normaliser.
constexpr double kLargestSafeRatio = 1e300;
constexpr double kSmallestSafeRatio = 1e-300;

inline bool is_count(const double x) {
  return x >= 0.0 && x <= kLargestCount && std::floor(x) == x;
}

inline double sign_of(const double b) {
  return b > 0.0 ? 1.0 : (b < 0.0 ? -1.0 : 0.0);
}

// Steps of the table's loops since the last work poll, counted across the
// tables of successive draws (each may be short while the draws are many).
thread_local long steps_since_poll = 0;

inline void count_step() {
  if (++steps_since_poll >= kStepsPerWorkPoll) {
    steps_since_poll = 0;
    poll_work();
  }
}

// The guide table has a power of two of entries, so that u * size and
// j / size are exact: up to one per step of the walk, at most this many.
constexpr std::size_t kMaxGuide = std::size_t{1} << 16;

}  // namespace

// One side of the table, from the count next to the mode outwards: stores
// the terms f = step(x, f, r) (which also sets the ratio r) until `go_on`
// fails after one, the end of the support is passed, or the terms become
// negligible; then follows the recurrence, without storing, to where the
// table ends, and records that last term in `end`. Up to millions of steps
// for wide margins: the work poll every kStepsPerWorkPoll (an exception
// from it leaves the table unbuilt, as build() marks it until the end).
template <typename Step, typename GoOn>
nchypgeom_table::status nchypgeom_table::one_side(
    std::vector<double>& terms, std::int64_t first, std::int64_t last,
    std::int64_t dir, bool cut_negligible, bool exact, Step step, GoOn go_on,
    double& total, table_end& end) {
  end = table_end{};
  double f = 1.0;
  double r = 1.0;
  for (std::int64_t x = first; dir > 0 ? x <= last : x >= last; x += dir) {
    count_step();
    f = step(static_cast<double>(x), f, r);
    end.empty = false;
    end.count = x;
    end.value = f;
    if (cut_negligible && f < kNegligibleTerm) {
      if (exact && f == 0.0) {  // zero stays zero to the end of the support
        end.count = last;
        return status::built;
      }
      for (std::int64_t steps = 0; go_on(f, r) && x != last; ++steps) {
        if (steps == kMaxTailSteps) {
          end.known = false;
          return status::built;
        }
        count_step();
        x += dir;
        f = step(static_cast<double>(x), f, r);
        end.count = x;
        end.value = f;
      }
      return status::built;
    }
    if (static_cast<std::int64_t>(up_.size() + down_.size()) >= kMaxTerms) {
      return status::too_wide;
    }
    terms.push_back(f);
    total += f;
    if (!std::isfinite(total)) return status::overflow;
    if (!go_on(f, r)) break;
  }
  return status::built;
}

nchypgeom_table::status nchypgeom_table::compute_terms(
    double m1, double n1, double n2, double psi, double delta, double& mode,
    double& total) {
  const double ll = (m1 - n2 > 0.0) ? m1 - n2 : 0.0;
  const double uu = (n1 < m1) ? n1 : m1;

  // Mode: the root of the quadratic a x^2 + b x + c that lies in the
  // support, by the numerically stable form of the quadratic formula.
  const double a = psi - 1.0;
  const double b = -((m1 + n1 + 2.0) * psi + n2 - m1);
  const double c = psi * (n1 + 1.0) * (m1 + 1.0);
  const double q = -(b + sign_of(b) * std::sqrt(b * b - 4.0 * a * c)) / 2.0;
  mode = std::floor(c / q);
  bool exact = delta <= 0.0;
  if (!(mode >= ll && mode <= uu)) {
    mode = std::floor(q / a);
    exact = true;
    // Rounding (or an overflow with an extreme psi) can leave both roots
    // outside the support; the walk then starts from the nearer end and
    // the whole support is computed, which still inverts the exact mass.
    if (!(mode >= ll)) mode = ll;
    if (mode > uu) mode = uu;
  }

  // f(x) = f(x - 1) up(x) above the mode, f(x) = f(x + 1) / down(x) below.
  auto up = [&](double x, double f, double& r) {
    r = (n1 - x + 1.0) * (m1 - x + 1.0) / (x * (n2 - m1 + x)) * psi;
    return f * r;
  };
  auto down = [&](double x, double f, double& r) {
    r = (n1 - x) * (m1 - x) / ((x + 1.0) * (n2 - m1 + x + 1.0)) * psi;
    return f / r;
  };
  // The truncated table goes on while a term is at least delta / 10 or the
  // terms do not yet fall fast; the exact one to the ends of the support.
  const double eps = delta / 10.0;
  auto up_goes_on = [&](double f, double r) {
    return exact || f >= eps || r >= kFallingRatioUp;
  };
  auto down_goes_on = [&](double f, double r) {
    return exact || f >= eps || r <= kFallingRatioDown;
  };
  // Every ratio lies in [psi / (uu (n2 + uu)), psi n1 m1].
  const bool cut_negligible =
      psi * n1 * m1 <= kLargestSafeRatio &&
      psi >= kSmallestSafeRatio * (uu + 1.0) * (n2 + uu + 1.0);

  const std::int64_t md = static_cast<std::int64_t>(mode);
  const std::int64_t base = static_cast<std::int64_t>(ll);
  const std::int64_t top = static_cast<std::int64_t>(uu);
  up_.clear();
  down_.clear();
  total = 1.0;  // f(mode)
  // Where negligible terms cannot be left out, every term is stored.
  if (exact && !cut_negligible && top - base + 1 > kMaxTerms) {
    return status::too_wide;
  }
  const status upper = one_side(up_, md + 1, top, 1, cut_negligible, exact, up,
                                up_goes_on, total, upper_end_);
  if (upper != status::built) return upper;
  return one_side(down_, md - 1, base, -1, cut_negligible, exact, down,
                  down_goes_on, total, lower_end_);
}

// The inversion walk over the stored terms, outwards from the mode, always to
// the more probable neighbour (ties upwards), recording each count and the
// cumulative probability after it. When rounding leaves the last cumulative
// probability below the uniform, the draw is the last count the walk took.
void nchypgeom_table::record_walk(double mode, double total) {
  const std::int64_t md = static_cast<std::int64_t>(mode);
  const std::int64_t lo = -static_cast<std::int64_t>(down_.size());
  const std::int64_t hi = static_cast<std::int64_t>(up_.size());
  cumulative_.clear();
  value_.clear();
  double P = 1.0 / total;  // f(mode) / total
  cumulative_.push_back(P);
  value_.push_back(mode);
  std::int64_t lower = -1;
  std::int64_t upper = 1;
  while (lower >= lo || upper <= hi) {
    count_step();
    const double fl = (lower >= lo) ? down_[static_cast<std::size_t>(-lower - 1)] : 0.0;
    const double fu = (upper <= hi) ? up_[static_cast<std::size_t>(upper - 1)] : 0.0;
    if (fl > fu || upper > hi) {
      P += fl / total;
      cumulative_.push_back(P);
      value_.push_back(static_cast<double>(md + lower));
      --lower;
    } else {
      P += fu / total;
      cumulative_.push_back(P);
      value_.push_back(static_cast<double>(md + upper));
      ++upper;
    }
  }
  // The walk over every term ends on the far end of one side: merging two
  // falling sequences by taking the larger (ties upwards) leaves for last
  // the side whose last term is smaller (the lower one on a tie).
  const bool cut = lower_end_.count != md - static_cast<std::int64_t>(down_.size()) ||
                   upper_end_.count != md + static_cast<std::int64_t>(up_.size());
  if (!cut || !lower_end_.known || !upper_end_.known) {
    fallback_ = value_.back();
  } else if (lower_end_.empty || upper_end_.empty) {
    fallback_ = static_cast<double>(lower_end_.empty ? upper_end_.count : lower_end_.count);
  } else {
    fallback_ = static_cast<double>(lower_end_.value <= upper_end_.value ? lower_end_.count
                                                                         : upper_end_.count);
  }
}

// guide_[j] is the first step whose cumulative probability reaches j / size.
void nchypgeom_table::build_guide() {
  std::size_t size = 1;
  while (size < cumulative_.size() && size < kMaxGuide) size <<= 1;
  guide_.assign(size, 0);
  std::size_t k = 0;
  for (std::size_t j = 0; j < size; ++j) {
    const double level = static_cast<double>(j) / static_cast<double>(size);
    while (k < cumulative_.size() && cumulative_[k] < level) ++k;
    guide_[j] = static_cast<std::int32_t>(k);
  }
}

nchypgeom_table::status nchypgeom_table::build(double m1, double n1, double n2,
                                               double psi, double delta) {
  built_ = false;
  double mode = 0.0;
  double total = 0.0;
  const status result = compute_terms(m1, n1, n2, psi, delta, mode, total);
  if (result != status::built) return result;
  record_walk(mode, total);
  build_guide();
  const double params[5] = {m1, n1, n2, psi, delta};
  for (int i = 0; i < 5; ++i) params_[i] = params[i];
  built_ = true;
  return status::built;
}

bool nchypgeom_table::built_for(double m1, double n1, double n2, double psi,
                                double delta) const {
  return built_ && m1 == params_[0] && n1 == params_[1] && n2 == params_[2] &&
         psi == params_[3] && delta == params_[4];
}

double nchypgeom_table::draw(double u) const {
  const std::size_t size = guide_.size();
  std::size_t j = static_cast<std::size_t>(u * static_cast<double>(size));
  if (j >= size) j = size - 1;
  std::size_t k = static_cast<std::size_t>(guide_[j]);
  const std::size_t steps = cumulative_.size();
  while (k < steps && cumulative_[k] < u) ++k;
  return k < steps ? value_[k] : fallback_;
}

double rng::rnchypgeom(const double& m1, const double& n1, const double& n2,
                       const double& psi, const double& delta) {
  // Parameters the kept table was built for passed every check below.
  nchypgeom_table* table = nchypgeom_cache_.get();
  if (table != nullptr && table->built_for(m1, n1, n2, psi, delta)) {
    return table->draw(runif());
  }
  // Impossible margins would leave the support empty and put the mode
  // outside the working table, so they are refused before anything else.
  if (!is_count(m1) || !is_count(n1) || !is_count(n2)) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng",
                 "m1, n1 and n2 must be whole numbers in [0, 2^53]");
  }
  if (m1 > n1 + n2) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "m1 > n1 + n2");
  }
  if (!(psi > 0.0) || !std::isfinite(psi)) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "psi not positive and finite");
  }
  if (std::isnan(delta)) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng", "delta is NaN");
  }
  nchypgeom_table::status built;
  try {
    if (table == nullptr) {
      nchypgeom_cache_ = std::make_unique<nchypgeom_table>();
      table = nchypgeom_cache_.get();
    }
    built = table->build(m1, n1, n2, psi, delta);
  } catch (const std::bad_alloc&) {
    ZEVUVU_RAISE(zevuvu_alloc_error, "rng", "Failure allocating the mass table");
  }
  // An overflowing or undefined mass cannot be inverted: the running sum
  // would never reach the uniform.
  if (built == nchypgeom_table::status::overflow) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng",
                 "Mass function overflows or is NaN: no draw possible");
  }
  if (built == nchypgeom_table::status::too_wide) {
    ZEVUVU_RAISE(zevuvu_invalid_arg, "rng",
                 compose_message("Mass function needs more than ",
                                 nchypgeom_table::kMaxTerms,
                                 " terms: no draw possible"));
  }
  return table->draw(runif());
}

// The special members of rng live here, where the kept mass table is a
// complete type.
rng::rng() = default;
rng::rng(const rng& other)
    : normal_cache_flag_(other.normal_cache_flag_),
      normal_cache_(other.normal_cache_) {}
rng& rng::operator=(const rng& other) {
  normal_cache_flag_ = other.normal_cache_flag_;
  normal_cache_ = other.normal_cache_;
  nchypgeom_cache_.reset();
  return *this;
}
rng::~rng() = default;

}  // namespace ZEVUVU
