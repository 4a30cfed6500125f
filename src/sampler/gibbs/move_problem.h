// What the moves that rescale the latent data and the coefficients
// (expansion_move.h, scale_move.h) need to know besides the current state:
// the sizes, the coefficients' prior and which response each coefficient
// belongs to.
#ifndef MORVAK_SAMPLER_GIBBS_MOVE_PROBLEM_H
#define MORVAK_SAMPLER_GIBBS_MOVE_PROBLEM_H

#include "sampler/gibbs/correlation_conditional.h"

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
};

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_MOVE_PROBLEM_H
