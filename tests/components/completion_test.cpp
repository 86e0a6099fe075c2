// The site-packages query and the two component steps, with a stand-in for
// the agent's interpreter in a sandbox home.
#include "components/completion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "temp_dir.h"
#include "text/quote.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::fileMode;
using testing::readTestFile;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeTestFile;

constexpr char kQueryProgram[] = "import sysconfig; print(sysconfig.get_path('purelib'))";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Every regular file under `root`, as relative paths.
std::set<std::string> filesUnder(const std::string& root) {
  std::set<std::string> found;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (item.is_regular_file()) found.insert(fs::relative(item.path(), root).string());
  }
  return found;
}

bool isDir(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class CompletionTest : public ::testing::Test {
 protected:
  void SetUp() override { oldUmask_ = umask(022); }
  void TearDown() override { umask(oldUmask_); }

  // Puts a stand-in interpreter where pipx keeps the agent's: it records its
  // arguments, complains on standard error, prints `output` and exits with
  // `status`.
  void installInterpreter(const std::string& output, int status = 0) {
    writeTestFile(python_,
                  "#!/bin/bash\n"
                  "printf '%s\\n' \"$@\" >> " +
                      quoteShell(calls_) +
                      "\n"
                      "echo 'Traceback: something the user never sees' >&2\n"
                      "printf '%s' " +
                      quoteShell(output) + "\nexit " + std::to_string(status) + "\n",
                  0755);
  }
  void pointAtSitePackages() { installInterpreter(sitePackages_ + "\n"); }
  int interpreterRuns() const { return static_cast<int>(lines(readTestFile(calls_)).size() / 2); }

  TempDir tmp_;
  std::string home_ = tmp_ / "home";
  ScopedEnv homeEnv_{"HOME", home_};
  std::string python_ = home_ + "/.local/pipx/venvs/orvane-agent/bin/python";
  std::string sitePackages_ = home_ + "/.local/pipx/venvs/orvane-agent/lib/python3.11/site-packages";
  std::string calls_ = tmp_ / "interpreter-calls";

 private:
  mode_t oldUmask_ = 0;
};

TEST_F(CompletionTest, MissingPipxEnvironmentIsPassedOnUnchanged) {
  const std::string expected = "未找到 pipx 虚拟环境：" + python_;
  auto sitePackages = orvaneSitePackages();
  ASSERT_FALSE(sitePackages.ok());
  EXPECT_EQ(sitePackages.error().message(), expected);
  EXPECT_EQ(ensureDashboardAuthModule().message(), expected);
  EXPECT_EQ(ensureUiTuiWorkspace().message(), expected);
  EXPECT_FALSE(fs::exists(home_));
}

TEST_F(CompletionTest, SitePackagesIsWhatTheInterpreterPrints) {
  const struct {
    std::string output;
    int status;
    std::string expected;  // the path, or the error's message
    bool ok;
  } cases[] = {
      {"  /venv/lib/python3.11/site-packages \n", 0, "/venv/lib/python3.11/site-packages", true},
      {"/with space/site-packages\n", 0, "/with space/site-packages", true},
      {" \n\t \n", 0, "探测 site-packages 路径失败：返回为空", false},
      {"", 0, "探测 site-packages 路径失败：返回为空", false},
      {"/printed/anyway\n", 3, "探测 site-packages 路径失败: exit status 3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(quoteGo(c.output) + " " + std::to_string(c.status));
    fs::remove(calls_);
    installInterpreter(c.output, c.status);
    auto sitePackages = orvaneSitePackages();
    ASSERT_EQ(sitePackages.ok(), c.ok);
    EXPECT_EQ(c.ok ? *sitePackages : sitePackages.error().message(), c.expected);
    EXPECT_EQ(lines(readTestFile(calls_)), (std::vector<std::string>{"-c", kQueryProgram}));
  }
}

TEST_F(CompletionTest, AnInterpreterThatCannotStartIsNamedInTheError) {
  writeTestFile(python_, "not a program\n", 0644);
  auto sitePackages = orvaneSitePackages();
  ASSERT_FALSE(sitePackages.ok());
  const std::string prefix = "探测 site-packages 路径失败: ";
  EXPECT_TRUE(sitePackages.error().message().starts_with(prefix)) << sitePackages.error().message();
  EXPECT_GT(sitePackages.error().message().size(), prefix.size());
}

TEST_F(CompletionTest, DashboardAuthGoesIntoOrvaneCliOnce) {
  pointAtSitePackages();
  fs::create_directories(sitePackages_ + "/orvane_cli");
  ASSERT_TRUE(ensureDashboardAuthModule().ok());

  const std::string target = sitePackages_ + "/orvane_cli/dashboard_auth";
  const std::string source = std::string(ORVANE_SOURCE_DIR) + "/assets/dashboard_auth";
  const std::set<std::string> modules = filesUnder(target);
  EXPECT_EQ(modules.size(), 11u);
  EXPECT_EQ(modules, filesUnder(source));
  for (const std::string& module : modules) {
    EXPECT_EQ(readTestFile(target + "/" + module), readTestFile(source + "/" + module)) << module;
    EXPECT_EQ(fileMode(target + "/" + module), 0644) << module;
  }
  EXPECT_EQ(fileMode(target), 0755);

  // A second run finds the directory and writes nothing.
  writeTestFile(target + "/base.py", "# changed by the user\n");
  ASSERT_TRUE(ensureDashboardAuthModule().ok());
  EXPECT_EQ(readTestFile(target + "/base.py"), "# changed by the user\n");
  EXPECT_EQ(interpreterRuns(), 2);
}

TEST_F(CompletionTest, DashboardAuthNeedsOrvaneCli) {
  pointAtSitePackages();
  fs::create_directories(sitePackages_);
  Status s = ensureDashboardAuthModule();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), "未找到 orvane_cli 包目录：" + sitePackages_ + "/orvane_cli");
  EXPECT_TRUE(fs::is_empty(sitePackages_));
}

TEST_F(CompletionTest, UiTuiWorkspaceGoesIntoSitePackagesOnce) {
  // site-packages itself is missing: the extraction makes it.
  pointAtSitePackages();
  ASSERT_TRUE(ensureUiTuiWorkspace().ok());

  const std::string target = sitePackages_ + "/ui-tui";
  const std::string source = std::string(ORVANE_SOURCE_DIR) + "/assets/ui-tui";
  EXPECT_TRUE(isDir(target + "/packages"));
  const std::set<std::string> files = filesUnder(target);
  EXPECT_EQ(files, filesUnder(source));
  for (const std::string& file : files) {
    EXPECT_EQ(readTestFile(target + "/" + file), readTestFile(source + "/" + file)) << file;
  }
  for (const std::string dir : {"", "/packages", "/packages/tui-core", "/packages/tui-core/src", "/src"}) {
    EXPECT_EQ(fileMode(target + dir), 0755) << dir;
  }

  fs::remove(target + "/package.json");
  ASSERT_TRUE(ensureUiTuiWorkspace().ok());
  EXPECT_FALSE(fs::exists(target + "/package.json"));
  EXPECT_EQ(interpreterRuns(), 2);
}

TEST_F(CompletionTest, AFileInTheTargetsPlaceFailsTheStep) {
  pointAtSitePackages();
  writeTestFile(sitePackages_ + "/ui-tui", "in the way\n");
  writeTestFile(sitePackages_ + "/orvane_cli/dashboard_auth", "in the way\n");

  Status dashboard = ensureDashboardAuthModule();
  ASSERT_FALSE(dashboard.ok());
  EXPECT_EQ(dashboard.message(), "解压 dashboard_auth.zip 失败: mkdir " + sitePackages_ +
                                     "/orvane_cli/dashboard_auth: 路径中有一项不是文件夹（Not a directory）");
  Status workspace = ensureUiTuiWorkspace();
  ASSERT_FALSE(workspace.ok());
  EXPECT_EQ(workspace.message(),
            "解压 ui-tui.zip 失败: mkdir " + sitePackages_ + "/ui-tui: 路径中有一项不是文件夹（Not a directory）");
  EXPECT_EQ(readTestFile(sitePackages_ + "/ui-tui"), "in the way\n");
}

}  // namespace
}  // namespace orvane
