#include "desktop/autostart.h"

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "desktop/configwriter.h"
#include "desktop/plist_text.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/user_environment.h"
#include "settings.h"
#include "text/quote.h"

namespace orvane {
namespace {

constexpr int kBootstrapAttempts = 10;
constexpr auto kBootstrapRetryDelay = std::chrono::seconds(1);

// bash -lc takes its argument as a command text, not as a file name. A path
// made only of these characters reads back as itself and goes in bare, as
// it always did; any other path (a space, a quote, `$` in a home folder's
// name) is quoted for bash so that the job still runs the script.
bool isBareWord(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::string_view("/._-+,:@%").find(static_cast<char>(c)) != std::string_view::npos || c >= 0x80;
    if (!ok) return false;
  }
  return true;
}

std::string jobFile(std::string_view label, const std::string& scriptPath, const std::string& logPath) {
  const std::string command = isBareWord(scriptPath) ? scriptPath : quoteShell(scriptPath);
  std::string text(kPlistPrologue);
  text += "<dict>\n";
  text += "\t<key>Label</key>\n";
  text += "\t<string>" + xmlEscape(label) + "</string>\n";
  // macOS 13 and later name the item after this app in the Login Items
  // settings; without it the item is listed as "bash", its program.
  text += "\t<key>AssociatedBundleIdentifiers</key>\n";
  text += "\t<array>\n";
  text += "\t\t<string>" + xmlEscape(label) + "</string>\n";
  text += "\t</array>\n";
  text += "\t<key>ProgramArguments</key>\n";
  text += "\t<array>\n";
  text += "\t\t<string>/bin/bash</string>\n";
  text += "\t\t<string>-lc</string>\n";
  text += "\t\t<string>" + xmlEscape(command) + "</string>\n";
  text += "\t</array>\n";
  text += "\t<key>RunAtLoad</key>\n";
  text += "\t<true/>\n";
  text += "\t<key>StandardOutPath</key>\n";
  text += "\t<string>" + xmlEscape(logPath) + "</string>\n";
  text += "\t<key>StandardErrorPath</key>\n";
  text += "\t<string>" + xmlEscape(logPath) + "</string>\n";
  text += "</dict>\n";
  text += "</plist>\n";
  return text;
}

// "launchctl bootstrap 失败: <cause>", a line break and launchctl's own
// output.
Error launchctlFailure(const Error& cause, const std::string& output) {
  return withContext(wrapError("launchctl bootstrap 失败: %w\n", cause).message(), Error(output));
}

}  // namespace

std::string autoStartLogPath(const std::string& home) {
  return joinPath({home, "Library", "Logs", "Orvane", "autostart.log"});
}

Status enableAutoStart() {
  TRY_ASSIGN(const std::string home, homeDir());

  const std::string dir = joinPath({home, "Library", "LaunchAgents"});
  if (Status s = makeDirs(dir, 0755); !s.ok()) return wrapError("创建 LaunchAgents 目录失败: %w", s.error());

  // The log lies in the user's own folder: a fixed name in /tmp belongs to
  // whoever makes it first, who could then read the agent's output or point
  // the name elsewhere. launchd makes the file but not its folder.
  const std::string logPath = autoStartLogPath(home);
  if (Status s = makeDirs(parentPath(logPath), 0755); !s.ok()) return wrapError("创建日志目录失败: %w", s.error());

  const std::string plistPath = joinPath({dir, std::string(launcherBundleID) + ".plist"});
  if (Status s = replaceFile(plistPath, jobFile(launcherBundleID, launchScriptPath(), logPath), 0644); !s.ok()) {
    return wrapError("写入 LaunchAgent 失败: %w", s.error());
  }

  // The user's GUI domain. A job of an earlier run is taken out first, for
  // bootstrap refuses a label that is loaded already; whether there was one
  // does not matter.
  const std::string domain = "gui/" + std::to_string(getuid());
  (void)runCommand(Command{.program = "launchctl", .args = {"bootout", domain + "/" + std::string(launcherBundleID)}});

  // bootout returns before launchd has let go of a running job (it gives it
  // about 5 s to end); until then bootstrap fails with 5 (Input/output
  // error) or 37 (Operation already in progress), and is tried again.
  for (int attempt = 1;; ++attempt) {
    auto run = runCommand(
        Command{.program = "launchctl", .args = {"bootstrap", domain, plistPath}, .capture = Capture::bothStreams});
    if (!run.ok()) return launchctlFailure(run.error(), "");
    if (run->exitStatus == 0) return {};
    const bool settling = run->exitStatus == 5 || run->exitStatus == 37;
    if (!settling || attempt == kBootstrapAttempts) {
      return launchctlFailure(exitStatusError(run->exitStatus), run->output);
    }
    std::this_thread::sleep_for(kBootstrapRetryDelay);
  }
}

}  // namespace orvane
