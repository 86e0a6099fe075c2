#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 and the few Unicode properties the wizard needs.
namespace orvane {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// One decoded character: `rune` is kReplacementChar and `size` 1 for a byte
// that does not start a valid UTF-8 sequence (overlong forms, surrogates and
// values past U+10FFFF are invalid).
struct DecodedRune {
  char32_t rune;
  std::size_t size;
  bool valid;
};

// Decodes the character that starts at `pos` (which must be < s.size()).
DecodedRune decodeRune(std::string_view s, std::size_t pos);

// Appends the UTF-8 form of `r` to `out`.
void appendRune(std::string& out, char32_t r);

// True for letters, marks, numbers, punctuation, symbols and U+0020.
bool isPrintable(char32_t r);

// True for every character Unicode counts as white space: blanks, tabs, line
// breaks, U+0085, no-break and ideographic spaces and the like.
bool isSpace(char32_t r);

// True for the control characters (general category Cc): C0, DEL and C1.
bool isControl(char32_t r);

// True for the format characters (general category Cf), which take no room
// of their own: zero-width spaces and joiners (U+200B-U+200D, U+2060), the
// byte-order mark U+FEFF, the soft hyphen, bidirectional controls and the
// like.
bool isFormat(char32_t r);

// The simple lower-case form of `r` (A-Z to a-z and likewise in other scripts).
char32_t toLowerSimple(char32_t r);

// `s` with every byte that does not start a valid UTF-8 sequence replaced by
// U+FFFD; valid text comes out unchanged.
std::string toValidUtf8(std::string_view s);

// True when all of `s` is valid UTF-8.
bool isValidUtf8(std::string_view s);

// `s` with every character mapped by toLowerSimple; a byte that is not valid
// UTF-8 becomes U+FFFD.
std::string toLowerUtf8(std::string_view s);

// `s` without the white space (isSpace) at both ends.
std::string_view trimSpace(std::string_view s);

// `s` without white space or format characters (isSpace, isFormat) at both
// ends, as a text copied from a web page often carries them.
std::string_view trimSpaceAndFormat(std::string_view s);

}  // namespace orvane
