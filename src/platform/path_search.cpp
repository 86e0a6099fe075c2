#include "platform/path_search.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/files.h"

namespace orvane {

std::string searchPath(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return {};
  const char* value = std::getenv("PATH");
  if (value == nullptr || *value == '\0') return {};
  std::string_view path(value);
  while (true) {
    const std::size_t colon = path.find(':');
    std::string_view element = path.substr(0, colon);
    std::string dir = element.empty() ? "." : std::string(element);
    std::string candidate = dir + "/" + std::string(name);
    if (fileExists(candidate) && access(candidate.c_str(), X_OK) == 0) {
      if (dir.front() != '/') return {};
      return joinPath({dir, name});
    }
    if (colon == std::string_view::npos) return {};
    path.remove_prefix(colon + 1);
  }
}

}  // namespace orvane
