#include "provision/terminal.h"

#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/quote.h"

namespace orvane {
namespace {

constexpr auto kPollInterval = std::chrono::seconds(2);

}  // namespace

std::string terminalWrapperScript(std::string_view body, const std::string& logPath, const std::string& donePath) {
  std::string script = "#!/bin/bash\n(\n";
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

  Status written = writeFile(scriptPath, terminalWrapperScript(body, logPath, donePath), 0755, Permissions::exact);
  if (!written.ok()) return wrapError("写入脚本失败: %w", written.error());

  Status opened = startDetached(Command{.program = "open", .args = {"-a", "Terminal", scriptPath}});
  if (!opened.ok()) return wrapError("无法打开 Terminal 执行: %w", opened.error());

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
    if (fileExists(donePath)) return {};
    if (onProgress) {
      const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - now).count();
      onProgress("请查看弹出的 Terminal 窗口了解实时进度（超时前约剩 " + std::to_string(left) + " 秒）...");
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return Error("等待超时，请查看 Terminal 窗口输出后重试");
}

}  // namespace orvane
