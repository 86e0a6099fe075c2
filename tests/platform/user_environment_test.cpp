#include "platform/user_environment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "temp_dir.h"

namespace orvane {
namespace {

using testing::ScopedEnv;

TEST(UserEnvironment, HomeAndTemporaryDirectoryComeFromTheEnvironment) {
  {
    ScopedEnv home("HOME", "/Users/u");
    EXPECT_EQ(homeDir().value(), "/Users/u");
  }
  {
    ScopedEnv home("HOME", "");
    EXPECT_FALSE(homeDir().ok());
  }
  {
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(homeDir().error().message(), "$HOME is not defined");
  }
  {
    ScopedEnv t("TMPDIR", "");
    EXPECT_EQ(tempDir(), "/tmp");
  }
  ScopedEnv t("TMPDIR", "/var/folders/x");
  EXPECT_EQ(tempDir(), "/var/folders/x");
}

// SHELL as it stands; ZDOTDIR only when it names a folder.
TEST(UserEnvironment, LoginShellAndZshStartupDirComeFromTheEnvironment) {
  {
    ScopedEnv shell("SHELL", std::nullopt);
    EXPECT_EQ(loginShell(), "");
  }
  {
    ScopedEnv shell("SHELL", "/bin/zsh");
    EXPECT_EQ(loginShell(), "/bin/zsh");
  }
  {
    ScopedEnv zdotdir("ZDOTDIR", std::nullopt);
    EXPECT_EQ(zshStartupDir(), std::nullopt);
  }
  {
    ScopedEnv zdotdir("ZDOTDIR", "");
    EXPECT_EQ(zshStartupDir(), std::nullopt);
  }
  ScopedEnv zdotdir("ZDOTDIR", "/Users/u/.config/zsh");
  EXPECT_EQ(zshStartupDir(), std::optional<std::string>("/Users/u/.config/zsh"));
}

}  // namespace
}  // namespace orvane
