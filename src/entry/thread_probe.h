// How many threads a chain can have before it asks OpenMP for them.
//
// GNU libgomp ends the process ("libgomp: Thread creation failed") when the
// system refuses it a thread, for instance under a memory limit (ulimit -v)
// that leaves no room for the threads' stacks; no error reaches the caller.
// A chain therefore asks for no more threads than could just be started.
#ifndef MORVAK_ENTRY_THREAD_PROBE_H
#define MORVAK_ENTRY_THREAD_PROBE_H

namespace mvk {

// The number of threads, from 1 to `wanted`, that a parallel region can
// have: the calling thread and as many others as the system lets start now,
// all alive at once (as the OpenMP runtime keeps its team), each with the
// stack size the runtime gives its threads (OMP_STACKSIZE or GOMP_STACKSIZE
// where set, else the system's default). A count once found is trusted
// afterwards (the runtime keeps its threads between regions), so the probe
// runs only when more threads are asked for than before. Returns `wanted`
// where the build has no threads or cannot probe, and 1 for wanted < 1.
// Uses no R API.
int startable_threads(int wanted);

}  // namespace mvk

#endif  // MORVAK_ENTRY_THREAD_PROBE_H
