// Counts every allocation made through the global operator new (scalar and
// array forms, throwing and nothrow), so that a test can show that a function allocates nothing on
// its success path:
//
//   EXPECT_EQ(morvak_test::allocations_during([] { ... }), 0);
//
// The header replaces the global allocation functions: include it in one
// source file of a test program only.
#ifndef MORVAK_TESTS_SUPPORT_ALLOCATION_COUNTER_H
#define MORVAK_TESTS_SUPPORT_ALLOCATION_COUNTER_H

#include <atomic>
#include <cstdlib>
#include <new>

namespace morvak_test {

inline std::atomic<long>& allocation_count() {
  static std::atomic<long> count{0};
  return count;
}

// Allocations made while work() runs.
template <typename Work>
long allocations_during(Work work) {
  const long before = allocation_count().load();
  work();
  return allocation_count().load() - before;
}

}  // namespace morvak_test

// Kept out of line so that the compiler does not pair an inlined malloc with
// the free of a delete expression and warn about a mismatch.
[[gnu::noinline]] void* operator new(std::size_t n) {
  morvak_test::allocation_count().fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t n) {
  morvak_test::allocation_count().fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  morvak_test::allocation_count().fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
[[gnu::noinline]] void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  morvak_test::allocation_count().fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

#endif  // MORVAK_TESTS_SUPPORT_ALLOCATION_COUNTER_H
