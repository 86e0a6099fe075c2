#include "provision/macos_version.h"

#include <array>
#include <chrono>

#include "platform/process.h"

namespace orvane {
namespace {

constexpr auto kSwVersTimeout = std::chrono::seconds(10);

// "14.5.1" as {14, 5, 1}; none unless it is one to three dot-separated
// numbers of at most six digits.
std::optional<std::array<int, 3>> parseVersion(std::string_view text) {
  std::array<int, 3> parts{0, 0, 0};
  std::size_t count = 0;
  std::size_t digits = 0;
  for (char c : text) {
    if (c == '.') {
      if (digits == 0 || ++count == parts.size()) return std::nullopt;
      digits = 0;
    } else if (c >= '0' && c <= '9' && digits < 6) {
      parts[count] = parts[count] * 10 + (c - '0');
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  return parts;
}

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::optional<std::string> readMacOSVersion() {
  Environment env;
  for (std::string& entry : currentEnvironment()) {
    if (!entry.starts_with("SYSTEM_VERSION_COMPAT=")) env.push_back(std::move(entry));
  }
  auto run = runCommandWithin(
      Command{
          .program = "sw_vers", .args = {"-productVersion"}, .environment = env, .capture = Capture::standardOutput},
      kSwVersTimeout);
  if (!run.ok() || run->exitStatus != 0) return std::nullopt;
  const std::string_view version = trimmed(run->output);
  if (!parseVersion(version)) return std::nullopt;
  return std::string(version);
}

bool macOSOlderThan(std::string_view version, std::string_view minimum) {
  const auto have = parseVersion(version);
  const auto need = parseVersion(minimum);
  return have && need && *have < *need;
}

}  // namespace orvane
