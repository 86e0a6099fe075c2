#include "text/quote.h"

#include <algorithm>

#include "text/unicode.h"

namespace orvane {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, char32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

void appendByteEscape(std::string& out, unsigned char b) {
  out += "\\x";
  appendHex(out, b, 2);
}

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool needsBackslashInDoubleQuotes(char c) { return c == '"' || c == '\\' || c == '$' || c == '`'; }

// `s` (ASCII, no NUL) with a backslash before each character that is
// special inside bash double quotes.
void appendEscapedAscii(std::string& out, std::string_view s) {
  for (char c : s) {
    if (needsBackslashInDoubleQuotes(c)) out += '\\';
    out += c;
  }
}

// `s` (no NUL) between single quotes; a single quote inside is written as
// '\'' (close, escaped quote, open). Between single quotes bash gives no
// byte a meaning but the closing quote, and 0x27 is never the second byte
// of a character in any locale. GB18030 has four-byte characters that
// begin with a non-ASCII byte and an ASCII digit, and bash takes the byte
// after such a pair into the character even when it is a quote; so a digit
// that follows a non-ASCII byte gets an empty '' pair in front of it.
void appendSingleQuoted(std::string& out, std::string_view s) {
  out += '\'';
  unsigned char previous = 0;
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      if (previous >= 0x80 && c >= '0' && c <= '9') out += "''";
      out += c;
    }
    previous = static_cast<unsigned char>(c);
  }
  out += '\'';
}

bool isAsciiControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string withoutNul(std::string_view s) {
  std::string out(s);
  std::erase(out, '\0');
  return out;
}

}  // namespace

std::string quoteGo(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    DecodedRune d = decodeRune(s, i);
    if (!d.valid) {
      appendByteEscape(out, static_cast<unsigned char>(s[i]));
      i += 1;
      continue;
    }
    char32_t r = d.rune;
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (isPrintable(r)) {
      out.append(s.substr(i, d.size));
    } else {
      switch (r) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (r < ' ' || r == 0x7F) {
            appendByteEscape(out, static_cast<unsigned char>(r));
          } else if (r < 0x10000) {
            out += "\\u";
            appendHex(out, r, 4);
          } else {
            out += "\\U";
            appendHex(out, r, 8);
          }
      }
    }
    i += d.size;
  }
  out += '"';
  return out;
}

std::string escapeDoubleQuoted(std::string_view text) {
  const std::string s = withoutNul(text);
  std::string out;
  out.reserve(s.size() + 2);
  if (!isAscii(s)) {
    // Out of the caller's double quotes, through a single-quoted stretch,
    // and back in.
    out += '"';
    appendSingleQuoted(out, s);
    out += '"';
    return out;
  }
  // The caller's text may end in a byte that begins a double-byte
  // character, which would take an escape at the start into it, or a digit
  // and the byte after it (GB18030); an empty "" pair keeps them apart.
  if (!s.empty() && (needsBackslashInDoubleQuotes(s.front()) || (s.front() >= '0' && s.front() <= '9'))) {
    out += "\"\"";
  }
  appendEscapedAscii(out, s);
  return out;
}

std::string quoteShell(std::string_view text) {
  const std::string s = withoutNul(text);
  std::string out;
  out.reserve(s.size() + 2);

  if (!isAscii(s)) {
    // Single-quoted stretches, with control characters between them in
    // $'...' with ASCII escapes, so that no backslash or quote ever follows
    // a non-ASCII byte where bash would read it as part of a character.
    std::size_t i = 0;
    while (i < s.size()) {
      std::size_t j = i;
      if (isAsciiControl(static_cast<unsigned char>(s[i]))) {
        while (j < s.size() && isAsciiControl(static_cast<unsigned char>(s[j]))) ++j;
        out += "$'";
        for (std::size_t k = i; k < j; ++k) appendByteEscape(out, static_cast<unsigned char>(s[k]));
        out += '\'';
      } else {
        while (j < s.size() && !isAsciiControl(static_cast<unsigned char>(s[j]))) ++j;
        appendSingleQuoted(out, std::string_view(s).substr(i, j - i));
      }
      i = j;
    }
    return out;
  }

  const bool plain = std::none_of(s.begin(), s.end(),
                                  [](char c) { return isAsciiControl(static_cast<unsigned char>(c)) || c == '!'; });
  if (plain) {
    out += '"';
    appendEscapedAscii(out, s);
    out += '"';
    return out;
  }

  out += "$'";
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (isAsciiControl(b) || c == '!') {
      appendByteEscape(out, b);
    } else {
      if (c == '\'' || c == '\\') out += '\\';
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string quoteSingle(std::string_view text) {
  std::string out;
  appendSingleQuoted(out, withoutNul(text));
  return out;
}

}  // namespace orvane
