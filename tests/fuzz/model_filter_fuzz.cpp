// filterAndSortModels on arbitrary lists (the input split at line feeds):
// no crash or undefined behaviour; the argument is left as it was; the
// result is a permutation of the kept ids, where an id is kept or dropped
// with all its copies; ids equal once lower-cased keep their input order;
// and filtering the result again gives it back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "modelservice/model_filter.h"
#include "text/unicode.h"

using namespace orvane;

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "oracle: %s\n", what);
  std::abort();
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

// The ids of `list` grouped by their lower-cased form, each group in the
// order of `list`.
std::map<std::string, std::vector<std::string>> byLowered(const std::vector<std::string>& list) {
  std::map<std::string, std::vector<std::string>> groups;
  for (const auto& id : list) groups[toLowerUtf8(id)].push_back(id);
  return groups;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> ids = splitLines({reinterpret_cast<const char*>(data), size});
  const std::vector<std::string> copy = ids;
  const std::vector<std::string> result = filterAndSortModels(ids);
  if (ids != copy) fail("the argument changed");

  std::map<std::string, int> in, out;
  for (const auto& id : ids) ++in[id];
  for (const auto& id : result) ++out[id];
  std::vector<std::string> kept;
  for (const auto& id : ids) {
    if (out.contains(id)) kept.push_back(id);
  }
  for (const auto& [id, n] : out) {
    if (in[id] != n) fail("an id was kept with more or fewer copies than it had");
  }
  if (kept.size() != result.size()) fail("the result is not a permutation of the kept ids");

  // The stable sort keeps ids that compare equal in input order.
  if (byLowered(kept) != byLowered(result)) fail("ids equal once lower-cased changed their order");

  if (filterAndSortModels(result) != result) fail("filtering the result again changed it");
  return 0;
}
