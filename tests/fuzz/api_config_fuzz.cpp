// readAPIConfig on arbitrary bodies: no crash or undefined behaviour, a
// valid UTF-8 result, and the result the DOM reading of the same body gives.
#include <cstdint>

#include "json_oracle.h"

using namespace orvane;
using namespace orvane::fuzz;

namespace {

// The record by the documented rules, from the tree; nullopt: malformed.
std::optional<std::string> expectedBaseURL(const json& tree) {
  if (tree.is_null()) return std::string();
  if (!tree.is_object()) return std::nullopt;
  const json* url = member(tree, "api_base_url");
  if (url == nullptr || url->is_null()) return std::string();
  if (!url->is_string()) return std::nullopt;
  return url->get<std::string>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const std::optional<apiConfig> config = readAPIConfig(body);
  if (config && startsWithByteOrderMark(body)) fail("a body behind a byte-order mark was read");
  if (config && holdsNul(body)) fail("a body holding a NUL was read");
  if (config && !isValidUtf8(config->APIBaseURL)) fail("base URL is not valid UTF-8");

  if (auto tree = comparableTree(body, {"api_base_url"})) {
    const std::optional<std::string> expected = expectedBaseURL(*tree);
    if (expected.has_value() != config.has_value()) fail("malformed or not, unlike the DOM reading");
    if (expected && *expected != config->APIBaseURL) fail("base URL differs from the DOM reading");
  }
  return 0;
}
