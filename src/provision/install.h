#pragma once

#include <string>
#include <string_view>

#include "error.h"
#include "provision/terminal_runner.h"

// pipx and the agent package.
namespace orvane {

// "orvane-agent[messaging,cli,pty,mcp,memory,web]".
std::string orvanePackageSpec();

// The bash script that installs orvane-agent with `pipx` on `pythonPath`,
// trying the package indexes in order: status 0 on the first success, 1
// when every index failed, each after its result line (homebrew.h). It pins
// pipx's layout to ~/.local/pipx and ~/.local/bin and its backend to pip,
// and removes an existing environment of the agent first so that the new
// interpreter takes effect. An error only where the template of its pip
// functions is faulty (fillScriptTemplate).
Result<std::string> orvaneInstallScript(const std::string& pipx, const std::string& pythonPath);

// Whether pipx has nothing to add for ~/.local/bin: every start-up file
// that `pipx ensurepath` writes its PATH line to for the user's shell holds
// a line, not a comment, that names the folder (as an absolute path, or
// under $HOME, ${HOME} or ~) and PATH. The shell is the one SHELL names, as
// pipx picks it when no shell started it: for zsh .zshrc and .zprofile (in
// ZDOTDIR when set), for bash .bashrc and .bash_profile (.profile when only
// that one exists), for sh .profile, for fish config.fish, for xonsh
// .xonshrc; for any other, those of bash and sh. Reads files only.
bool pipxPathLinePresent();

// Puts ~/.local/bin on the user's PATH for later shells with `pipx
// ensurepath`, ignoring how that ends, within 30 s: with brewEnv, but with
// ~/.local/bin taken out of PATH (or pipx would take it for present and
// write nothing) and PIPX_BIN_DIR set to it. pipx adds its line only where
// the user's shells lack the folder, so a second call adds nothing. Does
// nothing without pipx, nor when pipxPathLinePresent: then no shell is
// started at all.
void ensurePipxPath();

// Makes sure pipx exists. When findExecutable finds none, installs the
// formula through `runner` (kind "pipx", 300 s, no countdown; the runner's
// notices go to `onNotice`), looks again ("pipx 安装未完成，请重试" when still
// missing) and calls ensurePipxPath. "未找到 brew" without brew; runner
// errors unchanged.
Status ensurePipx(TerminalRunner& runner, const ProgressSink& onNotice = {});

// The error of an agent installation that ended without the agent's
// environment, for instance when every package index failed.
inline constexpr std::string_view kOrvaneInstallIncomplete =
    "安装未完成，原因请查看 Terminal 窗口中的输出，处理后重新运行本程序";

// Installs or reinstalls orvane-agent with pipx on `pythonPath` through
// `runner` (kind "orvane-agent", 600 s, no countdown; the runner's notices
// go to `onNotice`), then looks for the agent's environment
// (pipxVenvPython). "未找到 pipx" without pipx; runner errors unchanged;
// kOrvaneInstallIncomplete when the script ended without the environment.
Status installOrvane(TerminalRunner& runner, const std::string& pythonPath, const ProgressSink& onNotice = {});

}  // namespace orvane
