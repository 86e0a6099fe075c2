#include "desktop/autostart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "desktop/bundle.h"
#include "desktop_helpers.h"
#include "platform/process.h"
#include "platform/user_environment.h"
#include "settings.h"
#include "temp_dir.h"

namespace orvane {
namespace {

using testing::fileMode;
using testing::readTestFile;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeTestFile;

std::string expectedJobFile(const std::string& label, const std::string& command, const std::string& log) {
  return testing::plistDocument(
      "\t<key>Label</key>\n"
      "\t<string>" +
      label +
      "</string>\n"
      "\t<key>AssociatedBundleIdentifiers</key>\n"
      "\t<array>\n"
      "\t\t<string>" +
      label +
      "</string>\n"
      "\t</array>\n"
      "\t<key>ProgramArguments</key>\n"
      "\t<array>\n"
      "\t\t<string>/bin/bash</string>\n"
      "\t\t<string>-lc</string>\n"
      "\t\t<string>" +
      command +
      "</string>\n"
      "\t</array>\n"
      "\t<key>RunAtLoad</key>\n"
      "\t<true/>\n"
      "\t<key>StandardOutPath</key>\n"
      "\t<string>" +
      log +
      "</string>\n"
      "\t<key>StandardErrorPath</key>\n"
      "\t<string>" +
      log + "</string>\n");
}

// HOME in a temporary folder and the launchctl stand-in first on PATH.
class AutoStartTest : public ::testing::Test {
 protected:
  void useHome(const std::string& home) {
    homeEnv.emplace("HOME", home);
    agents = home + "/Library/LaunchAgents";
    plist = agents + "/" + std::string(launcherBundleID) + ".plist";
  }
  void SetUp() override { useHome(tmp / "home"); }

  std::string launchctlCalls() const { return readTestFile(tmp / "launchctl.log"); }
  // What one enableAutoStart asks of launchctl when the first bootstrap
  // succeeds: the old job out, the new one in.
  std::string bootoutThenBootstrap(int bootstraps = 1) const {
    const std::string domain = "gui/" + std::to_string(getuid());
    std::string calls = "bootout " + domain + "/" + std::string(launcherBundleID) + "\n";
    for (int i = 0; i < bootstraps; ++i) calls += "bootstrap " + domain + " " + plist + "\n";
    return calls;
  }

  TempDir tmp;
  ScopedEnv path{"PATH", std::string(ORVANE_SOURCE_DIR "/tests/standins:") + std::getenv("PATH")};
  ScopedEnv log{"LAUNCHCTL_LOG", tmp / "launchctl.log"};
  ScopedEnv copy{"LAUNCHCTL_COPY", tmp / "loaded.plist"};
  std::optional<ScopedEnv> homeEnv;
  std::string agents, plist;
};

TEST_F(AutoStartTest, WritesTheJobFileAndLoadsIt) {
  ASSERT_TRUE(enableAutoStart().ok());
  EXPECT_EQ(fileMode(tmp / "home/Library"), 0755);
  EXPECT_EQ(fileMode(agents), 0755);
  const std::string script = tmp / "home/.orvane/start-orvane.sh";
  // The agent's output goes to a file in the user's own folder, which
  // launchd makes if the folder is there; nothing names /tmp.
  const std::string log = tmp / "home/Library/Logs/Orvane/autostart.log";
  EXPECT_EQ(fileMode(tmp / "home/Library/Logs/Orvane"), 0755);
  EXPECT_EQ(readTestFile(plist), expectedJobFile(std::string(launcherBundleID), script, log));
  EXPECT_EQ(fileMode(plist), 0644);
  EXPECT_EQ(launchctlCalls(), bootoutThenBootstrap());
  // launchd was given the finished file.
  EXPECT_EQ(readTestFile(tmp / "loaded.plist"), readTestFile(plist));

  EXPECT_EQ(testing::loadPlist(plist), (nlohmann::json{
                                           {"Label", launcherBundleID},
                                           {"AssociatedBundleIdentifiers", {launcherBundleID}},
                                           {"ProgramArguments", {"/bin/bash", "-lc", script}},
                                           {"RunAtLoad", true},
                                           {"StandardOutPath", log},
                                           {"StandardErrorPath", log},
                                       }));
}

TEST_F(AutoStartTest, LabelIsTheDesktopAppsIdentifier) {
  ASSERT_TRUE(createDesktopLauncher().ok());
  ASSERT_TRUE(enableAutoStart().ok());
  auto app = testing::loadPlist(tmp / "home/Desktop/Orvane.app/Contents/Info.plist");
  auto job = testing::loadPlist(plist);
  EXPECT_EQ(job["Label"], app["CFBundleIdentifier"]);
  EXPECT_EQ(job["AssociatedBundleIdentifiers"], nlohmann::json::array({app["CFBundleIdentifier"]}));
  EXPECT_EQ(std::filesystem::path(plist).stem(), app["CFBundleIdentifier"].get<std::string>());
}

// A second run: the job of the first is booted out (whatever bootout
// answers, as when there was none) and the rewritten file bootstrapped.
TEST_F(AutoStartTest, EarlierJobIsBootedOutAndItsFileReplaced) {
  writeTestFile(plist, "<plist>old job</plist>\n", 0600);
  ScopedEnv bootout("LAUNCHCTL_BOOTOUT_EXIT", "3");
  ASSERT_TRUE(enableAutoStart().ok());
  EXPECT_EQ(readTestFile(plist), expectedJobFile(std::string(launcherBundleID), tmp / "home/.orvane/start-orvane.sh",
                                                 tmp / "home/Library/Logs/Orvane/autostart.log"));
  EXPECT_EQ(fileMode(plist), 0644);
  EXPECT_EQ(launchctlCalls(), bootoutThenBootstrap());
}

// launchd still letting go of the job just booted out refuses bootstrap
// with 5 for a few seconds; the wizard waits that out.
TEST_F(AutoStartTest, BootstrapRefusedWhileTheOldJobEndsIsTriedAgain) {
  ScopedEnv failFirst("LAUNCHCTL_FAIL_FIRST", "2");
  ASSERT_TRUE(enableAutoStart().ok());
  EXPECT_EQ(launchctlCalls(), bootoutThenBootstrap(3));
}

// The job's command text is run by `bash -lc`: a home path that bash would
// split or expand is quoted, and plistlib and bash both give it back whole.
TEST_F(AutoStartTest, JobRunsTheScriptFromAHomeWithOddCharacters) {
  const std::string home = tmp / "R&D <team> \"Jo\" $(touch pwned)";
  useHome(home);
  writeTestFile(home + "/.orvane/start-orvane.sh", "#!/bin/bash\necho started > \"$MARK\"\n", 0755);
  ASSERT_TRUE(enableAutoStart().ok());

  auto job = testing::loadPlist(plist);
  ASSERT_EQ(job["ProgramArguments"].size(), 3u);
  std::vector<std::string> argv = job["ProgramArguments"];
  Environment env = {"HOME=" + home, "PATH=/usr/bin:/bin", "MARK=" + tmp / "mark"};
  auto r = runCommandOk(Command{.program = argv[0], .args = {argv[1], argv[2]}, .environment = env});
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(readTestFile(tmp / "mark"), "started\n");
  EXPECT_FALSE(std::filesystem::exists(tmp / "pwned"));
  EXPECT_EQ(job["StandardOutPath"], home + "/Library/Logs/Orvane/autostart.log");
}

// A failing bootstrap is reported with its status and output; one that
// fails for good with 5 only after the retries.
TEST_F(AutoStartTest, BootstrapFailureCarriesItsOutput) {
  static const struct {
    const char* exitCode;
    const char* out;
    const char* err;
    int bootstraps;
    std::string expected;
  } cases[] = {
      {"1", "", "", 1, "launchctl bootstrap 失败: exit status 1\n"},
      {"125", "out\n", "Bootstrap failed: 125: Domain does not support specified action %w\n", 1,
       "launchctl bootstrap 失败: exit status 125\nout\nBootstrap failed: 125: Domain does not support specified "
       "action "
       "%w\n"},
      {"5", "", "Bootstrap failed: 5: Input/output error\n", 10,
       "launchctl bootstrap 失败: exit status 5\nBootstrap failed: 5: Input/output error\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exitCode);
    std::filesystem::remove(tmp / "launchctl.log");
    ScopedEnv code("LAUNCHCTL_EXIT", c.exitCode);
    ScopedEnv out("LAUNCHCTL_STDOUT", c.out);
    ScopedEnv err("LAUNCHCTL_STDERR", c.err);
    Status s = enableAutoStart();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message(), c.expected);
    EXPECT_EQ(launchctlCalls(), bootoutThenBootstrap(c.bootstraps));
    EXPECT_TRUE(std::filesystem::exists(plist));  // the job file stays
  }
}

TEST_F(AutoStartTest, MissingLaunchctlIsAFailureToStartIt) {
  ScopedEnv emptyPath("PATH", tmp.path());
  Status s = enableAutoStart();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(),
            "launchctl bootstrap 失败: start launchctl: 文件或文件夹不存在（No such file or directory）\n");
}

TEST_F(AutoStartTest, WriteFailuresComeBeforeLaunchctl) {
  {
    writeTestFile(tmp / "home/Library", "a file where the folder goes");
    Status s = enableAutoStart();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message(),
              "创建 LaunchAgents 目录失败: mkdir " + tmp / "home/Library: 路径中有一项不是文件夹（Not a directory）");
    std::filesystem::remove(tmp / "home/Library");
  }
  {
    writeTestFile(tmp / "home/Library/Logs", "a file where the folder goes");
    Status s = enableAutoStart();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message(),
              "创建日志目录失败: mkdir " + tmp / "home/Library/Logs: 路径中有一项不是文件夹（Not a directory）");
    EXPECT_FALSE(std::filesystem::exists(plist));
    std::filesystem::remove(tmp / "home/Library/Logs");
  }
  {
    writeTestFile(plist + "/keep", "a folder where the job file goes");
    Status s = enableAutoStart();
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.message().starts_with("写入 LaunchAgent 失败: rename " + plist + ": ")) << s.message();
  }
  {
    ScopedEnv noHome("HOME", std::nullopt);
    Status s = enableAutoStart();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message(), homeDir().error().message());
  }
  EXPECT_EQ(launchctlCalls(), "");
}

}  // namespace
}  // namespace orvane
