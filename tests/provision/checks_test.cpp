#include <gtest/gtest.h>

#include <filesystem>

#include "provision/agent_checks.h"
#include "provision/install.h"
#include "provision/nodejs.h"
#include "provision/python.h"
#include "temp_dir.h"
#include "toolchain_sandbox.h"

namespace orvane {
namespace {

using testing::ScopedEnv;
using testing::ToolchainSandbox;
using testing::writeTestFile;

TEST(ParseSemver, Table) {
  struct {
    std::string in;
    std::int64_t major, minor;
    bool ok;
  } cases[] = {
      {"v23.0.0", 23, 0, true},
      {"v22.12.0", 22, 12, true},
      {"v24.1.0", 24, 1, true},
      {"v23", 0, 0, false},
      {"1.2.3-beta", 1, 2, true},
      {"v1.2-rc", 0, 0, false},
      {"V23.1.0", 0, 0, false},
      {"vv23.1", 0, 0, false},
      {"23..1", 0, 0, false},
      {"+23.1", 23, 1, true},
      {"", 0, 0, false},
      {"  v23.4.5\n", 23, 4, true},
      {"23.1.x.y.z", 23, 1, true},
      {"-1.-2", -1, -2, true},
      {"+-1.2", 0, 0, false},
      {"23.+", 0, 0, false},
      {"9223372036854775807.0", INT64_MAX, 0, true},
      {"9223372036854775808.0", 0, 0, false},
      {"v 23.1", 0, 0, false},
      {"23.1 ", 23, 1, true},
      {"２３.1", 0, 0, false},  // full-width digits are no ASCII digits
  };
  for (const auto& c : cases) {
    SemverMajorMinor v = parseSemverMajorMinor(c.in);
    EXPECT_EQ(v.ok, c.ok) << "\"" << c.in << "\"";
    EXPECT_EQ(v.major, c.major) << "\"" << c.in << "\"";
    EXPECT_EQ(v.minor, c.minor) << "\"" << c.in << "\"";
  }
}

TEST(Requirements, Texts) {
  EXPECT_EQ(nodeVersionRequirement(), "23.0+");
  EXPECT_EQ(pythonVersionRequirement(), "3.11+");
  EXPECT_EQ(pinnedPythonName(), "python3.11");
  EXPECT_EQ(orvanePackageSpec(), "orvane-agent[messaging,cli,pty,mcp,memory,web]");
}

class Checks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sandbox.usable()) GTEST_SKIP() << "needs the sandbox build";
  }
  std::string node() const { return ToolchainSandbox::prefix(0) + "/bin/node"; }
  std::string venvPython() const { return sandbox.home() + "/.local/pipx/venvs/orvane-agent/bin/python"; }

  ToolchainSandbox sandbox;
};

TEST_F(Checks, CheckNodeJudgesWhatNodePrints) {
  struct {
    std::string script;  // body of the node stand-in
    bool installed;
    std::string version;
  } cases[] = {
      {"echo v23.0.0", true, "v23.0.0"},
      {"echo v22.12.0", false, "v22.12.0"},
      {"echo v24.1.0", true, "v24.1.0"},
      {"echo v23", false, "v23"},
      {"echo 1.2.3-beta", false, "1.2.3-beta"},
      {"echo v1.2-rc", false, "v1.2-rc"},
      {"echo V23.1.0", false, "V23.1.0"},
      {"echo vv23.1", false, "vv23.1"},
      {"echo 23..1", false, "23..1"},
      {"echo +23.1", true, "+23.1"},
      {"printf '  v23.1.0  \\n\\n'", true, "v23.1.0"},
      {"echo 'not a version at all'", false, "not a version at all"},
      {"true", false, ""},                                 // prints nothing
      {"echo v23.1.0; exit 3", false, ""},                 // fails: "not detected", not "too old"
      {"echo v23.1.0 >&2; echo v1.0.0", false, "v1.0.0"},  // only standard output counts
      {"[ \"$1\" = --version ] && echo v23.9.0", true, "v23.9.0"},
  };
  for (const auto& c : cases) {
    writeTestFile(node(), "#!/bin/sh\n" + c.script + "\n", 0755);
    NodeCheck check = checkNode();
    EXPECT_EQ(check.installed, c.installed) << c.script;
    EXPECT_EQ(check.version, c.version) << c.script;
  }
}

TEST_F(Checks, CheckNodeMissingOrNotRunnable) {
  NodeCheck none = checkNode();
  EXPECT_FALSE(none.installed);
  EXPECT_EQ(none.version, "");
  // Found (no execute test in the Homebrew folder) but cannot be started.
  writeTestFile(node(), "#!/bin/sh\necho v23.1.0\n", 0644);
  NodeCheck broken = checkNode();
  EXPECT_FALSE(broken.installed);
  EXPECT_EQ(broken.version, "");
}

TEST_F(Checks, CheckNodeRunsWithTheHomebrewPath) {
  const std::string bin = ToolchainSandbox::prefix(0) + "/bin";
  writeTestFile(node(), "#!/bin/sh\ncase \"$PATH\" in " + bin + ":*) echo v23.1.0 ;; *) echo \"$PATH\" ;; esac\n",
                0755);
  NodeCheck check = checkNode();
  EXPECT_TRUE(check.installed) << check.version;
}

TEST_F(Checks, OrvaneCommandIsLookedUp) {
  EXPECT_FALSE(checkOrvaneInstalled());
  writeTestFile(sandbox.home() + "/.local/bin/orvane", "#!/bin/sh\n", 0755);
  EXPECT_TRUE(checkOrvaneInstalled());
}

TEST_F(Checks, PinnedPythonOfTheAgent) {
  auto missing = pipxVenvPython();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "未找到 pipx 虚拟环境：" + venvPython());
  EXPECT_FALSE(orvaneUsesPinnedPython());

  struct {
    std::string script;
    bool pinned;
  } cases[] = {
      {"echo 3.11", true},
      {"printf '3.11'", true},
      {"printf ' 3.11 \\n\\n'", true},
      {"echo 3.12", false},
      {"echo 3.10", false},
      {"echo 3.11.2", false},
      {"echo 3.11; exit 1", false},
      {"echo 3.11 >&2", false},
      // The one-liner is what the wizard runs.
      {"[ \"$1\" = -c ] && [ \"$2\" = \"import sys; print(f'{sys.version_info.major}.{sys.version_info.minor}')\" ] && "
       "echo 3.11",
       true},
  };
  for (const auto& c : cases) {
    writeTestFile(venvPython(), "#!/bin/sh\n" + c.script + "\n", 0755);
    EXPECT_EQ(orvaneUsesPinnedPython(), c.pinned) << c.script;
    auto found = pipxVenvPython();
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(*found, venvPython());
  }

  // A link to an interpreter that is gone counts as missing.
  std::filesystem::remove(venvPython());
  std::filesystem::create_symlink(sandbox.root() + "/gone/python3.11", venvPython());
  EXPECT_FALSE(pipxVenvPython().ok());
  EXPECT_FALSE(orvaneUsesPinnedPython());

  // The real interpreter of this machine is 3.11.
  std::filesystem::remove(venvPython());
  std::filesystem::create_symlink("/usr/bin/python3.11", venvPython());
  EXPECT_TRUE(orvaneUsesPinnedPython());

  ScopedEnv noHome("HOME", std::nullopt);
  auto homeless = pipxVenvPython();
  ASSERT_FALSE(homeless.ok());
  EXPECT_EQ(homeless.error().message(), "$HOME is not defined");
  EXPECT_FALSE(orvaneUsesPinnedPython());
}

}  // namespace
}  // namespace orvane
