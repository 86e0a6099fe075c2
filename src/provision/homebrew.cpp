#include "provision/homebrew.h"

#include <vector>

#include "platform/files.h"
#include "platform/user_environment.h"
#include "provision/body_scripts.h"
#include "provision/download_sources.h"
#include "provision/lookup.h"
#include "provision/shell_startup.h"
#include "settings.h"
#include "text/quote.h"

namespace orvane {
namespace {

constexpr auto kHomebrewTimeout = std::chrono::seconds(900);

// The last line of the Homebrew body when an installer came but none
// succeeded.
constexpr std::string_view kInstallerFailedLine =
    "✗ 安装失败：Homebrew 安装程序没有完成，原因见上方的输出，处理后请重新运行安装程序";

// What the Homebrew step adds to a time-out: Apple's installer of the
// developer tools may still be at work, and Homebrew's installer waits in
// its window for a key once it has finished.
constexpr std::string_view kDeveloperToolsStillInstalling =
    "\n\n如果 Apple 的“命令行开发者工具”仍在安装，请等它装完，再回到「终端」窗口按任意键，让 Homebrew "
    "继续安装；「终端」显示「本步骤已结束」后，重新打开本程序即可。";

// Above the line the wizard adds to the user's login shell start-up file.
constexpr std::string_view kShellenvComment =
    "# Orvane 安装配置工具添加：让新开的「终端」窗口能直接使用 Homebrew（brew）";

constexpr std::string_view kOfficialLabel = "官方源";

// Where the probes of a formula attempt look: the formula metadata (a file
// Homebrew reads first) and the bottle host.
std::vector<SourceProbe> formulaProbes(std::string_view apiDomain, std::string_view bottleDomain) {
  return {{.url = std::string(apiDomain) + "/formula.jws.json", .rule = ProbeRule::file},
          {.url = std::string(bottleDomain), .rule = ProbeRule::host}};
}

}  // namespace

std::string formulaScript(const std::string& brew, const FormulaTexts& texts) {
  const std::string tool(texts.tool);
  std::vector<DownloadSource> sources;
  for (std::size_t i = 0; i < homebrewBottleDomains.size(); ++i) {
    const std::string_view bottleDomain = homebrewBottleDomains[i];
    const std::string_view apiDomain = homebrewAPIDomains[i];
    DownloadSource source;
    if (!bottleDomain.empty()) {
      source.label = bottleDomain;
      source.probes = formulaProbes(apiDomain, bottleDomain);
      source.attempt += "  echo \"尝试镜像安装 " + tool + "：" + escapeDoubleQuoted(bottleDomain) + "...\"\n";
      source.attempt += "  export HOMEBREW_BOTTLE_DOMAIN=" + quoteShell(bottleDomain) + "\n";
      source.attempt += "  export HOMEBREW_API_DOMAIN=" + quoteShell(apiDomain) + "\n";
    } else {
      source.label = kOfficialLabel;
      source.probes = formulaProbes(homebrewOfficialAPIDomain, homebrewOfficialBottleDomain);
      source.attempt += "  echo \"尝试官方源安装 " + tool + "...\"\n";
      source.attempt += "  unset HOMEBREW_BOTTLE_DOMAIN HOMEBREW_API_DOMAIN\n";
    }
    source.attempt += "  bound_homebrew\n";
    source.attempt += "  if logged \"$BREW\" install " + std::string(texts.formula) + "; then echo \"" + tool +
                      " 安装成功\"; " + installedLine(source.label) + "; exit 0; fi\n";
    source.afterFailure = source.afterFailureLast = kNextSourceLine;
    sources.push_back(std::move(source));
  }
  std::string script = "BREW=" + quoteShell(brew) + "\n";
  script += downloadFunctions();
  script += scripts::boundHomebrewScript();
  script += sourceLoop(sources);
  script += allSourcesFailedLine();
  return script;
}

namespace {

// The probes of an installer attempt: the installer itself and the
// Homebrew/brew Git remote it fetches from.
std::vector<SourceProbe> installerProbes(std::string_view scriptURL, std::string_view remote) {
  return {{.url = std::string(scriptURL), .rule = ProbeRule::file},
          {.url = std::string(remote) + "/info/refs?service=git-upload-pack", .rule = ProbeRule::host}};
}

std::string installerAttempt(std::string_view scriptURL, std::string_view label) {
  return "  ask_for_password\n  bound_homebrew\n  if install_homebrew_from " + quoteShell(scriptURL) + "; then " +
         installedLine(label) + "; exit 0; fi\n";
}

}  // namespace

std::string homebrewInstallBody() {
  std::string body =
      "echo \"正在安装 Homebrew，过程中若弹出系统安装窗口（Xcode "
      "命令行工具）或要求输入开机密码，请按提示操作。\"\n";
  body += scripts::homebrewInstallerScript();
  body += downloadFunctions();
  body += scripts::boundHomebrewScript();
  // With NONINTERACTIVE set, Homebrew's installer only tries `sudo -n` and
  // gives up unless a password is already cached, so ask for it here first.
  body += "ask_for_password\n";
  body += "export NONINTERACTIVE=1\n";
  // The installer runs git itself, which no curl configuration reaches and
  // which has no connect time-out: a fetch below 2 KiB/s for 10 s ends
  // (the installer tries each fetch five times). A remote that does not
  // connect at all is caught by the probe and tried last.
  body += "export GIT_HTTP_LOW_SPEED_LIMIT=2048 GIT_HTTP_LOW_SPEED_TIME=10\n";
  // When Apple's headless installation of the developer tools fails,
  // Homebrew's installer opens Apple's installer window and waits in this
  // window, in English, for a key.
  body +=
      "echo \"如果弹出 Apple 的“命令行开发者工具”安装窗口，请在那个窗口中点「安装」并等它装完，然后回到这个「终端」"
      "窗口，按任意键继续（下面会出现英文提示 Press any key）。\"\n";

  std::vector<DownloadSource> sources;
  DownloadSource official{.label = std::string(kOfficialLabel),
                          .probes = installerProbes(homebrewInstallScriptURL, homebrewOfficialBrewGitRemote),
                          // An earlier mirror attempt's settings must not steer this one.
                          .attempt =
                              "  echo \"尝试官方源安装 Homebrew...\"\n"
                              "  unset HOMEBREW_BREW_GIT_REMOTE HOMEBREW_API_DOMAIN HOMEBREW_BOTTLE_DOMAIN\n" +
                              installerAttempt(homebrewInstallScriptURL, kOfficialLabel),
                          .afterFailure = "echo \"从官方源安装 Homebrew 失败，现在改用镜像重试...\"\n",
                          .afterFailureLast = {}};
  sources.push_back(std::move(official));
  for (std::size_t i = 1; i < homebrewBrewGitRemotes.size(); ++i) {
    const std::string_view remote = homebrewBrewGitRemotes[i];
    DownloadSource mirror{.label = std::string(remote),
                          .probes = installerProbes(homebrewInstallScriptFallbackURL, remote),
                          .attempt = {},
                          .afterFailure = std::string(kNextSourceLine),
                          .afterFailureLast = {}};
    mirror.attempt += "  echo \"尝试镜像安装 Homebrew：" + escapeDoubleQuoted(remote) + "...\"\n";
    mirror.attempt += "  export HOMEBREW_BREW_GIT_REMOTE=" + quoteShell(remote) + "\n";
    mirror.attempt += "  export HOMEBREW_API_DOMAIN=" + quoteShell(homebrewAPIDomains[i]) + "\n";
    mirror.attempt += "  export HOMEBREW_BOTTLE_DOMAIN=" + quoteShell(homebrewBottleDomains[i]) + "\n";
    // The official attempt may have outlasted sudo's cached password (five
    // minutes by default), and the installer does not ask for it again.
    mirror.attempt += installerAttempt(homebrewInstallScriptFallbackURL, remote);
    sources.push_back(std::move(mirror));
  }
  body += sourceLoop(sources);
  // The window's last words say how it ended: no installer from anywhere is
  // the network's doing; an installer that ran and failed said why above.
  body += "if [ -n \"$downloaded\" ]; then echo \"" + std::string(kInstallerFailedLine) + "\"; else echo \"" +
          std::string(kNoSourceLine) + "\"; fi\n";
  body += "exit 1";
  return body;
}

std::string shellenvLine(const std::string& brew) {
  const bool plain = brew.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-@+") ==
                     std::string::npos;
  return "eval \"$(" + (plain ? brew : quoteShell(brew)) + " shellenv)\"";
}

void ensureHomebrewOnUsersPath(const std::string& brew) {
  const std::string prefix(homebrewPrefixes[0]);
  if (brew != joinPath({prefix, "bin", "brew"})) return;
  auto home = homeDir();
  if (!home.ok()) return;
  const std::string file = loginStartupFile(*home);
  if (file.empty()) return;
  const std::string bin = joinPath({prefix, "bin"});
  const std::string text = startupFileText(file);
  for (const std::string& line : activeLines(text)) {
    const bool runsShellenv =
        line.find(bin + "/brew") != std::string::npos && line.find("shellenv") != std::string::npos;
    if (runsShellenv || namesFolderOnPath(line, {bin})) return;
  }
  const bool endsOpen = !text.empty() && !text.ends_with('\n');
  (void)appendFile(
      file, std::string(endsOpen ? "\n" : "") + "\n" + std::string(kShellenvComment) + "\n" + shellenvLine(brew) + "\n",
      0644);
}

Status ensureHomebrewInteractive(TerminalRunner& runner, const ProgressSink& onProgress) {
  // Also for a Homebrew found in place: a run that ended while its Homebrew
  // window was still at work finds it installed the next time.
  if (const std::string brew = findBrew(); !brew.empty()) {
    ensureHomebrewOnUsersPath(brew);
    return {};
  }
  Status ran = runner.run("homebrew", homebrewInstallBody(), kHomebrewTimeout, onProgress, onProgress);
  if (!ran.ok() && ran.message() == kTerminalTimedOut) {
    return Error(std::string(kTerminalTimedOut) + std::string(kDeveloperToolsStillInstalling));
  }
  TRY(ran);
  const std::string brew = findBrew();
  if (brew.empty()) return Error("Homebrew 安装未完成或失败，请查看 Terminal 窗口输出后重试");
  ensureHomebrewOnUsersPath(brew);
  return {};
}

}  // namespace orvane
