// The process's own streams and abort, for programs that use the library
// without a host of their own.
#include "library/output_streams.h"

#include <cstdlib>
#include <iostream>

namespace ZEVUVU {

std::ostream& standard_output() { return std::cout; }
std::ostream& standard_error() { return std::cerr; }
void abort_process() { std::abort(); }

}  // namespace ZEVUVU
