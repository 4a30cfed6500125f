// Holding back the library's error-console lines (entry/r_output_streams.cpp
// defines these; that file includes no header of the package, as the linking
// packages compile it too).
#ifndef MORVAK_CONSOLE_HOLD_H
#define MORVAK_CONSOLE_HOLD_H

#include <string>
#include <vector>

namespace console_host {

// A line the library wrote, and how many times it came in a row.
struct held_line {
  std::string text;
  int times;
};

// From now on the error console's lines are kept, not printed.
void hold_error_lines();
// The lines kept since hold_error_lines(); they are printed again from now on.
std::vector<held_line> release_error_lines();

}  // namespace console_host

#endif  // MORVAK_CONSOLE_HOLD_H
