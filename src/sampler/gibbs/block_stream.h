// A block's stream of uniforms: MRG32k3a read through a buffer that
// lecuyer::fill refills many at a time.
//
// The values and their order are those of the generator's own runif(); only
// the time differs. Drawn one at a time, each uniform waits for the step of
// the recurrence before it, and in the latent sweep that wait is a good part
// of a draw (about an eighth of the sweep's time at p = 4). Filled in bulk,
// the steps overlap (lecuyer_fill.cpp) and a draw reads the next value.
//
// Every variate of rng draws through runif(), so a weight drawn with
// rgamma() takes its uniforms from the same buffer, in turn.
#ifndef MORVAK_SAMPLER_GIBBS_BLOCK_STREAM_H
#define MORVAK_SAMPLER_GIBBS_BLOCK_STREAM_H

#include "library/lecuyer.h"
#include "library/rng.h"

namespace mvk {

class block_stream final : public ZEVUVU::rng {
 public:
  // The next stream of the multiple-stream generator (lecuyer's
  // constructor: the package seed moves on by one stream).
  block_stream() : gen_("") {}

  [[gnu::always_inline]] double runif() override {
    if (next_ == buffered) refill();
    return buffer_[next_++];
  }

 private:
  static constexpr int buffered = 128;
  [[gnu::noinline]] void refill() {
    gen_.fill(buffer_, buffered);
    next_ = 0;
  }
  ZEVUVU::lecuyer gen_;
  int next_ = buffered;
  double buffer_[buffered];
};

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_BLOCK_STREAM_H
