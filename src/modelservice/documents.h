#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The two JSON documents of the model service, read into records. Key names
// match without regard to letter case (Unicode simple folding: "DATA",
// "Data" and "data" are one key); members of other names are skipped
// whatever they hold. When a key occurs twice the later one counts, except
// that a later null leaves a string member as the earlier one set it (a
// null "data" still empties the list). Bytes that are not valid UTF-8, and
// escaped surrogates without their partner, are read as U+FFFD. Numbers are
// checked for their form only, whatever their size. A byte-order mark in
// front, a NUL anywhere, or anything but JSON white space after the value
// makes the body malformed (RFC 8259). Bodies of any size and depth are read
// without recursion.
namespace orvane {

// The remote configuration document api.json.
struct apiConfig {
  // From "api_base_url"; empty when the member is missing, null with no
  // string under that key before it, or the document is null.
  std::string APIBaseURL;
};

// The record of the document, or nullopt when it is malformed: not exactly
// one JSON value, a top level that is neither an object nor null, or an
// "api_base_url" that is neither a string nor null.
std::optional<apiConfig> readAPIConfig(std::string_view body);

// The answer of GET /v1/models.
struct modelsResponse {
  struct model {
    // From "id"; empty for a null element or one without a string id (a
    // null after a string id keeps that string).
    std::string ID;
  };
  // From "data", in document order; empty when it is missing or null.
  std::vector<model> Data;
};

// The record of the answer, or nullopt when it is malformed: not exactly one
// JSON value, a top level that is neither an object nor null, a "data" that
// is neither an array nor null, an element that is neither an object nor
// null, or an "id" that is neither a string nor null.
std::optional<modelsResponse> readModelsResponse(std::string_view body);

// True when `key` equals the lower-case ASCII `name` under Unicode simple
// case folding ("ID", "Id" and "id" for "id"; U+017F for "s", U+212A for "k").
bool keyMatches(std::string_view key, std::string_view name);

}  // namespace orvane
