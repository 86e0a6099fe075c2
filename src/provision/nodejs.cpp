#include "provision/nodejs.h"

#include <charconv>

#include "platform/process.h"
#include "provision/homebrew.h"
#include "provision/lookup.h"
#include "settings.h"
#include "text/unicode.h"

namespace orvane {
namespace {

constexpr auto kNodeTimeout = std::chrono::seconds(600);

// An optional sign, then one or more ASCII digits and nothing else, within
// the signed 64-bit range.
bool parseInt64(std::string_view s, std::int64_t& out) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return false;
  }
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

SemverMajorMinor parseSemverMajorMinor(std::string_view v) {
  v = trimSpace(v);
  if (!v.empty() && v.front() == 'v') v.remove_prefix(1);
  const std::size_t firstDot = v.find('.');
  if (firstDot == std::string_view::npos) return {};
  std::string_view major = v.substr(0, firstDot);
  std::string_view rest = v.substr(firstDot + 1);
  std::string_view minor = rest.substr(0, rest.find('.'));
  SemverMajorMinor parsed;
  if (!parseInt64(major, parsed.major) || !parseInt64(minor, parsed.minor)) return {};
  parsed.ok = true;
  return parsed;
}

NodeCheck checkNode() {
  const std::string path = findExecutable("node");
  if (path.empty()) return {};
  Command version{.program = path, .args = {"--version"}, .environment = brewEnv(), .capture = Capture::standardOutput};
  auto run = runCommandOk(version);
  if (!run.ok()) return {};
  NodeCheck check{false, std::string(trimSpace(*run))};
  SemverMajorMinor v = parseSemverMajorMinor(check.version);
  if (!v.ok) return check;
  check.installed = v.major > CFG.NodeMinMajor || (v.major == CFG.NodeMinMajor && v.minor >= CFG.NodeMinMinor);
  return check;
}

std::string nodeVersionRequirement() {
  return std::to_string(CFG.NodeMinMajor) + "." + std::to_string(CFG.NodeMinMinor) + "+";
}

Status installNode(TerminalRunner& runner, const ProgressSink& onNotice) {
  const std::string brew = findBrew();
  if (brew.empty()) return Error("未找到 brew");
  // The countdown is not shown: the step's dialog keeps its own wording.
  const ProgressSink ignoreText = [](std::string_view) {};
  return runner.run("node", formulaScript(brew, {.tool = "Node.js", .formula = "node"}), kNodeTimeout, ignoreText,
                    onNotice);
}

}  // namespace orvane
