// What the moves that rescale the latent data and the coefficients
// (expansion_move.h, scale_move.h) need to know besides the current state:
// the sizes, the coefficients' prior and which response each coefficient
// belongs to.
#ifndef MORVAK_SAMPLER_GIBBS_MOVE_PROBLEM_H
#define MORVAK_SAMPLER_GIBBS_MOVE_PROBLEM_H

#include "sampler/gibbs/correlation_conditional.h"
#include "sampler/gibbs/cutpoints.h"

namespace mvk {

struct move_problem {
  int p = 0, k = 0;
  double subjects = 0.0;       // n
  const double* b0 = nullptr;  // k: beta ~ N(b0, B0^-1)
  const double* B0 = nullptr;  // k x k prior precision
  const int* owner = nullptr;  // k: the response of each coefficient, or -1
  const int* owned = nullptr;  // p: coefficients of each response alone
  const char* used = nullptr;  // k: whether the coefficient enters any row
  // The expanded move's prior on the correlations and the degrees of
  // freedom nu (above p - 1) of its working prior IW(nu, I).
  const correlation_prior* correlations = nullptr;
  double working_df = 0.0;
  // The ordinal responses' cutpoints, which scale with their latent data,
  // or nullptr where every response is binary.
  const ordinal_cutpoints* cutpoints = nullptr;
};

// The cutpoints' term of the log ratio of a move that multiplies response
// j's latent data by `factor`, scale[j] being the factor of the moves before
// it (cutpoints.h); 0 without ordinal responses.
inline double cutpoint_log_ratio(const move_problem& pr, int j, const double* scale,
                                 double factor) {
  return pr.cutpoints == nullptr ? 0.0 : pr.cutpoints->log_scale_ratio(j, scale[j], factor);
}

// The same for a move that multiplies every response's latent data, by
// factor[j].
inline double cutpoint_log_ratio(const move_problem& pr, const double* scale,
                                 const double* factor) {
  double sum = 0.0;
  if (pr.cutpoints != nullptr)
    for (int j = 0; j < pr.p; ++j) sum += pr.cutpoints->log_scale_ratio(j, scale[j], factor[j]);
  return sum;
}

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_MOVE_PROBLEM_H
