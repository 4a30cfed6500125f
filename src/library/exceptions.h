// Exception classes of the ZEVUVU library and the one helper that raises them.
//
// Every error the library detects is thrown as a subclass of
// zevuvu_exception. The report text reads
//   kind " in " file ", " function ", " line ": " message "!"
// where function is the signature text of the raising function
// (report_signature.h). Raise through ZEVUVU_RAISE so file, function and line
// are filled the same way everywhere.
#ifndef ZEVUVU_EXCEPTIONS_H
#define ZEVUVU_EXCEPTIONS_H

#include <exception>
#include <sstream>
#include <string>

#include "library/report_signature.h"

namespace ZEVUVU {

// Report of the most recently constructed exception (empty before the first;
// constructions on several threads write it in turn).
std::string& error_text();

// Terminate handler: writes error_text() and two line ends to standard error,
// then aborts the process.
[[noreturn]] void zevuvu_terminate();

class zevuvu_exception : public std::exception {
 public:
  zevuvu_exception(const std::string& head, const std::string& file,
                   const std::string& function, const unsigned int& line,
                   const std::string& message, const bool& halt);
  ~zevuvu_exception() noexcept override;
  const char* what() const noexcept override;
  virtual std::string message() const;

 private:
  std::string head_;
  std::string file_;
  std::string function_;
  unsigned int line_;
  std::string message_;
  std::string report_;  // composed once so what() stays valid while we live
};

#define ZEVUVU_DECLARE_EXCEPTION(name)                                      \
  class name : public zevuvu_exception {                                    \
   public:                                                                  \
    name(const std::string& file, const std::string& function,              \
         const unsigned int& line, const std::string& message,              \
         const bool& halt);                                                 \
    ~name() noexcept override;                                              \
  };

ZEVUVU_DECLARE_EXCEPTION(zevuvu_alloc_error)
ZEVUVU_DECLARE_EXCEPTION(zevuvu_invalid_arg)
ZEVUVU_DECLARE_EXCEPTION(zevuvu_dimension_error)
ZEVUVU_DECLARE_EXCEPTION(zevuvu_conformation_error)
ZEVUVU_DECLARE_EXCEPTION(zevuvu_type_error)
ZEVUVU_DECLARE_EXCEPTION(zevuvu_null_error)
ZEVUVU_DECLARE_EXCEPTION(zevuvu_range_error)
ZEVUVU_DECLARE_EXCEPTION(zevuvu_precision_error)
ZEVUVU_DECLARE_EXCEPTION(zevuvu_convergence_error)
ZEVUVU_DECLARE_EXCEPTION(zevuvu_randseed_error)

#undef ZEVUVU_DECLARE_EXCEPTION

// Formats the pieces with standard stream insertion into one message text.
// Only called on a failure path.
template <typename... Pieces>
std::string compose_message(const Pieces&... pieces) {
  std::ostringstream out;
  (out << ... << pieces);
  return out.str();
}

// Throws Error with halt = false. Use through ZEVUVU_RAISE.
template <typename Error>
[[noreturn]] void raise_error(const char* file, const char* function,
                              unsigned int line, const std::string& message) {
  throw Error(file, report_signature(function), line, message, false);
}

}  // namespace ZEVUVU

// Raises ErrorClass (a zevuvu_* class name) from source file `file` (the
// library file name without extension, e.g. "matrix") with the enclosing
// function's pretty-function text and the current line.
#define ZEVUVU_RAISE(ErrorClass, file, message)                      \
  ::ZEVUVU::raise_error< ::ZEVUVU::ErrorClass>((file), __PRETTY_FUNCTION__, \
                                               __LINE__, (message))

#endif  // ZEVUVU_EXCEPTIONS_H
