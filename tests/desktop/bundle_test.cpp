#include "desktop/bundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "desktop/app_icon.h"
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

std::string iconBytes() {
  auto icon = assets::iconICNS();
  return std::string(reinterpret_cast<const char*>(icon.data()), icon.size());
}

std::string expectedInfoPlist(const std::string& name, const std::string& id) {
  return testing::plistDocument(
      "\t<key>CFBundleName</key>\n"
      "\t<string>" +
      name +
      "</string>\n"
      "\t<key>CFBundleDisplayName</key>\n"
      "\t<string>" +
      name +
      "</string>\n"
      "\t<key>CFBundleIdentifier</key>\n"
      "\t<string>" +
      id +
      "</string>\n"
      "\t<key>CFBundleExecutable</key>\n"
      "\t<string>" +
      name +
      "</string>\n"
      "\t<key>CFBundleIconFile</key>\n"
      "\t<string>AppIcon</string>\n"
      "\t<key>CFBundlePackageType</key>\n"
      "\t<string>APPL</string>\n"
      "\t<key>CFBundleShortVersionString</key>\n"
      "\t<string>1.0.0</string>\n"
      "\t<key>LSMinimumSystemVersion</key>\n"
      "\t<string>11.0</string>\n"
      "\t<key>NSHighResolutionCapable</key>\n"
      "\t<true/>\n"
      "\t<key>LSArchitecturePriority</key>\n"
      "\t<array>\n"
      "\t\t<string>arm64</string>\n"
      "\t</array>\n"
      "\t<key>LSRequiresNativeExecution</key>\n"
      "\t<true/>\n");
}

class DesktopLauncherTest : public ::testing::Test {
 protected:
  TempDir tmp;
  ScopedEnv home{"HOME", tmp.path()};
  std::string app = tmp / "Desktop/Orvane.app";
};

TEST_F(DesktopLauncherTest, BuildsTheBundleOnAFreshDesktop) {
  ASSERT_TRUE(createDesktopLauncher().ok());

  for (const char* dir : {"Desktop", "Desktop/Orvane.app", "Desktop/Orvane.app/Contents",
                          "Desktop/Orvane.app/Contents/MacOS", "Desktop/Orvane.app/Contents/Resources"}) {
    EXPECT_EQ(fileMode(tmp / dir), 0755) << dir;
  }
  const std::string plist = app + "/Contents/Info.plist";
  EXPECT_EQ(readTestFile(plist), expectedInfoPlist("Orvane", std::string(launcherBundleID)));
  EXPECT_EQ(fileMode(plist), 0644);
  EXPECT_EQ(testing::loadPlist(plist), (nlohmann::json{
                                           {"CFBundleName", "Orvane"},
                                           {"CFBundleDisplayName", "Orvane"},
                                           {"CFBundleIdentifier", launcherBundleID},
                                           {"CFBundleExecutable", "Orvane"},
                                           {"CFBundleIconFile", "AppIcon"},
                                           {"CFBundlePackageType", "APPL"},
                                           {"CFBundleShortVersionString", "1.0.0"},
                                           {"LSMinimumSystemVersion", "11.0"},
                                           {"NSHighResolutionCapable", true},
                                           {"LSArchitecturePriority", {"arm64"}},
                                           {"LSRequiresNativeExecution", true},
                                       }));

  const std::string icon = app + "/Contents/Resources/AppIcon.icns";
  EXPECT_EQ(readTestFile(icon), iconBytes());
  EXPECT_EQ(fileMode(icon), 0644);
  const std::string data = readTestFile(icon);
  ASSERT_GE(data.size(), 8u);
  EXPECT_EQ(data.substr(0, 4), "icns");
  const auto* b = reinterpret_cast<const unsigned char*>(data.data());
  EXPECT_EQ((std::size_t{b[4]} << 24) | (b[5] << 16) | (b[6] << 8) | b[7], data.size());

  const std::string exec = app + "/Contents/MacOS/Orvane";
  EXPECT_EQ(readTestFile(exec), "#!/bin/bash\nopen -a Terminal \"" + tmp.path() + "/.orvane/start-orvane.sh\"\n");
  EXPECT_EQ(fileMode(exec), 0755);
}

// Opening the app runs its executable, which hands the launch script to
// Terminal; the path arrives whole even when the home folder's name holds
// characters bash would act on.
TEST_F(DesktopLauncherTest, ExecutableOpensTheLaunchScriptInTerminal) {
  const std::string odd = tmp / "Jo \"Q\" $(touch pwned) `id` & co";
  ScopedEnv oddHome("HOME", odd);
  ASSERT_TRUE(createDesktopLauncher().ok());
  writeTestFile(tmp / "bin/open", "#!/bin/bash\nprintf '%s\\n' \"$@\" > \"$OPEN_LOG\"\n", 0755);

  Environment env = currentEnvironment();
  env.push_back("OPEN_LOG=" + tmp / "open.log");
  for (auto& e : env) {
    if (e.starts_with("PATH=")) e = "PATH=" + tmp / "bin:" + e.substr(5);
  }
  auto r = runCommandOk(Command{.program = odd + "/Desktop/Orvane.app/Contents/MacOS/Orvane", .environment = env});
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(readTestFile(tmp / "open.log"), "-a\nTerminal\n" + odd + "/.orvane/start-orvane.sh\n");
  EXPECT_FALSE(std::filesystem::exists(tmp / "pwned"));
  EXPECT_EQ(testing::loadPlist(odd + "/Desktop/Orvane.app/Contents/Info.plist")["CFBundleIdentifier"],
            launcherBundleID);
}

// The Desktop's entries, hidden ones included.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// An earlier bundle is replaced whole, files of its own included, and the
// new bundle folder carries a fresh time so that Finder reads it again.
TEST_F(DesktopLauncherTest, EarlierBundleIsReplacedWhole) {
  writeTestFile(app + "/Contents/Info.plist", "old plist", 0600);
  writeTestFile(app + "/Contents/Resources/AppIcon.icns", "old icon", 0600);
  writeTestFile(app + "/Contents/MacOS/Orvane", "old exec", 0644);
  writeTestFile(app + "/Contents/Resources/old-note.txt", "from an older version", 0644);
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  std::filesystem::last_write_time(app, old);

  ASSERT_TRUE(createDesktopLauncher().ok());
  EXPECT_EQ(readTestFile(app + "/Contents/Info.plist"), expectedInfoPlist("Orvane", std::string(launcherBundleID)));
  EXPECT_EQ(fileMode(app + "/Contents/Info.plist"), 0644);
  EXPECT_EQ(readTestFile(app + "/Contents/Resources/AppIcon.icns"), iconBytes());
  EXPECT_EQ(fileMode(app + "/Contents/Resources/AppIcon.icns"), 0644);
  EXPECT_EQ(fileMode(app + "/Contents/MacOS/Orvane"), 0755);
  EXPECT_FALSE(std::filesystem::exists(app + "/Contents/Resources/old-note.txt"));
  EXPECT_GT(std::filesystem::last_write_time(app), old + std::chrono::hours(24 * 364));
  EXPECT_EQ(entries(tmp / "Desktop"), std::vector<std::string>{"Orvane.app"});
}

// A run that ended between its steps leaves a half-built bundle and the old
// one under hidden names, and perhaps no Orvane.app: the next run clears
// them and puts a whole bundle in place.
TEST_F(DesktopLauncherTest, LeftoversOfAnInterruptedRunAreCleared) {
  writeTestFile(tmp / "Desktop/.Orvane.app.new/Contents/Info.plist", "half", 0644);
  writeTestFile(tmp / "Desktop/.Orvane.app.old/Contents/MacOS/Orvane", "old exec", 0755);
  writeTestFile(tmp / "Desktop/notes.txt", "the user's", 0644);
  ASSERT_TRUE(createDesktopLauncher().ok());
  EXPECT_EQ(entries(tmp / "Desktop"), (std::vector<std::string>{"Orvane.app", "notes.txt"}));
  EXPECT_EQ(readTestFile(app + "/Contents/Info.plist"), expectedInfoPlist("Orvane", std::string(launcherBundleID)));
  EXPECT_EQ(fileMode(app + "/Contents/MacOS/Orvane"), 0755);
}

// Makes folders under a root impossible to empty, as a locked file or one
// of another user does on a Mac: immutable for root (who may remove
// anything else), read-only for anyone else. Undone for the whole root when
// it goes, so that the test's folder can be removed.
class Locks {
 public:
  explicit Locks(std::string root) : root_(std::move(root)) {}
  ~Locks() {
    if (root) {
      (void)runCommand(
          Command{.program = "/usr/bin/chattr", .args = {"-R", "-i", root_}, .capture = Capture::bothStreams});
    } else {
      (void)runCommand(Command{.program = "/bin/chmod", .args = {"-R", "u+w", root_}});
    }
  }
  Locks(const Locks&) = delete;
  Locks& operator=(const Locks&) = delete;

  bool usable() const { return !root || std::filesystem::exists("/usr/bin/chattr"); }

  void lock(const std::string& dir) {
    if (root) {
      auto r = runCommand(Command{.program = "/usr/bin/chattr", .args = {"+i", dir}, .capture = Capture::bothStreams});
      ASSERT_TRUE(r.ok() && r->exitStatus == 0) << (r.ok() ? r->output : r.error().message());
    } else {
      ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    }
  }

 private:
  const bool root = geteuid() == 0;
  std::string root_;
};

// An earlier bundle that cannot be removed once replaced stays under its
// hidden name and is reported. The next run never builds into it: it
// builds under a fresh name, succeeds, and reports it again.
TEST_F(DesktopLauncherTest, OldBundleThatCannotGoIsReportedAndNeverBuiltInto) {
  Locks locks(tmp.path());
  if (!locks.usable()) GTEST_SKIP() << "needs chattr (e2fsprogs)";
  writeTestFile(app + "/Contents/Resources/old-note.txt", "from an old version");
  locks.lock(app + "/Contents/Resources");
  const std::string stale = tmp / "Desktop/.Orvane.app.new";

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    auto placed = createDesktopLauncher();
    ASSERT_TRUE(placed.ok()) << placed.error().message();
    EXPECT_EQ(placed->paths, std::vector<std::string>{stale});
    EXPECT_EQ(readTestFile(app + "/Contents/Info.plist"), expectedInfoPlist("Orvane", std::string(launcherBundleID)));
    EXPECT_EQ(readTestFile(app + "/Contents/Resources/AppIcon.icns"), iconBytes());
    EXPECT_FALSE(std::filesystem::exists(app + "/Contents/Resources/old-note.txt"));
    EXPECT_EQ(readTestFile(stale + "/Contents/Resources/old-note.txt"), "from an old version");
    EXPECT_EQ(entries(tmp / "Desktop"), (std::vector<std::string>{".Orvane.app.new", "Orvane.app"}));
  }
}

TEST_F(DesktopLauncherTest, WithoutHomeNothingIsWritten) {
  ScopedEnv noHome("HOME", std::nullopt);
  testing::ScopedCwd cwd(tmp.path());
  Status s = createDesktopLauncher().status();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), homeDir().error().message());
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

// Values that XML would read as markup are escaped; a real plist parser
// gives them back.
TEST(AppBundle, InsertedValuesAreEscapedForXml) {
  TempDir tmp;
  const std::string app = tmp / "R&D <apps>/Tool.app";
  ASSERT_TRUE(createAppBundle(app, "R&D <Tool>", "com.example.r&d", "#!/bin/bash\n").ok());
  auto plist = testing::loadPlist(app + "/Contents/Info.plist");
  EXPECT_EQ(plist["CFBundleName"], "R&D <Tool>");
  EXPECT_EQ(plist["CFBundleExecutable"], "R&D <Tool>");
  EXPECT_EQ(plist["CFBundleIdentifier"], "com.example.r&d");
  EXPECT_EQ(readTestFile(app + "/Contents/MacOS/R&D <Tool>"), "#!/bin/bash\n");
}

// A failure stops the build at its step with the step's message; what was
// built so far stays under the hidden name, and an earlier bundle stays as
// it was.
TEST(AppBundle, FailuresLeaveTheEarlierBundleAlone) {
  TempDir tmp;
  {
    writeTestFile(tmp / "file", "a file where a folder goes");
    Status s = createAppBundle(tmp / "file/Tool.app", "Tool", "com.example.tool", "#!/bin/bash\n").status();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message(), "创建目录 " + tmp / "file/.Tool.app.new/Contents/MacOS" + " 失败: mkdir " + tmp / "file" +
                               ": 路径中有一项不是文件夹（Not a directory）");
  }
  {
    const std::string app = tmp / "Tool.app";
    writeTestFile(app + "/Contents/Info.plist", "old plist", 0644);
    // A name longer than the file system takes fails the last write.
    const std::string longName(300, 'x');
    Status s = createAppBundle(app, longName, "com.example.tool", "#!/bin/bash\n").status();
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(
        s.message().starts_with("写入可执行文件失败: open " + tmp / ".Tool.app.new/Contents/MacOS/" + longName + ": "))
        << s.message();
    EXPECT_EQ(readTestFile(app + "/Contents/Info.plist"), "old plist");
    EXPECT_TRUE(std::filesystem::exists(tmp / ".Tool.app.new/Contents/Resources/AppIcon.icns"));
    EXPECT_EQ(testing::loadPlist(tmp / ".Tool.app.new/Contents/Info.plist")["CFBundleExecutable"], longName);
  }
}

}  // namespace
}  // namespace orvane
