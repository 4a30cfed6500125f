// The signature text that an error report gives for the raising function.
//
// Reports name the raising function as GCC's classic pretty-function text
// does: every type of the library fully qualified, references and pointers
// attached to their type ("const double&"), template bindings in a trailing
// "[with S = double, T = bool]" that lists the function's own parameters
// before those of its class, and a class template's scope written with its
// parameter names ("ZEVUVU::Matrix<T>::grow"). GCC 10 and later and Clang
// each print the same function differently; report_signature rewrites the
// text of either compiler into that one form, so a report reads the same
// whichever compiler built the library. Only called on a failure path.
#ifndef ZEVUVU_REPORT_SIGNATURE_H
#define ZEVUVU_REPORT_SIGNATURE_H

#include <string>

namespace ZEVUVU {

// Which compiler's pretty-function text a signature is in.
enum class pretty_function_style { gcc, clang };

// The style of the compiler building the code that names a function. Used as
// the default argument below, it is evaluated where the pretty-function text
// is taken, so it describes that text.
#if defined(__clang__)
inline constexpr pretty_function_style this_compiler_style =
    pretty_function_style::clang;
#else
inline constexpr pretty_function_style this_compiler_style =
    pretty_function_style::gcc;
#endif

std::string report_signature(
    const char* pretty_function,
    pretty_function_style style = this_compiler_style);

}  // namespace ZEVUVU

// The report's signature text of the enclosing function.
#define ZEVUVU_SIGNATURE() ::ZEVUVU::report_signature(__PRETTY_FUNCTION__)

#endif  // ZEVUVU_REPORT_SIGNATURE_H
