#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "error.h"
#include "platform/system_proxy.h"
#include "provision/terminal_runner.h"

// Installation bodies run in a new window of the Terminal application, and
// followed from outside through the files of a step directory.
namespace orvane {

// The run.sh that wraps `body`: it records its shell's process id in
// `pidPath`, names the folder of `donePath` (the step directory) in the
// shell variable step_dir for the body's own files, exports `proxy` for the
// body's tools (a Terminal window does not inherit the wizard's
// environment) unless the window's shell has proxy variables of its own, shows the body's merged output and copies it
// to `logPath`, writes the body's exit status to `donePath`, and ends with a closing notice. Paths and values are
// quoted for bash.
std::string terminalWrapperScript(std::string_view body, const std::string& logPath, const std::string& donePath,
                                  const std::string& pidPath, const ProxySettings& proxy = {});

// Runs `body` as TerminalRunner::run promises: wrapped by
// terminalWrapperScript in a new step directory orvane-setup-step<N> (0700)
// of the temporary directory, opened with `open -a Terminal` (found along
// PATH, never waited for), and followed until the script writes `done` or
// `timeout` passes on the monotonic clock. The step also ends, with an error,
// as soon as the script's shell has ended without `done` (its window was
// closed). When an earlier run's window of the same `kind` is still at work,
// no second window is opened: `onNotice` is told so and that window's end
// counts as this step's. Step directories are never removed.
Status runInteractiveTerminalScript(std::string_view kind, std::string_view body, std::chrono::milliseconds timeout,
                                    const ProgressSink& onProgress, const ProgressSink& onNotice,
                                    const ProxySettings& proxy);

// The wizard's runner: runInteractiveTerminalScript with the system proxy
// that the wizard read at start.
class TerminalWindowRunner final : public TerminalRunner {
 public:
  explicit TerminalWindowRunner(ProxySettings proxy) : proxy_(std::move(proxy)) {}

  Status run(std::string_view kind, std::string_view body, std::chrono::milliseconds timeout,
             const ProgressSink& onProgress, const ProgressSink& onNotice) override {
    return runInteractiveTerminalScript(kind, body, timeout, onProgress, onNotice, proxy_);
  }

 private:
  ProxySettings proxy_;
};

}  // namespace orvane
