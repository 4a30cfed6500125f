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
// The list {2, 3, 4, 5, 6} covers the common small p; bench/bench_sampler.cpp
// (BM_iteration) measures the gain, e.g. at p = 5, n = 1000 an iteration of
// about 425 us against 470 us with p taken at run time.
#ifndef MORVAK_SAMPLER_SHARED_DISPATCH_H
#define MORVAK_SAMPLER_SHARED_DISPATCH_H

#include <type_traits>
#include <utility>

namespace mvk {

// A compile-time response count, as passed to the kernels (0: run time).
template <int P>
using fixed_p = std::integral_constant<int, P>;

// Calls kernel(fixed_p<P>{}) with P = p for p in the list above and P = 0
// otherwise, and returns what it returns.
template <typename Kernel>
decltype(auto) with_fixed_p(int p, Kernel&& kernel) {
  switch (p) {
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
