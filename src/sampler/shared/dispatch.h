// One choice of the response counts for which the sampler's short loops are
// compiled with p fixed.
//
// The loops over the p responses of a subject are short, and with p known at
// compile time the compiler unrolls them into straight-line code. Each kernel
// is a template over P that also takes p at run time; P = 0 means "use the
// run-time value". with_fixed_p() calls the kernel with the P that matches p,
// or with P = 0 for any other p. Every instantiation performs the same
// operations in the same order, so the choice never changes a result.
//
// The list {2, 3, 4, 5, 6} covers the common small p, where the unrolled
// loops pay; bench/bench_sampler.cpp (BM_iteration) measures the gain
// against the run-time path. A runtime_p_scope sends every p to the run-time
// path, so that tests can hold the two paths to the same results.
#ifndef MORVAK_SAMPLER_SHARED_DISPATCH_H
#define MORVAK_SAMPLER_SHARED_DISPATCH_H

#include <type_traits>
#include <utility>

namespace mvk {

// A compile-time response count, as passed to the kernels (0: run time).
template <int P>
using fixed_p = std::integral_constant<int, P>;

namespace dispatch_detail {
// Whether with_fixed_p() takes every p at run time; false but for a
// runtime_p_scope.
inline bool runtime_only = false;
}  // namespace dispatch_detail

// While one lives, with_fixed_p() calls every kernel with P = 0. For tests
// that run the same input through both paths; made and destroyed on one
// thread while no kernel runs.
class runtime_p_scope {
 public:
  runtime_p_scope() : before_(dispatch_detail::runtime_only) {
    dispatch_detail::runtime_only = true;
  }
  ~runtime_p_scope() { dispatch_detail::runtime_only = before_; }
  runtime_p_scope(const runtime_p_scope&) = delete;
  runtime_p_scope& operator=(const runtime_p_scope&) = delete;

 private:
  bool before_;
};

// Calls kernel(fixed_p<P>{}) with P = p for p in the list above and P = 0
// otherwise (or always, inside a runtime_p_scope), and returns what it
// returns.
template <typename Kernel>
decltype(auto) with_fixed_p(int p, Kernel&& kernel) {
  switch (dispatch_detail::runtime_only ? 0 : p) {
    case 2: return std::forward<Kernel>(kernel)(fixed_p<2>{});
    case 3: return std::forward<Kernel>(kernel)(fixed_p<3>{});
    case 4: return std::forward<Kernel>(kernel)(fixed_p<4>{});
    case 5: return std::forward<Kernel>(kernel)(fixed_p<5>{});
    case 6: return std::forward<Kernel>(kernel)(fixed_p<6>{});
    default: return std::forward<Kernel>(kernel)(fixed_p<0>{});
  }
}

}  // namespace mvk

#endif  // MORVAK_SAMPLER_SHARED_DISPATCH_H
