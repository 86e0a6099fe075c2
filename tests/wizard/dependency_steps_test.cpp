#include "wizard/dependency_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "fake_dialogs.h"
#include "fake_terminal_runner.h"
#include "platform/machine.h"
#include "provision/agent_checks.h"
#include "provision/homebrew.h"
#include "provision/install.h"
#include "provision/terminal.h"
#include "settings.h"
#include "temp_dir.h"
#include "toolchain_sandbox.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::FakeDialogs;
using testing::FakeTerminalRunner;
using testing::readTestFile;
using testing::ToolchainSandbox;
using testing::writeTestFile;

const std::string kTitle = "Orvane 安装配置工具（macOS）";
const std::string kWatch = "已打开 Terminal 窗口安装，请查看该窗口的实时进度...";

std::string question(const std::string& text) { return "question|" + kTitle + "|" + text + "|安装|取消|info"; }
std::string progress(const std::string& title, const std::vector<std::string>& texts) {
  std::string line = "progress|" + title + "||||";
  for (const auto& t : texts) line += "|text:" + t;
  return line + "|closed";
}

const std::string kHomebrewQuestion = question(
    "未检测到 Homebrew（macOS 的软件包管理器，安装 Python/Node.js 需要它）。\n\n点击「安装」将打开一个 Terminal "
    "窗口自动安装。\n过程中如果弹出系统的「安装命令行开发者工具」窗口，或要求输入开机密码，请按提示点击/输入即可。");
const std::string kPythonQuestion = question("未检测到 Python 3.11+。\n\n点击「安装」将通过 Homebrew 自动安装。");
const std::string kNodeMissingQuestion =
    question("未检测到 Node.js（Orvane 对话界面依赖它）\n\n点击「安装」将通过 Homebrew 自动安装 Node.js。");
std::string nodeTooOldQuestion(const std::string& version) {
  return question("Node.js 版本过低（需要 23.0+），当前版本：" + version +
                  "\n\n点击「安装」将通过 Homebrew 自动安装 Node.js。");
}

class DependencySteps : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sandbox.usable()) GTEST_SKIP() << "needs the sandbox build";
  }
  // Every Terminal run a test scripted took place.
  void TearDown() override { EXPECT_TRUE(terminal.scriptConsumed()); }
  std::string bin() const { return ToolchainSandbox::prefix(0) + "/bin"; }
  std::string venv() const { return sandbox.home() + "/.local/pipx/venvs/orvane-agent"; }
  void writeNode(const std::string& script) { writeTestFile(bin() + "/node", "#!/bin/sh\n" + script + "\n", 0755); }
  // An agent as the steps see it: the command and its environment's
  // interpreter, which prints `version`.
  void fakeAgent(const std::string& version) {
    writeTestFile(sandbox.home() + "/.local/bin/orvane", "#!/bin/sh\n", 0755);
    writeTestFile(venv() + "/bin/python",
                  "#!/bin/sh\necho run >>" + sandbox.root() + "/venv-python.log\necho " + version + "\n", 0755);
  }

  ToolchainSandbox sandbox;
  FakeDialogs dialogs;
  FakeTerminalRunner terminal;
};

TEST_F(DependencySteps, EverythingPresentShowsNothing) {
  sandbox.installBrew();
  std::filesystem::create_symlink("/usr/bin/python3.11", bin() + "/python3.11");
  writeNode("echo v23.0.0");
  writeTestFile(ToolchainSandbox::prefix(1) + "/bin/pipx", "#!/bin/sh\n", 0755);
  fakeAgent("3.11");

  EXPECT_TRUE(ensureHomebrewStep(dialogs, terminal).ok());
  auto python = ensurePythonStep(dialogs, terminal);
  ASSERT_TRUE(python.ok());
  EXPECT_EQ(*python, bin() + "/python3.11");
  EXPECT_TRUE(ensureNodeStep(dialogs, terminal).ok());
  EXPECT_TRUE(ensurePipxStep(dialogs, terminal).ok());
  EXPECT_TRUE(installOrvaneStep(dialogs, terminal, *python).ok());
  EXPECT_TRUE(dialogs.records().empty());
  EXPECT_FALSE(std::filesystem::exists(sandbox.openLog()));
}

// A Mac migrated from an Intel one: its Homebrew in the second prefix
// cannot install on Apple silicon, so the wizard offers a native one and
// says why the one found does not count, while the Python found beside that
// Homebrew still counts.
TEST_F(DependencySteps, IntelHomebrewOnAppleSiliconIsOfferedANativeOne) {
  if (!onAppleSilicon()) GTEST_SKIP() << "built with ORVANE_ASSUME_APPLE_SILICON=OFF";
  sandbox.installBrew(1);
  std::filesystem::create_symlink("/usr/bin/python3.11", ToolchainSandbox::prefix(1) + "/bin/python3.11");
  dialogs.cancel();
  EXPECT_EQ(ensureHomebrewStep(dialogs, terminal).message(), "用户取消");
  auto python = ensurePythonStep(dialogs, terminal);
  ASSERT_TRUE(python.ok());
  EXPECT_EQ(*python, ToolchainSandbox::prefix(1) + "/bin/python3.11");
  const std::string intel = kHomebrewQuestion.substr(0, kHomebrewQuestion.find("|安装|取消|")) + "\n\n在 " +
                            ToolchainSandbox::prefix(1) + " 找到的 Homebrew 是 Intel 芯片的版本，这台 Apple 芯片的 " +
                            "Mac 需要另装一份在 " + ToolchainSandbox::prefix(0) + "；两者可以同时保留。|安装|取消|info";
  EXPECT_EQ(dialogs.described(), (std::vector<std::string>{intel}));
  EXPECT_FALSE(std::filesystem::exists(sandbox.openLog()));
}

TEST_F(DependencySteps, RefusalsInstallNothing) {
  dialogs.cancel().cancel().cancel();
  EXPECT_EQ(ensureHomebrewStep(dialogs, terminal).message(), "用户取消");
  auto python = ensurePythonStep(dialogs, terminal);
  ASSERT_FALSE(python.ok());
  EXPECT_EQ(python.error().message(), "用户取消");
  EXPECT_EQ(ensureNodeStep(dialogs, terminal).message(), "用户取消");
  EXPECT_EQ(dialogs.described(), (std::vector<std::string>{kHomebrewQuestion, kPythonQuestion, kNodeMissingQuestion}));
  EXPECT_FALSE(std::filesystem::exists(sandbox.openLog()));
}

TEST_F(DependencySteps, NodeQuestionNamesWhatWasFound) {
  struct {
    std::string script;
    std::string dialog;
  } cases[] = {
      {"echo v22.12.0", nodeTooOldQuestion("v22.12.0")},
      {"printf ' v1.2-rc \\n'", nodeTooOldQuestion("v1.2-rc")},
      {"echo 'command not found: nvm'", nodeTooOldQuestion("command not found: nvm")},
      {"true", kNodeMissingQuestion},
      {"echo v23.1.0; exit 1", kNodeMissingQuestion},
  };
  for (const auto& c : cases) {
    FakeDialogs d;
    d.cancel();
    writeNode(c.script);
    EXPECT_EQ(ensureNodeStep(d, terminal).message(), "用户取消");
    EXPECT_EQ(d.described(), (std::vector<std::string>{c.dialog})) << c.script;
  }
}

// The Homebrew step hands the runner its body and shows in its dialog both
// what the runner counts down and its notices, then closes the dialog.
TEST_F(DependencySteps, HomebrewInstallShowsWhatTheRunnerReports) {
  terminal.then(
      {.notices = {"earlier window"}, .progress = {"899 left", "897 left"}, .effect = [&] { sandbox.installBrew(); }});
  dialogs.ok();
  ASSERT_TRUE(ensureHomebrewStep(dialogs, terminal).ok());

  ASSERT_EQ(dialogs.records().size(), 2u);
  const auto& p = dialogs.records()[1];
  EXPECT_EQ(p.options.maxValue, 0);
  EXPECT_TRUE(p.options.noCancel);
  EXPECT_EQ(dialogs.described(),
            (std::vector<std::string>{kHomebrewQuestion,
                                      progress("正在安装 Homebrew", {"请在弹出的 Terminal 窗口中完成安装...",
                                                                     "earlier window", "899 left", "897 left"})}));
  ASSERT_EQ(terminal.runs().size(), 1u);
  EXPECT_EQ(terminal.runs()[0].kind, "homebrew");
  EXPECT_EQ(terminal.runs()[0].body, homebrewInstallBody());
  EXPECT_EQ(terminal.runs()[0].timeout, 900s);
}

// Whether the body ended without Homebrew or the runner failed, the dialog
// is closed before the step returns its error.
TEST_F(DependencySteps, FailedHomebrewInstallClosesTheDialogFirst) {
  const std::string runnerError = "等待超时，请查看 Terminal 窗口输出后重试";
  const struct {
    Status ran;
    std::string error;
  } cases[] = {
      {Status(), "Homebrew 安装未完成或失败，请查看 Terminal 窗口输出后重试"},
      {Error(runnerError), runnerError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    FakeDialogs d;
    d.ok();
    terminal.then({.status = c.ran});
    EXPECT_EQ(ensureHomebrewStep(d, terminal).message(), c.error);
    ASSERT_EQ(d.records().size(), 2u);
    EXPECT_TRUE(d.records()[1].closed);
  }
}

// Python and Node.js are installed after their questions. The runner's
// notices replace the dialog's text; the Node.js countdown does not, so
// that dialog keeps its own wording.
TEST_F(DependencySteps, PythonAndNodeInstalledAfterTheQuestion) {
  sandbox.installBrew();
  terminal
      .then({.notices = {"python notice"},
             .effect = [&] { std::filesystem::create_symlink("/usr/bin/python3.11", bin() + "/python3.11"); }})
      .then({.notices = {"node notice"}, .progress = {"599 left"}, .effect = [&] { writeNode("echo v23.0.0"); }});
  dialogs.ok().ok();
  auto python = ensurePythonStep(dialogs, terminal);
  ASSERT_TRUE(python.ok()) << python.error().message();
  EXPECT_EQ(*python, bin() + "/python3.11");
  EXPECT_TRUE(ensureNodeStep(dialogs, terminal).ok());
  EXPECT_EQ(dialogs.described(),
            (std::vector<std::string>{kPythonQuestion, progress("正在安装 Python", {kWatch, "python notice"}),
                                      kNodeMissingQuestion, progress("正在安装 Node.js", {kWatch, "node notice"})}));
  ASSERT_EQ(terminal.runs().size(), 2u);
  EXPECT_EQ(terminal.runs()[0].kind, "python@3.11");
  EXPECT_EQ(terminal.runs()[1].kind, "node");
}

TEST_F(DependencySteps, NodeStillTooOldAfterInstalling) {
  sandbox.installBrew();
  terminal.then({.effect = [&] { writeNode("echo v22.1.0"); }});
  dialogs.ok();
  EXPECT_EQ(ensureNodeStep(dialogs, terminal).message(), "安装完成但仍未检测到符合要求的 Node.js 版本");
  EXPECT_EQ(dialogs.described(),
            (std::vector<std::string>{kNodeMissingQuestion, progress("正在安装 Node.js", {kWatch})}));
}

TEST_F(DependencySteps, NodeInstallerErrorIsReturnedUnchanged) {
  writeNode("echo v20.0.0");  // no brew
  dialogs.ok();
  EXPECT_EQ(ensureNodeStep(dialogs, terminal).message(), "未找到 brew");
  EXPECT_EQ(dialogs.described(),
            (std::vector<std::string>{nodeTooOldQuestion("v20.0.0"), progress("正在安装 Node.js", {kWatch})}));
  EXPECT_TRUE(terminal.runs().empty());
}

TEST_F(DependencySteps, PipxInstalledWithoutAQuestion) {
  sandbox.installBrew();
  terminal.then({.notices = {"pipx notice"}, .effect = [&] { writeTestFile(bin() + "/pipx", "#!/bin/sh\n", 0755); }});
  EXPECT_TRUE(ensurePipxStep(dialogs, terminal).ok());
  EXPECT_EQ(dialogs.described(),
            (std::vector<std::string>{progress("正在安装 pipx", {"正在通过 Homebrew 安装...", "pipx notice"})}));
}

TEST_F(DependencySteps, WithoutAProgressDialogTheWorkStillRuns) {
  sandbox.installBrew();
  terminal.then({.notices = {"nowhere to show this"}});
  dialogs.failProgress = true;
  EXPECT_EQ(ensurePipxStep(dialogs, terminal).message(), "pipx 安装未完成，请重试");
  EXPECT_EQ(terminal.runs().size(), 1u);
}

TEST_F(DependencySteps, MissingAgentIsInstalledWithoutAskingItsPython) {
  writeTestFile(venv() + "/bin/python", "#!/bin/sh\necho run >>" + sandbox.root() + "/venv-python.log\necho 3.11\n",
                0755);
  // No orvane command: the step installs (here: fails, as pipx is missing)
  // without running the environment's interpreter.
  EXPECT_EQ(installOrvaneStep(dialogs, terminal, "/usr/bin/python3.11").message(), "未找到 pipx");
  EXPECT_FALSE(std::filesystem::exists(sandbox.root() + "/venv-python.log"));
  EXPECT_TRUE(terminal.runs().empty());
  EXPECT_EQ(dialogs.described(),
            (std::vector<std::string>{
                progress("正在安装 Orvane", {"已打开 Terminal 窗口安装，请查看该窗口的实时进度（约 2-5 分钟）..."})}));
}

// An agent that pipx installed on another Python (3.12) is reinstalled on
// the pinned one without a question: real pipx, in a Terminal run of the
// stand-ins.
TEST_F(DependencySteps, AgentOnAnotherPythonIsReinstalled) {
  TerminalWindowRunner window{ProxySettings{}};
  sandbox.installBrew();
  ASSERT_TRUE(sandbox.brewInstall("pipx"));
  sandbox.startPackageIndex({});
  // A real pipx environment whose interpreter then reports 3.12.
  Command pipx{.program = bin() + "/pipx",
               .args = {"install", "orvane-agent", "--python", "/usr/bin/python3.11",
                        "--pip-args=-i http://127.0.0.1:18083/simple"},
               .capture = Capture::bothStreams};
  auto installed = runCommandOk(pipx);
  ASSERT_TRUE(installed.ok()) << installed.error().message();
  std::filesystem::remove(venv() + "/bin/python");
  writeTestFile(venv() + "/bin/python", "#!/bin/sh\necho 3.12\n", 0755);
  ASSERT_TRUE(checkOrvaneInstalled());
  ASSERT_FALSE(orvaneUsesPinnedPython());

  ASSERT_TRUE(installOrvaneStep(dialogs, window, "/usr/bin/python3.11").ok());
  EXPECT_EQ(dialogs.described(),
            (std::vector<std::string>{
                progress("正在安装 Orvane", {"已打开 Terminal 窗口安装，请查看该窗口的实时进度（约 2-5 分钟）..."})}));
  EXPECT_TRUE(checkOrvaneInstalled());
  EXPECT_TRUE(orvaneUsesPinnedPython()) << readTestFile(sandbox.terminalOutput());
  EXPECT_TRUE(std::filesystem::is_symlink(venv() + "/bin/python"));
  EXPECT_NE(readTestFile(sandbox.terminalOutput()).find("uninstalled orvane-agent"), std::string::npos);
}

// The whole wizard on a machine with nothing installed: every question is
// accepted, the five things are installed in order through Terminal runs of
// the stand-ins, and a second run finds them all and shows no dependency
// dialog.
class WholeBinary : public DependencySteps {
 protected:
  // Runs the wizard once; the (kind|title) of each dialog and the log.
  std::vector<std::string> runWizard(const std::vector<std::string>& answers, std::string& log) {
    const std::string answersFile = sandbox.root() + "/answers" + std::to_string(++runs_);
    const std::string logFile = sandbox.root() + "/zenity" + std::to_string(runs_) + ".log";
    std::string text;
    for (const auto& a : answers) text += a + "\n";
    writeTestFile(answersFile, text);
    sandbox.setEnv("ZENITY_ANSWERS", answersFile);
    sandbox.setEnv("ZENITY_LOG", logFile);
    sandbox.setEnv("ZENITY_DEFAULT", "cancel");
    auto run = runCommand(
        Command{.program = "/usr/bin/timeout", .args = {"600", ORVANE_SETUP_BINARY}, .capture = Capture::bothStreams});
    EXPECT_TRUE(run.ok());
    if (run.ok()) {
      EXPECT_EQ(run->exitStatus, 0) << run->output;
    }
    log = readTestFile(logFile);
    std::vector<std::string> dialogs;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("progress-")) continue;
      const auto first = line.find('|');
      const auto second = line.find('|', first + 1);
      dialogs.push_back(line.substr(0, second));
    }
    return dialogs;
  }

  int runs_ = 0;
};

TEST_F(WholeBinary, InstallsTheToolchainInOrderThenShowsNothingOfIt) {
  sandbox.startHomebrewInstallerServer();
  sandbox.startPackageIndex({"/mirror-b/"});
  // The system proxy is asked for once per run, whatever the run does.
  std::filesystem::create_symlink(sandbox.standins() + "/scutil", sandbox.bin() + "/scutil");
  sandbox.setEnv("SCUTIL_LOG", sandbox.root() + "/scutil.log");

  std::string log;
  const auto first = runWizard({"ok", "ok", "ok", "ok"}, log);
  EXPECT_EQ(readTestFile(sandbox.root() + "/scutil.log"), "--proxy\n");
  ASSERT_GE(first.size(), 9u) << log;
  EXPECT_EQ(
      std::vector<std::string>(first.begin(), first.begin() + 9),
      (std::vector<std::string>{"question|" + kTitle, "question|" + kTitle, "progress|正在安装 Homebrew",
                                "question|" + kTitle, "progress|正在安装 Python", "question|" + kTitle,
                                "progress|正在安装 Node.js", "progress|正在安装 pipx", "progress|正在安装 Orvane"}))
      << log;
  EXPECT_NE(log.find("|未检测到 Homebrew（macOS 的软件包管理器"), std::string::npos);
  EXPECT_NE(log.find("|未检测到 Python 3.11+。"), std::string::npos);
  EXPECT_NE(log.find("|未检测到 Node.js（Orvane 对话界面依赖它）"), std::string::npos);
  EXPECT_NE(log.find("progress-text|请查看弹出的 Terminal 窗口了解实时进度（超时前约剩 899 秒）..."),
            std::string::npos);

  const std::string p0 = ToolchainSandbox::prefix(0);
  EXPECT_EQ(readTestFile(sandbox.brewLog()), "installer " + p0 +
                                                 " ok\n"
                                                 "install python@3.11 official official ok\n"
                                                 "install node official official ok\n"
                                                 "install pipx official official ok\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(sandbox.home() + "/.local/bin/orvane"));
  EXPECT_EQ(std::filesystem::read_symlink(venv() + "/bin/python3.11"), p0 + "/bin/python3.11");
  const std::string terminalRuns = readTestFile(sandbox.openLog());
  EXPECT_EQ(std::count(terminalRuns.begin(), terminalRuns.end(), '\n'), 5) << terminalRuns;

  const auto second = runWizard({"ok"}, log);
  ASSERT_GE(second.size(), 1u);
  EXPECT_EQ(second.front(), "question|" + kTitle);
  EXPECT_EQ(log.find("未检测到"), std::string::npos) << log;
  EXPECT_EQ(log.find("正在安装"), std::string::npos) << log;
  EXPECT_EQ(readTestFile(sandbox.openLog()), terminalRuns) << "no Terminal run the second time";
}

}  // namespace
}  // namespace orvane
