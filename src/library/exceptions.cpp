/*
 * Composes an error's report once, at construction, and leaves a copy where a process-wide
 * terminate handler can find it. Each concrete error class hands its fixed heading to the base
 * constructor, which builds the report, stores it in error_text() under a mutex and then installs
 * zevuvu_terminate. An uncaught exception therefore ends in that handler, which prints the stored
 * text without looking at the exception, so the report shown is that of the last one constructed.
 */
#include "library/exceptions.h"

#include "library/output_streams.h"

#include <mutex>
#include <ostream>

namespace ZEVUVU {

namespace {

// The R interface's sampler may raise errors on several threads at once
// (one per block of subjects), so the writes of the one report text are
// taken in turn.
std::mutex& error_text_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

std::string& error_text() {
  // Built on the first call, so an error raised while another file's statics are being initialised
  // still finds a live string.
  static std::string text;
  return text;
}

void zevuvu_terminate() {
  std::ostream& err = standard_error();
  // std::endl flushes here, since an abort need not write out buffered output.
  err << error_text() << std::endl;
  err << std::endl;
  abort_process();
}

zevuvu_exception::zevuvu_exception(const std::string& head,
                                   const std::string& file,
                                   const std::string& function,
                                   const unsigned int& line,
                                   const std::string& message,
                                   const bool& halt)
    : head_(head),
      file_(file),
      function_(function),
      line_(line),
      message_(message),
      report_(head_ + " in " + file_ + ", " + function_ + ", " +
              std::to_string(line_) + ": " + message_ + "!") {
  {
    std::lock_guard<std::mutex> hold(error_text_mutex());
    error_text() = report_;
  }
  // Replaces whatever handler the program had, and stays installed after the exception is caught.
  std::set_terminate(zevuvu_terminate);
  // With halt set the process ends inside the constructor, so no catch block runs; the lock's
  // scope has already closed by then.
  if (halt) std::terminate();
}

zevuvu_exception::~zevuvu_exception() noexcept = default;

const char* zevuvu_exception::what() const noexcept { return report_.c_str(); }

// Gives the bare message, without the heading, location or closing "!" that what() includes.
std::string zevuvu_exception::message() const { return message_; }

#define ZEVUVU_DEFINE_EXCEPTION(name, kind)                               \
  name::name(const std::string& file, const std::string& function,        \
             const unsigned int& line, const std::string& message,        \
             const bool& halt)                                            \
      : zevuvu_exception(kind, file, function, line, message, halt) {}    \
  name::~name() noexcept = default;

ZEVUVU_DEFINE_EXCEPTION(zevuvu_alloc_error, "ZEVUVU_ALLOCATION_ERROR")
ZEVUVU_DEFINE_EXCEPTION(zevuvu_invalid_arg, "ZEVUVU_INVALID ARGUMENT")
ZEVUVU_DEFINE_EXCEPTION(zevuvu_dimension_error, "ZEVUVU DIMENSION ERROR")
ZEVUVU_DEFINE_EXCEPTION(zevuvu_conformation_error, "ZEVUVU CONFORMATION ERROR")
ZEVUVU_DEFINE_EXCEPTION(zevuvu_type_error, "ZEVUVU TYPE ERROR")
ZEVUVU_DEFINE_EXCEPTION(zevuvu_null_error, "ZEVUVU NULL ERROR")
ZEVUVU_DEFINE_EXCEPTION(zevuvu_range_error, "ZEVUVU RANGE ERROR")
ZEVUVU_DEFINE_EXCEPTION(zevuvu_precision_error, "ZEVUVU PRECISION ERROR")
ZEVUVU_DEFINE_EXCEPTION(zevuvu_convergence_error, "ZEVUVU CONVERGENCE ERROR")
ZEVUVU_DEFINE_EXCEPTION(zevuvu_randseed_error, "ZEVUVU RANDOM SEED ERROR")

#undef ZEVUVU_DEFINE_EXCEPTION

}  // namespace ZEVUVU
