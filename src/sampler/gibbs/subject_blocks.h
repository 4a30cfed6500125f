// Fixed blocks of subjects, each with a random stream of its own.
//
// The per-subject work of an iteration (the latent sweep, the t-link
// weights and the sums the coefficient and correlation updates need) runs
// block by block: a block draws only from its own stream and adds its
// subjects, in order, into its own partial sums, and the partial sums are
// combined in block order. The bounds of the blocks depend only on the
// number of subjects, so the draws do not depend on how many threads work
// through the blocks.
//
// The streams are consecutive streams of L'Ecuyer's MRG32k3a (no two
// overlap: each is 2^127 values long), starting from a seed of six values
// drawn from the chain's own generator, so they too follow from the chain's
// seed and stream alone. Each is read through a buffer (block_stream.h) and
// lies on cache lines of its own, since threads draw from neighbouring
// streams at the same time.
#ifndef MORVAK_SAMPLER_GIBBS_SUBJECT_BLOCKS_H
#define MORVAK_SAMPLER_GIBBS_SUBJECT_BLOCKS_H

#include <vector>

#include "library/rng.h"
#include "sampler/gibbs/block_stream.h"

namespace mvk {

class subject_blocks {
 public:
  // Blocks of at least min_subjects subjects (but one block when n is
  // smaller), at most max_blocks of them, as even in size as possible.
  static constexpr int min_subjects = 256;
  static constexpr int max_blocks = 64;

  // The blocks of n subjects, at most `limit` of them (and at most
  // max_blocks); draws their streams' seed from gen (six uniforms).
  // Constructing the streams moves the multiple-stream generator's
  // process-wide package seed on, which every generator selection sets
  // afresh.
  subject_blocks(int n, ZEVUVU::rng& gen, int limit = max_blocks);

  int count() const { return static_cast<int>(bounds_.size()) - 1; }
  int begin(int b) const { return bounds_[b]; }
  int end(int b) const { return bounds_[b + 1]; }
  block_stream& stream(int b) { return streams_[b].gen; }

 private:
  struct alignas(128) padded_stream {
    block_stream gen;
  };
  std::vector<int> bounds_;
  std::vector<padded_stream> streams_;
};

}  // namespace mvk

#endif  // MORVAK_SAMPLER_GIBBS_SUBJECT_BLOCKS_H
