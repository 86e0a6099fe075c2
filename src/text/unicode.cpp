#include "text/unicode.h"

#include <algorithm>

#include "text/unicode_tables.h"

namespace orvane {

DecodedRune decodeRune(std::string_view s, std::size_t pos) {
  const DecodedRune invalid{kReplacementChar, 1, false};
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1, true};

  std::size_t need;
  char32_t r;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    need = 2, r = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 3, r = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 4, r = b0 & 0x07, min = 0x10000;
  } else {
    return invalid;
  }
  if (pos + need > s.size()) return invalid;
  for (std::size_t i = 1; i < need; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return invalid;
    r = (r << 6) | (b & 0x3F);
  }
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return invalid;
  return {r, need, true};
}

void appendRune(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

namespace {

bool inRanges(const unicode_tables::CodeRange* ranges, std::size_t count, char32_t r) {
  const auto* end = ranges + count;
  const auto* it = std::upper_bound(ranges, end, r,
                                    [](char32_t v, const unicode_tables::CodeRange& range) { return v < range.first; });
  return it != ranges && r <= (it - 1)->last;
}

// `s` without the characters for which `drop` holds at both ends; bytes that
// are not valid UTF-8 are kept.
template <typename Predicate>
std::string_view trimIf(std::string_view s, Predicate drop) {
  std::size_t start = 0;
  while (start < s.size()) {
    DecodedRune d = decodeRune(s, start);
    if (!d.valid || !drop(d.rune)) break;
    start += d.size;
  }
  std::size_t end = s.size();
  while (end > start) {
    // Step back to the start of the last character.
    std::size_t begin = end - 1;
    while (begin > start && end - begin < 4 && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80) --begin;
    DecodedRune d = decodeRune(s, begin);
    if (!d.valid || begin + d.size != end || !drop(d.rune)) break;
    end = begin;
  }
  return s.substr(start, end - start);
}

}  // namespace

bool isPrintable(char32_t r) { return inRanges(unicode_tables::kPrintable, unicode_tables::kPrintableCount, r); }

bool isControl(char32_t r) { return r < 0x20 || (r >= 0x7F && r <= 0x9F); }

bool isFormat(char32_t r) { return r >= 0xAD && inRanges(unicode_tables::kFormat, unicode_tables::kFormatCount, r); }

bool isSpace(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return r >= 0x2000 && r <= 0x200A;
  }
}

char32_t toLowerSimple(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + ('a' - 'A') : r;
  using unicode_tables::kLower;
  using unicode_tables::kLowerCount;
  const auto* end = kLower + kLowerCount;
  const auto* it =
      std::lower_bound(kLower, end, r, [](const unicode_tables::CodePair& p, char32_t v) { return p.from < v; });
  return (it != end && it->from == r) ? it->to : r;
}

std::string toLowerUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    DecodedRune d = decodeRune(s, i);
    appendRune(out, toLowerSimple(d.rune));
    i += d.size;
  }
  return out;
}

std::string_view trimSpace(std::string_view s) { return trimIf(s, isSpace); }

std::string_view trimSpaceAndFormat(std::string_view s) {
  return trimIf(s, [](char32_t r) { return isSpace(r) || isFormat(r); });
}

std::string toValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    DecodedRune d = decodeRune(s, i);
    if (d.valid) {
      out.append(s.substr(i, d.size));
    } else {
      appendRune(out, kReplacementChar);
    }
    i += d.size;
  }
  return out;
}

bool isValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    DecodedRune d = decodeRune(s, i);
    if (!d.valid) return false;
    i += d.size;
  }
  return true;
}

}  // namespace orvane
