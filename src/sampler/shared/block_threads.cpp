#include "sampler/shared/block_threads.h"

#include <algorithm>
#include <atomic>

#if defined(_OPENMP) && !defined(_WIN32)
#include <pthread.h>
#define MORVAK_GUARD_FORK 1
#endif

namespace mvk {

namespace {

// Set once a parallel region has run in this process; set in a child forked
// after that, where no further region may start.
std::atomic<bool> regions_started{false};
std::atomic<bool> forked_after_regions{false};

#ifdef MORVAK_GUARD_FORK
extern "C" void note_fork_in_child() {
  if (regions_started.load()) forked_after_regions.store(true);
}
#endif

// Installs the fork handler once; false where it could not be installed,
// and then no thread is started.
bool fork_guard_installed() {
#ifdef MORVAK_GUARD_FORK
  static const bool installed =
      pthread_atfork(nullptr, nullptr, note_fork_in_child) == 0;
  return installed;
#else
  return true;
#endif
}

}  // namespace

bool threads_supported() {
#ifdef _OPENMP
  return true;
#else
  return false;
#endif
}

int usable_threads(int requested, int blocks) {
  if (!threads_supported() || forked_after_regions.load() ||
      !fork_guard_installed())
    return 1;
  return std::max(1, std::min(requested, blocks));
}

namespace detail {

void note_parallel_region() { regions_started.store(true); }

}  // namespace detail

}  // namespace mvk
