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
// group's matrix is prepared once per draw.
#include "entry/pattern_probabilities.h"

#include <R_ext/Arith.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

#include "entry/host_boundary.h"
#include "library/orthant.h"

namespace {

// Each response of a row: 0 missing, 1 for 0, 2 for 1. Rows are ordered
// by these digits, response 1 first (a number made of them would overflow
// from 20 responses on).
unsigned char response_digit(double y) { return ISNAN(y) ? 0 : (y == 0 ? 1 : 2); }

// The digits of every row, row after row.
std::vector<unsigned char> pattern_digits(const double* patterns, int m, int p) {
  std::vector<unsigned char> digits(static_cast<std::size_t>(m) * p);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < p; ++j)
      digits[static_cast<std::size_t>(i) * p + j] =
          response_digit(patterns[i + static_cast<R_xlen_t>(j) * m]);
  return digits;
}

constexpr long kProbabilitiesPerPoll = 256;

bool is_real_matrix(SEXP x) { return TYPEOF(x) == REALSXP && Rf_isMatrix(x); }

struct arguments {
  const double* patterns;
  const double* design;
  const double* offset;  // null when there is none
  const double* beta;
  const double* correlations;
  int m, p, k, draws;
  double df, scale, tolerance;
  bool log;
  double* out;
};

void compute(const arguments& a) {
  const int m = a.m, p = a.p, k = a.k, draws = a.draws;
  const R_xlen_t rows = static_cast<R_xlen_t>(m) * p;

  // Rows grouped by pattern, and each pattern's responses and signs.
  const std::vector<unsigned char> digits = pattern_digits(a.patterns, m, p);
  const auto row = [&](int i) { return digits.begin() + static_cast<std::ptrdiff_t>(i) * p; };
  const auto before = [&](int x, int y) {
    return std::lexicographical_compare(row(x), row(x) + p, row(y), row(y) + p);
  };
  const auto same = [&](int x, int y) { return std::equal(row(x), row(x) + p, row(y)); };
  std::vector<int> order(m);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), before);

  ZEVUVU::orthant_probability orthant(a.df, p, a.tolerance);
  std::vector<double> eta(rows), R(static_cast<std::size_t>(p) * p);
  std::vector<double> R_pattern(static_cast<std::size_t>(p) * p), limits(p), sign(p);
  std::vector<int> given(p);
  const double limit_scale = 1 / std::sqrt(a.scale);
  long computed = 0;

  for (int s = 0; s < draws; ++s) {
    if (mvk::interrupt_requested()) throw mvk::host_interrupt{};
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
    for (int start = 0; start < m;) {
      int end = start;
      while (end < m && same(order[end], order[start])) ++end;
      // The responses the pattern gives, their signs and correlations.
      const int first = order[start];
      int d = 0;
      for (int j = 0; j < p; ++j) {
        const double y = a.patterns[first + static_cast<R_xlen_t>(j) * m];
        if (ISNAN(y)) continue;
        given[d] = j;
        sign[d] = y == 0 ? -1.0 : 1.0;
        ++d;
      }
      for (int u = 0; u < d; ++u)
        for (int v = 0; v < d; ++v)
          R_pattern[u * d + v] = sign[u] * sign[v] * R[given[u] * p + given[v]];
      orthant.prepare(R_pattern.data(), d);
      for (int g = start; g < end; ++g) {
        // From four responses on one probability can take milliseconds:
        // R hears of an interrupt within a few hundred of them.
        if (++computed % kProbabilitiesPerPoll == 0 && mvk::interrupt_requested())
          throw mvk::host_interrupt{};
        const int i = order[g];
        for (int u = 0; u < d; ++u)
          limits[u] = sign[u] * eta[static_cast<R_xlen_t>(i) * p + given[u]] * limit_scale;
        const double probability = orthant.probability(limits.data());
        a.out[s + static_cast<R_xlen_t>(i) * draws] = a.log ? std::log(probability) : probability;
      }
      start = end;
    }
  }
}

}  // namespace

extern "C" SEXP morvak_pattern_probabilities(SEXP patterns, SEXP design, SEXP offset,
                                             SEXP beta, SEXP correlations, SEXP df,
                                             SEXP scale, SEXP log, SEXP tolerance) {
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

  SEXP result = PROTECT(Rf_allocMatrix(REALSXP, draws, m));
  const arguments a{REAL(patterns), REAL(design), offset == R_NilValue ? nullptr : REAL(offset),
                    REAL(beta), REAL(correlations), m, p, k, draws, REAL(df)[0],
                    REAL(scale)[0], REAL(tolerance)[0], LOGICAL(log)[0] == TRUE, REAL(result)};
  mvk::guarded_call([&] { compute(a); });
  UNPROTECT(1);
  return result;
}
