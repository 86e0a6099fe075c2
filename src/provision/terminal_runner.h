#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "error.h"

namespace orvane {

// The error of a run that did not end within its limit. Its window goes on,
// so the user is asked to let it end before running the wizard again.
inline constexpr std::string_view kTerminalTimedOut =
    "等待超时，请查看 Terminal 窗口输出后重试\n\n"
    "安装可能仍在该窗口中进行，请等它显示「本步骤已结束」后再重新运行本程序。";

// A progress sink: takes the complete new wording of a progress dialog. An
// empty function is a valid sink that reports nothing.
using ProgressSink = std::function<void(std::string_view text)>;

// Where the installers run their work: a bash body that the user can watch
// and answer (the administrator password, the offer of the developer
// tools), waited for from outside. Every installer is handed one and starts
// nothing of the kind itself; the wizard's is TerminalWindowRunner
// (terminal.h).
class TerminalRunner {
 public:
  virtual ~TerminalRunner() = default;

  // Runs `body` (bash lines, without a trailing newline; the shell variable
  // step_dir names a folder that is the body's for files of its own) as the
  // installation of `kind` (what it installs: "homebrew", a formula, the
  // agent) and blocks until the body has ended or `timeout` has passed. While it waits,
  // `onProgress` is given the time left as the complete wording of the
  // step's dialog, and `onNotice` what the runner waits for instead of
  // running the body (an earlier run's window of the same kind); either may
  // be empty. Success means only that the body ended, successfully or not:
  // a caller that must know looks for its tool again. An error means that
  // the body may not have run to its end.
  virtual Status run(std::string_view kind, std::string_view body, std::chrono::milliseconds timeout,
                     const ProgressSink& onProgress, const ProgressSink& onNotice) = 0;
};

}  // namespace orvane
