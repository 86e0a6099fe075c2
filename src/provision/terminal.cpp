#include "provision/terminal.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/process_start.h"
#include "platform/user_environment.h"
#include "text/quote.h"

namespace orvane {
namespace {

// `done` is looked for this often, so a finished step is noticed at once;
// the countdown is told every 2 seconds.
constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr auto kCountdownInterval = std::chrono::seconds(2);
constexpr std::string_view kStepDirPrefix = "orvane-setup-step";

// The error of a step whose window was closed (its script's shell ended)
// before the script wrote `done`.
constexpr std::string_view kWindowClosedMessage =
    "Terminal 窗口在安装完成前被关闭，请重新运行本程序，并保持该窗口打开直到安装结束";

// What a step's dialog says while it waits for the window of an earlier
// run that installs the same thing.
constexpr std::string_view kEarlierStepRunningMessage =
    "上一次的安装仍在 Terminal 窗口中进行，请等它显示「本步骤已结束」后再继续";

// The lines that export `proxy` for the tools of the body, skipped at run
// time when the window's shell already holds a proxy variable (the user's
// own settings win). Bash 3.2 reads them.
std::string proxyExports(const ProxySettings& proxy) {
  std::string lines;
  const auto exportPair = [&](std::string_view lower, std::string_view upper, const std::string& value) {
    if (value.empty()) return;
    const std::string quoted = quoteShell(value);
    lines += "  export " + std::string(lower) + "=" + quoted + " " + std::string(upper) + "=" + quoted + "\n";
  };
  exportPair("http_proxy", "HTTP_PROXY", proxy.http);
  exportPair("https_proxy", "HTTPS_PROXY", proxy.https);
  if (lines.empty()) return {};
  exportPair("no_proxy", "NO_PROXY", proxy.noProxy);
  std::string test;
  for (std::string_view name : kProxyVariables) test += "${" + std::string(name) + "+x}";
  return "if [ -z \"" + test + "\" ]; then\n" + lines + "fi\n";
}

// What the `pid` file of a step directory says of the script's shell.
enum class ShellState {
  // The file is missing or not yet written whole (it ends with a line feed).
  unknown,
  running,
  ended,
};

// A process started up to this long after the pid file was written is still
// taken for the shell that wrote it; Linux tells start times to about a
// second. A later process with the same id is another one.
constexpr auto kStartTimeSlack = std::chrono::seconds(5);

ShellState recordedShell(const std::string& pidPath) {
  const auto content = readFile(pidPath);
  if (!content.ok()) return ShellState::unknown;
  const std::size_t end = content->find('\n');
  if (end == std::string::npos) return ShellState::unknown;
  const std::string text = content->substr(0, end);
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return ShellState::unknown;
  }
  const pid_t pid = static_cast<pid_t>(std::stol(text));
  const auto written = modificationTime(pidPath);
  if (pid <= 1 || !written) return ShellState::unknown;
  const auto started = processStartTime(pid);
  // Where the start time cannot be had, any process with the id counts (a
  // shell of another user too).
  if (!started) return processExists(pid) ? ShellState::running : ShellState::ended;
  return *started > *written + kStartTimeSlack ? ShellState::ended : ShellState::running;
}

// The first line of `path`, or the empty text.
std::string firstLine(const std::string& path) {
  const auto content = readFile(path);
  if (!content.ok()) return {};
  return content->substr(0, content->find('\n'));
}

// The files of an earlier step directory that the runner watches.
struct EarlierStep {
  std::string donePath;
  std::string pidPath;
};

// The step directories of the user's in the temporary directory whose kind
// is `kind`, whose shell still runs and which have no `done`.
std::vector<EarlierStep> runningEarlierSteps(std::string_view kind) {
  std::vector<EarlierStep> steps;
  const std::string tmp = tempDir();
  for (const std::string& name : ownDirectories(tmp, kStepDirPrefix)) {
    const std::string dir = joinPath({tmp, name});
    if (firstLine(joinPath({dir, "kind"})) != kind) continue;
    EarlierStep step{.donePath = joinPath({dir, "done"}), .pidPath = joinPath({dir, "pid"})};
    if (fileExists(step.donePath) || recordedShell(step.pidPath) != ShellState::running) continue;
    steps.push_back(std::move(step));
  }
  return steps;
}

// How the wait for earlier windows ended.
enum class EarlierOutcome { finished, closed, timedOut };

// Waits until each of `steps` has written `done` or its shell has ended, or
// until `deadline`. finished when one of them wrote `done`.
EarlierOutcome waitForEarlierSteps(std::vector<EarlierStep> steps, std::chrono::steady_clock::time_point deadline) {
  bool finished = false;
  while (true) {
    std::erase_if(steps, [&](const EarlierStep& step) {
      // `done` is looked for after the shell: a shell that has ended may
      // have written it just before.
      const bool ended = recordedShell(step.pidPath) == ShellState::ended;
      if (fileExists(step.donePath)) {
        finished = true;
        return true;
      }
      return ended;
    });
    if (steps.empty()) return finished ? EarlierOutcome::finished : EarlierOutcome::closed;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return EarlierOutcome::timedOut;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kPollInterval, deadline - now));
  }
}

}  // namespace

std::string terminalWrapperScript(std::string_view body, const std::string& logPath, const std::string& donePath,
                                  const std::string& pidPath, const ProxySettings& proxy) {
  std::string script = "#!/bin/bash\n";
  // The wizard watches this shell: when it ends without `done`, the window
  // was closed before the body finished.
  script += "echo \"$$\" > " + quoteShell(pidPath) + "\n";
  // The body keeps files of its own beside the runner's.
  script += "step_dir=" + quoteShell(parentPath(donePath)) + "\n";
  script += proxyExports(proxy);
  script += "(\n";
  script += body;
  script += "\n) 2>&1 | tee " + quoteShell(logPath) + "\n";
  script += "echo \"${PIPESTATUS[0]}\" > " + quoteShell(donePath) + "\n";
  script += "echo \"\"\n";
  script += "echo \"本步骤已结束，本窗口可以关闭。\"\n";
  return script;
}

Status runInteractiveTerminalScript(std::string_view kind, std::string_view body, std::chrono::milliseconds timeout,
                                    const ProgressSink& onProgress, const ProgressSink& onNotice,
                                    const ProxySettings& proxy) {
  // A step that timed out goes on in its window; a second window of the
  // same kind would install beside it (two Homebrew installers, or two
  // `brew install`, in one prefix).
  if (std::vector<EarlierStep> earlier = runningEarlierSteps(kind); !earlier.empty()) {
    if (onNotice) onNotice(kEarlierStepRunningMessage);
    switch (waitForEarlierSteps(std::move(earlier), std::chrono::steady_clock::now() + timeout)) {
      case EarlierOutcome::finished: return {};
      case EarlierOutcome::timedOut: return Error(std::string(kTerminalTimedOut));
      case EarlierOutcome::closed: break;
    }
  }

  auto dir = makeUniqueDir(tempDir(), kStepDirPrefix, 0700);
  if (!dir.ok()) return wrapError("创建临时目录失败: %w", dir.error());
  const std::string donePath = joinPath({*dir, "done"});
  const std::string logPath = joinPath({*dir, "install.log"});
  const std::string scriptPath = joinPath({*dir, "run.sh"});
  const std::string pidPath = joinPath({*dir, "pid"});

  Status written =
      writeFile(scriptPath, terminalWrapperScript(body, logPath, donePath, pidPath, proxy), 0755, Permissions::exact);
  if (!written.ok()) return wrapError("写入脚本失败: %w", written.error());
  // Read by later runs only; a step without it is never waited for.
  (void)writeFile(joinPath({*dir, "kind"}), std::string(kind) + "\n", 0600, Permissions::exact);

  Status opened = startDetached(Command{.program = "open", .args = {"-a", "Terminal", scriptPath}});
  if (!opened.ok()) return wrapError("无法打开 Terminal 执行: %w", opened.error());

  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + timeout;
  auto nextCountdown = start;
  for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
    if (fileExists(donePath)) return {};
    if (recordedShell(pidPath) == ShellState::ended) {
      // The shell may have written `done` just before it ended.
      if (fileExists(donePath)) return {};
      return Error(std::string(kWindowClosedMessage));
    }
    if (onProgress && now >= nextCountdown) {
      const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - now).count();
      onProgress("请查看弹出的 Terminal 窗口了解实时进度（超时前约剩 " + std::to_string(left) + " 秒）...");
      while (nextCountdown <= now) nextCountdown += kCountdownInterval;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kPollInterval, deadline - now));
  }
  return Error(std::string(kTerminalTimedOut));
}

}  // namespace orvane
