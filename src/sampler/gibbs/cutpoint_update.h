// The cutpoints of an ordinal response drawn with its latent data integrated
// out (Cowles, 1996, Statistics and Computing 6, 101-111).
//
// Given the other responses' latent values, z_ij is normal with a mean m_i
// and a standard deviation s_i (the t-link's weight included), so with
// z_j integrated out the cutpoints g of response j have the conditional
//   pi(g) prod_i [Phi((g_{c_i} - m_i) / s_i) - Phi((g_{c_i - 1} - m_i) / s_i)],
// c_i the category of subject i (missing responses contribute nothing).
// Each free cutpoint is drawn in turn from it by slice sampling with
// stepping out (Neal, 2003) inside the interval its neighbours leave; the
// latent data of the response must then be redrawn given the new cutpoints
// before anything else conditions on them. A draw given the latent data
// would pin each cutpoint between its neighbouring latent values, and mix
// ever more slowly as the subjects grow in number; this one does not.
#ifndef MORVAK_SAMPLER_GIBBS_CUTPOINT_UPDATE_H
#define MORVAK_SAMPLER_GIBBS_CUTPOINT_UPDATE_H

#include <vector>

#include "library/rng.h"
#include "sampler/gibbs/cutpoints.h"

namespace mvk {

// log(Phi(b) - Phi(a)) for a <= b (either may be infinite), accurate in
// both tails.
double log_normal_interval(double a, double b);

class cutpoint_update {
 public:
  cutpoint_update() = default;
  // category: n p codes subject by subject (0 .. K_j - 1, or -1 where the
  // response is missing); block_bounds: where the subjects' blocks begin,
  // and n (empty for one block): the conditional's sums over the subjects
  // are formed block by block, on up to as many threads.
  cutpoint_update(const int* category, int n, int p, const ordinal_cutpoints& cuts,
                  std::vector<int> block_bounds = {});

  // Draws response j's free cutpoints in turn given the conditional means
  // and standard deviations of its latent values (n each); `spread` is a
  // typical standard deviation, for the slice's width. Each cutpoint takes
  // three uniforms, then one per point tried; the draws are the same on any
  // number of threads. Returns the points tried.
  int update(int j, const double* mean, const double* sd, double spread,
             ordinal_cutpoints& cuts, ZEVUVU::rng& gen, int threads = 1);

  // The log conditional density of free cutpoint c (1 .. K_j - 2) of
  // response j at x, up to a constant, given the others.
  double log_density(int j, int c, double x, const double* mean, const double* sd,
                     const ordinal_cutpoints& cuts);

  // A standardised limit x with Phi(x) and 1 - Phi(x).
  struct limit_tails {
    double x, lower, upper;
  };

 private:
  // The subjects on either side of free cutpoint c, with their means,
  // inverse standard deviations and the tails at the limit that stays (the
  // one below for category c, above for c + 1): each point of the slice
  // then takes one distribution function per subject.
  void fix_neighbours(int j, int c, const double* mean, const double* sd,
                      const ordinal_cutpoints& cuts, int threads);
  double fixed_log_density(int j, int c, double x, const ordinal_cutpoints& cuts, int threads);

  // The subjects of each category of each response: those of category c of
  // response j are members_[first_[j][c] .. first_[j][c + 1]).
  std::vector<std::vector<int>> first_;
  std::vector<int> members_;
  std::vector<double> member_mean_, member_inverse_sd_;
  std::vector<limit_tails> member_fixed_;
  // The blocks' bounds among the subjects; for the cutpoint at hand, where
  // each block's members begin among those of the category below and above
  // it (in the buffers above), and the blocks' partial sums.
  std::vector<int> bounds_, lower_start_, upper_start_;
  std::vector<double> partial_;
};

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_CUTPOINT_UPDATE_H
