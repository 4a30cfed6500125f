// The subject blocks' work on several threads, through OpenMP where the
// compiler supports it and on one thread where it does not.
//
// for_each_block(count, threads, body) calls body(b) once for every block b.
// Which thread runs a block never matters: a block draws from its own stream
// and writes only its own subjects and its own partial sums. Blocks are
// handed out one at a time (a dynamic schedule), so a thread slowed by other
// work on the machine simply takes fewer of them.
//
// The body runs on worker threads: it must not call the host (R) and must
// not allocate per subject.
//
// An exception cannot leave an OpenMP region (the process would be
// terminated). One thrown in a block is caught there, the other blocks run
// on, and the exception of the lowest such block is rethrown once the loop
// is done: the exception a run on one thread would have let through.
//
// GNU libgomp's thread pool does not survive fork(): a child process that
// starts a parallel region after its parent ran one waits forever. A process
// forked after this code started threads therefore runs the blocks on one
// thread (the draws are the same; only the time differs).
#ifndef MORVAK_SAMPLER_SHARED_BLOCK_THREADS_H
#define MORVAK_SAMPLER_SHARED_BLOCK_THREADS_H

#include <exception>

namespace mvk {

// Whether this build can run blocks on several threads at all.
bool threads_supported();

// The threads for_each_block would use for `requested` threads over
// `blocks` blocks: at most one per block, and one where threads are not
// supported or after a fork (see above).
int usable_threads(int requested, int blocks);

namespace detail {
// Records that threads were started; called before each parallel region.
void note_parallel_region();
}  // namespace detail

template <typename Body>
void for_each_block(int count, int threads, Body&& body) {
  const int team = usable_threads(threads, count);
  if (team <= 1) {
    for (int b = 0; b < count; ++b) body(b);
    return;
  }
#ifdef _OPENMP
  detail::note_parallel_region();
  std::exception_ptr failure;
  int failed_block = count;
#pragma omp parallel for num_threads(team) schedule(dynamic, 1)
  for (int b = 0; b < count; ++b) {
    try {
      body(b);
    } catch (...) {
#pragma omp critical(morvak_block_failure)
      if (b < failed_block) {
        failed_block = b;
        failure = std::current_exception();
      }
    }
  }
  if (failure) std::rethrow_exception(failure);
#endif
}

}  // namespace mvk

#endif  // MORVAK_SAMPLER_SHARED_BLOCK_THREADS_H
