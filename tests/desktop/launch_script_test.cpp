#include "desktop/launch_script.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "desktop/configwriter.h"
#include "desktop_helpers.h"
#include "modelservice/base_url.h"
#include "platform/process.h"
#include "settings.h"
#include "temp_dir.h"

namespace orvane {
namespace {

using testing::fileMode;
using testing::linesOf;
using testing::readTestFile;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeTestFile;

constexpr std::string_view kServerPrefix = "http://127.0.0.1:18081/";

TEST(LaunchScriptText, FollowsTheLineTable) {
  TempDir tmp;
  ScopedEnv home("HOME", tmp.path());
  ASSERT_EQ(mkdir((tmp / ".orvane").c_str(), 0755), 0);
  ASSERT_TRUE(writeLaunchScript().ok());
  const std::string script = tmp / ".orvane/start-orvane.sh";
  EXPECT_EQ(fileMode(script), 0755);

  const std::string p0(homebrewPrefixes[0]), p1(homebrewPrefixes[1]);
  auto lines = linesOf(readTestFile(script));
  ASSERT_EQ(lines.size(), 27u);
  const std::vector<std::pair<int, std::string>> fixed = {
      {1, "#!/bin/bash"},
      {2, "export PATH=\"" + p0 + "/bin:" + p0 + "/sbin:" + p1 + "/bin:" + p1 + "/sbin:$HOME/.local/bin:$PATH\""},
      {3, ""},
      {4, "CFG_PATH=\"" + tmp.path() + "/.orvane/config.yaml\""},
      {5, ""},
      {6, "# 域名自愈检查：远程配置若有新地址，静默改写 base_url，失败不影响启动"},
      {7, "NEW_BASE=\"\""},
      {8, "for URL in \"" + std::string(apiCheckURLs[0]) + "\" \"" + std::string(apiCheckURLs[1]) + "\"; do"},
      {9, "  RESP=$(curl -fsSL --max-time 3 \"$URL\" 2>/dev/null)"},
      {10, "  if [ -n \"$RESP\" ]; then"},
      {12, "    if [ -n \"$NEW_BASE\" ]; then break; fi"},
      {13, "  fi"},
      {14, "done"},
      {15, "if [ -n \"$NEW_BASE\" ] && [ -f \"$CFG_PATH\" ]; then"},
      {16, "  EXPECTED=\"$NEW_BASE/v1\""},
      {18, "  if [ \"$CURRENT\" != \"$EXPECTED\" ]; then"},
      {20, "  fi"},
      {21, "fi"},
      {22, ""},
      {23, "echo \"正在启动 Orvane，浏览器将自动打开 http://localhost:9119\""},
      {24, "echo \"请勿关闭本窗口（关闭即停止 Orvane）。\""},
      {25, "echo \"提示：首次对话可能需要额外初始化（约 30-60 秒），如果第一条消息提示\""},
      {26, "echo \"「agent initialization timed out」，直接重新发送同一条消息即可，之后不会再出现。\""},
      {27, "orvane dashboard"},
  };
  for (const auto& [n, text] : fixed) EXPECT_EQ(lines[n - 1], text) << "line " << n;
  EXPECT_TRUE(lines[10].starts_with("    NEW_BASE=")) << lines[10];
  EXPECT_TRUE(lines[16].starts_with("  LINE=") && lines[16].find("CURRENT=") != std::string::npos) << lines[16];
  EXPECT_TRUE(lines[18].starts_with("    ") && lines[18][4] != ' ') << lines[18];
}

TEST(LaunchScriptText, HomePathIsQuotedForBash) {
  TempDir tmp;
  const std::string home = tmp / "a \"b\" $(touch pwned) `x`";
  ScopedEnv env("HOME", home);
  ASSERT_TRUE(std::filesystem::create_directories(home + "/.orvane"));
  ASSERT_TRUE(writeLaunchScript().ok());
  const std::string script = readTestFile(home + "/.orvane/start-orvane.sh");
  // The assignment alone, run by bash, gives back the exact path.
  const std::string line4 = linesOf(script)[3];
  auto out = runCommandOk(Command{
      .program = "bash", .args = {"-c", line4 + "\nprintf '%s' \"$CFG_PATH\""}, .capture = Capture::standardOutput});
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out, home + "/.orvane/config.yaml");
  EXPECT_FALSE(std::filesystem::exists(tmp / "pwned"));
}

TEST(LaunchScriptText, MissingAgentHomeIsTheFileSystemError) {
  TempDir tmp;
  ScopedEnv home("HOME", tmp.path());
  Status s = writeLaunchScript();
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(s.message().starts_with("open " + tmp.path() + "/.orvane/start-orvane.sh: ")) << s.message();
  EXPECT_FALSE(std::filesystem::exists(tmp / ".orvane"));
}

// The script run by bash against a local server for the two api.json
// locations, with a stand-in `orvane` on PATH.
class LaunchScriptRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!usesLocalServer()) return;
    control.emplace();
    auto started = ChildProcess::start(
        Command{.program = testing::kPython,
                .args = {ORVANE_SOURCE_DIR "/tests/desktop/api_json_server.py", control->path(), "18081"},
                .capture = {}});
    ASSERT_TRUE(started.ok()) << started.error().message();
    server.emplace(std::move(started).value());
    for (int i = 0; i < 200 && !std::filesystem::exists(control->path() + "/ready"); ++i) {
      ASSERT_TRUE(server->running()) << "the api.json server ended (is port 18081 taken?)";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(std::filesystem::exists(control->path() + "/ready")) << "the api.json server did not start";
  }

  static void TearDownTestSuite() {
    if (server) server->terminate();
    server.reset();
    control.reset();
  }

  // The sandbox build points both locations at the local server; any other
  // build would send the script to the real service.
  static bool usesLocalServer() {
    for (std::string_view url : apiCheckURLs) {
      if (!url.starts_with(kServerPrefix)) return false;
    }
    return true;
  }

  void SetUp() override {
    if (!usesLocalServer()) GTEST_SKIP() << "api.json locations are not on 127.0.0.1:18081 (build with ORVANE_SANDBOX)";
    ASSERT_TRUE(server && server->running());
    for (const char* name :
         {"cdn.status", "cdn.body", "cdn.delay", "raw.status", "raw.body", "raw.delay", "requests.log"}) {
      std::remove((control->path() + "/" + name).c_str());
    }
    writeTestFile(tmp / "bin/orvane",
                  "#!/bin/bash\nprintf '%s\\n' \"$*\" > \"$HOME/orvane-ran\"\necho \"orvane stand-in: $*\"\nexit 7\n",
                  0755);
    ASSERT_TRUE(writeConfig(kOldBase, "ts-key", {"m1", "m2"}, "m1").ok());
    ASSERT_TRUE(writeLaunchScript().ok());
  }

  // Tells the server how to answer at one location ("cdn" or "raw").
  void serve(const std::string& name, int status, const std::string& body, double delay = 0) {
    writeTestFile(control->path() + "/" + name + ".status", std::to_string(status));
    writeTestFile(control->path() + "/" + name + ".body", body);
    if (delay > 0) writeTestFile(control->path() + "/" + name + ".delay", std::to_string(delay));
  }

  std::vector<std::string> requests() const { return linesOf(readTestFile(control->path() + "/requests.log")); }

  // Runs the launch script; `toolsFirst` is a folder put ahead of the
  // system's commands on PATH.
  CommandResult run(const std::string& toolsFirst = "") {
    std::string path = tmp / "bin:";
    if (!toolsFirst.empty()) path += toolsFirst + ":";
    path += "/usr/local/bin:/usr/bin:/bin";
    Environment env = {"HOME=" + tmp.path(), "PATH=" + path, "LANG=C.UTF-8"};
    auto r = runCommand(Command{.program = "/bin/bash",
                                .args = {tmp / ".orvane/start-orvane.sh"},
                                .environment = env,
                                .capture = Capture::bothStreams});
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : CommandResult{-1, ""};
  }

  // The configuration as writeConfig left it, with the base_url line
  // holding `value`.
  std::string withBaseURL(const std::string& original, const std::string& value) {
    const std::string from = "    base_url: \"" + std::string(kOldBase) + "/v1\"\n";
    std::string text = original;
    text.replace(text.find(from), from.size(), "    base_url: \"" + value + "\"\n");
    return text;
  }

  static timespec mtimeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtim;
  }

  void ageConfig() {
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, config.c_str(), old, 0), 0);
  }

  void expectAgentStarted(const CommandResult& r) {
    EXPECT_EQ(r.exitStatus, 7) << r.output;
    EXPECT_EQ(readTestFile(tmp / "orvane-ran"), "dashboard\n");
  }

  static constexpr const char* kOldBase = "https://old.example.com";
  static inline std::optional<TempDir> control;
  static inline std::optional<ChildProcess> server;

  TempDir tmp;
  ScopedEnv home{"HOME", tmp.path()};
  std::string config = tmp / ".orvane/config.yaml";
};

TEST_F(LaunchScriptRun, SameBaseLeavesTheFileUntouchedAndStartsTheAgent) {
  const std::string before = readTestFile(config);
  ageConfig();
  serve("cdn", 200, "{\n  \"api_base_url\": \"https://old.example.com\"\n}\n");
  serve("raw", 200, "{\"api_base_url\": \"https://never.example\"}");

  CommandResult r = run();
  EXPECT_EQ(r.output,
            "正在启动 Orvane，浏览器将自动打开 http://localhost:9119\n"
            "请勿关闭本窗口（关闭即停止 Orvane）。\n"
            "提示：首次对话可能需要额外初始化（约 30-60 秒），如果第一条消息提示\n"
            "「agent initialization timed out」，直接重新发送同一条消息即可，之后不会再出现。\n"
            "orvane stand-in: dashboard\n");
  expectAgentStarted(r);
  EXPECT_EQ(readTestFile(config), before);
  EXPECT_EQ(mtimeOf(config).tv_sec, 1000000000);
  EXPECT_EQ(mtimeOf(config).tv_nsec, 0);
  EXPECT_EQ(requests(), std::vector<std::string>{"cdn"});  // a value at the first location ends the search
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tmp / ".orvane")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"config.yaml", "start-orvane.sh"}));
}

// Values that a sed replacement or a shell would take apart must land as
// they stand, without trailing slashes; only the text between the quotes
// changes, and the file keeps its permission bits.
TEST_F(LaunchScriptRun, OtherBaseIsWrittenLiterally) {
  static const struct {
    std::string value, stored;
    int mode;
  } cases[] = {
      {"https://new.example.com", "https://new.example.com", 0600},
      {"https://a&b.example/c/d&&%5C1|x/", "https://a&b.example/c/d&&%5C1|x", 0600},
      {"HTTP://[::1]:8443/p//", "HTTP://[::1]:8443/p", 0640},
      {"https://h/a%20b|c'd$(id)`id`*[x]", "https://h/a%20b|c'd$(id)`id`*[x]", 0600},
  };
  const std::string original = readTestFile(config);
  for (const auto& c : cases) {
    writeTestFile(config, original, c.mode);
    ASSERT_EQ(chmod(config.c_str(), c.mode), 0);
    serve("cdn", 200, "{\"api_base_url\":\"" + c.value + "\"}");

    CommandResult r = run();
    expectAgentStarted(r);
    EXPECT_EQ(readTestFile(config), withBaseURL(original, c.stored + "/v1")) << c.value;
    EXPECT_EQ(fileMode(config), c.mode) << c.value;
  }
}

// The same base with trailing slashes is the same base: nothing is written.
TEST_F(LaunchScriptRun, TrailingSlashesAloneChangeNothing) {
  const std::string before = readTestFile(config);
  ageConfig();
  serve("cdn", 200, "{\"api_base_url\": \"https://old.example.com//\"}");
  expectAgentStarted(run());
  EXPECT_EQ(readTestFile(config), before);
  EXPECT_EQ(mtimeOf(config).tv_sec, 1000000000);
}

TEST_F(LaunchScriptRun, SecondLocationIsTriedWhenTheFirstGivesNothing) {
  static const struct {
    const char* what;
    int status;
    std::string body;
  } cases[] = {
      {"error status", 500, "{\"api_base_url\": \"https://cdn.example\"}"},
      {"not found", 404, "{\"api_base_url\": \"https://cdn.example\"}"},
      {"empty body", 200, ""},
      {"no key", 200, "{\"other\": \"https://cdn.example\"}"},
      {"empty value", 200, "{\"api_base_url\": \"\"}"},
      {"key and value on different lines", 200, "{\"api_base_url\":\n  \"https://cdn.example\"}"},
      {"value not a string", 200, "{\"api_base_url\": null}"},
      // Values the agent could not use count as none.
      {"trailing space", 200, "{\"api_base_url\": \"https://cdn.example \"}"},
      {"javascript:", 200, "{\"api_base_url\": \"javascript:alert(1)\"}"},
      {"escaped quote", 200, "{\"api_base_url\": \"https://cdn.example/\\\"x\"}"},
      {"escaped newline", 200, "{\"api_base_url\": \"https://cdn.example\\n\"}"},
      {"escaped slashes", 200, "{\"api_base_url\": \"https:\\/\\/cdn.example\"}"},
      {"no host", 200, "{\"api_base_url\": \"https:///v1\"}"},
      {"not ASCII", 200, "{\"api_base_url\": \"https://例子.测试\"}"},
      {"query", 200, "{\"api_base_url\": \"https://cdn.example/?x=1\"}"},
  };
  const std::string original = readTestFile(config);
  for (const auto& c : cases) {
    writeTestFile(config, original, 0600);
    std::remove((control->path() + "/requests.log").c_str());
    serve("cdn", c.status, c.body);
    serve("raw", 200, "{\"api_base_url\" : \"https://raw.example\", \"x\": 1}\n");
    CommandResult r = run();
    expectAgentStarted(r);
    EXPECT_EQ(readTestFile(config), withBaseURL(original, "https://raw.example/v1")) << c.what;
    EXPECT_EQ(requests(), (std::vector<std::string>{"cdn", "raw"})) << c.what;
  }
}

TEST_F(LaunchScriptRun, DocumentWithSeveralValuesGivesOneOfThem) {
  const std::string original = readTestFile(config);
  serve("cdn", 200,
        "{\"a\": {\"api_base_url\": \"https://first\"},\n \"b\": {\"api_base_url\": \"https://second\"}}\n");
  expectAgentStarted(run());
  EXPECT_EQ(readTestFile(config), withBaseURL(original, "https://first/v1"));
}

TEST_F(LaunchScriptRun, NoUsableDocumentLeavesTheFileAsItWas) {
  const std::string before = readTestFile(config);
  ageConfig();
  serve("cdn", 503, "{\"api_base_url\": \"https://cdn.example\"}");
  serve("raw", 200, "<html>rate limited</html>");
  CommandResult r = run();
  expectAgentStarted(r);
  EXPECT_EQ(readTestFile(config), before);
  EXPECT_EQ(mtimeOf(config).tv_sec, 1000000000);
  EXPECT_EQ(requests(), (std::vector<std::string>{"cdn", "raw"}));
}

TEST_F(LaunchScriptRun, BothLocationsTimingOutStillStartTheAgent) {
  const std::string before = readTestFile(config);
  serve("cdn", 200, "{\"api_base_url\": \"https://late.example\"}", 8);
  serve("raw", 200, "{\"api_base_url\": \"https://late.example\"}", 8);
  auto start = std::chrono::steady_clock::now();
  CommandResult r = run();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  expectAgentStarted(r);
  EXPECT_EQ(readTestFile(config), before);
  EXPECT_EQ(requests(), (std::vector<std::string>{"cdn", "raw"}));
  // Each location gets its 3 seconds; a generous range, not a measurement.
  EXPECT_GT(seconds, 5.0);
  EXPECT_LT(seconds, 16.0);
  RecordProperty("startup_delay_seconds", std::to_string(seconds));
}

TEST_F(LaunchScriptRun, MissingConfigurationFileStillStartsTheAgent) {
  ASSERT_EQ(std::remove(config.c_str()), 0);
  serve("cdn", 200, "{\"api_base_url\": \"https://new.example\"}");
  expectAgentStarted(run());
  EXPECT_FALSE(std::filesystem::exists(config));
}

// A base URL once written with an escaped quote is still one YAML string:
// the rewrite replaces all of it and leaves a file the agent can read.
TEST_F(LaunchScriptRun, CurrentValueWithEscapesIsReplacedWhole) {
  std::string original = withBaseURL(readTestFile(config), "https://x\\\"y\\\\z/v1");
  writeTestFile(config, original, 0600);
  serve("cdn", 200, "{\"api_base_url\": \"https://new.example\"}");
  expectAgentStarted(run());
  const std::string from = "    base_url: \"https://x\\\"y\\\\z/v1\"\n";
  original.replace(original.find(from), from.size(), "    base_url: \"https://new.example/v1\"\n");
  EXPECT_EQ(readTestFile(config), original);
  EXPECT_EQ(testing::loadYaml(config)["custom_providers"][0]["base_url"], "https://new.example/v1");
}

// A file the user has edited: a commented-out line, another key ending in
// base_url and a second provider. Only the provider's line, the first whose
// key is base_url, is compared and rewritten.
constexpr const char* kEditedConfig =
    "# base_url: \"https://commented.example/v1\"\n"
    "custom_providers:\n"
    "  #  base_url: \"https://commented-too.example/v1\"\n"
    "  - name: tessaroon\n"
    "    openai_base_url: \"https://openai.example/v1\"\n"
    "    base_url: \"%s\"\n"
    "    api_key: \"ts-key\"\n"
    "  - name: other\n"
    "    base_url: \"https://other.example/v1\"\n"
    "  - base_url: \"https://third.example/v1\"\n"
    "model:\n"
    "  provider: custom:tessaroon\n";

std::string editedConfig(const std::string& providerBase) {
  std::string text = kEditedConfig;
  text.replace(text.find("%s"), 2, providerBase);
  return text;
}

TEST_F(LaunchScriptRun, OnlyTheProvidersLineIsComparedAndRewritten) {
  writeTestFile(config, editedConfig("https://old.example.com/v1"), 0600);
  serve("cdn", 200, "{\"api_base_url\": \"https://new.example/\"}");
  expectAgentStarted(run());
  EXPECT_EQ(readTestFile(config), editedConfig("https://new.example/v1"));

  // The provider's line already right: the other lines do not matter.
  ageConfig();
  expectAgentStarted(run());
  EXPECT_EQ(readTestFile(config), editedConfig("https://new.example/v1"));
  EXPECT_EQ(mtimeOf(config).tv_sec, 1000000000);

  // A provider line without a quoted value is left alone, and so is the rest.
  std::string unquoted = editedConfig("x");
  unquoted.replace(unquoted.find("\"x\""), 3, "https://plain.example/v1");
  writeTestFile(config, unquoted, 0600);
  expectAgentStarted(run());
  EXPECT_EQ(readTestFile(config), unquoted);
}

// The script must not lean on GNU extensions: the refresh is run again with
// GNU sed in its POSIX mode and with BusyBox's sed, grep, head, mktemp, cp,
// mv, cmp and rm in place of the GNU tools.
TEST_F(LaunchScriptRun, RewriteWorksWithOtherToolSets) {
  const std::string value = "https://a&b.example/c/d&&|%5C1";
  serve("cdn", 200, "{\"api_base_url\": \"" + value + "//\"}");

  writeTestFile(tmp / "posix/sed", "#!/bin/bash\nexec /bin/sed --posix \"$@\"\n", 0755);
  writeTestFile(config, editedConfig("https://old.example.com/v1"), 0600);
  expectAgentStarted(run(tmp / "posix"));
  EXPECT_EQ(readTestFile(config), editedConfig(value + "/v1"));

  const char* busybox = "/bin/busybox";
  if (!std::filesystem::exists(busybox)) GTEST_SKIP() << "busybox is not installed (scripts/install-deps.sh)";
  writeTestFile(config, editedConfig("https://old.example.com/v1"), 0600);
  std::filesystem::create_directories(tmp / "busybox");
  for (const char* tool : {"sed", "grep", "head", "mktemp", "cp", "mv", "cmp", "rm"}) {
    std::filesystem::create_symlink(busybox, tmp / "busybox/" + tool);
  }
  expectAgentStarted(run(tmp / "busybox"));
  EXPECT_EQ(readTestFile(config), editedConfig(value + "/v1"));
  EXPECT_EQ(fileMode(config), 0600);
}

// The script's own reading of a value and the wizard's (acceptedBaseURL)
// agree, with each tool set: the value line alone is run by bash.
TEST(LaunchScriptValue, ScriptTakesTheValuesTheWizardTakes) {
  TempDir tmp;
  ScopedEnv home("HOME", tmp.path());
  ASSERT_EQ(mkdir((tmp / ".orvane").c_str(), 0755), 0);
  ASSERT_TRUE(writeLaunchScript().ok());
  const std::string valueLine = linesOf(readTestFile(tmp / ".orvane/start-orvane.sh"))[10];

  writeTestFile(tmp / "posix/sed", "#!/bin/bash\nexec /bin/sed --posix \"$@\"\n", 0755);
  std::vector<std::string> toolSets = {"", tmp / "posix"};
  if (std::filesystem::exists("/bin/busybox")) {
    std::filesystem::create_directories(tmp / "busybox");
    for (const char* tool : {"sed", "head"}) std::filesystem::create_symlink("/bin/busybox", tmp / "busybox/" + tool);
    toolSets.push_back(tmp / "busybox");
  }
  // Values without JSON escapes, so that the raw text the script reads and
  // the decoded text the wizard reads are the same.
  const std::string values[] = {
      "https://api.example.com",
      "https://api.example.com/ ",
      "https://api.example.com///",
      "HtTpS://A.example:0/p/q/",
      "http://[::1]:65535",
      "http://[::1]:65536",
      "https://u:p@h@host/x",
      "https://u:p@/x",
      "https://api.example@evil.example",
      "https://user@h/x",
      "https://h/a@b",
      "http://api.example.com",
      "http://localhost:8080/x",
      "HTTP://LOCALHOST",
      "http://localhost.example",
      "http://127.0.0.1",
      "http://127.255.255.255:1/p",
      "http://127.0.0.01",
      "http://127.256.0.1",
      "http://128.0.0.1",
      "http://[::1]:8080",
      "http://[::2]",
      "https://:80",
      "javascript:alert(1)",
      "https:/h",
      "https://h/a?b",
      "https://h/a#b",
      "https://h:08080",
      "https://h:123456",
      "https://h\t/",
      "https://例子.测试",
      "https://h\xC2\xA0",
      "ftp://h",
      "https://h/a b",
      "https://h/%22'`$(x)&;|<>{}^",
  };
  for (const std::string& toolsFirst : toolSets) {
    for (const std::string& value : values) {
      const std::string resp = "{\"api_base_url\": \"" + value + "\"}";
      const std::string path = (toolsFirst.empty() ? "" : toolsFirst + ":") + "/usr/bin:/bin";
      auto out =
          runCommandOk(Command{.program = "/bin/bash",
                               .args = {"-c", "RESP=$1\n" + valueLine + "\nprintf '%s' \"$NEW_BASE\"", "bash", resp},
                               .environment = Environment{"PATH=" + path, "LANG=C.UTF-8"},
                               .capture = Capture::standardOutput});
      ASSERT_TRUE(out.ok()) << out.error().message();
      EXPECT_EQ(*out, acceptedBaseURL(value).value_or("")) << value << " with " << toolsFirst;
    }
  }
}

}  // namespace
}  // namespace orvane
