// readModelsResponse on arbitrary bodies: no crash or undefined behaviour,
// valid UTF-8 ids, and the ids the DOM reading of the same body gives.
#include <cstdint>

#include "json_oracle.h"

using namespace orvane;
using namespace orvane::fuzz;

namespace {

using Ids = std::vector<std::string>;

// The ids by the documented rules, from the tree; nullopt: malformed.
std::optional<Ids> expectedIds(const json& tree) {
  if (tree.is_null()) return Ids{};
  if (!tree.is_object()) return std::nullopt;
  const json* data = member(tree, "data");
  if (data == nullptr || data->is_null()) return Ids{};
  if (!data->is_array()) return std::nullopt;
  Ids ids;
  for (const json& element : *data) {
    if (element.is_null()) {
      ids.emplace_back();
      continue;
    }
    if (!element.is_object()) return std::nullopt;
    const json* id = member(element, "id");
    if (id == nullptr || id->is_null()) {
      ids.emplace_back();
    } else if (id->is_string()) {
      ids.push_back(id->get<std::string>());
    } else {
      return std::nullopt;
    }
  }
  return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const std::optional<modelsResponse> response = readModelsResponse(body);
  if (response && startsWithByteOrderMark(body)) fail("a body behind a byte-order mark was read");
  if (response && holdsNul(body)) fail("a body holding a NUL was read");
  Ids ids;
  if (response) {
    for (const auto& m : response->Data) {
      if (!isValidUtf8(m.ID)) fail("id is not valid UTF-8");
      ids.push_back(m.ID);
    }
  }

  if (auto tree = comparableTree(body, {"data", "id"})) {
    const std::optional<Ids> expected = expectedIds(*tree);
    if (expected.has_value() != response.has_value()) fail("malformed or not, unlike the DOM reading");
    if (expected && *expected != ids) fail("ids differ from the DOM reading");
  }
  return 0;
}
