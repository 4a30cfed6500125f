/*
 * Holds the hook in one file-local pointer, which set_work_poll() swaps and poll_work() tests
 * before calling through it.
 */
#include "library/work_poll.h"

namespace ZEVUVU {

namespace {
work_poll_function installed = nullptr;
}  // namespace

work_poll_function set_work_poll(work_poll_function fn) {
  const work_poll_function before = installed;
  installed = fn;
  return before;
}

void poll_work() {
  if (installed != nullptr) installed();
}

}  // namespace ZEVUVU
