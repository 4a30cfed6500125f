// The checks of arguments shared by the entry points and the samplers: a
// refusal is a std::invalid_argument whose message the host shows the user
// as it is, raised before any work is done.
#ifndef MORVAK_SAMPLER_SHARED_CHECKS_H
#define MORVAK_SAMPLER_SHARED_CHECKS_H

#include <string>

namespace mvk {

// Throws std::invalid_argument("morvak: " + message).
[[noreturn]] void refuse(const std::string& message);

// "rows x cols".
std::string shape_text(long long rows, long long cols);

// Refuses a matrix argument of rows x cols that is not want_rows x
// want_cols: "<name> must be 2 x 1, not 1 x 2".
void require_shape(const std::string& name, long long rows, long long cols, long long want_rows,
                   long long want_cols);

}  // namespace mvk

#endif  // MORVAK_SAMPLER_SHARED_CHECKS_H
