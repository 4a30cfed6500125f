#include "library/exceptions.h"

#include "library/output_streams.h"

#include <ostream>

namespace ZEVUVU {

std::string& error_text() {
  static std::string text;
  return text;
}

void zevuvu_terminate() {
  std::ostream& err = standard_error();
  err << error_text() << std::endl;
  err << std::endl;
  abort_process();
}

std::string report_signature(const char* pretty_function) {
  static const char* const library_types[] = {
      "Matrix",           "IN_TYPE",
      "matrix_iterator",  "const_matrix_iterator",
      "row_major_iterator", "const_row_major_iterator",
      "col_major_iterator", "const_col_major_iterator",
      "rng",              "mersenne",
      "lecuyer"};
  const std::string text(pretty_function);
  const std::string::size_type with = text.find(" [with ");
  const std::string::size_type head_end =
      with == std::string::npos ? text.size() : with;

  std::string out;
  out.reserve(text.size() + 64);
  std::string::size_type i = 0;
  auto is_word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_';
  };
  while (i < head_end) {
    if (!is_word(text[i])) {
      out += text[i++];
      continue;
    }
    std::string::size_type j = i;
    while (j < head_end && is_word(text[j])) ++j;
    const std::string word = text.substr(i, j - i);
    const bool qualified = i >= 2 && text[i - 1] == ':' && text[i - 2] == ':';
    if (!qualified) {
      for (const char* type : library_types) {
        if (word == type) {
          out += "ZEVUVU::";
          break;
        }
      }
    }
    out += word;
    i = j;
  }
  // Template bindings: "[with S = double; T = bool]" -> "[with S = double, T = bool]".
  while (i < text.size()) {
    if (text[i] == ';' && i + 1 < text.size() && text[i + 1] == ' ') {
      out += ',';
    } else {
      out += text[i];
    }
    ++i;
  }
  return out;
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
      report_(head + " in " + file + ", " + function + ", " +
              std::to_string(line) + ": " + message + "!") {
  error_text() = report_;
  std::set_terminate(zevuvu_terminate);
  if (halt) std::terminate();
}

zevuvu_exception::~zevuvu_exception() noexcept = default;

const char* zevuvu_exception::what() const noexcept { return report_.c_str(); }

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
