// Test helper: checks that a callable raises one particular ZEVUVU error,
// with its kind text, source file, function signature text and message.
// The report layout is
//   kind " in " file ", " function ", " line ": " message "!"
// and the line number is checked only to be a decimal number.
//
//   expect_zevuvu_error<ZEVUVU::zevuvu_type_error>(
//       [&] { ZEVUVU::cholesky(a); }, "ide",
//       "ZEVUVU::Matrix<T> ZEVUVU::cholesky(const ZEVUVU::Matrix<T>&) "
//       "[with T = double]",
//       "Matrix not positive definite");
//
// Inside EXPECT_TRUE, zevuvu_error_matches<...>(...) gives the same check
// with the failure reported at the caller's line.
#ifndef MORVAK_TESTS_SUPPORT_EXPECT_ERROR_H
#define MORVAK_TESTS_SUPPORT_EXPECT_ERROR_H

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <typeinfo>

#include "library/exceptions.h"

namespace zevuvu_test {

// Kind text of each error class.
template <typename Error> const char* zevuvu_kind();
template <> inline const char* zevuvu_kind<ZEVUVU::zevuvu_alloc_error>() { return "ZEVUVU_ALLOCATION_ERROR"; }
template <> inline const char* zevuvu_kind<ZEVUVU::zevuvu_invalid_arg>() { return "ZEVUVU_INVALID ARGUMENT"; }
template <> inline const char* zevuvu_kind<ZEVUVU::zevuvu_dimension_error>() { return "ZEVUVU DIMENSION ERROR"; }
template <> inline const char* zevuvu_kind<ZEVUVU::zevuvu_conformation_error>() { return "ZEVUVU CONFORMATION ERROR"; }
template <> inline const char* zevuvu_kind<ZEVUVU::zevuvu_type_error>() { return "ZEVUVU TYPE ERROR"; }
template <> inline const char* zevuvu_kind<ZEVUVU::zevuvu_null_error>() { return "ZEVUVU NULL ERROR"; }
template <> inline const char* zevuvu_kind<ZEVUVU::zevuvu_range_error>() { return "ZEVUVU RANGE ERROR"; }
template <> inline const char* zevuvu_kind<ZEVUVU::zevuvu_precision_error>() { return "ZEVUVU PRECISION ERROR"; }
template <> inline const char* zevuvu_kind<ZEVUVU::zevuvu_convergence_error>() { return "ZEVUVU CONVERGENCE ERROR"; }
template <> inline const char* zevuvu_kind<ZEVUVU::zevuvu_randseed_error>() { return "ZEVUVU RANDOM SEED ERROR"; }

// Checks one report text against kind, file, function and message; the
// line must be a non-empty run of decimal digits.
inline ::testing::AssertionResult report_matches(const std::string& report,
                                                 const std::string& kind,
                                                 const std::string& file,
                                                 const std::string& function,
                                                 const std::string& message) {
  const std::string head = kind + " in " + file + ", " + function + ", ";
  const std::string tail = ": " + message + "!";
  auto fail = [&](const char* why) {
    return ::testing::AssertionFailure()
           << why << "\n  report:   \"" << report << "\"\n  expected: \""
           << head << "<line>" << tail << "\"";
  };
  if (report.size() < head.size() + tail.size() + 1) return fail("report too short");
  if (report.compare(0, head.size(), head) != 0)
    return fail("kind, file or function text differs");
  if (report.compare(report.size() - tail.size(), tail.size(), tail) != 0)
    return fail("message differs");
  const std::string line =
      report.substr(head.size(), report.size() - head.size() - tail.size());
  if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos)
    return fail("line is not a decimal number");
  return ::testing::AssertionSuccess();
}

// Runs fn and checks that it raises exactly Error with the given file,
// function text and message (and Error's kind text).
template <typename Error, typename Fn>
::testing::AssertionResult zevuvu_error_matches(Fn&& fn, const std::string& file,
                                                const std::string& function,
                                                const std::string& message) {
  try {
    fn();
  } catch (const Error& e) {
    if (typeid(e) != typeid(Error))
      return ::testing::AssertionFailure()
             << "raised a subclass " << typeid(e).name() << ": " << e.what();
    ::testing::AssertionResult r =
        report_matches(e.what(), zevuvu_kind<Error>(), file, function, message);
    if (!r) return r;
    if (e.message() != message)
      return ::testing::AssertionFailure()
             << "message() is \"" << e.message() << "\", expected \""
             << message << "\"";
    return ::testing::AssertionSuccess();
  } catch (const ZEVUVU::zevuvu_exception& e) {
    return ::testing::AssertionFailure()
           << "raised another error class: " << e.what();
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure()
           << "raised a non-ZEVUVU exception: " << e.what();
  } catch (...) {
    return ::testing::AssertionFailure() << "raised an unknown exception";
  }
  return ::testing::AssertionFailure() << "raised nothing";
}

template <typename Error, typename Fn>
void expect_zevuvu_error(Fn&& fn, const std::string& file,
                         const std::string& function,
                         const std::string& message) {
  EXPECT_TRUE(zevuvu_error_matches<Error>(fn, file, function, message));
}

}  // namespace zevuvu_test

namespace zevuvu_test {

// The check of one error class, for tables whose cases raise different
// classes: {..., raises<ZEVUVU::zevuvu_alloc_error>, ...}, then
// EXPECT_TRUE(c.raises(c.call, file, function, message)).
using error_check = ::testing::AssertionResult (*)(
    const std::function<void()>&, const std::string&, const std::string&,
    const std::string&);
template <typename Error>
constexpr error_check raises =
    &zevuvu_error_matches<Error, const std::function<void()>&>;

}  // namespace zevuvu_test

using zevuvu_test::expect_zevuvu_error;
using zevuvu_test::zevuvu_error_matches;

// The same check with the failure reported at the caller's line.
#define EXPECT_ZEVUVU_ERROR(ErrorClass, statement, file, function, message) \
  EXPECT_TRUE(::zevuvu_test::zevuvu_error_matches< ::ZEVUVU::ErrorClass>(  \
      [&] { statement; }, (file), (function), (message)))

#endif  // MORVAK_TESTS_SUPPORT_EXPECT_ERROR_H
