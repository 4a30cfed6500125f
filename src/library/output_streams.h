// Where the library writes its diagnostics, and how it ends the process.
//
// The library reports a few events outside its exceptions: the state
// printouts of the multiple-stream generator and the inconsistent-bounds dump
// of rtnorm go to standard output, the slice-sampler warnings and the
// terminate handler's report to standard error, and the terminate handler
// then ends the process abnormally. Standalone programs get the process's
// streams and std::abort from output_streams.cpp; a host with a console of
// its own (the R package) links its own definitions instead.
#ifndef ZEVUVU_OUTPUT_STREAMS_H
#define ZEVUVU_OUTPUT_STREAMS_H

#include <ostream>

namespace ZEVUVU {

std::ostream& standard_output();
std::ostream& standard_error();
[[noreturn]] void abort_process();

}  // namespace ZEVUVU

#endif  // ZEVUVU_OUTPUT_STREAMS_H
