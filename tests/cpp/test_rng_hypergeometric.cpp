// Noncentral hypergeometric variate: one uniform per draw, the walk from
// the mode, the mode itself, the refusal of impossible parameters and of an
// overflowing mass function, and chi-square tests against the exact mass
// function (computed here from log binomial coefficients) with fixed seeds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "library/exceptions.h"
#include "library/mersenne.h"
#include "library/rng.h"
#include "library/rng_hypergeometric.h"
#include "support/allocation_counter.h"
#include "support/expect_error.h"
#include "support/goodness_of_fit.h"
#include "support/scripted_rng.h"

namespace {

using morvak_test::scripted_rng;

const char* const kRnchypgeom =
    "double ZEVUVU::rng::rnchypgeom(const double&, const double&, const "
    "double&, const double&, const double&)";

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Exact mass function of Fisher's noncentral hypergeometric distribution on
// its support [lo, lo + size), normalised in log space.
struct exact_pmf {
  int lo = 0;
  std::vector<double> p;
  double operator()(int x) const {
    return (x < lo || x >= lo + static_cast<int>(p.size())) ? 0.0 : p[x - lo];
  }
  int mode() const {
    int best = 0;
    for (int i = 1; i < static_cast<int>(p.size()); ++i)
      if (p[i] > p[best]) best = i;
    return lo + best;
  }
};

double lchoose(double n, double k) {
  return std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1);
}

exact_pmf fisher_pmf(int m1, int n1, int n2, double psi) {
  exact_pmf f;
  f.lo = std::max(0, m1 - n2);
  const int hi = std::min(n1, m1);
  std::vector<double> lp;
  double top = -kInf;
  for (int x = f.lo; x <= hi; ++x) {
    lp.push_back(lchoose(n1, x) + lchoose(n2, m1 - x) + x * std::log(psi));
    top = std::max(top, lp.back());
  }
  double s = 0;
  for (double& v : lp) s += (v = std::exp(v - top));
  for (double& v : lp) v /= s;
  f.p = lp;
  return f;
}

// ---------------------------------------------------------------------------
// Draw order and the walk
// ---------------------------------------------------------------------------

// Central case with margins 2, 2, 2: mass (1, 4, 1) / 6 on {0, 1, 2}. The
// mode takes u <= 4/6; after it the tie between 0 and 2 goes upwards.
TEST(Rnchypgeom, WalksFromTheModeAndBreaksTiesUpwards) {
  for (double delta : {0.0, 1e-6}) {
    struct Case { double u, x; };
    for (const Case& c : {Case{0.01, 1}, Case{0.5, 1}, Case{0.66, 1},
                          Case{0.7, 2}, Case{0.83, 2}, Case{0.84, 0},
                          Case{0.99, 0}}) {
      scripted_rng g{c.u};
      EXPECT_EQ(g.rnchypgeom(2, 2, 2, 1.0, delta), c.x) << "u " << c.u;
      EXPECT_EQ(g.used(), 1u);
    }
  }
}

// For uniforms spread over (0, 1) the draw is the value that the walk over
// the exact mass function (mode first, then always the more probable
// neighbour) reaches.
TEST(Rnchypgeom, InvertsTheExactMassInWalkOrder) {
  struct Config { int m1, n1, n2; double psi; };
  for (const Config& c : {Config{5, 5, 6, 2.0}, Config{7, 4, 6, 0.3},
                          Config{12, 9, 8, 1.0}, Config{6, 10, 3, 5.0}}) {
    const exact_pmf f = fisher_pmf(c.m1, c.n1, c.n2, c.psi);
    const int hi = f.lo + static_cast<int>(f.p.size()) - 1;
    // Walk order and cumulative sums of the exact mass.
    std::vector<int> order{f.mode()};
    int lower = f.mode() - 1, upper = f.mode() + 1;
    while (lower >= f.lo || upper <= hi) {
      const double fl = f(lower), fu = f(upper);
      if (fl > fu) order.push_back(lower--); else order.push_back(upper++);
    }
    for (int k = 1; k < 200; ++k) {
      const double u = k / 200.0;
      double cum = 0;
      int expected = order.back();
      bool near_edge = false;
      for (int x : order) {
        cum += f(x);
        if (std::fabs(cum - u) < 1e-9) near_edge = true;
        if (u <= cum) { expected = x; break; }
      }
      if (near_edge) continue;
      for (double delta : {0.0, 1e-12}) {
        scripted_rng g{u};
        EXPECT_EQ(g.rnchypgeom(c.m1, c.n1, c.n2, c.psi, delta), expected)
            << c.m1 << " " << c.n1 << " " << c.n2 << " " << c.psi << " u " << u;
      }
    }
  }
}

// A small uniform always returns the mode: the most probable value, from
// the root of the quadratic in the support (also when the support starts
// above zero, and for odds ratios far from 1).
TEST(Rnchypgeom, ReturnsTheModeForASmallUniform) {
  struct Config { int m1, n1, n2; double psi; };
  for (const Config& c :
       {Config{10, 15, 20, 1.0}, Config{10, 15, 20, 3.5}, Config{10, 15, 20, 0.2},
        Config{30, 25, 12, 1.7}, Config{30, 25, 12, 0.01}, Config{40, 50, 60, 80},
        Config{3, 100, 2, 1.0}, Config{1, 1, 1, 0.999}, Config{100, 60, 70, 1e-3}}) {
    for (double delta : {0.0, 1e-8}) {
      scripted_rng g{1e-12};
      EXPECT_EQ(g.rnchypgeom(c.m1, c.n1, c.n2, c.psi, delta),
                fisher_pmf(c.m1, c.n1, c.n2, c.psi).mode())
          << c.m1 << " " << c.n1 << " " << c.n2 << " " << c.psi;
    }
  }
}

TEST(Rnchypgeom, DegenerateSupportGivesItsOnlyValue) {
  struct Case { double m1, n1, n2, x; };
  for (const Case& c : {Case{7, 3, 4, 3}, Case{4, 6, 0, 4}, Case{0, 5, 9, 0},
                        Case{5, 0, 5, 0}, Case{0, 0, 0, 0}}) {
    for (double u : {1e-9, 0.5, 1 - 1e-9}) {
      scripted_rng g{u};
      EXPECT_EQ(g.rnchypgeom(c.m1, c.n1, c.n2, 2.5, 0.0), c.x);
      EXPECT_EQ(g.used(), 1u);
    }
  }
}

// ---------------------------------------------------------------------------
// Refused parameters
// ---------------------------------------------------------------------------

struct BadCase {
  const char* name;
  double m1, n1, n2, psi, delta;
  const char* message;
};

class RnchypgeomRefuses : public ::testing::TestWithParam<BadCase> {};

// Impossible margins (whose support would be empty and whose mode would lie
// outside the working table), unusable odds ratios and a NaN accuracy are
// refused before anything is drawn.
TEST_P(RnchypgeomRefuses, BeforeDrawing) {
  const BadCase& c = GetParam();
  scripted_rng g;
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg,
                      g.rnchypgeom(c.m1, c.n1, c.n2, c.psi, c.delta), "rng",
                      kRnchypgeom, c.message);
  EXPECT_EQ(g.used(), 0u);
}

const char* const kMargins = "m1, n1 and n2 must be whole numbers in [0, 2^53]";
const char* const kPsi = "psi not positive and finite";

INSTANTIATE_TEST_SUITE_P(
    Parameters, RnchypgeomRefuses,
    ::testing::Values(
        BadCase{"m1_negative", -1, 5, 5, 1, 0, kMargins},
        BadCase{"n1_negative", 2, -3, 5, 1, 0, kMargins},
        BadCase{"n2_negative", 2, 5, -0.5, 1, 0, kMargins},
        BadCase{"m1_fractional", 2.5, 5, 5, 1, 0, kMargins},
        BadCase{"n1_fractional", 2, 4.999, 5, 1, 0, kMargins},
        BadCase{"n2_nan", 2, 5, kNaN, 1, 0, kMargins},
        BadCase{"m1_infinite", kInf, 5, 5, 1, 0, kMargins},
        BadCase{"n1_beyond_exact_integers", 2, 1e300, 5, 1, 1e-6, kMargins},
        BadCase{"m1_above_total", 10, 3, 4, 1, 0, "m1 > n1 + n2"},
        BadCase{"m1_above_total_by_one", 8, 3, 4, 2, 1e-6, "m1 > n1 + n2"},
        BadCase{"psi_zero", 2, 5, 5, 0, 0, kPsi},
        BadCase{"psi_negative", 2, 5, 5, -1, 0, kPsi},
        BadCase{"psi_infinite", 2, 5, 5, kInf, 0, kPsi},
        BadCase{"psi_nan", 2, 5, 5, kNaN, 0, kPsi},
        BadCase{"delta_nan", 2, 5, 5, 1, kNaN, "delta is NaN"}),
    [](const ::testing::TestParamInfo<BadCase>& i) {
      return std::string(i.param.name);
    });

// An odds ratio so large that the mass relative to the computed mode
// overflows gives a clear error instead of an endless walk.
TEST(Rnchypgeom, OverflowingMassIsRefused) {
  for (double delta : {0.0, 1e-6}) {
    for (double psi : {1e200, 1e300, 1.7e308}) {
      scripted_rng g;
      EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, g.rnchypgeom(5, 10, 10, psi, delta),
                          "rng", kRnchypgeom,
                          "Mass function overflows or is NaN: no draw possible");
      EXPECT_EQ(g.used(), 0u);
    }
  }
}

// Odds ratios far from 1 push the roots of the mode's quadratic to the
// limits of double precision: every draw either lies in the support or is
// refused with the overflow error, and never touches memory outside the
// working table.
TEST(Rnchypgeom, ExtremeOddsRatiosDrawInTheSupportOrAreRefused) {
  struct Config { double m1, n1, n2; };
  for (const Config& c : {Config{5, 10, 10}, Config{30, 25, 12}, Config{12, 40, 12},
                          Config{50, 20, 40}, Config{1, 1, 1}}) {
    const double ll = std::max(0.0, c.m1 - c.n2), uu = std::min(c.n1, c.m1);
    for (double psi : {1e-300, 1e-150, 1e-40, 1e-8, 1e8, 1e40, 1e150, 1e300}) {
      for (double delta : {0.0, 1e-10}) {
        for (double u : {1e-12, 0.5, 1 - 1e-9}) {
          scripted_rng g{u};
          try {
            const double x = g.rnchypgeom(c.m1, c.n1, c.n2, psi, delta);
            EXPECT_GE(x, ll);
            EXPECT_LE(x, uu);
            EXPECT_EQ(g.used(), 1u);
          } catch (const ZEVUVU::zevuvu_invalid_arg& e) {
            EXPECT_EQ(e.message(),
                      "Mass function overflows or is NaN: no draw possible")
                << c.m1 << " " << c.n1 << " " << c.n2 << " " << psi;
            EXPECT_EQ(g.used(), 0u);
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The kept table against the walk over the whole support
// ---------------------------------------------------------------------------

// The draw as the method first computed it: every term of the support (or,
// truncated, every term the stopping rule reaches) in one table, zeros
// included, and the walk over all of them. The kept table stores only the
// terms the walk can stop at; its draws must be these, bit for bit.
double whole_support_walk(double u, double m1, double n1, double n2, double psi,
                          double delta) {
  const double ll = std::max(0.0, m1 - n2), uu = std::min(n1, m1);
  const double a = psi - 1.0;
  const double b = -((m1 + n1 + 2.0) * psi + n2 - m1);
  const double c = psi * (n1 + 1.0) * (m1 + 1.0);
  const double sgn = b > 0 ? 1.0 : (b < 0 ? -1.0 : 0.0);
  const double q = -(b + sgn * std::sqrt(b * b - 4.0 * a * c)) / 2.0;
  double mode = std::floor(c / q);
  bool exact = delta <= 0.0;
  if (!(mode >= ll && mode <= uu)) {
    mode = std::floor(q / a);
    exact = true;
    if (!(mode >= ll)) mode = ll;
    if (mode > uu) mode = uu;
  }
  const long base = static_cast<long>(ll), top = static_cast<long>(uu);
  const long md = static_cast<long>(mode);
  std::vector<double> f(static_cast<std::size_t>(top - base + 1), 0.0);
  auto at = [&](long x) -> double& { return f[static_cast<std::size_t>(x - base)]; };
  auto up = [&](double x) { return (n1 - x + 1) * (m1 - x + 1) / (x * (n2 - m1 + x)) * psi; };
  auto down = [&](double x) { return (n1 - x) * (m1 - x) / ((x + 1) * (n2 - m1 + x + 1)) * psi; };
  at(md) = 1.0;
  double s = 1.0;
  long lo = md, hi = md;
  for (long x = md + 1; x <= top; ++x) {
    const double r = up(static_cast<double>(x));
    at(x) = at(x - 1) * r;
    s += at(x);
    hi = x;
    if (!exact && !(at(x) >= delta / 10 || r >= 0.8333333333333334)) break;
  }
  for (long x = md - 1; x >= base; --x) {
    const double r = down(static_cast<double>(x));
    at(x) = at(x + 1) / r;
    s += at(x);
    lo = x;
    if (!exact && !(at(x) >= delta / 10 || r <= 1.2)) break;
  }
  double P = at(md) / s;
  if (u <= P) return mode;
  long lower = md - 1, upper = md + 1, last = md;
  while (lower >= lo || upper <= hi) {
    const double fl = lower >= lo ? at(lower) : 0.0;
    const double fu = upper <= hi ? at(upper) : 0.0;
    if (fl > fu || upper > hi) {
      P += fl / s;
      if (u <= P) return static_cast<double>(lower);
      last = lower--;
    } else {
      P += fu / s;
      if (u <= P) return static_cast<double>(upper);
      last = upper++;
    }
  }
  return static_cast<double>(last);
}

// Random margins up to 20000 (the far terms underflow for the wider ones),
// odds ratios from 1e-4 to 1e4, exact and truncated tables, and uniforms up
// to the largest double below 1, where rounding often leaves the cumulative
// sum short and the walk ends on its last term, a far end of the support.
TEST(RnchypgeomKeptTable, DrawsWhatTheWalkOverTheWholeSupportDraws) {
  std::mt19937_64 engine(20240917);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int compared = 0;
  for (int t = 0; t < 3000; ++t) {
    const double total = std::floor(std::exp(unit(engine) * std::log(20000.0)));
    const double n1 = std::floor(unit(engine) * total), n2 = total - n1;
    const double m1 = std::floor(unit(engine) * (total + 1));
    const double psi = std::exp((unit(engine) - 0.5) * 18);
    const double delta = (t % 2) ? 0.0 : std::exp(-unit(engine) * 40);
    for (double u : {unit(engine), unit(engine), 1e-300, 1 - 1.1102230246251565e-16}) {
      if (!(u > 0)) continue;
      scripted_rng g{u};
      EXPECT_EQ(g.rnchypgeom(m1, n1, n2, psi, delta),
                whole_support_walk(u, m1, n1, n2, psi, delta))
          << m1 << " " << n1 << " " << n2 << " " << psi << " " << delta << " u " << u;
      ++compared;
    }
  }
  EXPECT_GT(compared, 10000);
}

// Draws with parameters that change, repeat and change back give what a
// generator with no kept table gives for the same uniforms.
TEST(RnchypgeomKeptTable, IsRebuiltWhenTheParametersChange) {
  struct Params { double m1, n1, n2, psi, delta; };
  const Params a{10, 15, 20, 2.0, 0.0}, b{10, 15, 20, 2.0, 1e-6}, c{10, 16, 20, 2.0, 0.0},
      d{10, 15, 20, 2.5, 0.0};
  const std::vector<Params> order{a, a, b, b, a, c, c, a, d, a};
  const std::vector<double> u = morvak_test::weyl_uniforms(0.137, 0.618034, 200);
  scripted_rng kept(u);
  for (std::size_t k = 0; k < u.size(); ++k) {
    const Params& p = order[k % order.size()];
    scripted_rng fresh{u[k]};
    EXPECT_EQ(kept.rnchypgeom(p.m1, p.n1, p.n2, p.psi, p.delta),
              fresh.rnchypgeom(p.m1, p.n1, p.n2, p.psi, p.delta))
        << "draw " << k;
  }
}

TEST(RnchypgeomKeptTable, RepeatedParametersAllocateNothing) {
  ZEVUVU::mersenne g;
  g.initialize(5);
  double sink = g.rnchypgeom(30, 40, 60, 2.0, 0.0);
  const long allocations = morvak_test::allocations_during([&] {
    for (int i = 0; i < 1000; ++i) sink += g.rnchypgeom(30, 40, 60, 2.0, 0.0);
  });
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(sink, 0);
}

// Margins in the billions: only the terms around the mode are stored (the
// whole support would take 16 GB), and the draws follow the law, whose mean
// is m1 n1 / (n1 + n2) for psi = 1.
TEST(RnchypgeomKeptTable, HugeMarginsStoreOnlyTheTermsAroundTheMode) {
  ZEVUVU::mersenne g;
  g.initialize(9);
  const double m1 = 2e9, n1 = 2.1e9, n2 = 2e9;
  const double mean = m1 * n1 / (n1 + n2);
  const double sd = std::sqrt(m1 * n1 / (n1 + n2) * n2 / (n1 + n2) * (n1 + n2 - m1) /
                              (n1 + n2 - 1));
  const int n = 400;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double x = g.rnchypgeom(m1, n1, n2, 1.0, 0.0);
    ASSERT_EQ(x, std::floor(x));
    sum += x;
  }
  EXPECT_NEAR(sum / n, mean, 4 * sd / std::sqrt(n));
}

// A table whose terms above 2^-60 of the mode's span more than 2^22 counts
// (a standard deviation of about 270000) is refused before any draw, exact
// or truncated.
TEST(RnchypgeomKeptTable, TooWideDistributionsAreRefused) {
  const std::string message = "Mass function needs more than 4194304 terms: no draw possible";
  struct Case { double m1, n1, n2, delta; };
  for (const Case& c : {Case{4e11, 8e11, 8e11, 0.0}, Case{4e11, 8e11, 8e11, 1e-6}}) {
    scripted_rng g;
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, g.rnchypgeom(c.m1, c.n1, c.n2, 1.0, c.delta),
                        "rng", kRnchypgeom, message);
    EXPECT_EQ(g.used(), 0u);
  }
}

// ---------------------------------------------------------------------------
// Distribution (fixed seeds, chi-square against the exact mass function)
// ---------------------------------------------------------------------------

struct FitCase {
  int m1, n1, n2;
  double psi, delta;
  int draws;
};

class RnchypgeomFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(RnchypgeomFit, MatchesTheExactMassFunction) {
  const FitCase& c = GetParam();
  const exact_pmf f = fisher_pmf(c.m1, c.n1, c.n2, c.psi);
  ZEVUVU::mersenne g;
  g.initialize(1000u + static_cast<unsigned>(c.m1 * 7 + c.n1 * 3 + c.n2) +
               static_cast<unsigned>(c.psi * 10));
  std::vector<int> xs(c.draws);
  for (int& x : xs) {
    const double d = g.rnchypgeom(c.m1, c.n1, c.n2, c.psi, c.delta);
    ASSERT_EQ(d, std::floor(d));
    x = static_cast<int>(d);
  }
  const auto r = morvak_test::goodness::chi_square_test(
      xs, [&](int x) { return f(x); }, f.lo);
  EXPECT_GT(r.pvalue, 1e-4) << "chi-square " << r.statistic << " on " << r.df
                            << " df";
  EXPECT_GT(r.df, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, RnchypgeomFit,
    ::testing::Values(FitCase{10, 15, 20, 1.0, 0.0, 20000},
                      FitCase{10, 15, 20, 1.0, 1e-8, 20000},
                      FitCase{10, 15, 20, 3.5, 0.0, 20000},
                      FitCase{10, 15, 20, 0.2, 1e-10, 20000},
                      FitCase{30, 25, 12, 1.7, 0.0, 20000},
                      FitCase{30, 25, 12, 1.7, 1e-6, 20000},
                      FitCase{200, 300, 400, 0.8, 1e-12, 20000},
                      FitCase{200, 300, 400, 0.8, 0.0, 20000},
                      FitCase{3000, 5000, 4000, 2.2, 1e-10, 5000}));

// The chi-square test tells the law from its neighbour with an odds ratio
// 20% larger.
TEST(RnchypgeomFitPower, DetectsAWrongOddsRatio) {
  const exact_pmf f = fisher_pmf(10, 15, 20, 1.2);
  ZEVUVU::mersenne g;
  g.initialize(77);
  std::vector<int> xs(20000);
  for (int& x : xs) x = static_cast<int>(g.rnchypgeom(10, 15, 20, 1.0, 0.0));
  const auto r = morvak_test::goodness::chi_square_test(
      xs, [&](int x) { return f(x); }, f.lo);
  EXPECT_LT(r.pvalue, 1e-6);
}

}  // namespace
