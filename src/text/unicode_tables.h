#pragma once

#include <cstddef>

// Tables generated from the Unicode character database; see unicode.h for
// the functions that read them.
namespace orvane::unicode_tables {

struct CodeRange {
  char32_t first;
  char32_t last;
};

struct CodePair {
  char32_t from;
  char32_t to;
};

// Printable code points (letters, marks, numbers, punctuation, symbols and
// U+0020), as sorted inclusive ranges.
extern const CodeRange kPrintable[];
extern const std::size_t kPrintableCount;

// Format characters (general category Cf), as sorted inclusive ranges.
extern const CodeRange kFormat[];
extern const std::size_t kFormatCount;

// Simple lower-case mappings, sorted by `from`.
extern const CodePair kLower[];
extern const std::size_t kLowerCount;

}  // namespace orvane::unicode_tables
