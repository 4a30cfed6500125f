// Parameter recycling for the random-variate entry points.
//
// R passes every parameter that may change from draw to draw as a vector of
// length L (or as a table of L rows); draw k uses entry k mod L, and each
// vector cycles on its own. `recycled` walks such a vector draw by draw: it
// keeps the offset of the current entry and wraps it to the start when it
// runs off the end, so no division is needed per draw.
#ifndef MORVAK_RECYCLING_H
#define MORVAK_RECYCLING_H

#include <cstddef>
#include <stdexcept>
#include <string>

namespace mvk {

// Refuses a count below 1 with an error naming the argument, e.g.
// require_positive(0, "rtnormFromR", "length of mean").
inline void require_positive(int count, const char* entry, const char* what) {
  if (count < 1) {
    throw std::invalid_argument(std::string(entry) + ": the " + what +
                                " must be at least 1, not " +
                                std::to_string(count));
  }
}

template <typename T>
class recycled {
 public:
  // `count` entries of `width` consecutive values each (width 1 for a plain
  // parameter vector, the row length for a row-major table). A count below
  // 1 is refused: there would be no entry to cycle through.
  recycled(const T* values, int count, const char* entry, const char* what,
           int width = 1)
      : values_(values), width_(width), offset_(0), end_(0) {
    require_positive(count, entry, what);
    end_ = static_cast<std::ptrdiff_t>(count) * width;
  }

  // The first (for a vector, the only) value of the current entry.
  const T& value() const { return values_[offset_]; }
  // The current entry: `width` consecutive values.
  const T* entry() const { return values_ + offset_; }

  // Moves on to the entry of the next draw.
  void advance() {
    offset_ += width_;
    if (offset_ == end_) offset_ = 0;
  }

 private:
  const T* values_;
  std::ptrdiff_t width_;
  std::ptrdiff_t offset_;
  std::ptrdiff_t end_;
};

}  // namespace mvk

#endif  // MORVAK_RECYCLING_H
