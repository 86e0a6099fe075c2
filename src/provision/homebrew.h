#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"
#include "provision/terminal.h"

// The Homebrew and Node.js installers.
namespace orvane {

// The last line of a Terminal body that installed its tool, and of one that
// found no source that worked; with a line before the first when earlier
// sources failed, so that their errors are not taken for the result.
inline constexpr std::string_view kInstalledLine = "✓ 安装完成";
inline constexpr std::string_view kNoSourceLine = "✗ 安装失败：所有下载源都不可用，请检查网络或代理后重新运行安装程序";
inline constexpr std::string_view kSkippedSourcesNotice = "（上面的报错来自已跳过的下载源，不影响安装结果。）";
// The last line of the Homebrew body when an installer came but none
// succeeded.
inline constexpr std::string_view kInstallerFailedLine =
    "✗ 安装失败：Homebrew 安装程序没有完成，原因见上方的输出，处理后请重新运行安装程序";

// The echo lines that end a successful attempt, the notice of skipped
// sources first when `afterSkippedSources`; no trailing newline.
std::string successLines(bool afterSkippedSources);

// The labels of one tool in the formula script's notices.
struct FormulaTexts {
  std::string_view tool;     // "Python", "Node.js", "pipx"
  std::string_view formula;  // inserted unquoted into the install line
};

// The bash script that installs a formula with `brew`, trying the official
// source and then the two mirror sites, each attempt setting or clearing
// HOMEBREW_BOTTLE_DOMAIN and HOMEBREW_API_DOMAIN itself. It ends with status
// 0 on the first success and 1 when every source failed, each after its
// result line (kInstalledLine, kNoSourceLine). Every line ends with a
// newline; the brew path and the domains are quoted for bash.
std::string formulaScript(const std::string& brew, const FormulaTexts& texts);

// The body that installs Homebrew in Terminal: a notice, the administrator
// password asked for up front (`sudo -v`, after a notice that says what the
// prompt wants, unless sudo still holds it; when it fails, the body prints
// the two usual causes and ends with status 1), NONINTERACTIVE=1, and Homebrew's official installer fetched
// over HTTPS only and run with bash. When that fails (the download or the
// installer), a notice, and then for mirror sites A and B in turn: their
// Homebrew/brew remote, metadata and bottle addresses exported, sudo's
// password renewed (asked again the same way when it has expired), and the installer fetched from the CDN copy and
// run. The first success ends the body with status 0, after
// kInstalledLine; otherwise it ends with status 1 after kNoSourceLine (no
// installer could be fetched) or kInstallerFailedLine. Addresses are quoted
// for bash. No trailing newline.
std::string homebrewInstallBody();

// Makes sure `brew` exists. When findBrew finds nothing, runs the Homebrew
// body in a Terminal window (kind "homebrew", 900 s, the countdown and the
// runner's notice both told to `onProgress`) and looks again: "Homebrew
// 安装未完成或失败，请查看 Terminal 窗口输出后重试" when it is still missing.
// Runner errors are returned unchanged.
Status ensureHomebrewInteractive(const ProgressSink& onProgress);

// Installs the Node.js formula in a Terminal window (kind "node", 600 s,
// with a countdown sink that ignores its text; the runner's notice goes to
// `onNotice`). "未找到 brew" without brew; runner errors unchanged. No error
// does not mean that Node.js is now present; the caller checks.
Status installNode(const ProgressSink& onNotice = {});

}  // namespace orvane
