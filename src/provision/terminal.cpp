#include "provision/terminal.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/quote.h"

namespace orvane {
namespace {

// `done` is looked for this often, so a finished step is noticed at once;
// the countdown is told every 2 seconds.
constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr auto kCountdownInterval = std::chrono::seconds(2);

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

// True once the script's shell, whose id the script wrote to `pidPath`, has
// ended. False while it runs, and while the file is missing or not yet
// written whole (it ends with a line feed). A shell of another user
// (EPERM) still counts as running.
bool scriptShellEnded(const std::string& pidPath) {
  std::ifstream in(pidPath);
  std::string text;
  if (!std::getline(in, text) || in.eof()) return false;
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const pid_t pid = static_cast<pid_t>(std::stol(text));
  if (pid <= 1) return false;
  return !processExists(pid);
}

}  // namespace

std::string terminalWrapperScript(std::string_view body, const std::string& logPath, const std::string& donePath,
                                  const std::string& pidPath, const ProxySettings& proxy) {
  std::string script = "#!/bin/bash\n";
  // The wizard watches this shell: when it ends without `done`, the window
  // was closed before the body finished.
  script += "echo \"$$\" > " + quoteShell(pidPath) + "\n";
  script += proxyExports(proxy);
  script += "(\n";
  script += body;
  script += "\n) 2>&1 | tee " + quoteShell(logPath) + "\n";
  script += "echo \"${PIPESTATUS[0]}\" > " + quoteShell(donePath) + "\n";
  script += "echo \"\"\n";
  script += "echo \"本步骤已结束，本窗口可以关闭。\"\n";
  return script;
}

Status runInteractiveTerminalScript(std::string_view body, std::chrono::milliseconds timeout,
                                    const ProgressSink& onProgress) {
  auto dir = makeUniqueDir(tempDir(), "orvane-setup-step", 0700);
  if (!dir.ok()) return wrapError("创建临时目录失败: %w", dir.error());
  const std::string donePath = joinPath({*dir, "done"});
  const std::string logPath = joinPath({*dir, "install.log"});
  const std::string scriptPath = joinPath({*dir, "run.sh"});
  const std::string pidPath = joinPath({*dir, "pid"});

  Status written = writeFile(scriptPath, terminalWrapperScript(body, logPath, donePath, pidPath, systemProxy()), 0755,
                             Permissions::exact);
  if (!written.ok()) return wrapError("写入脚本失败: %w", written.error());

  Status opened = startDetached(Command{.program = "open", .args = {"-a", "Terminal", scriptPath}});
  if (!opened.ok()) return wrapError("无法打开 Terminal 执行: %w", opened.error());

  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + timeout;
  auto nextCountdown = start;
  for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
    if (fileExists(donePath)) return {};
    if (scriptShellEnded(pidPath)) {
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
  return Error("等待超时，请查看 Terminal 窗口输出后重试");
}

}  // namespace orvane
