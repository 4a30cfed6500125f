// The mass table behind rng::rnchypgeom, kept for repeated draws.
//
// nchypgeom_table holds, for one set of parameters (m1, n1, n2, psi, delta),
// the steps of rnchypgeom's inversion walk: the counts in the order the walk
// takes them (the mode first, then always the more probable neighbour) and
// the cumulative probability after each. A draw is the first step whose
// cumulative probability reaches the uniform, found through a guide table
// (Chen and Asau, "On generating random variates from an empirical
// distribution", AIIE Transactions 6, 1974) in a few comparisons: the same
// count the walk would return, for the cost of no walk at all. A caller
// drawing many variates with the same parameters builds the table once.
//
// The table holds only the terms of the mass function that can change a
// sum: the far terms below 2^-60 of the mode's add nothing to the normaliser
// or to any cumulative probability, so they are left out (the margins may
// run into the billions), and the draws are the walk's over the whole
// support. When rounding leaves the last cumulative probability below the
// uniform, that walk ends on a far end of the support; the recurrence is
// followed (without storing) as far as 2^22 steps beyond the stored terms
// to find it, and only beyond that is the last count that carries
// probability taken instead. Distributions that need more than kMaxTerms
// terms are refused before anything larger is allocated.
#ifndef ZEVUVU_RNG_HYPERGEOMETRIC_H
#define ZEVUVU_RNG_HYPERGEOMETRIC_H

#include <cstdint>
#include <vector>

namespace ZEVUVU {

class nchypgeom_table {
 public:
  // The most terms of the mass function a table stores: 2^22, about 100 MB
  // for the terms and the walk together. The terms above 2^-60 of the mode's
  // span about 18 standard deviations, so a central hypergeometric
  // distribution reaches it at a standard deviation of about 230000.
  static constexpr std::int64_t kMaxTerms = std::int64_t{1} << 22;

  enum class status { built, overflow, too_wide };

  // Builds the table for parameters that rng::rnchypgeom has accepted
  // (margins whole numbers in [0, 2^53] with m1 <= n1 + n2, psi positive and
  // finite, delta not NaN). `overflow`: the mass function overflows or is
  // not a number, so no draw can be made; `too_wide`: it needs more than
  // kMaxTerms terms. Either leaves the table empty.
  status build(double m1, double n1, double n2, double psi, double delta);

  // Whether the table was built, and built for these parameters (compared
  // bit for bit, so that the same draws follow).
  bool built_for(double m1, double n1, double n2, double psi,
                 double delta) const;

  // The count for the uniform u in (0, 1).
  double draw(double u) const;

 private:
  std::vector<double> up_;    // f(mode + 1), f(mode + 2), ... (f(mode) = 1)
  std::vector<double> down_;  // f(mode - 1), f(mode - 2), ...
  std::vector<double> cumulative_;    // after each step of the walk
  std::vector<double> value_;         // the count of each step
  std::vector<std::int32_t> guide_;   // first step reaching j / guide size
  // Where the table ends on one side of the mode: the last count the
  // recurrence reaches and its term (empty: no count on that side; not
  // known: too far to follow).
  struct table_end {
    bool empty = true;
    bool known = true;
    std::int64_t count = 0;
    double value = 0.0;
  };
  table_end upper_end_;
  table_end lower_end_;
  double fallback_ = 0.0;  // the walk's result when rounding leaves P short
  double params_[5] = {0, 0, 0, 0, 0};
  bool built_ = false;

  status compute_terms(double m1, double n1, double n2, double psi,
                       double delta, double& mode, double& total);
  template <typename Step, typename GoOn>
  status one_side(std::vector<double>& terms, std::int64_t first,
                  std::int64_t last, std::int64_t dir, bool cut_negligible,
                  bool exact, Step step, GoOn go_on, double& total,
                  table_end& end);
  void record_walk(double mode, double total);
  void build_guide();
};

}  // namespace ZEVUVU

#endif  // ZEVUVU_RNG_HYPERGEOMETRIC_H
