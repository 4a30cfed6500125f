// Progress lines and the final report of a model fit.
#ifndef MORVAK_SAMPLER_SHARED_PROGRESS_H
#define MORVAK_SAMPLER_SHARED_PROGRESS_H

#include "sampler/shared/console.h"

namespace mvk {

// Decides after which iterations a progress line is printed: one line when
// each tenth of the run is reached, labelled with the percentage of
// iterations done. With a total that is a positive multiple of ten these are
// the iterations total/10, 2 total/10, ..., total, labelled 10, 20, ..., 100.
// When several tenths fall on the same iteration (fewer than ten iterations)
// that iteration prints one line. A run of no iterations prints none.
class progress_schedule {
 public:
  explicit progress_schedule(int total);

  // Call after every iteration with the number of iterations done (1, 2,
  // ...). Returns true when a line is due and sets percent to its label.
  bool due(int done, int& percent);

 private:
  long long total_;
  long long next_tenth_ = 1;  // 1 ... 10; 11 when all lines are out
};

// "\tMCMC sampling %3i percent complete ... [MH-rate = %3.5f]\n"
void print_progress_line(console& out, int percent, double rate);

// The closing report: a rule, the model's name, the acceptance rate in
// percent (0 for a run of no iterations), a rule.
void print_final_report(console& out, bool tlink, int accepted, int total);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_SHARED_PROGRESS_H
