// Rewrites a compiler's pretty-function text into the report's signature
// form (see report_signature.h). The text is split into the head (return
// type, qualified name, parameters, qualifiers) and the template bindings;
// each compiler's peculiarities are undone on those parts, then the library's
// types are qualified and the bindings joined again.
//
// What differs, for `template <class T> Matrix<T> cholesky(const Matrix<T>&)`
// and the member `Matrix<T>::grow` at T = double:
//   GCC 12:  ZEVUVU::Matrix<T> ZEVUVU::cholesky(const Matrix<T>&) [with T = double]
//            void ZEVUVU::Matrix<T>::grow(const int&, const bool&) [with T = double]
//   Clang:   Matrix<T> ZEVUVU::cholesky(const Matrix<T> &) [T = double]
//            void ZEVUVU::Matrix<double>::grow(const int &, const bool &) [T = double]
// Clang also writes "(anonymous namespace)" for GCC's "{anonymous}", lists a
// class's bindings before those of its member template, and spells integer
// types in their short form ("unsigned long" for "long unsigned int").
#include "library/report_signature.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ZEVUVU {

namespace {

using size_type = std::string::size_type;

bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_';
}

bool opens(char c) { return c == '(' || c == '<' || c == '['; }
bool closes(char c) { return c == ')' || c == '>' || c == ']'; }

struct binding {
  std::string name;
  std::string value;
};

struct signature_parts {
  std::string head;
  std::vector<binding> bindings;
};

// The pieces of text between top-level occurrences of separator (outside
// any bracket pair).
std::vector<std::string> split_top_level(const std::string& text,
                                         const std::string& separator) {
  std::vector<std::string> pieces;
  int depth = 0;
  size_type start = 0;
  for (size_type i = 0; i < text.size(); ++i) {
    if (opens(text[i])) ++depth;
    if (closes(text[i])) --depth;
    if (depth == 0 && text.compare(i, separator.size(), separator) == 0) {
      pieces.push_back(text.substr(start, i - start));
      start = i + separator.size();
      i = start - 1;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// "T = double" pieces into bindings; false when a piece has no " = ".
bool parse_bindings(const std::vector<std::string>& pieces,
                    std::vector<binding>& bindings) {
  for (const std::string& piece : pieces) {
    const size_type equals = piece.find(" = ");
    if (equals == std::string::npos || equals == 0) return false;
    bindings.push_back({piece.substr(0, equals), piece.substr(equals + 3)});
  }
  return true;
}

// GCC: "head [with S = double; T = bool]".
signature_parts split_gcc(const std::string& text) {
  const size_type with = text.find(" [with ");
  if (with == std::string::npos || text.back() != ']') return {text, {}};
  signature_parts parts{text.substr(0, with), {}};
  const size_type first = with + 7;
  if (!parse_bindings(
          split_top_level(text.substr(first, text.size() - 1 - first), "; "),
          parts.bindings))
    return {text, {}};
  return parts;
}

// Clang: "head [T = bool, S = double]", the list's bracket matched from the
// end so that brackets inside the head ("operator[]") do not count.
signature_parts split_clang(const std::string& text) {
  if (text.empty() || text.back() != ']') return {text, {}};
  int depth = 0;
  size_type open = text.size();
  while (open-- > 0) {
    if (text[open] == ']') ++depth;
    if (text[open] == '[' && --depth == 0) break;
  }
  if (open == std::string::npos || open == 0 || text[open - 1] != ' ')
    return {text, {}};
  signature_parts parts{text.substr(0, open - 1), {}};
  if (!parse_bindings(
          split_top_level(text.substr(open + 1, text.size() - open - 2), ", "),
          parts.bindings))
    return {text, {}};
  return parts;
}

std::string replace_all(std::string text, const std::string& from,
                        const std::string& to) {
  for (size_type at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Clang writes "const double &" and "Matrix<T> &ZEVUVU::f"; GCC attaches the
// declarator to the type: "const double&", "Matrix<T>& ZEVUVU::f".
std::string attach_declarators(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_type i = 0; i < text.size(); ++i) {
    const bool declarator_follows =
        text[i] == ' ' && i + 1 < text.size() &&
        (text[i + 1] == '&' || text[i + 1] == '*') && !out.empty() &&
        (is_word(out.back()) || out.back() == '>');
    if (!declarator_follows) {
      out += text[i];
      continue;
    }
    size_type end = i + 1;
    while (end < text.size() && (text[end] == '&' || text[end] == '*')) ++end;
    out.append(text, i + 1, end - i - 1);
    if (end < text.size() && text[end] != ',' && text[end] != ')' &&
        text[end] != '>' && text[end] != ' ')
      out += ' ';
    i = end - 1;
  }
  return out;
}

// Clang's short integer type names in GCC's spelling, applied to whole runs
// of type keywords so that "long double" and "long unsigned int" stay.
std::string gcc_integer_names(const std::string& text) {
  static const char* const keywords[] = {"unsigned", "signed", "long", "short",
                                         "int",      "char",   "double"};
  static const char* const renames[][2] = {
      {"long", "long int"},
      {"unsigned long", "long unsigned int"},
      {"long long", "long long int"},
      {"unsigned long long", "long long unsigned int"},
      {"short", "short int"},
      {"unsigned short", "short unsigned int"}};
  auto keyword_at = [&](size_type at, size_type& end) {
    if (at > 0 && is_word(text[at - 1])) return false;
    end = at;
    while (end < text.size() && is_word(text[end])) ++end;
    const std::string word = text.substr(at, end - at);
    for (const char* keyword : keywords)
      if (word == keyword) return true;
    return false;
  };
  std::string out;
  size_type i = 0;
  while (i < text.size()) {
    size_type end;
    if (!keyword_at(i, end)) {
      out += text[i++];
      continue;
    }
    // Extend the run over further keywords separated by one blank.
    size_type next_end;
    while (end + 1 < text.size() && text[end] == ' ' &&
           keyword_at(end + 1, next_end))
      end = next_end;
    std::string run = text.substr(i, end - i);
    for (const auto& rename : renames)
      if (run == rename[0]) run = rename[1];
    out += run;
    i = end;
  }
  return out;
}

// Position of the '(' that opens the parameter list: the match of the last
// ')' of the head.
size_type parameter_list_start(const std::string& head) {
  const size_type close = head.rfind(')');
  if (close == std::string::npos) return std::string::npos;
  int depth = 0;
  for (size_type i = close + 1; i-- > 0;) {
    if (head[i] == ')') ++depth;
    if (head[i] == '(' && --depth == 0) return i;
  }
  return std::string::npos;
}

// Clang names a member of a class template with the class's arguments
// ("ZEVUVU::Matrix<double>::grow"), GCC with its parameters
// ("ZEVUVU::Matrix<T>::grow"). Where the enclosing class's arguments are the
// values of consecutive bindings, they become those bindings' names, and
// those bindings move behind the member's own ones as GCC orders them.
void restore_class_parameters(signature_parts& parts) {
  std::string& head = parts.head;
  size_type name_end = parameter_list_start(head);
  if (name_end == std::string::npos || parts.bindings.empty()) return;
  // An operator's symbol may hold '<' or '>': the scope ends before it.
  for (size_type at = head.find("operator"); at < name_end;
       at = head.find("operator", at + 1)) {
    if ((at == 0 || !is_word(head[at - 1])) && !is_word(head[at + 8])) {
      name_end = at;
      break;
    }
  }
  const size_type scope = head.rfind("::", name_end);
  if (scope == std::string::npos || scope == 0 || head[scope - 1] != '>')
    return;
  int depth = 0;
  size_type open = scope;
  while (open-- > 0) {
    if (head[open] == '>') ++depth;
    if (head[open] == '<' && --depth == 0) break;
  }
  if (open == std::string::npos) return;
  const size_type first = open + 1;
  const std::vector<std::string> arguments =
      split_top_level(head.substr(first, scope - 1 - first), ", ");

  std::vector<binding>& bindings = parts.bindings;
  for (std::size_t k = 0; k + arguments.size() <= bindings.size(); ++k) {
    bool match = true;
    for (std::size_t a = 0; a < arguments.size() && match; ++a)
      match = bindings[k + a].value == arguments[a];
    if (!match) continue;
    std::string names;
    for (std::size_t a = 0; a < arguments.size(); ++a)
      names += (a ? ", " : "") + bindings[k + a].name;
    head.replace(first, scope - 1 - first, names);
    std::vector<binding> reordered(bindings.begin(), bindings.begin() + k);
    reordered.insert(reordered.end(), bindings.begin() + k + arguments.size(),
                     bindings.end());
    reordered.insert(reordered.end(), bindings.begin() + k,
                     bindings.begin() + k + arguments.size());
    bindings = reordered;
    return;
  }
}

// Both compilers may print the library's types relative to the function's
// namespace ("const Matrix<T>&"); the report qualifies them in full.
std::string qualify_library_types(const std::string& head) {
  static const char* const library_types[] = {
      "Matrix",           "IN_TYPE",
      "matrix_iterator",  "const_matrix_iterator",
      "row_major_iterator", "const_row_major_iterator",
      "col_major_iterator", "const_col_major_iterator",
      "rng",              "mersenne",
      "lecuyer"};
  std::string out;
  out.reserve(head.size() + 64);
  size_type i = 0;
  while (i < head.size()) {
    if (!is_word(head[i])) {
      out += head[i++];
      continue;
    }
    size_type j = i;
    while (j < head.size() && is_word(head[j])) ++j;
    const std::string word = head.substr(i, j - i);
    const bool qualified = i >= 2 && head[i - 1] == ':' && head[i - 2] == ':';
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
  return out;
}

std::string join(const signature_parts& parts) {
  std::string out = qualify_library_types(parts.head);
  if (parts.bindings.empty()) return out;
  out += " [with ";
  for (std::size_t k = 0; k < parts.bindings.size(); ++k) {
    if (k) out += ", ";
    out += parts.bindings[k].name + " = " + parts.bindings[k].value;
  }
  return out + "]";
}

}  // namespace

std::string report_signature(const char* pretty_function,
                             pretty_function_style style) {
  const std::string text(pretty_function);
  if (style == pretty_function_style::gcc) return join(split_gcc(text));
  signature_parts parts = split_clang(gcc_integer_names(attach_declarators(
      replace_all(text, "(anonymous namespace)", "{anonymous}"))));
  restore_class_parameters(parts);
  return join(parts);
}

}  // namespace ZEVUVU
