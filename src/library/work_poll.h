// A hook that the library's long loops call now and then, so that the host
// can stop a computation whose length the caller chose (a slice sampler run
// of two billion steps takes minutes): the hook may throw, and the exception
// leaves the loop like any other.
//
// One hook for the process, none installed by default; the library is used
// from one thread.
#ifndef ZEVUVU_WORK_POLL_H
#define ZEVUVU_WORK_POLL_H

namespace ZEVUVU {

using work_poll_function = void (*)();

// Installs fn (nullptr: none) and returns the hook it replaces.
work_poll_function set_work_poll(work_poll_function fn);

// Calls the installed hook, if any.
void poll_work();

// How many steps a long loop takes between two calls of poll_work().
constexpr long kStepsPerWorkPoll = 65536;

}  // namespace ZEVUVU

#endif  // ZEVUVU_WORK_POLL_H
