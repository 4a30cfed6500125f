// The cutpoints of ordinal responses.
//
// Response j has K_j >= 2 ordered categories c = 0, ..., K_j - 1, and
// y_ij = c when g_{j,c-1} < z_ij <= g_{j,c}, with g_{j,-1} = -Inf,
// g_{j,0} = 0 and g_{j,K_j-1} = +Inf. The first cutpoint is fixed at 0 so
// that the response keeps its intercept, as a binary response (K = 2, no
// free cutpoint) does; the free ones, g_{j,1} < ... < g_{j,K_j-2}, all
// positive, are the model's parameters.
//
// Prior: the gaps d_{j,c} = g_{j,c} - g_{j,c-1} (c = 1 .. K_j - 2) are
// independent log-normal, log d ~ N(g0, 1/G0), with g0 and G0 given per
// free cutpoint; as a density of the cutpoints themselves it is
// prod_c N(log d_c; g0_c, 1/G0_c) / d_c.
//
// Moves that rescale a response's latent data by s (the expanded and scale
// moves) must rescale its cutpoints by s too, so that the data stay the
// same. The target then gains pi(s g) / pi(g) and the Jacobian s^m of the
// m free cutpoints; with the log-normal gaps the 1 / d factors and the
// Jacobian cancel, leaving prod_c N(log d_c + log s) / N(log d_c).
#ifndef MORVAK_SAMPLER_GIBBS_CUTPOINTS_H
#define MORVAK_SAMPLER_GIBBS_CUTPOINTS_H

#include <vector>

namespace mvk {

class ordinal_cutpoints {
 public:
  // No ordinal responses.
  ordinal_cutpoints() = default;
  // categories: p values K_j >= 2; g0, G0: the prior mean and precision of
  // each free cutpoint's log gap, in response order and increasing within a
  // response; start: their start values (increasing within a response, all
  // positive), or nullptr for gaps of one standard deviation (the latent
  // scale's, `unit`). Throws std::invalid_argument for values that do not
  // fit.
  ordinal_cutpoints(int p, const int* categories, const double* g0, const double* G0,
                    const double* start, double unit);

  int responses() const { return static_cast<int>(categories_.size()); }
  // The number of free cutpoints, of all responses and of response j.
  int free_count() const { return static_cast<int>(g0_.size()); }
  int free_count(int j) const { return categories_[j] - 2; }
  int categories(int j) const { return categories_[j]; }
  bool ordinal(int j) const { return categories_[j] > 2; }

  // The K_j + 1 limits of response j: -Inf, 0, g_{j,1}, ..., g_{j,K_j-2},
  // +Inf; category c lies in (limits[c], limits[c + 1]].
  const double* limits(int j) const { return limits_.data() + base_[j]; }
  double* limits(int j) { return limits_.data() + base_[j]; }
  // All limits, and where those of each response start (p values).
  const double* all_limits() const { return limits_.data(); }
  const int* starts() const { return base_.data(); }

  // The log prior density of the gap d above free cutpoint f's lower
  // neighbour (f counts the free cutpoints of all responses), as a density
  // of the cutpoint: log N(log d; g0_f, 1/G0_f) - log d up to a constant.
  double log_gap_prior(int f, double gap) const;
  // The index f of response j's first free cutpoint.
  int first_free(int j) const { return free_base_[j]; }

  // log[pi(factor g) / pi(g)] + m_j log(factor) for response j's cutpoints g
  // as they are after the factor `current` of the moves so far (the stored
  // cutpoints times current).
  double log_scale_ratio(int j, double current, double factor) const;
  // Multiplies each response's cutpoints by scale[j].
  void rescale(const double* scale);
  // The free cutpoints in order (free_count() values).
  void copy_free(double* out) const;

 private:
  std::vector<int> categories_, base_, free_base_;
  std::vector<double> limits_, g0_, G0_;
};

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_CUTPOINTS_H
