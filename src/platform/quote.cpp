#include "platform/quote.h"

#include "platform/unicode.h"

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

// Appends `s` with `"`, `\`, `$` and the backtick escaped by a backslash.
void appendDoubleQuotedEscape(std::string& out, std::string_view s) {
  for (char c : s) {
    if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
    out += c;
  }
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

std::string escapeDoubleQuoted(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  appendDoubleQuotedEscape(out, s);
  return out;
}

std::string quoteShell(std::string_view s) {
  bool plain = true;
  for (std::size_t i = 0; i < s.size() && plain;) {
    DecodedRune d = decodeRune(s, i);
    plain = d.valid && isPrintable(d.rune) && d.rune != '!';
    i += d.size;
  }

  if (plain) {
    std::string out = "\"";
    appendDoubleQuotedEscape(out, s);
    out += '"';
    return out;
  }

  std::string out = "$'";
  for (std::size_t i = 0; i < s.size();) {
    DecodedRune d = decodeRune(s, i);
    if (d.valid && isPrintable(d.rune) && d.rune != '!') {
      if (d.rune == '\'' || d.rune == '\\') out += '\\';
      out.append(s.substr(i, d.size));
    } else {
      for (std::size_t k = 0; k < d.size; ++k) appendByteEscape(out, static_cast<unsigned char>(s[i + k]));
    }
    i += d.size;
  }
  out += '\'';
  return out;
}

}  // namespace orvane
