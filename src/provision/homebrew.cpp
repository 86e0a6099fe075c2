#include "provision/homebrew.h"

#include "platform/quote.h"
#include "provision/lookup.h"
#include "settings.h"

namespace orvane {
namespace {

constexpr auto kHomebrewTimeout = std::chrono::seconds(900);

// The last line of a Terminal body that installed its tool, and of one that
// found no source that worked; with a line before the first when earlier
// sources failed, so that their errors are not taken for the result.
constexpr std::string_view kInstalledLine = "✓ 安装完成";
constexpr std::string_view kNoSourceLine = "✗ 安装失败：所有下载源都不可用，请检查网络或代理后重新运行安装程序";
constexpr std::string_view kSkippedSourcesNotice = "（上面的报错来自已跳过的下载源，不影响安装结果。）";
// The last line of the Homebrew body when an installer came but none
// succeeded.
constexpr std::string_view kInstallerFailedLine =
    "✗ 安装失败：Homebrew 安装程序没有完成，原因见上方的输出，处理后请重新运行安装程序";

}  // namespace

std::string successLines(bool afterSkippedSources) {
  std::string lines;
  if (afterSkippedSources) lines += "echo \"" + std::string(kSkippedSourcesNotice) + "\"; ";
  return lines + "echo \"" + std::string(kInstalledLine) + "\"";
}

std::string allSourcesFailedLine() {
  return "echo \"所有源均安装失败\"; echo \"" + std::string(kNoSourceLine) + "\"; exit 1\n";
}

std::string formulaScript(const std::string& brew, const FormulaTexts& texts) {
  const std::string tool(texts.tool);
  std::string script = "BREW=" + quoteShell(brew) + "\n";
  for (std::size_t i = 0; i < homebrewBottleDomains.size(); ++i) {
    const std::string_view bottleDomain = homebrewBottleDomains[i];
    const std::string_view apiDomain = homebrewAPIDomains[i];
    if (!bottleDomain.empty()) {
      script += "echo \"尝试镜像安装 " + tool + "：" + escapeDoubleQuoted(bottleDomain) + "...\"\n";
      script += "export HOMEBREW_BOTTLE_DOMAIN=" + quoteShell(bottleDomain) + "\n";
      script += "export HOMEBREW_API_DOMAIN=" + quoteShell(apiDomain) + "\n";
    } else {
      script += "echo \"尝试官方源安装 " + tool + "...\"\n";
      script += "unset HOMEBREW_BOTTLE_DOMAIN HOMEBREW_API_DOMAIN\n";
    }
    script += "if \"$BREW\" install " + std::string(texts.formula) + "; then echo \"" + tool + " 安装成功\"; " +
              successLines(i > 0) + "; exit 0; fi\n";
    script += "echo \"本条源失败，尝试下一个...\"\n";
  }
  script += allSourcesFailedLine();
  return script;
}

namespace {

// A source that stalls (accepts and never answers, or stops sending) gives
// way to the next one within 50 s: 15 s to connect, the TLS handshake
// included; 15 s below 1 KiB/s once connected; and two more tries 2 s apart
// for what curl takes as transient (a time-out, 408, 429, 5xx), begun only
// within 40 s of the first, so that a long Retry-After ends the fetch
// instead. 3 x 15 s + 2 x 2 s = 49 s. A slow but steady download is never
// cut short: the installer is about 30 KB. Failures that come at once (no
// such host, refused, 404) are not retried.
constexpr std::string_view kInstallerFetchLimits =
    "--connect-timeout 15 --speed-limit 1024 --speed-time 15 --retry 2 --retry-delay 2 --retry-max-time 40";

// The body's function that makes one attempt with the installer at $1: it
// is fetched whole before it runs, so a failed or cut-off download counts as
// a failure instead of running nothing (or half a script) with status 0.
// `downloaded` notes that an installer came, so that the end can tell a
// network that gave nothing from an installer that failed.
std::string installFromFunction() {
  return "install_homebrew_from() {\n"
         "  installer=\"$(curl --proto '=https' --tlsv1.2 -fsSL " +
         std::string(kInstallerFetchLimits) +
         " \"$1\")\" || return 1\n"
         "  downloaded=1\n"
         "  /bin/bash -c \"$installer\"\n"
         "}\n";
}

std::string installerAttempt(std::string_view scriptURL, bool afterSkippedSources) {
  return "if install_homebrew_from " + quoteShell(scriptURL) + "; then " + successLines(afterSkippedSources) +
         "; exit 0; fi\n";
}

// The body's function that makes sure sudo holds the administrator password:
// quietly when it still does, else after saying what the prompt wants (the
// Terminal shows nothing while it is typed); when sudo refuses, the body ends
// with the two usual causes.
constexpr std::string_view kAskForPassword =
    "ask_for_password() {\n"
    "  /usr/bin/sudo -n -v 2>/dev/null && return 0\n"
    "  echo \"下一行会要求输入这台 Mac 的开机密码（登录密码）：输入时屏幕上不会显示任何字符，输完后按回车键。\"\n"
    "  /usr/bin/sudo -v && return 0\n"
    "  echo \"未能取得管理员权限，常见原因有两个：\"\n"
    "  echo \"  1. 密码输错了：请重新运行安装程序，再仔细输入一次；\"\n"
    "  echo \"  2. 当前账户不是管理员：Homebrew 只能由管理员账户安装，请换用管理员账户登录后重新运行安装程序。\"\n"
    "  echo \"✗ 安装失败：未能取得管理员权限\"\n"
    "  exit 1\n"
    "}\n";

}  // namespace

std::string homebrewInstallBody() {
  std::string body =
      "echo \"正在安装 Homebrew，过程中若弹出系统安装窗口（Xcode "
      "命令行工具）或要求输入开机密码，请按提示操作。\"\n";
  body += kAskForPassword;
  body += "downloaded=\"\"\n";
  body += installFromFunction();
  // With NONINTERACTIVE set, Homebrew's installer only tries `sudo -n` and
  // gives up unless a password is already cached, so ask for it here first.
  body += "ask_for_password\n";
  body += "export NONINTERACTIVE=1\n";
  body += installerAttempt(homebrewInstallScriptURL, false);
  body += "echo \"从官方源安装 Homebrew 失败，现在改用镜像重试...\"\n";
  for (std::size_t i = 1; i < homebrewBrewGitRemotes.size(); ++i) {
    const std::string_view remote = homebrewBrewGitRemotes[i];
    if (i > 1) body += "echo \"本条源失败，尝试下一个...\"\n";
    body += "echo \"尝试镜像安装 Homebrew：" + escapeDoubleQuoted(remote) + "...\"\n";
    body += "export HOMEBREW_BREW_GIT_REMOTE=" + quoteShell(remote) + "\n";
    body += "export HOMEBREW_API_DOMAIN=" + quoteShell(homebrewAPIDomains[i]) + "\n";
    body += "export HOMEBREW_BOTTLE_DOMAIN=" + quoteShell(homebrewBottleDomains[i]) + "\n";
    // The official attempt may have outlasted sudo's cached password (five
    // minutes by default), and the installer does not ask for it again.
    body += "ask_for_password\n";
    body += installerAttempt(homebrewInstallScriptFallbackURL, true);
  }
  // The window's last words say how it ended: no installer from anywhere is
  // the network's doing; an installer that ran and failed said why above.
  body += "if [ -n \"$downloaded\" ]; then echo \"" + std::string(kInstallerFailedLine) + "\"; else echo \"" +
          std::string(kNoSourceLine) + "\"; fi\n";
  body += "exit 1";
  return body;
}

Status ensureHomebrewInteractive(TerminalRunner& runner, const ProgressSink& onProgress) {
  if (!findBrew().empty()) return {};
  TRY(runner.run("homebrew", homebrewInstallBody(), kHomebrewTimeout, onProgress, onProgress));
  if (findBrew().empty()) return Error("Homebrew 安装未完成或失败，请查看 Terminal 窗口输出后重试");
  return {};
}

}  // namespace orvane
