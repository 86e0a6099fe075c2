#pragma once

#include <string>
#include <string_view>

#include "error.h"
#include "provision/terminal_runner.h"

// Homebrew itself, and the script that installs a formula with it.
namespace orvane {

// The labels of one tool in the formula script's notices.
struct FormulaTexts {
  std::string_view tool;     // "Python", "Node.js", "pipx"
  std::string_view formula;  // inserted unquoted into the install line
};

// The bash script that installs a formula with `brew` from the official
// source, then from each mirror site (sourceLoop: those that do not answer
// the probe last), each attempt setting or clearing the Homebrew mirror
// variables itself and bounded by bound_homebrew; status 0 after the first
// success, 1 when every source failed, each after its result line.
std::string formulaScript(const std::string& brew, const FormulaTexts& texts);

// The body that installs Homebrew with its official installer, asking for
// the administrator password first, and with the mirror sites' copies when
// that fails (sourceLoop: those whose installer or Git remote does not
// answer the probe last). Every attempt is bounded by bound_homebrew and
// git's low-speed limit. Status 0 when an installer succeeded, else 1 after
// a line that says whether no installer could be fetched or one failed. No
// trailing newline.
std::string homebrewInstallBody();

// The line Homebrew's installer asks the user to add to the login shell's
// start-up file for the Homebrew of `brew`: eval "$(BREW shellenv)".
std::string shellenvLine(const std::string& brew);

// Puts the native Homebrew (`brew` in the first Homebrew prefix) on the PATH
// of the user's later shells, as Homebrew's installer asks (and as pipx's
// line is added for a pipx found or installed): shellenvLine
// added once to loginStartupFile, after a comment that says who added it.
// Nothing for another brew (an Intel Homebrew), for a shell without such a
// file, or when the file already has a line, not a comment, that runs that
// brew's shellenv or puts its bin folder on PATH. A failure to write is
// ignored: the wizard finds Homebrew by its prefix anyway.
void ensureHomebrewOnUsersPath(const std::string& brew);

// Makes sure `brew` exists (findBrew). When it is missing, runs
// homebrewInstallBody through `runner` (kind "homebrew", 900 s, with
// `onProgress` told both the countdown and the runner's notices) and looks
// again: "Homebrew 安装未完成或失败，请查看 Terminal 窗口输出后重试" when it is
// still missing. Runner errors are returned unchanged, a time-out with a
// word on the developer tools that may still be installing after it. Then,
// with a brew found in place as after an installation (a run that ended
// while Homebrew's window was still at work finds it the next time),
// ensureHomebrewOnUsersPath.
Status ensureHomebrewInteractive(TerminalRunner& runner, const ProgressSink& onProgress);

}  // namespace orvane
