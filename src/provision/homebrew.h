#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"
#include "provision/terminal_runner.h"

// Homebrew itself, and the script that installs a formula with it.
namespace orvane {

// The bash that ends a body whose installation succeeded: its result line,
// after a word that the errors above it came from sources that were skipped
// when `afterSkippedSources`. No trailing newline.
std::string successLines(bool afterSkippedSources);

// The bash line that ends a body when no source worked: its notices and
// status 1. Ends with a newline.
std::string allSourcesFailedLine();

// The labels of one tool in the formula script's notices.
struct FormulaTexts {
  std::string_view tool;     // "Python", "Node.js", "pipx"
  std::string_view formula;  // inserted unquoted into the install line
};

// The bash script that installs a formula with `brew` from the official
// source, then from each mirror site, each attempt setting or clearing the
// Homebrew mirror variables itself; status 0 after the first success, 1
// when every source failed, each after its result line.
std::string formulaScript(const std::string& brew, const FormulaTexts& texts);

// The body that installs Homebrew with its official installer, asking for
// the administrator password first, and with the mirror sites' copies when
// that fails; status 0 when an installer succeeded, else 1 after a line that
// says whether no installer could be fetched or one failed. No trailing
// newline.
std::string homebrewInstallBody();

// Makes sure `brew` exists (findBrew). When it is missing, runs
// homebrewInstallBody through `runner` (kind "homebrew", 900 s, with
// `onProgress` told both the countdown and the runner's notices) and looks
// again: "Homebrew 安装未完成或失败，请查看 Terminal 窗口输出后重试" when it is
// still missing. Runner errors are returned unchanged.
Status ensureHomebrewInteractive(TerminalRunner& runner, const ProgressSink& onProgress);

}  // namespace orvane
