#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/system_proxy.h"

namespace orvane {

// A progress sink: takes the complete new wording of a progress dialog. An
// empty function is a valid sink that reports nothing.
using ProgressSink = std::function<void(std::string_view text)>;

// The error of a step whose Terminal window was closed (its script's shell
// ended) before the script wrote `done`.
inline constexpr std::string_view kWindowClosedMessage =
    "Terminal 窗口在安装完成前被关闭，请重新运行本程序，并保持该窗口打开直到安装结束";

// The error of a step that did not end within its limit. Its window goes
// on, so the user is asked to let it end before running the wizard again.
inline constexpr std::string_view kTimedOutMessage =
    "等待超时，请查看 Terminal 窗口输出后重试\n\n"
    "安装可能仍在该窗口中进行，请等它显示「本步骤已结束」后再重新运行本程序。";

// What a step's dialog says while it waits for the window of an earlier
// run that installs the same thing.
inline constexpr std::string_view kEarlierStepRunningMessage =
    "上一次的安装仍在 Terminal 窗口中进行，请等它显示「本步骤已结束」后再继续";

// The run.sh that wraps `body`: the script first writes its shell's process
// id and a newline to `pidPath`; the body runs in a subshell whose merged
// output is shown and copied to `logPath`; the body's exit status and a
// newline go to `donePath`; then an empty line and the closing notice. The
// paths are quoted for bash.
//
// With a `proxy`, lines between "#!/bin/bash" and "(" export its HTTP and
// HTTPS proxies and its exceptions as http_proxy, https_proxy and no_proxy
// (and their upper-case forms) for curl, Homebrew and pip, unless the
// window's shell already holds one of the proxy variables. A Terminal window
// does not inherit the wizard's environment, so the script itself must say
// them. The SOCKS proxy is not exported: pip cannot use one without an extra
// package and would then fail on every index instead of going direct.
std::string terminalWrapperScript(std::string_view body, const std::string& logPath, const std::string& donePath,
                                  const std::string& pidPath, const ProxySettings& proxy = {});

// Runs `body` (bash lines, without a trailing newline) in a new Terminal
// window through `open -a Terminal run.sh` (open found along PATH, started
// detached), in a fresh step directory orvane-setup-step<N> (mode 0700) in
// the temporary directory, with the system proxy (systemProxy) exported as
// terminalWrapperScript says, and waits until the script writes its marker
// file `done` or `timeout` passes on the monotonic clock. It looks for
// `done` at once and then every 100 ms, and tells `onProgress` the whole
// seconds left at once and then about every 2 seconds. It also watches the
// script's shell through the id the script wrote to `pid` in the step
// directory: once that shell has ended without `done`, the window was
// closed and the step ends with kWindowClosedMessage.
//
// `kind` names what the step installs ("homebrew", a formula, the agent);
// it is kept in the file `kind` of the step directory. When the window of
// an earlier step of the same kind is still at work (its recorded shell
// runs and it has no `done`, as after a time-out), no second window is
// opened: `onNotice` is told kEarlierStepRunningMessage and the runner waits
// for that window instead, within `timeout`, and its `done` ends this step
// as this step's own would. When that window is closed without `done`, the
// step opens its own window after all.
//
// No error means only that the body ended, successfully or not. Errors:
// "创建临时目录失败: %w", "写入脚本失败: %w", "无法打开 Terminal 执行: %w",
// kWindowClosedMessage, kTimedOutMessage. The step directory and its files
// are never removed.
Status runInteractiveTerminalScript(std::string_view kind, std::string_view body, std::chrono::milliseconds timeout,
                                    const ProgressSink& onProgress, const ProgressSink& onNotice = {});

}  // namespace orvane
