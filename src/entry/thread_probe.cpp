#include "entry/thread_probe.h"

#if defined(_OPENMP) && !defined(_WIN32)
#define MORVAK_PROBE_THREADS 1
#include <pthread.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <vector>
#endif

namespace mvk {

#ifdef MORVAK_PROBE_THREADS

namespace {

// The largest team found startable so far (the calling thread counted).
int proven_threads = 1;

void* finish_at_once(void*) { return nullptr; }

// The stack size libgomp gives its threads: OMP_STACKSIZE (a number with an
// optional unit B, K, M or G; K when none is given), else GOMP_STACKSIZE
// (the same form), in bytes; 0 for the system's default.
unsigned long long runtime_stack_size() {
  for (const char* name : {"OMP_STACKSIZE", "GOMP_STACKSIZE"}) {
    const char* text = std::getenv(name);
    if (text == nullptr) continue;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text) continue;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    unsigned long long unit = 1024;
    switch (std::toupper(static_cast<unsigned char>(*end))) {
      case 'B': unit = 1; break;
      case 'M': unit = 1024ULL * 1024; break;
      case 'G': unit = 1024ULL * 1024 * 1024; break;
      default: break;
    }
    return value * unit;
  }
  return 0;
}

}  // namespace

int startable_threads(int wanted) {
  if (wanted <= 1) return 1;
  if (wanted <= proven_threads) return wanted;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 1;
  const unsigned long long stack = runtime_stack_size();
  if (stack > 0) pthread_attr_setstacksize(&attributes, static_cast<std::size_t>(stack));
  // The others start, finish at once and hold their stacks until joined, so
  // that they are all there together.
  std::vector<pthread_t> others;
  others.reserve(static_cast<std::size_t>(wanted - 1));
  for (int t = 1; t < wanted; ++t) {
    pthread_t thread;
    if (pthread_create(&thread, &attributes, finish_at_once, nullptr) != 0) break;
    others.push_back(thread);
  }
  for (pthread_t thread : others) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  const int startable = 1 + static_cast<int>(others.size());
  if (startable > proven_threads) proven_threads = startable;
  return startable;
}

#else

int startable_threads(int wanted) { return wanted < 1 ? 1 : wanted; }

#endif

}  // namespace mvk
