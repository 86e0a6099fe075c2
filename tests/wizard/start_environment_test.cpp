// The wizard's surroundings as the process finds them: a home folder that
// is not one, a relative TMPDIR, PATH elements that lead into the current
// folder. The whole binary runs on a sandbox Mac, its dialogs answered and
// logged by the zenity stand-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include "platform/process.h"
#include "platform/user_environment.h"
#include "temp_dir.h"
#include "toolchain_sandbox.h"
#include "wizard/driver.h"

namespace orvane {
namespace {

using testing::readTestFile;
using testing::ScopedEnv;
using testing::TempDir;
using testing::ToolchainSandbox;
using testing::writeTestFile;
using Lines = std::vector<std::string>;

namespace fs = std::filesystem;

// The wizard binary on `sandbox` with `answers` for its dialogs, started in
// `cwd` with these environment variables changed (nullopt: removed).
// Returns the dialogs it showed, progress texts left out.
Lines runWizardIn(ToolchainSandbox& sandbox, const std::string& cwd, const std::string& answers,
                  const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
  const std::string log = sandbox.root() + "/zenity.log";
  fs::remove(log);
  writeTestFile(sandbox.root() + "/answers", answers);
  fs::remove(sandbox.root() + "/answers.pos");
  Environment env;
  for (std::string& entry : currentEnvironment()) {
    const std::string name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const auto& change : changes) changed = changed || change.first == name;
    if (!changed) env.push_back(std::move(entry));
  }
  for (const auto& [name, value] : changes) {
    if (value) env.push_back(name + "=" + *value);
  }
  env.push_back("ZENITY_ANSWERS=" + sandbox.root() + "/answers");
  env.push_back("ZENITY_LOG=" + log);
  env.push_back("ZENITY_DEFAULT=cancel");
  auto run = runCommand(Command{.program = "/usr/bin/timeout",
                                .args = {"240", "/usr/bin/env", "-C", cwd, ORVANE_SETUP_BINARY},
                                .environment = env,
                                .capture = Capture::bothStreams});
  EXPECT_TRUE(run.ok());
  if (run.ok()) {
    EXPECT_EQ(run->exitStatus, 0) << run->output;
  }
  Lines dialogs;
  std::istringstream lines(readTestFile(log));
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("progress-")) dialogs.push_back(line);
  }
  return dialogs;
}

TEST(StartEnvironment, TempDirIsSettledAbsoluteOnce) {
  TempDir tmp;
  writeTestFile(tmp / "work/rel-tmp/keep", "");
  writeTestFile(tmp / "a-file", "");
  ASSERT_EQ(chdir((tmp / "work").c_str()), 0);
  const std::string real = fs::canonical(tmp / "work/rel-tmp");
  const struct {
    const char* what;
    std::optional<std::string> tmpdir;
    std::string expected;
  } cases[] = {
      {"absolute folder", tmp.path(), tmp.path()},
      {"relative folder", "rel-tmp", real},
      {"relative folder through ..", "../work/./rel-tmp/", real},
      {"relative, missing", "missing", "/tmp"},
      {"absolute, missing", tmp / "missing", "/tmp"},
      {"a file", tmp / "a-file", "/tmp"},
      {"empty", "", "/tmp"},
      {"unset", std::nullopt, "/tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    EXPECT_EQ(useAbsoluteTempDir(), c.expected);
    EXPECT_EQ(tempDir(), c.expected);
  }
  ASSERT_EQ(chdir("/"), 0);
}

// Without a usable home folder the run ends with one error before anything
// is made, the lock included.
TEST(StartEnvironment, HomeThatIsNoFolderEndsTheRunAtOnce) {
  ToolchainSandbox sandbox;
  if (!sandbox.usable()) GTEST_SKIP() << "needs the sandbox build";
  writeTestFile(sandbox.root() + "/a-file", "");
  const std::string error =
      "error|" + std::string(kWizardTitle) +
      "|找不到你的个人文件夹（环境变量 HOME 未设置，或不是一个已有文件夹的完整路径），无法继续，本程序没有做任何更改。"
      "\\n\\n请在“访达”中双击打开本程序；如果是在“终端”中启动的，请先把 HOME 设为你的个人文件夹。|||dialog-error";
  const struct {
    const char* what;
    std::optional<std::string> home;
  } cases[] = {
      {"unset", std::nullopt},
      {"empty", ""},
      {"relative", "home"},
      {"missing", sandbox.root() + "/missing"},
      {"a file", sandbox.root() + "/a-file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(runWizardIn(sandbox, sandbox.root(), "ok\nok\nok\n", {{"HOME", c.home}}), Lines{error});
    EXPECT_TRUE(fs::is_empty(sandbox.tmp())) << "no lock, no step folder";
    EXPECT_FALSE(fs::exists(sandbox.root() + "/.orvane"));
    EXPECT_FALSE(fs::exists(sandbox.root() + "/home/.orvane"));
  }
}

// A home folder whose path holds control characters or bytes that are not
// UTF-8 cannot be written into the files that name it (the login item's
// property list would be invalid XML): the run ends at start with one error,
// before anything is made.
TEST(StartEnvironment, HomeThatIsNoCleanTextEndsTheRunAtOnce) {
  ToolchainSandbox sandbox;
  if (!sandbox.usable()) GTEST_SKIP() << "needs the sandbox build";
  const std::string error =
      "error|" + std::string(kWizardTitle) +
      "|你的个人文件夹的路径（环境变量 HOME）含有控制字符，或不是有效的 UTF-8 文本，无法继续，本程序没有做任何更改。"
      "\\n\\n请在「访达」中双击打开本程序；如果是在「终端」中启动的，请先把 HOME 设为你的个人文件夹。|||dialog-error";
  const struct {
    const char* what;
    std::string name;
  } cases[] = {
      {"a line feed", "home\nx"},
      {"a tab", "home\tx"},
      {"an escape", "home\x1B[2J"},
      {"DEL", "home\x7F"},
      {"a C1 control", "home\xC2\x85"},
      {"a byte that is not UTF-8", "home\xFF"},
      {"a cut UTF-8 sequence", "home\xE5\xAF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string home = sandbox.root() + "/" + c.name;
    fs::create_directories(home);
    EXPECT_EQ(runWizardIn(sandbox, sandbox.root(), "ok\nok\nok\n", {{"HOME", home}}), Lines{error});
    EXPECT_TRUE(fs::is_empty(sandbox.tmp())) << "no lock, no step folder";
    EXPECT_TRUE(fs::is_empty(home));
    fs::remove_all(home);
  }
}

// A relative TMPDIR names a folder of the wizard's working directory. The
// Terminal window runs elsewhere (in the home folder), so the step script
// must be given absolute paths, or its marker lands where the wizard never
// looks and the step waits out its whole limit.
TEST(StartEnvironment, RelativeTempDirStillFindsTheStepsMarker) {
  ToolchainSandbox sandbox;
  if (!sandbox.usable()) GTEST_SKIP() << "needs the sandbox build";
  fs::create_directories(sandbox.root() + "/work/rel-tmp");
  // Homebrew's installer cannot be fetched (no server): the step's script
  // ends at once, and the step with it.
  const Lines dialogs =
      runWizardIn(sandbox, sandbox.root() + "/work", "ok\nok\n", {{"TMPDIR", "rel-tmp"}, {"no_proxy", "*"}});
  ASSERT_FALSE(dialogs.empty());
  EXPECT_TRUE(dialogs.back().starts_with("error|" + std::string(kWizardTitle) + "|Homebrew 准备失败："))
      << dialogs.back();
  EXPECT_EQ(dialogs.back().find("等待超时"), std::string::npos) << dialogs.back();

  int steps = 0;
  for (const auto& entry : fs::directory_iterator(sandbox.root() + "/work/rel-tmp")) {
    const std::string name = entry.path().filename();
    if (!name.starts_with("orvane-setup-step")) continue;
    ++steps;
    EXPECT_TRUE(fs::exists(entry.path() / "done")) << name;
    EXPECT_NE(readTestFile(entry.path() / "run.sh").find(sandbox.root() + "/work/rel-tmp/" + name + "/done"),
              std::string::npos);
  }
  EXPECT_EQ(steps, 1);
  EXPECT_TRUE(fs::exists(sandbox.root() + "/work/rel-tmp/orvane-setup.lock"));
  EXPECT_TRUE(fs::is_empty(sandbox.tmp()));
}

// Programs the wizard starts by name are taken from absolute PATH elements
// only: with the current folder first on PATH (an empty element), a program
// there is never run, and the same name later on PATH is not taken either.
TEST(StartEnvironment, ProgramsInTheCurrentFolderAreNeverRun) {
  ToolchainSandbox sandbox;
  if (!sandbox.usable()) GTEST_SKIP() << "needs the sandbox build";
  const std::string here = sandbox.root() + "/downloads";
  const std::string ran = sandbox.root() + "/ran";
  for (const char* name : {"open", "launchctl", "scutil", "sw_vers", "osascript", "brew"}) {
    sandbox.writeExecutable(here + "/" + name, "#!/bin/sh\necho \"$0 $*\" >>" + ran + "\n");
  }
  const Lines dialogs = runWizardIn(sandbox, here, "ok\nok\n", {{"PATH", ":" + sandbox.bin()}, {"no_proxy", "*"}});
  EXPECT_EQ(readTestFile(ran), "");
  ASSERT_FALSE(dialogs.empty());
  // The Homebrew step could not open Terminal: open was found only in the
  // current folder.
  EXPECT_TRUE(dialogs.back().starts_with("error|" + std::string(kWizardTitle) +
                                         "|Homebrew 准备失败：\\n\\n无法打开 Terminal 执行: start open: "))
      << dialogs.back();
}

}  // namespace
}  // namespace orvane
