#include "wizard/macos_check.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fake_dialogs.h"
#include "provision/macos_version.h"
#include "settings.h"
#include "temp_dir.h"

namespace orvane {
namespace {

using testing::FakeDialogs;
using testing::ScopedEnv;
using testing::TempDir;

TEST(MacOSVersion, ComparedNumberByNumber) {
  static const struct {
    const char* version;
    const char* minimum;
    bool older;
  } cases[] = {
      {"13.6", "14.0", true},   {"13.99.9", "14.0", true},   {"10.16", "14.0", true},   {"14.0", "14.0", false},
      {"14", "14.0", false},    {"14.0.1", "14.1", true},    {"15.1.1", "14.0", false}, {"9.0", "10.0", true},
      {"14.10", "14.9", false}, {"", "14.0", false},         {"14.a", "14.0", false},   {"1.2.3.4", "14.0", false},
      {"13..6", "14.0", false}, {"13.6", "fourteen", false}, {"-13.6", "14.0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(macOSOlderThan(c.version, c.minimum), c.older) << c.version << " vs " << c.minimum;
  }
}

// The sw_vers stand-in first on PATH, answering as each case says.
TEST(MacOSVersionStep, OnlyAnOlderReadableVersionStopsTheRun) {
  ASSERT_EQ(std::string(minMacOSVersion), "14.0") << "the texts below assume the default setting";
  const std::string standins = ORVANE_SOURCE_DIR "/tests/standins";
  const std::string kTooOld =
      "error|Orvane 安装配置工具（macOS）|当前系统是 macOS 13.6，而 Orvane 需要 macOS 14.0 或更高版本（Homebrew 及 "
      "Python、Node.js 不再支持更早的系统）。\n\n请先通过系统的「软件更新」升级 macOS，然后重新运行本程序。"
      "本次没有安装或更改任何内容。|||error";
  static const struct {
    const char* printed;  // nullptr: no sw_vers on PATH
    const char* exitCode;
    const char* compat;
    bool stops;
  } cases[] = {
      {"13.6", "0", "", true},   {" 13.6 \n", "0", "", true},
      {"14.0", "0", "", false},  {"15.1.1", "0", "", false},
      {"26.0", "0", "", false},  {"15.5", "0", "1", false},  // would say 10.16 if the variable reached it
      {"13.6", "1", "", false},                              // sw_vers failed: nothing known
      {"", "0", "", false},      {"ProductVersion: 13.6", "0", "", false},
      {nullptr, "0", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed ? c.printed : "(no sw_vers)");
    TempDir empty;
    ScopedEnv path("PATH", c.printed ? standins : empty.path());
    ScopedEnv version("SW_VERS_PRODUCT_VERSION", c.printed ? c.printed : "");
    ScopedEnv code("SW_VERS_EXIT", c.exitCode);
    ScopedEnv compat("SYSTEM_VERSION_COMPAT", c.compat);
    FakeDialogs dialogs;
    Status s = checkMacOSVersionStep(dialogs);
    EXPECT_EQ(s.ok(), !c.stops);
    if (c.stops) {
      ASSERT_EQ(dialogs.described(), std::vector<std::string>{kTooOld});
      EXPECT_EQ("error|Orvane 安装配置工具（macOS）|" + s.message() + "|||error", kTooOld);
    } else {
      EXPECT_TRUE(dialogs.records().empty());
    }
  }
}

}  // namespace
}  // namespace orvane
