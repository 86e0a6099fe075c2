#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "fake_terminal_runner.h"
#include "provision/agent_checks.h"
#include "provision/homebrew.h"
#include "provision/install.h"
#include "provision/lookup.h"
#include "provision/nodejs.h"
#include "provision/python.h"
#include "provision/terminal.h"
#include "recorded_text.h"
#include "settings.h"
#include "temp_dir.h"
#include "text/quote.h"
#include "toolchain_sandbox.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::FakeTerminalRunner;
using testing::localPort;
using testing::readTestFile;
using testing::ToolchainSandbox;
using testing::writeTestFile;

const std::string kSiteA(homebrewBottleDomains[1]);
const std::string kSiteB(homebrewBottleDomains[2]);
const std::string kApiA(homebrewAPIDomains[1]);
const std::string kApiB(homebrewAPIDomains[2]);
const std::string kRemoteA(homebrewBrewGitRemotes[1]);
const std::string kRemoteB(homebrewBrewGitRemotes[2]);
// Where the sandbox's installer server serves the official script and its
// CDN copy.
const std::string kOfficialPath = "/Homebrew/install/HEAD/install.sh";
const std::string kFallbackPath = "/cdn/gh/Homebrew/install@HEAD/install.sh";

// Where `parts` stand in `text`, one after another; a failure names the
// first that is missing.
void expectInOrder(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const std::string& part : parts) {
    const std::size_t found = text.find(part, at);
    if (found == std::string::npos) {
      ADD_FAILURE() << "missing, or out of order:\n" << part << "\nin:\n" << text;
      return;
    }
    at = found + part.size();
  }
}

// Each formula body: the probes of every source, then one attempt per
// source with the notice, the mirror variables and the install line of each,
// every Homebrew run bounded; then the last words when every source failed.
TEST(InstallerScripts, FormulaAttemptsPerSource) {
  struct {
    std::string tool, formula;
  } cases[] = {{"Python", "python@3.11"}, {"Node.js", "node"}, {"pipx", "pipx"}};
  const std::string officialApi(homebrewOfficialAPIDomain), officialBottles(homebrewOfficialBottleDomain);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    const std::string script = formulaScript("/opt/homebrew/bin/brew", {c.tool, c.formula});
    EXPECT_TRUE(script.starts_with("BREW=\"/opt/homebrew/bin/brew\"\n")) << script;
    const auto install = [&](const std::string& label) {
      return "  bound_homebrew\n  if logged \"$BREW\" install " + c.formula + "; then echo \"" + c.tool +
             " 安装成功\"; source_succeeded " + label + "; exit 0; fi\n}\n";
    };
    const std::string next = "after_N() {\n  echo \"本条源失败，尝试下一个...\"\n}\n";
    const auto after = [&](char n) {
      std::string line = next;
      line[6] = n;
      return line;
    };
    expectInOrder(script,
                  {
                      "attempt_0() {\n  echo \"尝试官方源安装 " + c.tool +
                          "...\"\n  unset HOMEBREW_BOTTLE_DOMAIN HOMEBREW_API_DOMAIN\n" + install("'官方源'"),
                      after('0'),
                      "attempt_1() {\n  echo \"尝试镜像安装 " + c.tool + "：" + kSiteA +
                          "...\"\n  export HOMEBREW_BOTTLE_DOMAIN=\"" + kSiteA + "\"\n  export HOMEBREW_API_DOMAIN=\"" +
                          kApiA + "\"\n" + install("\"" + kSiteA + "\""),
                      after('1'),
                      "attempt_2() {\n  echo \"尝试镜像安装 " + c.tool + "：" + kSiteB +
                          "...\"\n  export HOMEBREW_BOTTLE_DOMAIN=\"" + kSiteB + "\"\n  export HOMEBREW_API_DOMAIN=\"" +
                          kApiB + "\"\n" + install("\"" + kSiteB + "\""),
                      after('2'),
                      "echo \"正在检测下载源（约 8 秒）…\"\n",
                      "probe_url \"$step_dir/probe.0.0\" file \"" + officialApi + "/formula.jws.json\" &\n",
                      "probe_url \"$step_dir/probe.0.1\" host \"" + officialBottles + "\" &\n",
                      "probe_url \"$step_dir/probe.1.0\" file \"" + kApiA + "/formula.jws.json\" &\n",
                      "probe_url \"$step_dir/probe.1.1\" host \"" + kSiteA + "\" &\n",
                      "probe_url \"$step_dir/probe.2.0\" file \"" + kApiB + "/formula.jws.json\" &\n",
                      "probe_url \"$step_dir/probe.2.1\" host \"" + kSiteB + "\" &\n",
                      "try_sources $answering $silent\n"
                      "echo \"所有源均安装失败\"; echo \"✗ 安装失败：所有下载源都不可用，请检查网络或代理后"
                      "重新运行安装程序\"; exit 1\n",
                  });
    EXPECT_TRUE(script.ends_with("exit 1\n"));
  }
  // The brew path is one bash word whatever it holds.
  EXPECT_TRUE(
      formulaScript("/Users/a$b/`x`/brew", {"pipx", "pipx"}).starts_with("BREW=\"/Users/a\\$b/\\`x\\`/brew\"\n"));
}

TEST(InstallerScripts, AgentAttemptsPerIndex) {
  const std::string script = orvaneInstallScript("/Users/u/.local/bin/pipx", "/opt/homebrew/bin/python3.11").value();
  EXPECT_TRUE(
      script.starts_with("PIPX=\"/Users/u/.local/bin/pipx\"\n"
                         "PY=\"/opt/homebrew/bin/python3.11\"\n"
                         "export PIPX_HOME=\"$HOME/.local/pipx\"\n"
                         "export PIPX_BIN_DIR=\"$HOME/.local/bin\"\n"
                         "export PIPX_DEFAULT_BACKEND=pip\n"
                         "if [ -d \"$PIPX_HOME/venvs/orvane-agent\" ]; then \"$PIPX\" uninstall orvane-agent; "
                         "fi\n"))
      << script;
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < pipMirrors.size(); ++i) {
    const std::string m(pipMirrors[i]), n = std::to_string(i);
    parts.push_back("attempt_" + n + "() {\n  echo \"尝试镜像安装 orvane-agent：" + m + "...\"\n  bound_pip \"" + m +
                    "\"\n  if logged watched \"$PIPX\" install \"orvane-agent[messaging,cli,pty,mcp,memory,web]\" "
                    "--python \"/opt/homebrew/bin/python3.11\" --force --pip-args=\"-i " +
                    m +
                    " --prefer-binary --timeout 10 --retries 1\"; then echo \"orvane-agent 安装成功\"; "
                    "source_succeeded \"" +
                    m + "\"; exit 0; fi\n}\nafter_" + n + "() {\n  echo \"本条源失败，尝试下一个...\"\n}\n");
  }
  parts.push_back("echo \"正在检测下载源（约 8 秒）…\"\n");
  for (std::size_t i = 0; i < pipMirrors.size(); ++i) {
    std::string page(pipMirrors[i]);
    while (page.ends_with('/')) page.pop_back();
    parts.push_back("probe_url \"$step_dir/probe." + std::to_string(i) + ".0\" file \"" + page +
                    "/orvane-agent/\" &\n");
  }
  parts.push_back(
      "try_sources $answering $silent\n"
      "echo \"所有源均安装失败\"; echo \"✗ 安装失败：所有下载源都不可用，请检查网络或代理后重新运行安装程序\"; exit "
      "1\n");
  expectInOrder(script, parts);
  EXPECT_TRUE(script.ends_with("exit 1\n"));

  const std::string odd = orvaneInstallScript("/p/pipx", "/Users/$(rm -rf ~)/py\"3").value();
  EXPECT_NE(odd.find(" --python \"/Users/\\$(rm -rf ~)/py\\\"3\" --force"), std::string::npos) << odd;
  EXPECT_NE(odd.find("\nPY=\"/Users/\\$(rm -rf ~)/py\\\"3\"\n"), std::string::npos) << odd;
}

TEST(InstallerScripts, HomebrewBodyAttemptsPerSource) {
  const std::string official(homebrewInstallScriptURL);
  const std::string fallback(homebrewInstallScriptFallbackURL);
  const std::string body = homebrewInstallBody();
  EXPECT_TRUE(body.starts_with(
      "echo \"正在安装 Homebrew，过程中若弹出系统安装窗口（Xcode 命令行工具）或要求输入开机密码，请按提示操作。\"\n"
      "ask_for_password() {\n"))
      << body;
  const auto attempt = [](const std::string& url, const std::string& label) {
    return "  ask_for_password\n  bound_homebrew\n  if install_homebrew_from \"" + url + "\"; then source_succeeded " +
           label + "; exit 0; fi\n}\n";
  };
  const auto mirror = [&](int i, const std::string& remote, const std::string& api, const std::string& site) {
    return "attempt_" + std::to_string(i) + "() {\n  echo \"尝试镜像安装 Homebrew：" + remote +
           "...\"\n  export HOMEBREW_BREW_GIT_REMOTE=\"" + remote + "\"\n  export HOMEBREW_API_DOMAIN=\"" + api +
           "\"\n  export HOMEBREW_BOTTLE_DOMAIN=\"" + site + "\"\n" + attempt(fallback, "\"" + remote + "\"");
  };
  const std::string officialRemote(homebrewOfficialBrewGitRemote);
  expectInOrder(
      body,
      {
          "  installer=\"$(curl -q --proto '=https' --tlsv1.2 -fsSL --connect-timeout 15 --speed-limit 1024 "
          "--speed-time 15 --retry 2 --retry-delay 2 --retry-max-time 40 \"$1\" 2>\"$step_dir/attempt.log\")\" || "
          "{ cat \"$step_dir/attempt.log\"; return 1; }\n  downloaded=1\n  logged /bin/bash -c \"$installer\"\n",
          "ask_for_password\nexport NONINTERACTIVE=1\n"
          "export GIT_HTTP_LOW_SPEED_LIMIT=2048 GIT_HTTP_LOW_SPEED_TIME=10\n",
          "attempt_0() {\n  echo \"尝试官方源安装 Homebrew...\"\n"
          "  unset HOMEBREW_BREW_GIT_REMOTE HOMEBREW_API_DOMAIN HOMEBREW_BOTTLE_DOMAIN\n" +
              attempt(official, "'官方源'"),
          "after_0() {\n  if [ -n \"$1\" ]; then\n    echo \"从官方源安装 Homebrew 失败，现在改用镜像重试...\"\n  "
          "else\n    :\n  fi\n}\n",
          mirror(1, kRemoteA, kApiA, kSiteA),
          "after_1() {\n  if [ -n \"$1\" ]; then\n    echo \"本条源失败，尝试下一个...\"\n",
          mirror(2, kRemoteB, kApiB, kSiteB),
          "echo \"正在检测下载源（约 8 秒）…\"\n",
          "probe_url \"$step_dir/probe.0.0\" file \"" + official + "\" &\n",
          "probe_url \"$step_dir/probe.0.1\" host \"" + officialRemote + "/info/refs?service=git-upload-pack\" &\n",
          "probe_url \"$step_dir/probe.1.0\" file \"" + fallback + "\" &\n",
          "probe_url \"$step_dir/probe.1.1\" host \"" + kRemoteA + "/info/refs?service=git-upload-pack\" &\n",
          "probe_url \"$step_dir/probe.2.0\" file \"" + fallback + "\" &\n",
          "probe_url \"$step_dir/probe.2.1\" host \"" + kRemoteB + "/info/refs?service=git-upload-pack\" &\n",
          "try_sources $answering $silent\n"
          // The last words say how it ended: an installer that failed, or none at all.
          "if [ -n \"$downloaded\" ]; then echo \"✗ 安装失败：Homebrew 安装程序没有完成，原因见上方的输出，处理后请"
          "重新运行安装程序\"; else echo \"✗ 安装失败：所有下载源都不可用，请检查网络或代理后重新运行安装程序\"; "
          "fi\nexit 1",
      });
  EXPECT_TRUE(body.ends_with("\nexit 1"));
}

// Every body byte for byte as it is recorded, with paths that the quoting
// must carry: `$`, backticks, a double quote and Chinese.
TEST(InstallerScripts, BodiesAreAsRecorded) {
  const std::string brew = std::string(homebrewPrefixes[0]) + "/bin/brew";
  const std::pair<std::string, std::string> bodies[] = {
      {"homebrew.sh", homebrewInstallBody()},
      {"python.sh", formulaScript(brew, {"Python", "python@3.11"})},
      {"node.sh", formulaScript(brew, {"Node.js", "node"})},
      {"pipx.sh", formulaScript("/Users/a$b/`x`/brew", {"pipx", "pipx"})},
      {"agent.sh", orvaneInstallScript("/Users/张三/.local/bin/pipx", "/Users/$(rm -rf ~)/py\"3").value()},
  };
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    testing::expectRecorded("bodies/" + name, body);
  }
}

// Every body is shell that bash (3.2 on a Mac), a plain POSIX shell and
// BusyBox read; with the Terminal runner's wrapper around it, too.
TEST(InstallerScripts, EveryBodyReadsInEveryShell) {
  const std::pair<std::string, std::string> bodies[] = {
      {"homebrew", homebrewInstallBody()},
      {"python", formulaScript("/opt/homebrew/bin/brew", {"Python", "python@3.11"})},
      {"agent", orvaneInstallScript("/p/pipx", "/opt/homebrew/bin/python3.11").value()},
  };
  testing::TempDir dir;
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    writeTestFile(dir / (name + ".sh"), body + "\n");
    for (std::vector<std::string> shell : {std::vector<std::string>{"/bin/bash", "-n"},
                                           {"/bin/dash", "-n"},
                                           {"/bin/busybox", "sh", "-n"},
                                           {"/bin/bash", "--posix", "-n"}}) {
      shell.push_back(dir / (name + ".sh"));
      Command check{
          .program = shell.front(), .args = {shell.begin() + 1, shell.end()}, .capture = Capture::bothStreams};
      auto run = runCommand(check);
      ASSERT_TRUE(run.ok()) << shell.front();
      EXPECT_EQ(run->exitStatus, 0) << shell.front() << ": " << run->output;
    }
    const std::string wrapped = terminalWrapperScript(body, dir / "install.log", dir / "done", dir / "pid");
    writeTestFile(dir / (name + ".run.sh"), wrapped);
    auto run = runCommand(
        Command{.program = "/bin/bash", .args = {"-n", dir / (name + ".run.sh")}, .capture = Capture::bothStreams});
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->exitStatus, 0) << run->output;
  }
}

// A user whose password sudo cannot take (no terminal, or no right to it)
// stops the body before Homebrew's installer could fail half-way in its
// non-interactive mode, after the notice of what the prompt wants and the
// two usual causes. bash and dash (a POSIX shell, as bash 3.2 needs no more)
// run it alike.
TEST(InstallerScripts, HomebrewBodyStopsWhenSudoRefuses) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0 || access("/usr/bin/sudo", X_OK) != 0) {
    GTEST_SKIP() << "needs root, setpriv and sudo to act as another user";
  }
  for (const char* shell : {"/bin/bash", "/bin/dash"}) {
    SCOPED_TRACE(shell);
    Command body{.program = "/usr/bin/setpriv",
                 .args = {"--reuid=65534", "--regid=65534", "--clear-groups", shell, "-c", homebrewInstallBody()},
                 .environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=/nonexistent"},
                 .capture = Capture::bothStreams};
    auto run = runCommand(body);
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->exitStatus, 1) << run->output;
    EXPECT_TRUE(run->output.starts_with(
        "正在安装 Homebrew，过程中若弹出系统安装窗口（Xcode 命令行工具）或要求输入开机密码，请按提示操作。\n"
        "下一行会要求输入这台 Mac 的开机密码（登录密码）：输入时屏幕上不会显示任何字符，输完后按回车键。\n"))
        << run->output;
    EXPECT_TRUE(
        run->output.ends_with("未能取得管理员权限，常见原因有两个：\n"
                              "  1. 密码输错了：请重新运行安装程序，再仔细输入一次；\n"
                              "  2. 当前账户不是管理员：Homebrew "
                              "只能由管理员账户安装，请换用管理员账户登录后重新运行安装程序。\n"
                              "✗ 安装失败：未能取得管理员权限\n"))
        << run->output;
    EXPECT_EQ(run->output.find("curl"), std::string::npos) << run->output;
  }
}

// The path of an address ("https://127.0.0.1:PORT/PATH").
std::string urlPath(std::string_view url) {
  const std::size_t host = url.find("://");
  const std::size_t path = host == std::string_view::npos ? host : url.find('/', host + 3);
  return path == std::string_view::npos ? "/" : std::string(url.substr(path));
}

// The lines of `text` in sorted order: requests that the probes make at
// once come in any order.
std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

class Installers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sandbox.usable()) GTEST_SKIP() << "needs the sandbox build";
  }
  std::string bin(int i = 0) const { return ToolchainSandbox::prefix(i) + "/bin"; }
  std::string brewLog() const { return readTestFile(sandbox.brewLog()); }
  std::string output() const { return readTestFile(sandbox.terminalOutput()); }
  // The origin remote of the repository in Homebrew's preferred prefix.
  std::string originOfTheHomebrewRepository() const {
    auto url = runCommandOk(Command{.program = "/usr/bin/git",
                                    .args = {"-C", ToolchainSandbox::prefix(0), "config", "remote.origin.url"},
                                    .capture = Capture::standardOutput});
    if (!url.ok()) return "(" + url.error().message() + ")";
    return url->substr(0, url->find_last_not_of('\n') + 1);
  }
  // Waits for the Terminal run's closing notice, written after `done`.
  void waitForClosingNotice() {
    for (int i = 0; i < 100 && output().find("本步骤已结束") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  ToolchainSandbox sandbox;
  // Terminal runs of the stand-ins: `open` runs the script with bash.
  TerminalWindowRunner terminal{ProxySettings{}};
  // For the cases that must run nothing: it fails the test if anything runs.
  FakeTerminalRunner idle;
};

TEST_F(Installers, HomebrewPresentRunsNothing) {
  sandbox.installBrew();
  int calls = 0;
  EXPECT_TRUE(ensureHomebrewInteractive(idle, [&](std::string_view) { ++calls; }).ok());
  EXPECT_EQ(calls, 0);
}

// What each installer hands the runner: its kind, its body, its time limit
// and its sinks. Homebrew's caller sees the countdown and the notices; the
// other steps only the notices, so their dialogs keep their own wording.
TEST_F(Installers, EachInstallerHandsTheRunnerItsBodyLimitAndSinks) {
  FakeTerminalRunner fake;
  for (int i = 0; i < 5; ++i) fake.then({.notices = {"notice " + std::to_string(i)}, .progress = {"countdown"}});
  std::vector<std::string> told;
  const ProgressSink tell = [&](std::string_view text) { told.emplace_back(text); };

  EXPECT_EQ(ensureHomebrewInteractive(fake, tell).message(),
            "Homebrew 安装未完成或失败，请查看 Terminal 窗口输出后重试");
  sandbox.installBrew();
  const std::string brew = bin(0) + "/brew";
  EXPECT_TRUE(installPython(fake, tell).ok());
  EXPECT_TRUE(installNode(fake, tell).ok());
  EXPECT_EQ(ensurePipx(fake, tell).message(), "pipx 安装未完成，请重试");
  const std::string pipx = bin(0) + "/pipx";
  writeTestFile(pipx, "#!/bin/sh\n", 0755);
  EXPECT_EQ(installOrvane(fake, "/usr/bin/python3.11", tell).message(), kOrvaneInstallIncomplete);

  const struct {
    std::string kind;
    std::chrono::milliseconds timeout;
    bool withProgress;
    std::string body;
  } expected[] = {
      {"homebrew", 900s, true, homebrewInstallBody()},
      {"python@3.11", 600s, false, formulaScript(brew, {"Python", "python@3.11"})},
      {"node", 600s, true, formulaScript(brew, {"Node.js", "node"})},
      {"pipx", 300s, false, formulaScript(brew, {"pipx", "pipx"})},
      {"orvane-agent", 600s, false, orvaneInstallScript(pipx, "/usr/bin/python3.11").value()},
  };
  EXPECT_TRUE(fake.scriptConsumed());
  ASSERT_EQ(fake.runs().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].kind);
    const auto& run = fake.runs()[i];
    EXPECT_EQ(run.kind, expected[i].kind);
    EXPECT_EQ(run.timeout, expected[i].timeout);
    EXPECT_EQ(run.withProgress, expected[i].withProgress);
    EXPECT_TRUE(run.withNotice);
    EXPECT_EQ(run.body, expected[i].body);
  }
  // The Node.js countdown goes to a sink that drops it.
  EXPECT_EQ(told, (std::vector<std::string>{"notice 0", "countdown", "notice 1", "notice 2", "notice 3", "notice 4"}));
}

// Homebrew's step out of time: the installation may still go on in its
// window, the developer tools' installer with it; the error says what to
// do, after the runner's own words. Other errors come through unchanged.
TEST_F(Installers, HomebrewTimeOutNamesTheDeveloperTools) {
  FakeTerminalRunner fake;
  fake.then({.status = Error(std::string(kTerminalTimedOut))}).then({.status = Error("写入脚本失败: x")});
  const std::string message = ensureHomebrewInteractive(fake, nullptr).message();
  EXPECT_TRUE(message.starts_with(std::string(kTerminalTimedOut) + "\n\n如果 Apple 的“命令行开发者工具”仍在安装"))
      << message;
  EXPECT_NE(message.find("回到「终端」窗口按任意键"), std::string::npos) << message;
  EXPECT_EQ(ensureHomebrewInteractive(fake, nullptr).message(), "写入脚本失败: x");
  EXPECT_TRUE(fake.scriptConsumed());
}

TEST_F(Installers, HomebrewFromTheOfficialInstallerOverHttps) {
  sandbox.startHomebrewInstallerServer();
  std::vector<std::string> texts;
  Status s = ensureHomebrewInteractive(terminal, [&](std::string_view t) { texts.emplace_back(t); });
  ASSERT_TRUE(s.ok()) << s.message() << "\n" << output();
  EXPECT_EQ(findBrew(), bin(0) + "/brew");
  EXPECT_FALSE(texts.empty());
  EXPECT_TRUE(texts.front().starts_with("请查看弹出的 Terminal 窗口了解实时进度（超时前约剩 899 秒）"))
      << texts.front();
  EXPECT_EQ(brewLog(), "installer " + ToolchainSandbox::prefix(0) + " ok\n");
  EXPECT_EQ(readTestFile(sandbox.installerEnvLog()), "- - - ok\n");
  // Both installer addresses probed at once, then the official one fetched.
  const std::string requests = readTestFile(sandbox.serverLog());
  EXPECT_EQ(sortedLines(requests), sortedLines("GET " + kFallbackPath + " 200\nGET " + kFallbackPath + " 200\nGET " +
                                               kOfficialPath + " 200\nGET " + kOfficialPath + " 200"))
      << requests;
  EXPECT_TRUE(requests.ends_with("GET " + kOfficialPath + " 200\n")) << requests;
  EXPECT_EQ(originOfTheHomebrewRepository(), std::string(homebrewOfficialBrewGitRemote));
  waitForClosingNotice();
  const std::string out = output();
  expectInOrder(out, {"正在检测下载源（约 8 秒）…\n  官方源：可用\n  " + kRemoteA + "：可用\n  " + kRemoteB +
                          "：可用\n尝试官方源安装 Homebrew...\n",
                      "✓ 安装完成（下载源：官方源）\n"});
  EXPECT_EQ(out.find("镜像"), std::string::npos) << out;
  EXPECT_EQ(out.find("先试可用的源"), std::string::npos) << out;
}

// The download of the official installer fails (GitHub unreachable): the
// installer comes from the CDN copy and Homebrew from mirror site A, whose
// remote the new installation keeps.
TEST_F(Installers, HomebrewFromTheFirstMirrorWhenTheOfficialInstallerCannotBeFetched) {
  sandbox.startHomebrewInstallerServer({kOfficialPath});
  Status s = ensureHomebrewInteractive(terminal, nullptr);
  ASSERT_TRUE(s.ok()) << s.message() << "\n" << output();
  EXPECT_EQ(findBrew(), bin(0) + "/brew");
  EXPECT_EQ(readTestFile(sandbox.installerEnvLog()), kRemoteA + " " + kApiA + " " + kSiteA + " ok\n");
  // The probe found no installer at the official address, so it was tried
  // last, and never needed.
  EXPECT_EQ(sortedLines(readTestFile(sandbox.serverLog())),
            sortedLines("GET " + kFallbackPath + " 200\nGET " + kFallbackPath + " 200\nGET " + kFallbackPath +
                        " 200\nGET " + kOfficialPath + " 404"));
  EXPECT_EQ(originOfTheHomebrewRepository(), kRemoteA);
  waitForClosingNotice();
  const std::string out = output();
  expectInOrder(out, {"  官方源：出错\n  " + kRemoteA + "：可用\n  " + kRemoteB +
                          "：可用\n先试可用的源，其余的放到最后再试。\n尝试镜像安装 Homebrew：" + kRemoteA + "...\n",
                      "✓ 安装完成（下载源：" + kRemoteA + "）\n"});
  EXPECT_EQ(out.find("尝试官方源安装 Homebrew"), std::string::npos) << out;
  // Homebrew's installer tells the user how to keep the mirror remote.
  EXPECT_NE(out.find("export HOMEBREW_BREW_GIT_REMOTE=\"" + kRemoteA + "\""), std::string::npos) << out;
  EXPECT_EQ(out.find("尝试镜像安装 Homebrew：" + kRemoteB), std::string::npos) << out;
}

// The official installer and then mirror A fail half-way, after making the
// prefix and its repository; mirror B installs over what they left, with its
// own remote.
TEST_F(Installers, HomebrewFromTheSecondMirrorOverAHalfMadePrefix) {
  sandbox.startHomebrewInstallerServer();
  sandbox.setEnv("BREW_INSTALL_FAIL_REMOTES", std::string(homebrewOfficialBrewGitRemote) + " " + kRemoteA);
  Status s = ensureHomebrewInteractive(terminal, nullptr);
  ASSERT_TRUE(s.ok()) << s.message() << "\n" << output();
  EXPECT_EQ(findBrew(), bin(0) + "/brew");
  EXPECT_EQ(readTestFile(sandbox.installerEnvLog()), "- - - failed\n" + kRemoteA + " " + kApiA + " " + kSiteA +
                                                         " failed\n" + kRemoteB + " " + kApiB + " " + kSiteB + " ok\n");
  EXPECT_EQ(originOfTheHomebrewRepository(), kRemoteB);
  waitForClosingNotice();
  EXPECT_NE(output().find("本条源失败，尝试下一个...\n尝试镜像安装 Homebrew：" + kRemoteB + "...\n"), std::string::npos)
      << output();
}

// GitHub's raw files stalled, as behind many filtered networks: the host
// accepts the connection and the TLS handshake never ends. The probe finds
// it silent, so the installer comes from the CDN copy first, within the
// probe's 8 s, and the stalled host is never asked again.
TEST_F(Installers, StalledOfficialInstallerIsTriedLast) {
  ASSERT_NE(localPort(homebrewInstallScriptURL), localPort(homebrewInstallScriptFallbackURL))
      << "the build folder keeps addresses from before they had ports of their own: configure it again with "
         "-U ORVANE_HOMEBREW_INSTALL_SCRIPT_FALLBACK_URL -U ORVANE_PIP_MIRRORS";
  sandbox.startHomebrewInstallerServer({}, ToolchainSandbox::InstallerStall::official);
  const auto start = std::chrono::steady_clock::now();
  Status s = ensureHomebrewInteractive(terminal, nullptr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(s.ok()) << s.message() << "\n" << output();
  EXPECT_EQ(findBrew(), bin(0) + "/brew");
  EXPECT_EQ(readTestFile(sandbox.installerEnvLog()), kRemoteA + " " + kApiA + " " + kSiteA + " ok\n");
  // The probe's 8 s and the installation; a generous bound, the figure is
  // recorded.
  EXPECT_LT(seconds, 30.0);
  RecordProperty("homebrew_with_stalled_official_installer_seconds", std::to_string(seconds));
  const std::string port = std::to_string(localPort(homebrewInstallScriptURL));
  EXPECT_EQ(readTestFile(sandbox.stallLog()), port + " accepted\n");
  waitForClosingNotice();
  EXPECT_NE(output().find("  官方源：无响应\n"), std::string::npos) << output();
}

// The official Git remote answers the probe but sends its objects at a
// trickle: git's low-speed limit reaches the installer's own fetches, which
// give up after 10 s each (five tries, the installer's pauses between
// them), and the mirror attempt follows. (git's dumb-HTTP walker names no
// cause, so the window says 出错.)
TEST_F(Installers, TricklingGitFetchOfTheInstallerGivesWay) {
  sandbox.startHomebrewInstallerServer();
  const std::string remotePath = urlPath(homebrewOfficialBrewGitRemote);
  sandbox.startHomebrewHosts({"trickle:50:" + remotePath + "/objects/"});
  const auto start = std::chrono::steady_clock::now();
  Status s = ensureHomebrewInteractive(terminal, nullptr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(s.ok()) << s.message() << "\n" << output();
  EXPECT_EQ(originOfTheHomebrewRepository(), kRemoteA);
  EXPECT_EQ(readTestFile(sandbox.installerEnvLog()),
            "- - - failed\n" + kRemoteA + " " + kApiA + " " + kSiteA + " ok\n");
  // 5 x 10 s and 30 s of the installer's pauses; the figure is recorded.
  EXPECT_LT(seconds, 120.0);
  RecordProperty("homebrew_after_trickling_git_seconds", std::to_string(seconds));
  waitForClosingNotice();
  expectInOrder(output(), {"尝试官方源安装 Homebrew...\n", "Failed 5 times doing: git fetch",
                           "\n从官方源安装 Homebrew 失败，现在改用镜像重试...\n尝试镜像安装 Homebrew：" + kRemoteA});
}

TEST_F(Installers, HomebrewFailingFromEverySource) {
  sandbox.startHomebrewInstallerServer({kOfficialPath});
  sandbox.setEnv("BREW_INSTALL_FAIL_REMOTES", kRemoteA + " " + kRemoteB);
  EXPECT_EQ(ensureHomebrewInteractive(terminal, nullptr).message(),
            "Homebrew 安装未完成或失败，请查看 Terminal 窗口输出后重试");
  waitForClosingNotice();
  EXPECT_TRUE(
      output().ends_with("✗ 安装失败：Homebrew 安装程序没有完成，原因见上方的输出，处理后请重新运行安装程序\n\n"
                         "本步骤已结束，本窗口可以关闭。\n"))
      << output();
  EXPECT_EQ(readTestFile(sandbox.installerEnvLog()),
            kRemoteA + " " + kApiA + " " + kSiteA + " failed\n" + kRemoteB + " " + kApiB + " " + kSiteB + " failed\n");
  // The status of the last attempt reached the marker file.
  for (const auto& e : std::filesystem::directory_iterator(sandbox.tmp())) {
    EXPECT_EQ(readTestFile(e.path().string() + "/done"), "1\n");
  }
}

TEST_F(Installers, HomebrewInstallerThatFailsIsReported) {
  sandbox.startHomebrewInstallerServer();
  sandbox.setEnv("BREW_INSTALL_FAIL", "The Xcode Command Line Tools installation failed");
  Status s = ensureHomebrewInteractive(terminal, nullptr);
  EXPECT_EQ(s.message(), "Homebrew 安装未完成或失败，请查看 Terminal 窗口输出后重试");
  waitForClosingNotice();
  EXPECT_NE(output().find("Error: The Xcode Command Line Tools installation failed"), std::string::npos) << output();
}

TEST_F(Installers, HomebrewInstallerIsNeverFetchedWithoutTrust) {
  // Without the test certificate the HTTPS fetch fails, and nothing runs.
  sandbox.startHomebrewInstallerServer();
  sandbox.setEnv("CURL_CA_BUNDLE", sandbox.root() + "/no-such-ca.pem");
  EXPECT_EQ(ensureHomebrewInteractive(terminal, nullptr).message(),
            "Homebrew 安装未完成或失败，请查看 Terminal 窗口输出后重试");
  EXPECT_EQ(brewLog(), "");
  waitForClosingNotice();
  EXPECT_TRUE(
      output().ends_with("✗ 安装失败：所有下载源都不可用，请检查网络或代理后重新运行安装程序\n\n"
                         "本步骤已结束，本窗口可以关闭。\n"))
      << output();
}

// Apple's headless installation of the developer tools fails: Homebrew's
// installer opens Apple's window and waits, in English, for a key on the
// terminal. The window has said in Chinese before that what to do; one key
// lets the installation go on.
TEST_F(Installers, DeveloperToolsKeyPressIsExplainedFirst) {
  sandbox.startHomebrewInstallerServer();
  sandbox.setEnv("BREW_INSTALL_DEVELOPER_TOOLS", "missing");
  const std::string body = sandbox.root() + "/body.sh", typescript = sandbox.root() + "/typescript";
  writeTestFile(body, homebrewInstallBody() + "\n");
  // A terminal on the body's standard input, as in a Terminal window.
  auto child = ChildProcess::start(Command{.program = "/usr/bin/script",
                                           .args = {"-qfec", "/bin/bash " + quoteShell(body), typescript},
                                           .capture = Capture::none});
  ASSERT_TRUE(child.ok());
  bool asked = false;
  for (int i = 0; i < 600 && !asked; ++i) {
    asked = readTestFile(typescript).find("Press any key when the installation has completed.") != std::string::npos;
    if (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(asked) << readTestFile(typescript);
  EXPECT_TRUE(findBrew().empty()) << "the installer goes on only after the key";
  ASSERT_TRUE(child.value().write("x"));
  EXPECT_EQ(child.value().wait().exitStatus, 0) << readTestFile(typescript);
  EXPECT_EQ(findBrew(), bin(0) + "/brew");
  expectInOrder(readTestFile(typescript),
                {"如果弹出 Apple 的“命令行开发者工具”安装窗口，请在那个窗口中点「安装」并等它装完，然后回到这个「终端」"
                 "窗口，按任意键继续（下面会出现英文提示 Press any key）。",
                 "==> Installing the Command Line Tools (expect a GUI popup):",
                 "Press any key when the installation has completed.", "✓ 安装完成（下载源：官方源）"});
}

// Homebrew's shellenv line goes once into the login shell's start-up file
// (through a link to it, the link kept), never beside a line for the same
// prefix, never for an Intel Homebrew, never for a shell without such a
// file.
TEST_F(Installers, HomebrewOnTheUsersPathOnce) {
  const std::string home = sandbox.home();
  const std::string brew = bin(0) + "/brew";
  const std::string line = shellenvLine(brew);
  const std::string added =
      "\n# Orvane 安装配置工具添加：让新开的「终端」窗口能直接使用 Homebrew（brew）\n" + line + "\n";
  const struct {
    std::string what, shell, brewPath;
    std::vector<std::pair<std::string, std::string>> before;
    std::pair<std::string, std::string> after;  // the file, and its content afterwards
  } cases[] = {
      {"zsh, no start-up file yet", "/bin/zsh", brew, {}, {".zprofile", added}},
      {"zsh, a file without a last line feed",
       "/bin/zsh",
       brew,
       {{".zprofile", "export A=1"}},
       {".zprofile", "export A=1\n" + added}},
      {"zsh, Homebrew's line there",
       "/bin/zsh",
       brew,
       {{".zprofile", "  " + line + "\n"}},
       {".zprofile", "  " + line + "\n"}},
      {"zsh, the prefix on PATH by hand",
       "/bin/zsh",
       brew,
       {{".zprofile", "export PATH=\"" + bin(0) + ":$PATH\"\n"}},
       {".zprofile", "export PATH=\"" + bin(0) + ":$PATH\"\n"}},
      {"zsh, only a comment of it",
       "/bin/zsh",
       brew,
       {{".zprofile", "# " + line + "\n"}},
       {".zprofile", "# " + line + "\n" + added}},
      {"bash", "/bin/bash", brew, {{".bashrc", "true\n"}}, {".bash_profile", added}},
      {"bash with only .profile", "/bin/bash", brew, {{".profile", "true\n"}}, {".profile", "true\n" + added}},
      {"fish: nothing", "/usr/local/bin/fish", brew, {}, {".config/fish/config.fish", ""}},
      {"an Intel Homebrew: nothing", "/bin/zsh", bin(1) + "/brew", {}, {".zprofile", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* f : {".zprofile", ".bash_profile", ".bashrc", ".profile", ".config"}) {
      std::filesystem::remove_all(home + "/" + f);
    }
    for (const auto& [name, content] : c.before) writeTestFile(home + "/" + name, content);
    sandbox.setEnv("SHELL", c.shell);
    ensureHomebrewOnUsersPath(c.brewPath);
    ensureHomebrewOnUsersPath(c.brewPath);
    EXPECT_EQ(readTestFile(home + "/" + c.after.first), c.after.second);
  }
  // A start-up file that is a link to the user's dotfiles stays one.
  std::filesystem::remove_all(home + "/.zprofile");
  writeTestFile(sandbox.root() + "/dotfiles-zprofile", "export A=1\n");
  std::filesystem::create_symlink(sandbox.root() + "/dotfiles-zprofile", home + "/.zprofile");
  sandbox.setEnv("SHELL", "/bin/zsh");
  ensureHomebrewOnUsersPath(brew);
  EXPECT_TRUE(std::filesystem::is_symlink(home + "/.zprofile"));
  EXPECT_EQ(readTestFile(sandbox.root() + "/dotfiles-zprofile"), "export A=1\n" + added);
  // ZDOTDIR is where zsh reads it.
  sandbox.setEnv("ZDOTDIR", sandbox.root() + "/zdot");
  std::filesystem::create_directories(sandbox.root() + "/zdot");
  ensureHomebrewOnUsersPath(brew);
  EXPECT_EQ(readTestFile(sandbox.root() + "/zdot/.zprofile"), added);
}

// Homebrew's line, as its installer prints it; a prefix with characters
// the shell would take apart is quoted.
TEST(InstallerScripts, ShellenvLine) {
  EXPECT_EQ(shellenvLine("/opt/homebrew/bin/brew"), "eval \"$(/opt/homebrew/bin/brew shellenv)\"");
  EXPECT_EQ(shellenvLine("/Users/a b/$x/bin/brew"), "eval \"$(\"/Users/a b/\\$x/bin/brew\" shellenv)\"");
}

TEST_F(Installers, FormulaFromTheOfficialSourceStopsThere) {
  sandbox.installBrew();
  ASSERT_TRUE(installNode(terminal).ok());
  EXPECT_EQ(brewLog(), "install node official official ok\n");
  EXPECT_EQ(checkNode().version, "v23.6.0");
  waitForClosingNotice();
  EXPECT_EQ(output().find("尝试镜像安装"), std::string::npos) << output();
}

// Homebrew's official hosts that stall, as ghcr.io does behind many
// filtered networks: its whole registry, or the registry and the formula
// metadata (the probe finds the official source silent and tries it last;
// mirror A still has Homebrew ask its own registry for the manifest, which
// the curl configuration bounds), or only the bottle's blob, after a probe
// that passed (the official attempt gives up within its bounds, and mirror
// A follows). Python and Node.js come from mirror A within 90 s each.
TEST_F(Installers, StalledOfficialHomebrewSourceGivesWayToMirrorA) {
  const struct {
    std::string what;
    std::vector<std::string> faults;
    std::string probe;
    std::vector<std::string> formulas;
  } cases[] = {
      {"registry stalled", {"stall:/v2/"}, "无响应", {"python@3.11", "node"}},
      {"registry and metadata stalled", {"stall:/v2/", "stall:/api/"}, "无响应", {"python@3.11"}},
      {"only the bottles stalled", {"stall:/v2/homebrew/core/node/blobs/"}, "可用", {"node"}},
  };
  const std::string registry = urlPath(homebrewOfficialBottleDomain);
  ASSERT_EQ(registry, "/v2/homebrew/core");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sandbox.startHomebrewHosts(c.faults);
    for (const std::string& formula : c.formulas) {
      SCOPED_TRACE(formula);
      sandbox.installBrew();
      std::filesystem::remove(sandbox.brewLog());
      std::filesystem::remove(sandbox.terminalOutput());
      const auto start = std::chrono::steady_clock::now();
      ASSERT_TRUE((formula == "node" ? installNode(terminal) : installPython(terminal)).ok());
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_TRUE(brewLog().ends_with("install " + formula + " " + kSiteA + " " + kApiA + " ok\n")) << brewLog();
      EXPECT_LT(seconds, 90.0);
      RecordProperty(formula + " " + c.what + " seconds", std::to_string(seconds));
      waitForClosingNotice();
      const std::string out = output();
      expectInOrder(out,
                    {"  官方源：" + c.probe + "\n",
                     "尝试镜像安装 " + std::string(formula == "node" ? "Node.js" : "Python") + "：" + kSiteA + "...\n",
                     "✓ 安装完成（下载源：" + kSiteA + "）\n"});
      if (c.probe == "可用") {
        expectInOrder(out, {"尝试官方源安装", "原因：", "本条源失败，尝试下一个...\n尝试镜像安装"});
      }
    }
  }
}

// A Homebrew whose last update is more than a day old updates itself from
// its origin (GitHub) before it installs, with no bound: with that origin
// stalled, the formula still comes at once, because the body turns the
// auto-update off (and keeps the metadata fresh); the origin is never asked.
TEST_F(Installers, DayOldHomebrewIsNotHeldByItsStalledOrigin) {
  const std::string origin = urlPath(homebrewOfficialBrewGitRemote);
  sandbox.startHomebrewHosts({"stall:" + origin});
  sandbox.installBrew();
  auto aged = runCommand(Command{.program = "/usr/bin/touch",
                                 .args = {"-d", "2 days ago", ToolchainSandbox::prefix(0) + "/.git/FETCH_HEAD"}});
  ASSERT_TRUE(aged.ok() && aged->exitStatus == 0);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(installNode(terminal).ok());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(brewLog(), "install node official official ok\n");
  EXPECT_LT(seconds, 30.0);
  RecordProperty("day_old_homebrew_seconds", std::to_string(seconds));
  const std::string requests = readTestFile(sandbox.homebrewHostsLog());
  EXPECT_EQ(requests.find(origin), std::string::npos) << requests;
  EXPECT_NE(requests.find("/formula.jws.json"), std::string::npos) << requests;
}

TEST_F(Installers, FailingOfficialSourceFallsBackToAMirror) {
  sandbox.installBrew();
  sandbox.setEnv("BREW_FAIL_SOURCES", "official " + kSiteA);
  auto python = ensureOrvanePython(terminal);
  ASSERT_TRUE(python.ok()) << python.error().message();
  EXPECT_EQ(*python, bin(0) + "/python3.11");
  EXPECT_EQ(brewLog(),
            "install python@3.11 official official failed\n"
            "install python@3.11 " +
                kSiteA + " " + kApiA +
                " failed\n"
                "install python@3.11 " +
                kSiteB + " " + kApiB + " ok\n");
  waitForClosingNotice();
  EXPECT_NE(output().find("尝试镜像安装 Python：" + kSiteB + "...\n"), std::string::npos) << output();
  EXPECT_NE(output().find("Python 安装成功\n"), std::string::npos);
}

TEST_F(Installers, OfficialAttemptIgnoresMirrorsOfTheUsersEnvironment) {
  sandbox.installBrew();
  sandbox.setEnv("HOMEBREW_BOTTLE_DOMAIN", "https://stale.example/bottles");
  sandbox.setEnv("HOMEBREW_API_DOMAIN", "https://stale.example/api");
  ASSERT_TRUE(installNode(terminal).ok());
  EXPECT_EQ(brewLog(), "install node official official ok\n");
}

TEST_F(Installers, PythonFoundAlongPathIsUsedAsItIs) {
  std::filesystem::create_symlink("/usr/bin/python3.11", sandbox.bin() + "/python3.11");
  sandbox.installBrew();
  auto python = ensureOrvanePython(idle);
  ASSERT_TRUE(python.ok());
  EXPECT_EQ(*python, sandbox.bin() + "/python3.11");
}

TEST_F(Installers, WithoutBrew) {
  EXPECT_EQ(installPython(idle).message(), "未找到 brew");
  EXPECT_EQ(ensureOrvanePython(idle).error().message(), "未找到 brew");
  EXPECT_EQ(installNode(idle).message(), "未找到 brew");
  EXPECT_EQ(ensurePipx(idle).message(), "未找到 brew");
  EXPECT_EQ(installOrvane(idle, "/usr/bin/python3.11").message(), "未找到 pipx");
}

TEST_F(Installers, PythonFailingFromEverySource) {
  sandbox.installBrew();
  sandbox.setEnv("BREW_FAIL_FORMULAS", "python@3.11");
  EXPECT_EQ(ensureOrvanePython(terminal).error().message(), "安装完成但仍未找到 python3.11");
}

// A pipx stand-in that records how it was run.
void writeRecordingPipx(ToolchainSandbox& sandbox, const std::string& path) {
  sandbox.writeExecutable(
      path, "#!/bin/sh\necho \"$* PATH=$PATH PIPX_BIN_DIR=$PIPX_BIN_DIR\" >>" + sandbox.root() + "/pipx.log\n");
}

TEST_F(Installers, PipxPresentRunsNothingNotEvenEnsurepath) {
  writeRecordingPipx(sandbox, bin(1) + "/pipx");
  sandbox.installBrew();
  EXPECT_TRUE(ensurePipx(idle).ok());
  EXPECT_FALSE(std::filesystem::exists(sandbox.root() + "/pipx.log"));
}

TEST_F(Installers, PipxInstalledThenEnsurepathWithTheHomebrewPath) {
  sandbox.installBrew();
  const std::string recording = sandbox.root() + "/recording-pipx";
  writeRecordingPipx(sandbox, recording);
  sandbox.setEnv("BREW_PIPX", recording);
  sandbox.setEnv("PATH", sandbox.home() + "/.local/bin/:" + sandbox.bin());
  sandbox.setEnv("PIPX_BIN_DIR", sandbox.root() + "/elsewhere");
  ASSERT_TRUE(ensurePipx(terminal).ok());
  EXPECT_EQ(brewLog(), "install pipx official official ok\n");
  const std::string p0 = ToolchainSandbox::prefix(0);
  // ~/.local/bin is kept out of PATH, or pipx would find it there and
  // write nothing; also when the wizard's own PATH holds it.
  EXPECT_EQ(readTestFile(sandbox.root() + "/pipx.log"), "ensurepath PATH=" + p0 + "/bin:" + p0 +
                                                            "/sbin:" + sandbox.bin() +
                                                            " PIPX_BIN_DIR=" + sandbox.home() + "/.local/bin\n");
}

// How often `part` stands in `text`.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Debian's pipx, as Homebrew would link it, writes the PATH line into the
// user's shell startup files; a second installation (pipx gone meanwhile)
// finds the line there and adds no other.
TEST_F(Installers, EnsurepathAddsTheStartupLineOnceOverTwoRuns) {
  sandbox.installBrew();
  sandbox.setEnv("SHELL", "/bin/bash");
  sandbox.setEnv("PATH", sandbox.home() + "/.local/bin:" + sandbox.bin());
  const std::string line = "export PATH=\"$PATH:" + sandbox.home() + "/.local/bin\"";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    std::filesystem::remove(bin() + "/pipx");
    ASSERT_TRUE(ensurePipx(terminal).ok());
    for (const char* file : {"/.bashrc", "/.bash_profile"}) {
      const std::string text = readTestFile(sandbox.home() + file);
      EXPECT_EQ(occurrences(text, line), 1u) << file << ":\n" << text;
    }
  }
  EXPECT_EQ(brewLog(), "install pipx official official ok\ninstall pipx official official ok\n");
}

// A run that ended between pipx's installation and its PATH line (killed,
// or out of time while the installation went on) leaves a pipx without the
// line; the next run's pipx step adds it, and only once however often.
TEST_F(Installers, PresentPipxGetsItsStartupLineOnce) {
  sandbox.installBrew();
  sandbox.setEnv("SHELL", "/bin/bash");
  sandbox.setEnv("PATH", sandbox.home() + "/.local/bin:" + sandbox.bin());
  ASSERT_TRUE(ensurePipx(terminal).ok());
  for (const char* file : {"/.bashrc", "/.bash_profile"}) std::filesystem::remove(sandbox.home() + file);
  ensurePipxPath();
  ensurePipxPath();
  const std::string line = "export PATH=\"$PATH:" + sandbox.home() + "/.local/bin\"";
  for (const char* file : {"/.bashrc", "/.bash_profile"}) {
    const std::string text = readTestFile(sandbox.home() + file);
    EXPECT_EQ(occurrences(text, line), 1u) << file << ":\n" << text;
  }
}

// A present pipx is started only when a start-up file it writes to for the
// user's shell lacks the line; where every one holds it, no shell needs to
// be started to find that out.
TEST_F(Installers, EnsurepathOnlyWhereAStartupFileLacksTheLine) {
  writeRecordingPipx(sandbox, bin(1) + "/pipx");
  const std::string home = sandbox.home();
  const std::string pipxLine = "export PATH=\"$PATH:" + home + "/.local/bin\"\n";
  const std::string ownLine = "export PATH=\"$HOME/.local/bin:$PATH\"\n";
  const struct {
    std::string shell;
    std::vector<std::pair<std::string, std::string>> files;
    bool runs;
  } cases[] = {
      {"/bin/zsh", {{".zshrc", pipxLine}, {".zprofile", "# Created by `pipx`\n" + pipxLine}}, false},
      {"/bin/zsh", {{".zshrc", ownLine}, {".zprofile", "  PATH=~/.local/bin:$PATH # mine\n"}}, false},
      {"/bin/zsh", {{".zshrc", pipxLine}}, true},
      {"/bin/zsh", {{".zshrc", pipxLine}, {".zprofile", "# " + pipxLine}}, true},
      {"/bin/zsh", {{".zshrc", pipxLine}, {".zprofile", "export PATH=\"$HOME/.local/bin2:$PATH\"\n"}}, true},
      {"/bin/zsh", {{".zshrc", pipxLine}, {".zprofile", "alias x=~/.local/bin/x\n"}}, true},
      {"/bin/bash", {{".bashrc", pipxLine}, {".bash_profile", pipxLine}}, false},
      {"/bin/bash", {{".bashrc", pipxLine}, {".profile", pipxLine}}, false},
      {"/bin/bash", {{".bashrc", pipxLine}, {".profile", pipxLine}, {".bash_profile", "true\n"}}, true},
      {"/usr/local/bin/fish",
       {{".config/fish/config.fish",
         "contains " + home + "/.local/bin $PATH; or set -gx -a PATH " + home + "/.local/bin\n"}},
       false},
      {"/bin/tcsh", {{".bashrc", pipxLine}, {".bash_profile", pipxLine}}, true},
      {"/bin/tcsh", {{".bashrc", pipxLine}, {".bash_profile", pipxLine}, {".profile", ownLine}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shell + " " + c.files.front().second);
    for (const char* f : {".zshrc", ".zprofile", ".bashrc", ".bash_profile", ".profile", ".config", "pipx.log"}) {
      std::filesystem::remove_all(std::string(f) == "pipx.log" ? sandbox.root() + "/" + f : home + "/" + f);
    }
    for (const auto& [name, content] : c.files) writeTestFile(home + "/" + name, content);
    sandbox.setEnv("SHELL", c.shell);
    EXPECT_EQ(pipxPathLinePresent(), !c.runs);
    ensurePipxPath();
    EXPECT_EQ(std::filesystem::exists(sandbox.root() + "/pipx.log"), c.runs);
  }
  // A start-up file that is a FIFO holds no line, and nothing waits for a
  // writer at its other end.
  std::filesystem::remove_all(home + "/.zshrc");
  writeTestFile(home + "/.zprofile", pipxLine);
  ASSERT_EQ(mkfifo((home + "/.zshrc").c_str(), 0600), 0);
  sandbox.setEnv("SHELL", "/bin/zsh");
  auto present = std::async(std::launch::async, pipxPathLinePresent);
  if (present.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the check waited on the FIFO";
    close(open((home + "/.zshrc").c_str(), O_WRONLY | O_NONBLOCK));
  }
  EXPECT_FALSE(present.get());
}

TEST_F(Installers, EnsurepathFailureIsIgnored) {
  sandbox.installBrew();
  const std::string failing = sandbox.root() + "/failing-pipx";
  sandbox.writeExecutable(failing, "#!/bin/sh\necho broken >&2\nexit 7\n");
  sandbox.setEnv("BREW_PIPX", failing);
  EXPECT_TRUE(ensurePipx(terminal).ok());
}

TEST_F(Installers, PipxFailingFromEverySource) {
  sandbox.installBrew();
  sandbox.setEnv("BREW_FAIL_SOURCES", "official " + kSiteA + " " + kSiteB);
  EXPECT_EQ(ensurePipx(terminal).message(), "pipx 安装未完成，请重试");
  waitForClosingNotice();
  EXPECT_TRUE(
      output().ends_with("本条源失败，尝试下一个...\n所有源均安装失败\n"
                         "✗ 安装失败：所有下载源都不可用，请检查网络或代理后重新运行安装程序\n\n"
                         "本步骤已结束，本窗口可以关闭。\n"))
      << output();
  // The runner saw the marker: the script ended with status 1.
  for (const auto& e : std::filesystem::directory_iterator(sandbox.tmp())) {
    EXPECT_EQ(readTestFile(e.path().string() + "/done"), "1\n");
  }
}

// The agent installed for real: pipx of this machine (as Homebrew would
// link it), the stand-in wheel from the local index, the first two indexes
// failing.
TEST_F(Installers, AgentInstalledThroughPipxFromTheLocalIndex) {
  sandbox.installBrew();
  ASSERT_TRUE(sandbox.brewInstall("pipx"));
  sandbox.startPackageIndex({"/mirror-b/"});
  // Whatever pipx layout the user's environment asks for, the agent lands
  // where the wizard looks for it.
  sandbox.setEnv("PIPX_HOME", sandbox.root() + "/elsewhere/pipx");
  sandbox.setEnv("PIPX_BIN_DIR", sandbox.root() + "/elsewhere/bin");
  ASSERT_TRUE(installOrvane(terminal, "/usr/bin/python3.11").ok());
  waitForClosingNotice();
  const std::string venv = sandbox.home() + "/.local/pipx/venvs/orvane-agent";
  ASSERT_TRUE(std::filesystem::is_directory(venv)) << output();
  EXPECT_TRUE(checkOrvaneInstalled());
  EXPECT_EQ(findExecutable("orvane"), sandbox.home() + "/.local/bin/orvane");
  EXPECT_TRUE(orvaneUsesPinnedPython());
  EXPECT_EQ(*pipxVenvPython(), venv + "/bin/python");
  EXPECT_TRUE(std::filesystem::is_directory(venv + "/lib/python3.11/site-packages/orvane_cli"));
  EXPECT_FALSE(std::filesystem::exists(sandbox.root() + "/elsewhere"));

  // The probes find the agent's page at mirror C and the official index
  // only (nothing listens at the first index; B has no such page), so C is
  // tried first, and the agent comes from it: its page, pipx's shared
  // libraries from the same index, and its wheel.
  const std::string requests = readTestFile(sandbox.serverLog());
  EXPECT_EQ(sortedLines(requests),
            sortedLines(
                "GET /mirror-b/pypi/simple/orvane-agent/ 404\nGET /mirror-c/simple/orvane-agent/ 200\n"
                "GET /simple/orvane-agent/ 200\nGET /mirror-c/simple/pip/ 404\n"
                "GET /mirror-c/simple/orvane-agent/ 200\nGET /mirror-c/files/orvane_agent-0.1.0-py3-none-any.whl 200"))
      << requests;
  const std::string out = output();
  expectInOrder(out, {"正在检测下载源（约 8 秒）…\n  " + std::string(pipMirrors[0]) + "：出错\n  " +
                          std::string(pipMirrors[1]) + "：出错\n  " + std::string(pipMirrors[2]) + "：可用\n  " +
                          std::string(pipMirrors[3]) + "：可用\n先试可用的源，其余的放到最后再试。\n",
                      "尝试镜像安装 orvane-agent：" + std::string(pipMirrors[2]) + "...\n",
                      "orvane-agent 安装成功\n✓ 安装完成（下载源：" + std::string(pipMirrors[2]) + "）\n"});
  EXPECT_EQ(out.find("尝试镜像安装 orvane-agent：" + std::string(pipMirrors[0])), std::string::npos) << out;

  // The agent's dashboard answers on 127.0.0.1.
  Command dashboard{
      .program = "/usr/bin/curl",
      .args = {"-s", "--retry", "20", "--retry-connrefused", "--retry-delay", "1", "http://127.0.0.1:19119/"},
      .capture = Capture::standardOutput};
  sandbox.setEnv("ORVANE_DASHBOARD_PORT", "19119");
  sandbox.setEnv("ORVANE_DASHBOARD_SECONDS", "30");
  auto agent = ChildProcess::start(Command{.program = sandbox.home() + "/.local/bin/orvane", .args = {"dashboard"}});
  ASSERT_TRUE(agent.ok());
  auto page = runCommandOk(dashboard);
  agent.value().terminate();
  ASSERT_TRUE(page.ok()) << page.error().message();
  EXPECT_NE(page->find("Orvane dashboard"), std::string::npos) << *page;
}

// The first package index accepts and never answers: the probe finds it
// silent, and the next index serves the agent within the probe's 8 s.
TEST_F(Installers, StalledPackageIndexIsTriedLast) {
  sandbox.installBrew();
  ASSERT_TRUE(sandbox.brewInstall("pipx"));
  sandbox.startStallServer(localPort(pipMirrors[0]));
  sandbox.startPackageIndex({});
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(installOrvane(terminal, "/usr/bin/python3.11").ok());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(checkOrvaneInstalled()) << output();
  EXPECT_LT(seconds, 40.0);
  RecordProperty("agent_with_stalled_first_index_seconds", std::to_string(seconds));
  const std::string port = std::to_string(localPort(pipMirrors[0]));
  EXPECT_EQ(readTestFile(sandbox.stallLog()), port + " accepted\n");
  waitForClosingNotice();
  const std::string out = output();
  expectInOrder(out, {"  " + std::string(pipMirrors[0]) + "：无响应\n",
                      "尝试镜像安装 orvane-agent：" + std::string(pipMirrors[1]) + "...\n"});
  EXPECT_TRUE(out.ends_with("orvane-agent 安装成功\n✓ 安装完成（下载源：" + std::string(pipMirrors[1]) +
                            "）\n\n本步骤已结束，本窗口可以关闭。\n"))
      << out;
}

// What reaches pip through sources that answered the probe: the first
// index's page trickling at 50 bytes a second (the probe finds it too
// slow, so it is tried last); its wheel stopping half-way (pip's read
// time-out, and no resuming); its wheel trickling (the watchdog ends the
// attempt). Each time the agent comes from the next index within 90 s, and
// the window says why the first was given up.
TEST_F(Installers, TricklingOrHalfStoppedIndexGivesWay) {
  const struct {
    std::string what, fault, probe, reason;
  } cases[] = {
      {"page trickling", "trickle:50:/simple/", "太慢", ""},
      {"wheel stopping half-way", "half:/files/", "可用", "原因：无响应（连不上，或连上后收不到数据）\n"},
      {"wheel trickling", "trickle:50:/files/", "可用", "原因：太慢（下载速度过低，已放弃这个源）\n"},
  };
  sandbox.installBrew();
  ASSERT_TRUE(sandbox.brewInstall("pipx"));
  sandbox.startPackageIndex({"/mirror-b/"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(sandbox.home() + "/.local/pipx");
    std::filesystem::remove(sandbox.terminalOutput());
    sandbox.startFirstPackageIndex({c.fault});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(installOrvane(terminal, "/usr/bin/python3.11").ok()) << output();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(checkOrvaneInstalled()) << output();
    EXPECT_LT(seconds, 90.0);
    RecordProperty("agent_after_" + c.fault + "_seconds", std::to_string(seconds));
    waitForClosingNotice();
    const std::string out = output();
    const std::string first(pipMirrors[0]), next(pipMirrors[2]);
    expectInOrder(out, {"  " + first + "：" + c.probe + "\n"});
    if (c.reason.empty()) {
      EXPECT_EQ(out.find("尝试镜像安装 orvane-agent：" + first), std::string::npos) << out;
    } else {
      expectInOrder(out, {"尝试镜像安装 orvane-agent：" + first + "...\n", c.reason + "本条源失败，尝试下一个...\n",
                          "（上面的报错来自已跳过的下载源，不影响安装结果。）\n✓ 安装完成（下载源：" + next + "）\n"});
    }
  }
}

TEST_F(Installers, AgentFailingFromEveryIndexIsReported) {
  sandbox.installBrew();
  ASSERT_TRUE(sandbox.brewInstall("pipx"));
  sandbox.startPackageIndex({"/"});
  EXPECT_EQ(installOrvane(terminal, "/usr/bin/python3.11").message(), kOrvaneInstallIncomplete);
  EXPECT_FALSE(checkOrvaneInstalled());
  waitForClosingNotice();
  EXPECT_NE(output().find("所有源均安装失败"), std::string::npos) << output();
}

}  // namespace
}  // namespace orvane
