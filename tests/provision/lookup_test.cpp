#include "provision/lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/machine.h"
#include "temp_dir.h"
#include "toolchain_sandbox.h"

namespace orvane {
namespace {

using testing::ScopedEnv;
using testing::ToolchainSandbox;
using testing::writeTestFile;

class Lookup : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sandbox.usable()) GTEST_SKIP() << "needs the sandbox build's Homebrew prefixes";
  }
  std::string brewBin(int i) const { return ToolchainSandbox::prefix(i) + "/bin"; }
  std::string localBin() const { return sandbox.home() + "/.local/bin"; }
  std::string pathDir() const { return sandbox.root() + "/path"; }

  ToolchainSandbox sandbox;
};

TEST_F(Lookup, SearchOrderIsPrefixesThenLocalBinThenPath) {
  sandbox.setEnv("PATH", pathDir() + ":" + sandbox.bin());
  for (const std::string& dir : {brewBin(0), brewBin(1), localBin(), pathDir()}) {
    writeTestFile(dir + "/tool", "#!/bin/sh\n", 0755);
  }
  EXPECT_EQ(findExecutable("tool"), brewBin(0) + "/tool");
  std::filesystem::remove(brewBin(0) + "/tool");
  EXPECT_EQ(findExecutable("tool"), brewBin(1) + "/tool");
  std::filesystem::remove(brewBin(1) + "/tool");
  EXPECT_EQ(findExecutable("tool"), localBin() + "/tool");
  std::filesystem::remove(localBin() + "/tool");
  EXPECT_EQ(findExecutable("tool"), pathDir() + "/tool");
  std::filesystem::remove(pathDir() + "/tool");
  EXPECT_EQ(findExecutable("tool"), "");
  EXPECT_EQ(findBrew(), "");
}

// On Apple silicon a brew outside the first prefix is an Intel Homebrew (or
// some other one) that cannot install there; the other tools still count
// wherever they are.
TEST_F(Lookup, OnAppleSiliconOnlyTheNativeBrewCounts) {
  const bool native = onAppleSilicon();
  sandbox.setEnv("PATH", pathDir() + ":" + sandbox.bin());
  writeTestFile(pathDir() + "/brew", "#!/bin/sh\n", 0755);
  EXPECT_EQ(findBrew(), native ? "" : pathDir() + "/brew");
  sandbox.installBrew(1);
  writeTestFile(brewBin(1) + "/python3.11", "#!/bin/sh\n", 0755);
  EXPECT_EQ(findBrew(), native ? "" : brewBin(1) + "/brew");
  EXPECT_EQ(findExecutable("brew"), brewBin(1) + "/brew");
  EXPECT_EQ(findExecutable("python3.11"), brewBin(1) + "/python3.11");
  sandbox.installBrew(0);
  EXPECT_EQ(findBrew(), brewBin(0) + "/brew");
}

TEST_F(Lookup, FixedFoldersNeedNoExecuteBitButPathDoes) {
  sandbox.setEnv("PATH", pathDir());
  writeTestFile(pathDir() + "/pipx", "#!/bin/sh\n", 0644);
  EXPECT_EQ(findExecutable("pipx"), "") << "a file without execute permission along PATH";
  writeTestFile(brewBin(1) + "/pipx", "#!/bin/sh\n", 0644);
  EXPECT_EQ(findExecutable("pipx"), brewBin(1) + "/pipx");
  writeTestFile(localBin() + "/orvane", "", 0600);
  EXPECT_EQ(findExecutable("orvane"), localBin() + "/orvane");
}

TEST_F(Lookup, DirectoriesAndBrokenLinksArePassedOver) {
  sandbox.setEnv("PATH", pathDir());
  std::filesystem::create_directories(brewBin(0) + "/node");
  std::filesystem::create_directories(localBin());
  std::filesystem::create_symlink(sandbox.root() + "/gone", localBin() + "/node");
  writeTestFile(brewBin(1) + "/node", "#!/bin/sh\n", 0755);
  EXPECT_EQ(findExecutable("node"), brewBin(1) + "/node");
  std::filesystem::remove(brewBin(1) + "/node");
  std::filesystem::create_directories(pathDir() + "/node");
  EXPECT_EQ(findExecutable("node"), "");
  // A link to a real file counts, and the link's own path is returned.
  writeTestFile(sandbox.root() + "/real-node", "#!/bin/sh\n", 0755);
  std::filesystem::create_directories(brewBin(1));
  std::filesystem::create_symlink(sandbox.root() + "/real-node", brewBin(1) + "/node");
  EXPECT_EQ(findExecutable("node"), brewBin(1) + "/node");
}

TEST_F(Lookup, PathSearchEdgeCases) {
  const std::string cwd = sandbox.root() + "/cwd";
  writeTestFile(cwd + "/tool", "#!/bin/sh\n", 0755);
  writeTestFile(pathDir() + "/tool", "#!/bin/sh\n", 0755);
  const std::string old = std::filesystem::current_path();
  std::filesystem::current_path(cwd);
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {pathDir(), pathDir() + "/tool"},
      {pathDir() + "//", pathDir() + "/tool"},  // the result is cleaned
      {":" + pathDir(), ""},                    // the empty element wins but is relative
      {"." + std::string(":") + pathDir(), ""},
      {pathDir() + ":", pathDir() + "/tool"},  // an empty element after the winner is never reached
      {"", ""},
      {sandbox.root() + "/missing:" + pathDir(), pathDir() + "/tool"},
  };
  for (const auto& c : cases) {
    sandbox.setEnv("PATH", c.path);
    EXPECT_EQ(findExecutable("tool"), c.expected) << "PATH=" << c.path;
  }
  {
    ScopedEnv noPath("PATH", std::nullopt);
    EXPECT_EQ(findExecutable("tool"), "");
  }
  std::filesystem::current_path(old);
}

TEST_F(Lookup, HomeUnsetDropsTheLocalFolder) {
  writeTestFile(localBin() + "/orvane", "#!/bin/sh\n", 0755);
  EXPECT_EQ(extraBinDirs(), (std::vector<std::string>{localBin()}));
  EXPECT_EQ(findExecutable("orvane"), localBin() + "/orvane");
  ScopedEnv noHome("HOME", std::nullopt);
  EXPECT_TRUE(extraBinDirs().empty());
  EXPECT_EQ(findExecutable("orvane"), "");
}

TEST_F(Lookup, ExtraBinDirsDoesNotAskForTheFolder) {
  sandbox.setEnv("HOME", sandbox.root() + "/nobody//");
  EXPECT_EQ(extraBinDirs(), (std::vector<std::string>{sandbox.root() + "/nobody/.local/bin"}));
}

std::vector<std::string> pathEntries(const Environment& env) {
  std::vector<std::string> out;
  for (const auto& e : env) {
    if (e.starts_with("PATH=")) out.push_back(e);
  }
  return out;
}

TEST_F(Lookup, BrewEnvPutsExistingPrefixesAndLocalBinFirst) {
  sandbox.setEnv("PATH", "/usr/bin:/bin:/usr/sbin:/sbin");
  const std::string local = localBin();
  // No Homebrew: ~/.local/bin alone, whether or not it exists.
  EXPECT_EQ(pathEntries(brewEnv()), (std::vector<std::string>{"PATH=" + local + ":/usr/bin:/bin:/usr/sbin:/sbin"}));

  std::filesystem::create_directories(brewBin(1));
  EXPECT_EQ(pathEntries(brewEnv()), (std::vector<std::string>{"PATH=" + brewBin(1) + ":" + ToolchainSandbox::prefix(1) +
                                                              "/sbin:" + local + ":/usr/bin:/bin:/usr/sbin:/sbin"}));

  std::filesystem::create_directories(brewBin(0));
  const std::string p0 = ToolchainSandbox::prefix(0), p1 = ToolchainSandbox::prefix(1);
  EXPECT_EQ(pathEntries(brewEnv()),
            (std::vector<std::string>{"PATH=" + p0 + "/bin:" + p0 + "/sbin:" + p1 + "/bin:" + p1 + "/sbin:" + local +
                                      ":/usr/bin:/bin:/usr/sbin:/sbin"}));

  // A file named bin is no Homebrew.
  std::filesystem::remove_all(p1);
  writeTestFile(p1 + "/bin", "", 0644);
  EXPECT_EQ(pathEntries(brewEnv()), (std::vector<std::string>{"PATH=" + p0 + "/bin:" + p0 + "/sbin:" + local +
                                                              ":/usr/bin:/bin:/usr/sbin:/sbin"}));
}

TEST_F(Lookup, BrewEnvKeepsEveryOtherEntryInPlace) {
  const Environment own = currentEnvironment();
  const Environment child = brewEnv();
  ASSERT_EQ(child.size(), own.size());
  for (std::size_t i = 0; i < own.size(); ++i) {
    if (own[i].starts_with("PATH=")) {
      EXPECT_EQ(child[i], "PATH=" + localBin() + ":" + own[i].substr(5));
    } else {
      EXPECT_EQ(child[i], own[i]);
    }
  }
}

TEST_F(Lookup, BrewEnvWithoutPathAppendsIt) {
  ScopedEnv noPath("PATH", std::nullopt);
  ScopedEnv mixedCase("Path", "/elsewhere");
  const Environment own = currentEnvironment();
  Environment expected = own;
  expected.push_back("PATH=" + localBin() + ":");
  EXPECT_EQ(brewEnv(), expected);

  ScopedEnv noHome("HOME", std::nullopt);
  EXPECT_EQ(brewEnv(), currentEnvironment()) << "nothing to add: unchanged";
}

TEST_F(Lookup, BrewEnvDoesNotDropDuplicates) {
  std::filesystem::create_directories(brewBin(0));
  const std::string p0 = ToolchainSandbox::prefix(0);
  sandbox.setEnv("PATH", p0 + "/bin:/usr/bin");
  EXPECT_EQ(pathEntries(brewEnv()), (std::vector<std::string>{"PATH=" + p0 + "/bin:" + p0 + "/sbin:" + localBin() +
                                                              ":" + p0 + "/bin:/usr/bin"}));
}

// The C++ sandbox and tests/e2e/lib_sandbox.sh both start from the fresh Mac
// of tests/fresh_mac_env.txt: a variable from each of its groups is gone in
// both, and back once the C++ sandbox ends.
TEST(FreshMac, BothSandboxesClearTheListedVariables) {
  const std::vector<std::string> listed = {"PIP_INDEX_URL", "XDG_CACHE_HOME", "https_proxy", "ZENITY_DEFAULT"};
  std::vector<std::unique_ptr<ScopedEnv>> machine;
  for (const auto& name : listed) machine.push_back(std::make_unique<ScopedEnv>(name, "machine"));
  {
    ToolchainSandbox sandbox;
    if (!sandbox.usable()) GTEST_SKIP() << "needs the sandbox build's Homebrew prefixes";
    for (const auto& name : listed) EXPECT_EQ(std::getenv(name.c_str()), nullptr) << name;
  }
  for (const auto& name : listed) EXPECT_STREQ(std::getenv(name.c_str()), "machine") << name;

  ScopedEnv setup("ORVANE_SETUP", ORVANE_SETUP_BINARY);
  auto env = runCommandOk(Command{
      .program = "/bin/bash",
      .args = {"-c", "source \"$1\" && sandbox_create && env", "bash", ORVANE_SOURCE_DIR "/tests/e2e/lib_sandbox.sh"},
      .environment = std::nullopt,
      .capture = Capture::standardOutput,
      .input = std::nullopt});
  ASSERT_TRUE(env.ok()) << env.error().message();
  const std::string lines = "\n" + env.value();
  for (const auto& name : listed) EXPECT_EQ(lines.find("\n" + name + "="), std::string::npos) << name;
}

}  // namespace
}  // namespace orvane
