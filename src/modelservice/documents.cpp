#include "modelservice/documents.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "text/unicode.h"

namespace orvane {
namespace {

using json = nlohmann::json;

// Reads a document shaped as an object with one member of interest, either
// a string (`elementMember` empty) or a list of objects with one string
// member of interest. Everything else is skipped, and only the shapes listed
// in documents.h make the document malformed.
class ShapeReader final : public nlohmann::json_sax<json> {
 public:
  ShapeReader(std::string_view member, std::string_view elementMember)
      : member_(member), elementMember_(elementMember) {}

  // The member's string (string documents).
  std::string value;
  // The elements' strings (list documents).
  std::vector<std::string> items;

  bool null() override { return scalar(Kind::null, nullptr); }
  bool boolean(bool) override { return scalar(Kind::other, nullptr); }
  bool number_integer(number_integer_t) override { return scalar(Kind::other, nullptr); }
  bool number_unsigned(number_unsigned_t) override { return scalar(Kind::other, nullptr); }
  bool number_float(number_float_t, const string_t&) override { return scalar(Kind::other, nullptr); }
  bool string(string_t& s) override { return scalar(Kind::string, &s); }
  bool binary(binary_t&) override { return scalar(Kind::other, nullptr); }

  bool start_object(std::size_t) override {
    switch (slot()) {
      case Slot::top: frames_.push_back(Frame::root); return true;
      case Slot::skip: frames_.push_back(Frame::skip); return true;
      case Slot::element:
        items.emplace_back();
        frames_.push_back(Frame::element);
        return true;
      case Slot::member:
      case Slot::elementMember: return false;
    }
    return false;
  }

  bool start_array(std::size_t) override {
    switch (slot()) {
      case Slot::skip: frames_.push_back(Frame::skip); return true;
      case Slot::member:
        if (!holdsList()) return false;
        items.clear();
        frames_.push_back(Frame::list);
        return true;
      case Slot::top:
      case Slot::element:
      case Slot::elementMember: return false;
    }
    return false;
  }

  bool key(string_t& k) override {
    if (frames_.back() == Frame::root) keySlot_ = keyMatches(k, member_) ? Slot::member : Slot::skip;
    if (frames_.back() == Frame::element) keySlot_ = keyMatches(k, elementMember_) ? Slot::elementMember : Slot::skip;
    return true;
  }

  bool end_object() override { return pop(); }
  bool end_array() override { return pop(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Kind { null, string, other };
  enum class Frame { root, list, element, skip };
  // What the next value is.
  enum class Slot { top, skip, member, element, elementMember };

  bool holdsList() const { return !elementMember_.empty(); }

  Slot slot() const {
    if (frames_.empty()) return Slot::top;
    switch (frames_.back()) {
      case Frame::list: return Slot::element;
      case Frame::skip: return Slot::skip;
      case Frame::root:
      case Frame::element: break;
    }
    return keySlot_;
  }

  bool pop() {
    frames_.pop_back();
    return true;
  }

  bool scalar(Kind kind, const std::string* s) {
    switch (slot()) {
      case Slot::top: return kind == Kind::null;
      case Slot::skip: return true;
      case Slot::member:
        if (kind == Kind::null) {
          // A null list is an empty one; a null string leaves the value as it was.
          if (holdsList()) items.clear();
          return true;
        }
        if (kind != Kind::string || holdsList()) return false;
        value = *s;
        return true;
      case Slot::element:
        if (kind != Kind::null) return false;
        items.emplace_back();
        return true;
      case Slot::elementMember:
        if (kind == Kind::null) return true;
        if (kind != Kind::string) return false;
        items.back() = *s;
        return true;
    }
    return false;
  }

  std::string_view member_;
  std::string_view elementMember_;
  std::vector<Frame> frames_;
  Slot keySlot_ = Slot::skip;
};

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The code unit of the escape "\uXXXX" at `i`, or -1 when there is none.
long escapedUnit(std::string_view s, std::size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    if (!isHex(s[k])) return -1;
    unit = unit * 16 + (s[k] <= '9' ? s[k] - '0' : (s[k] | 0x20) - 'a' + 10);
  }
  return unit;
}

// Length of the number at the front of `s` as the JSON grammar has it
// (-? (0 | [1-9][0-9]*) (.[0-9]+)? ([eE][+-]?[0-9]+)?), or 0 when `s` does
// not start with one.
std::size_t numberLength(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return 0;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return 0;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return 0;
  }
  return i;
}

bool isNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// `json` (valid UTF-8) rewritten so that nlohmann's parser, stricter than
// the JSON standard in two places, reads every well-formed document:
// - an escaped surrogate without its partner ("\ud83d" of an emoji cut in
//   two) becomes "\ufffd", so the string holds U+FFFD in its place;
// - every well-formed number becomes 0: numbers are never read as values
//   here, and the parser refuses one beyond the range of a double (1e400).
// Everything else is copied as it stands, so what is not JSON stays so.
std::string withoutParserLimits(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  bool inString = false;
  for (std::size_t i = 0; i < json.size();) {
    const char c = json[i];
    if (!inString) {
      if (c == '"') inString = true;
      if (c == '-' || (c >= '0' && c <= '9')) {
        std::size_t run = i;
        while (run < json.size() && isNumberChar(json[run])) ++run;
        // A run that is not exactly one number is left for the parser to refuse.
        if (numberLength(json.substr(i, run - i)) == run - i) {
          out += '0';
          i = run;
          continue;
        }
        out.append(json.substr(i, run - i));
        i = run;
        continue;
      }
      out += c;
      ++i;
      continue;
    }
    if (c == '"') {
      inString = false;
    } else if (c == '\\') {
      const long unit = escapedUnit(json, i);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        const long next = escapedUnit(json, i + 6);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          out.append(json.substr(i, 12));
          i += 12;
        } else {
          out += "\\ufffd";
          i += 6;
        }
        continue;
      }
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        out += "\\ufffd";
        i += 6;
        continue;
      }
      // Any other escape, "\"" included, is copied whole.
      out.append(json.substr(i, std::min<std::size_t>(2, json.size() - i)));
      i += 2;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

bool readShape(std::string_view body, ShapeReader& reader) {
  // A byte-order mark is no part of a JSON text; the parser would pass over it.
  if (body.starts_with("\xEF\xBB\xBF")) return false;
  // Nor is a NUL, which may stand neither in a string nor between tokens;
  // the parser would take it for the end of the text and pass over the rest.
  if (body.find('\0') != std::string_view::npos) return false;
  std::string text = isValidUtf8(body) ? withoutParserLimits(body) : withoutParserLimits(toValidUtf8(body));
  return json::sax_parse(text.begin(), text.end(), &reader);
}

// Whether `r` is `c` (lower-case ASCII) under simple case folding.
bool foldsTo(char32_t r, char c) {
  if (r == static_cast<unsigned char>(c)) return true;
  if (c >= 'a' && c <= 'z' && r == static_cast<char32_t>(c - 'a' + 'A')) return true;
  return (c == 's' && r == 0x017F) || (c == 'k' && r == 0x212A);
}

}  // namespace

bool keyMatches(std::string_view key, std::string_view name) {
  std::size_t i = 0;
  for (char c : name) {
    if (i >= key.size()) return false;
    DecodedRune d = decodeRune(key, i);
    if (!d.valid || !foldsTo(d.rune, c)) return false;
    i += d.size;
  }
  return i == key.size();
}

std::optional<apiConfig> readAPIConfig(std::string_view body) {
  ShapeReader reader("api_base_url", "");
  if (!readShape(body, reader)) return std::nullopt;
  return apiConfig{std::move(reader.value)};
}

std::optional<modelsResponse> readModelsResponse(std::string_view body) {
  ShapeReader reader("data", "id");
  if (!readShape(body, reader)) return std::nullopt;
  modelsResponse response;
  response.Data.reserve(reader.items.size());
  for (auto& id : reader.items) response.Data.push_back({std::move(id)});
  return response;
}

}  // namespace orvane
