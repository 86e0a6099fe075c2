#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error.h"
#include "provision/terminal_runner.h"

// Node.js: the version check and the installer.
namespace orvane {

struct SemverMajorMinor {
  std::int64_t major = 0;
  std::int64_t minor = 0;
  bool ok = false;
};

// Reads "v23.1.0" and the like: trimmed, one leading lower-case v dropped,
// the first two dot-separated pieces read as signed decimal integers.
SemverMajorMinor parseSemverMajorMinor(std::string_view v);

struct NodeCheck {
  bool installed = false;  // a Node.js of at least the required version runs
  std::string version;     // trimmed output of `node --version`; empty when none ran
};

// Runs `node --version` with brewEnv() and judges it against the minimum.
NodeCheck checkNode();

// "23.0+": the requirement as the dialogs show it.
std::string nodeVersionRequirement();

// Installs the Node.js formula through `runner` (kind "node", 600 s, no
// countdown: the step's dialog keeps its own wording; the runner's notices
// go to `onNotice`). "未找到 brew" without brew; runner errors unchanged. No
// error does not mean that Node.js is now present: the caller checks.
Status installNode(TerminalRunner& runner, const ProgressSink& onNotice = {});

}  // namespace orvane
