#pragma once

// What the JSON fuzz targets compare the readers with: the same body read
// by nlohmann's DOM parser, and the record derived from that tree by the
// readers' documented rules. The tree keeps only the last of two equal keys
// and tells nothing of their order, so bodies in which one object holds two
// keys that fold to the member of interest are left out of the comparison
// (the readers' own rule for them is covered by the unit tests).

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "modelservice/documents.h"
#include "text/unicode.h"

namespace orvane::fuzz {

using json = nlohmann::json;

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "oracle: %s\n", what);
  std::abort();
}

// True when some object of the body holds two keys that both fold to one of
// `names`.
class FoldedDuplicates final : public nlohmann::json_sax<json> {
 public:
  explicit FoldedDuplicates(std::vector<std::string_view> names) : names_(std::move(names)) {}
  bool found = false;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    counts_.emplace_back(names_.size(), 0);
    return true;
  }
  bool end_object() override {
    counts_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool key(string_t& k) override {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (keyMatches(k, names_[i]) && ++counts_.back()[i] > 1) found = true;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  std::vector<std::string_view> names_;
  std::vector<std::vector<int>> counts_;
};

// The one member of `object` whose key folds to `name`, or nullptr.
inline const json* member(const json& object, std::string_view name) {
  const json* found = nullptr;
  for (const auto& [key, value] : object.items()) {
    if (keyMatches(key, name)) found = &value;
  }
  return found;
}

// True when `body` begins with a UTF-8 byte-order mark, which is no part of
// a JSON text: the readers refuse such a body, while the DOM parser passes
// over the mark.
inline bool startsWithByteOrderMark(std::string_view body) { return body.starts_with("\xEF\xBB\xBF"); }

// True when `body` holds a NUL, which no JSON text holds: the readers refuse
// such a body, while the DOM parser takes a NUL for the end of its input.
inline bool holdsNul(std::string_view body) { return body.find('\0') != std::string_view::npos; }

// The tree of `body` (invalid UTF-8 repaired first), or nullopt when the
// DOM parser refuses it (it also refuses lone surrogate escapes and numbers
// beyond a double, which the readers take), when it begins with a
// byte-order mark or holds a NUL, or when it holds folded duplicates of
// `names`.
inline std::optional<json> comparableTree(std::string_view body, std::vector<std::string_view> names) {
  if (startsWithByteOrderMark(body) || holdsNul(body)) return std::nullopt;
  const std::string text = toValidUtf8(body);
  if (!json::accept(text)) return std::nullopt;
  FoldedDuplicates duplicates(std::move(names));
  json::sax_parse(text, &duplicates);
  if (duplicates.found) return std::nullopt;
  return json::parse(text);
}

}  // namespace orvane::fuzz
