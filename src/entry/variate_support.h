// What the random-variate entry points share: the generator of a call, the
// interrupt poll of their loops, the reading of a square matrix argument and
// the Wishart generator kept from one call to the next.
#ifndef MORVAK_VARIATE_SUPPORT_H
#define MORVAK_VARIATE_SUPPORT_H

#include <memory>

#include "entry/host_boundary.h"
#include "library/generator_selection.h"
#include "library/matrix.h"
#include "library/rng.h"
#include "library/rng_multivariate.h"
#include "library/work_poll.h"

namespace mvk {

using generator_ptr = std::unique_ptr<ZEVUVU::rng>;

inline generator_ptr make_generator(const int* uselecuyer, const int* seedarray,
                                    const int* lecuyerstream) {
  return generator_ptr(
      ZEVUVU::DEVOvova_get_rng(*uselecuyer, seedarray, *lecuyerstream));
}

// Polls R for a user interrupt once per 65536 units of work (a draw, or a
// step of a sampler that takes many per draw), throwing host_interrupt.
class interrupt_poll {
 public:
  static constexpr long kUnitsPerPoll = 65536;

  void add(long units) {
    done_ += units;
    if (done_ >= next_) {
      next_ = done_ - done_ % kUnitsPerPoll + kUnitsPerPoll;
      if (interrupt_requested()) throw host_interrupt{};
    }
  }

 private:
  long done_ = 0;
  long next_ = kUnitsPerPoll;
};

// One Wishart draw of v outer products into out (d x d, row-major), the
// numbers of rng::rwish, with the poll between blocks of steps so that a
// huge v can be interrupted.
inline void wishart_draw(ZEVUVU::rng& gen, ZEVUVU::correlated_normals& normals,
                         int v, double* out, interrupt_poll& poll) {
  const int d = normals.dim();
  for (long i = 0; i < static_cast<long>(d) * d; ++i) out[i] = 0.0;
  for (long left = v; left > 0;) {
    const long block = left < interrupt_poll::kUnitsPerPoll ? left : interrupt_poll::kUnitsPerPoll;
    normals.add_outer_products(gen, block, out);
    left -= block;
    poll.add(block);
  }
}

// While it lives, the library's long loops (a slice sampler run of many
// steps) poll R for an interrupt too.
class interruptible_library_loops {
 public:
  interruptible_library_loops()
      : before_(ZEVUVU::set_work_poll([] {
          if (interrupt_requested()) throw host_interrupt{};
        })) {}
  ~interruptible_library_loops() { ZEVUVU::set_work_poll(before_); }
  interruptible_library_loops(const interruptible_library_loops&) = delete;
  interruptible_library_loops& operator=(const interruptible_library_loops&) = delete;

 private:
  ZEVUVU::work_poll_function before_;
};

// A d x d argument given in storage (row-major) order.
inline ZEVUVU::Matrix<double> square_matrix(const double* values, int d) {
  return ZEVUVU::Matrix<double>(d, d, values, ZEVUVU::PLAIN, -1, -1, -1, -1);
}

// The Wishart entry points keep their generator from one call to the next
// and rebuild it only when one of the generator arguments changes.
struct kept_generator {
  generator_ptr generator;
  int uselecuyer = 0;
  int seeds[6] = {0, 0, 0, 0, 0, 0};
  int stream = 0;

  bool built_from(int use, const int* seedarray, int lecuyerstream) const {
    if (!generator || use != uselecuyer || lecuyerstream != stream) return false;
    for (int i = 0; i < 6; ++i) {
      if (seedarray[i] != seeds[i]) return false;
    }
    return true;
  }

  ZEVUVU::rng& get(const int* use, const int* seedarray, const int* lecuyerstream) {
    if (!built_from(*use, seedarray, *lecuyerstream)) {
      // Forget the old generator first: if the new seeds are refused, the
      // next call starts afresh instead of continuing a stale sequence.
      generator.reset();
      generator = make_generator(use, seedarray, lecuyerstream);
      uselecuyer = *use;
      for (int i = 0; i < 6; ++i) seeds[i] = seedarray[i];
      stream = *lecuyerstream;
    }
    return *generator;
  }
};

inline kept_generator wishart_generator;

}  // namespace mvk

#endif  // MORVAK_VARIATE_SUPPORT_H
