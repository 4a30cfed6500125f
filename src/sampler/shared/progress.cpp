/*
 * Decides when progress lines are due by moving a counter past each tenth already reached, and
 * formats those lines and the closing report on the caller's console.
 */
#include "sampler/shared/progress.h"

namespace mvk {

progress_schedule::progress_schedule(int total) : total_(total) {
  // Starting past the last tenth makes due return false at once, so its division by total_ never
  // meets a zero.
  if (total_ <= 0) next_tenth_ = 11;
}

bool progress_schedule::due(int done, int& percent) {
  // Tenth r is reached once 10 * done >= r * total.
  const long long reached = 10LL * done;
  if (next_tenth_ > 10 || reached < next_tenth_ * total_) return false;
  while (next_tenth_ <= 10 && reached >= next_tenth_ * total_) ++next_tenth_;
  // With total 25, done = 3 gives 30 >= 25, so the first line comes out labelled 300 / 25 = 12.
  percent = static_cast<int>(100LL * done / total_);
  return true;
}

void print_progress_line(console& out, int percent, double rate) {
  out.print("\tMCMC sampling %3i percent complete ... [MH-rate = %3.5f]\n",
            percent, rate);
}

void print_final_report(console& out, bool tlink, int accepted, int total) {
  const double rate = total > 0 ? accepted * 100.0 / total : 0.0;
  out.print("\n------------------------------------------------------\n");
  if (tlink) {
    out.print("... Posterior draws from multivariate t-link model ...\n");
  } else {
    out.print("... Posterior draws from multivariate probit model ...\n");
  }
  out.print("... The Metropolis acceptance rate was %3.5f    ...", rate);
  out.print("\n------------------------------------------------------\n");
}

}  // namespace mvk
