// Error classes, their report text, the recorded report and the terminate
// handler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <functional>
#include <string>

#include "library/exceptions.h"
#include "support/expect_error.h"

using namespace ZEVUVU;

namespace {

// Pairs a type-erased throw with the kind text it must report. The std::function lets one array
// hold lambdas that throw unrelated static types, so a new error class needs only one more row.
struct KindCase {
  std::function<void()> raise;  // throws the class with fixed arguments
  // Only the leading part of what(); the test appends the place and message that thrower() fixes.
  const char* kind;
};

// Builds a callable that throws E with the same file, function, line and message whatever E is, so
// the reports of two classes can differ only in their kind text. E must have the five-argument
// constructor used here.
template <typename E>
std::function<void()> thrower() {
  // The last argument must stay false: with true the constructor prints the report and aborts, as
  // HaltPrintsTheReportAndAborts shows, and the test process would end before anything is thrown.
  return [] { throw E("ide", "f()", 7u, "msg", false); };
}

TEST(Exceptions, EachClassCarriesItsKindText) {
  // The kind texts are compared exactly, including whether an underscore or a blank follows
  // ZEVUVU: the first two rows have the underscore, the others a blank.
  const KindCase cases[] = {
      {thrower<zevuvu_alloc_error>(), "ZEVUVU_ALLOCATION_ERROR"},
      {thrower<zevuvu_invalid_arg>(), "ZEVUVU_INVALID ARGUMENT"},
      {thrower<zevuvu_dimension_error>(), "ZEVUVU DIMENSION ERROR"},
      {thrower<zevuvu_conformation_error>(), "ZEVUVU CONFORMATION ERROR"},
      {thrower<zevuvu_type_error>(), "ZEVUVU TYPE ERROR"},
      {thrower<zevuvu_null_error>(), "ZEVUVU NULL ERROR"},
      {thrower<zevuvu_range_error>(), "ZEVUVU RANGE ERROR"},
      {thrower<zevuvu_precision_error>(), "ZEVUVU PRECISION ERROR"},
      {thrower<zevuvu_convergence_error>(), "ZEVUVU CONVERGENCE ERROR"},
      {thrower<zevuvu_randseed_error>(), "ZEVUVU RANDOM SEED ERROR"},
  };
  for (const KindCase& c : cases) {
    // Catching by reference to the root keeps the derived object whole. A class that did not
    // derive from zevuvu_exception would escape this handler and fail the test.
    try {
      c.raise();
      // Reached only if raise() returns. The failure is recorded without leaving the loop, so the
      // remaining classes are still checked.
      ADD_FAILURE() << "nothing thrown for " << c.kind;
    } catch (const zevuvu_exception& e) {
      // For the zevuvu_range_error row the whole text is "ZEVUVU RANGE ERROR in ide, f(), 7:
      // msg!". The std::string on the left makes this a comparison of contents, not of pointers.
      EXPECT_EQ(std::string(c.kind) + " in ide, f(), 7: msg!", e.what());
      EXPECT_EQ("msg", e.message());
    }
  }
}

TEST(Exceptions, ReportLayoutAndMessage) {
  const std::string function =
      "ZEVUVU::Matrix<T> ZEVUVU::cholesky(const ZEVUVU::Matrix<T>&) [with T = "
      "double]";
  // The report is complete once the object is constructed, so its layout can be checked without a
  // throw. The function text contains commas and colons of its own and must come through
  // unaltered.
  zevuvu_dimension_error e("ide", function, 46u, "Matrix not square", false);
  EXPECT_STREQ(
      "ZEVUVU DIMENSION ERROR in ide, ZEVUVU::Matrix<T> "
      "ZEVUVU::cholesky(const ZEVUVU::Matrix<T>&) [with T = double], 46: "
      "Matrix not square!",
      e.what());
  // message() gives back the bare argument; the closing exclamation mark belongs to the report
  // alone.
  EXPECT_EQ("Matrix not square", e.message());

  // The line is unsigned; a trailing blank of the message stays.
  zevuvu_range_error big("distributions", "g()", 4294967295u, "ends ", false);
  // 4294967295 is the largest 32-bit unsigned value. Passed through a signed int it would
  // typically print as -1, so this catches a narrowing of the line number.
  EXPECT_STREQ("ZEVUVU RANGE ERROR in distributions, g(), 4294967295: ends !",
               big.what());

  // what() stays valid, and equal, in a copy.
  const zevuvu_exception copy = e;
  // The copy has the root type, so the zevuvu_dimension_error part is sliced off. The kind text
  // must therefore live in the root object; if a derived override supplied it, the copy would lose
  // it.
  EXPECT_STREQ(e.what(), copy.what());
  EXPECT_EQ("Matrix not square", copy.message());
}

TEST(Exceptions, ClassesDeriveFromTheRootAndStdException) {
  try {
    // The object is caught as std::exception, and the casts then recover its dynamic type: they
    // succeed for the root and for the class thrown, and give null for a sibling class.
    throw zevuvu_type_error("ide", "f()", 1u, "m", false);
  } catch (const std::exception& e) {
    EXPECT_NE(nullptr, dynamic_cast<const zevuvu_exception*>(&e));
    EXPECT_NE(nullptr, dynamic_cast<const zevuvu_type_error*>(&e));
    EXPECT_EQ(nullptr, dynamic_cast<const zevuvu_null_error*>(&e));
  }
}

// The recorded report is shared by all the error classes and replaced by each construction here,
// even though nothing is thrown. The first comparison must therefore come before second is
// constructed.
TEST(Exceptions, ConstructionRecordsTheLatestReport) {
  zevuvu_null_error first("la", "a()", 1u, "first", false);
  EXPECT_EQ(first.what(), error_text());
  zevuvu_invalid_arg second("rng", "b()", 2u, "second", false);
  EXPECT_EQ("ZEVUVU_INVALID ARGUMENT in rng, b(), 2: second!", error_text());
  // Replacing the recorded report leaves the earlier object's own text alone, so what() cannot
  // simply point into the shared record.
  EXPECT_STREQ("ZEVUVU NULL ERROR in la, a(), 1: first!", first.what());
}

// The statement runs in a child process, so the abort does not end the test program. The expected
// text is a regular expression matched against stderr, hence the escaped parentheses.
TEST(ExceptionsDeathTest, HaltPrintsTheReportAndAborts) {
  EXPECT_DEATH(
      { zevuvu_type_error e("ide", "h()", 3u, "halted", true); },
      "ZEVUVU TYPE ERROR in ide, h\\(\\), 3: halted!\n\n");
}

// The earlier error is constructed but not thrown, so its report is on record when the second one
// replaces it; a handler printing a stale report would not match. The noexcept lambda is
// essential: without it the exception would reach the death-test macro, which catches it and
// reports a failure instead of a death.
TEST(ExceptionsDeathTest, UncaughtErrorPrintsTheLatestReport) {
  EXPECT_DEATH(
      {
        zevuvu_range_error earlier("distributions", "x()", 1u, "earlier",
                                   false);
        std::function<void()> escape = [] {
          throw zevuvu_invalid_arg("add", "y()", 9u, "latest", false);
        };
        // Leaves a noexcept function, so the runtime calls the handler.
        [&]() noexcept { escape(); }();
      },
      "ZEVUVU_INVALID ARGUMENT in add, y\\(\\), 9: latest!\n\n");
}

// ZEVUVU_RAISE fills file, function text and line from the raising code.
template <typename T>
T raising_template(const T& x) {
  // The raise is the unbraced body of the if, so ZEVUVU_RAISE has to expand to a single statement;
  // otherwise part of it would run for every x. Zero, negative and NaN arguments skip it and are
  // returned.
  if (x > 0) ZEVUVU_RAISE(zevuvu_precision_error, "distributions", "positive");
  return x;
}

// A null p is the trigger and is never dereferenced; x serves only the message and the return
// value. The const reference and pointer parameters give the signature text something to render.
double raising_plain(const double& x, const int* p) {
  if (p == nullptr)
    ZEVUVU_RAISE(zevuvu_range_error, "distributions",
                 compose_message("x = ", x, ", n = ", 3));
  return x;
}

// The expected signatures repeat the two helpers' declarations, so changing their parameter types,
// names or enclosing namespace means changing these strings too. The literal 1.5 deduces T as
// double, which yields the binding in the first one.
TEST(Exceptions, RaiseUsesTheRaisingFunctionsSignature) {
  expect_zevuvu_error<zevuvu_precision_error>(
      [] { raising_template(1.5); }, "distributions",
      "T {anonymous}::raising_template(const T&) [with T = double]",
      "positive");
  // compose_message joins its pieces with no separators: "x = ", 0.25, ", n = " and 3 become "x =
  // 0.25, n = 3".
  expect_zevuvu_error<zevuvu_range_error>(
      [] { raising_plain(0.25, nullptr); }, "distributions",
      "double {anonymous}::raising_plain(const double&, const int*)",
      "x = 0.25, n = 3");
}

// Each compiler's text of one function gives the same report signature.
TEST(Exceptions, ReportSignatureIsTheSameForEitherCompiler) {
  constexpr pretty_function_style gcc = pretty_function_style::gcc;
  constexpr pretty_function_style clang = pretty_function_style::clang;
  // One row of the table: the raw signature text, the style it is written in, and the common form
  // that report_signature must turn it into.
  struct Case {
    pretty_function_style style;
    const char* compiler;
    const char* report;
  };
  // The common form qualifies library types with ZEVUVU::, puts no blank before & or *, and lists
  // bindings as "[with S = double, T = bool]". For instance, Clang's "const unsigned long *"
  // becomes "const long unsigned int*".
  const Case cases[] = {
      // GCC 10 and later print parameter types relative to the function's
      // namespace and separate bindings by "; ".
      {gcc, "ZEVUVU::Matrix<T> ZEVUVU::cholesky(const Matrix<T>&) [with T = double]",
       "ZEVUVU::Matrix<T> ZEVUVU::cholesky(const ZEVUVU::Matrix<T>&) [with T = "
       "double]"},
      {gcc, "void ZEVUVU::JACOBI(const Matrix<T>&, Matrix<T>&, Matrix<T>&) [with T "
       "= double]",
       "void ZEVUVU::JACOBI(const ZEVUVU::Matrix<T>&, ZEVUVU::Matrix<T>&, "
       "ZEVUVU::Matrix<T>&) [with T = double]"},
      {gcc, "bool ZEVUVU::operator<(const const_col_major_iterator<double>&, const "
       "const_col_major_iterator<double>&)",
       "bool ZEVUVU::operator<(const ZEVUVU::const_col_major_iterator<double>&, "
       "const ZEVUVU::const_col_major_iterator<double>&)"},
      {gcc, "void ZEVUVU::f(rng&, const IN_TYPE&)",
       "void ZEVUVU::f(ZEVUVU::rng&, const ZEVUVU::IN_TYPE&)"},
      {gcc, "ZEVUVU::Matrix<T>::Matrix(const ZEVUVU::Matrix<S>&) [with S = double; "
       "T = bool]",
       "ZEVUVU::Matrix<T>::Matrix(const ZEVUVU::Matrix<S>&) [with S = double, "
       "T = bool]"},
      // Already qualified, other namespaces, names that merely contain a
      // library type name, and plain signatures stay as they are.
      {gcc, "ZEVUVU::Matrix<T>& ZEVUVU::Matrix<T>::operator-=(const "
       "ZEVUVU::Matrix<T>&) [with T = double]",
       "ZEVUVU::Matrix<T>& ZEVUVU::Matrix<T>::operator-=(const "
       "ZEVUVU::Matrix<T>&) [with T = double]"},
      {gcc, "double ZEVUVU::rng::rnorm(const double&, const double&)",
       "double ZEVUVU::rng::rnorm(const double&, const double&)"},
      {gcc, "void ZEVUVU::g(const MatrixLike&, std::vector<double>&, lecuyer_state)",
       "void ZEVUVU::g(const MatrixLike&, std::vector<double>&, lecuyer_state)"},
      {gcc, "int ZEVUVU::CheckSeed(const long unsigned int*)",
       "int ZEVUVU::CheckSeed(const long unsigned int*)"},
      {gcc, "", ""},

      // Clang: blanks before & and *, "[T = ...]", relative types.
      {clang, "Matrix<T> ZEVUVU::cholesky(const Matrix<T> &) [T = double]",
       "ZEVUVU::Matrix<T> ZEVUVU::cholesky(const ZEVUVU::Matrix<T>&) [with T = "
       "double]"},
      {clang, "bool ZEVUVU::operator<(const const_col_major_iterator<double> &, "
       "const const_col_major_iterator<double> &)",
       "bool ZEVUVU::operator<(const ZEVUVU::const_col_major_iterator<double>&, "
       "const ZEVUVU::const_col_major_iterator<double>&)"},
      // A class template's scope carries its arguments; a reference return
      // type is written "Matrix<T> &ZEVUVU::...".
      {clang, "void ZEVUVU::Matrix<double>::grow(const int &, const bool &) [T = "
       "double]",
       "void ZEVUVU::Matrix<T>::grow(const int&, const bool&) [with T = double]"},
      {clang, "Matrix<T> &ZEVUVU::Matrix<double>::operator*=(const Matrix<T> &) "
       "[T = double]",
       "ZEVUVU::Matrix<T>& ZEVUVU::Matrix<T>::operator*=(const "
       "ZEVUVU::Matrix<T>&) [with T = double]"},
      {clang, "T &ZEVUVU::Matrix<double>::operator[](const int &) [T = double]",
       "T& ZEVUVU::Matrix<T>::operator[](const int&) [with T = double]"},
      {clang, "T ZEVUVU::Matrix<int>::get() const [T = int]",
       "T ZEVUVU::Matrix<T>::get() const [with T = int]"},
      {clang, "ZEVUVU::Matrix<double>::Matrix(const int &, const T *, "
       "ZEVUVU::IN_TYPE) [T = double]",
       "ZEVUVU::Matrix<T>::Matrix(const int&, const T*, ZEVUVU::IN_TYPE) [with "
       "T = double]"},
      // A member template of a class template: Clang lists the class's
      // binding first, the report the member's.
      {clang, "ZEVUVU::Matrix<bool>::Matrix(const Matrix<S> &) [T = bool, S = "
       "double]",
       "ZEVUVU::Matrix<T>::Matrix(const ZEVUVU::Matrix<S>&) [with S = double, "
       "T = bool]"},
      // A scope whose arguments are no binding's values stays.
      {clang, "void ZEVUVU::Matrix<double>::f(const T &) [T = int]",
       "void ZEVUVU::Matrix<double>::f(const T&) [with T = int]"},
      // Integer type names, the anonymous namespace, function templates of
      // two parameters.
      {clang, "int ZEVUVU::CheckSeed(const unsigned long *)",
       "int ZEVUVU::CheckSeed(const long unsigned int*)"},
      {clang, "long double ZEVUVU::h(long, short, unsigned short, long long, "
       "unsigned long long, unsigned int, const char *const)",
       "long double ZEVUVU::h(long int, short int, short unsigned int, long long "
       "int, long long unsigned int, unsigned int, const char* const)"},
      {clang, "T (anonymous namespace)::raising_template(const T &) [T = double]",
       "T {anonymous}::raising_template(const T&) [with T = double]"},
      {clang, "T ZEVUVU::two(const Matrix<S> &, T *) [T = double, S = int]",
       "T ZEVUVU::two(const ZEVUVU::Matrix<S>&, T*) [with T = double, S = int]"},
      {clang, "", ""},
  };
  // The style is passed explicitly, so both sets of rows are checked whichever compiler builds the
  // test. The trace prints the raw signature, which identifies the failing row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compiler);
    EXPECT_EQ(c.report, report_signature(c.compiler, c.style));
  }
}

}  // namespace
