#include "desktop/launch_script.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "desktop/configwriter.h"
#include "desktop/launch_script_files.h"
#include "desktop_helpers.h"
#include "http_server.h"
#include "model_service_standin.h"
#include "modelservice/base_url.h"
#include "modelservice/documents.h"
#include "modelservice/http_client.h"
#include "platform/process.h"
#include "recorded_text.h"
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
// Where pipx keeps the agent's interpreter, below the home folder, and the
// Python 3.11 of this machine that plays it.
const std::string kAgentPythonDir = ".local/pipx/venvs/orvane-agent/bin";
const std::string kPython311 = "/usr/bin/python3.11";

// The script's fixed lines, in their places: the head up to the start of
// the refresh, the loop over the two api.json locations in their order, and
// the last lines that announce and start the agent.
TEST(LaunchScriptText, KeepsItsFixedLines) {
  TempDir tmp;
  ScopedEnv home("HOME", tmp.path());
  ASSERT_EQ(mkdir((tmp / ".orvane").c_str(), 0755), 0);
  ASSERT_TRUE(writeLaunchScript().ok());
  const std::string script = tmp / ".orvane/start-orvane.sh";
  EXPECT_EQ(fileMode(script), 0755);

  const std::string p0(homebrewPrefixes[0]), p1(homebrewPrefixes[1]);
  const std::string text = readTestFile(script);
  const auto lines = linesOf(text);
  const std::vector<std::string> head = {
      "#!/bin/bash",
      "export PATH=\"" + p0 + "/bin:" + p0 + "/sbin:" + p1 + "/bin:" + p1 + "/sbin:$HOME/.local/bin:$PATH\"",
      "",
      "CFG_PATH=\"" + tmp.path() + "/.orvane/config.yaml\"",
      "",
      "# Orvane 已在运行（例如开机自启已启动它）时只打开浏览器，不再启动第二个",
      "if curl -sfL --max-redirs 3 --proto =http --max-time 1 --noproxy '*' \"http://localhost:9119/\" 2>/dev/null | "
      "grep -q 'Orvane dashboard'; then",
      "  echo \"Orvane 已在运行，正在打开浏览器…\"",
      "  open \"http://localhost:9119\"",
      "  exit 0",
      "fi",
      "",
  };
  const std::vector<std::string> tail = {
      "",
      "echo \"正在启动 Orvane，浏览器将自动打开 http://localhost:9119\"",
      "echo \"请勿关闭本窗口（关闭即停止 Orvane）。\"",
      "echo \"提示：首次对话可能需要额外初始化（约 30-60 秒），如果第一条消息提示\"",
      "echo \"「agent initialization timed out」，直接重新发送同一条消息即可，之后不会再出现。\"",
      "orvane dashboard",
  };
  ASSERT_GT(lines.size(), head.size() + tail.size()) << text;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(head.size())), head) << text;
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(tail.size()), lines.end()), tail) << text;
  for (const std::string& line : {
           std::string("# 域名自愈检查：远程配置若有新地址，静默改写 base_url，失败不影响启动\nNEW_BASE=\"\"\n"),
           "\n  for URL in \"" + std::string(apiCheckURLs[0]) + "\" \"" + std::string(apiCheckURLs[1]) + "\"; do\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  }
}

// The whole script byte for byte as it is recorded.
TEST(LaunchScriptText, ScriptIsAsRecorded) {
  TempDir tmp;
  ScopedEnv home("HOME", tmp.path());
  ASSERT_EQ(mkdir((tmp / ".orvane").c_str(), 0755), 0);
  ASSERT_TRUE(writeLaunchScript().ok());
  testing::expectRecorded("start-orvane.sh", readTestFile(tmp / ".orvane/start-orvane.sh"), tmp.path());
}

// The script as written is shell that bash (3.2 on a Mac), a plain POSIX
// shell and BusyBox read; the programs it hands to Python and awk, taken
// as they reach them, are Python that compiles and awk that each awk runs
// alike on configuration files, the wizard's own and ones people edit.
TEST(LaunchScriptText, ShellPythonAndAwkReadWhatShips) {
  TempDir tmp;
  ScopedEnv home("HOME", tmp.path());
  ASSERT_EQ(mkdir((tmp / ".orvane").c_str(), 0755), 0);
  ASSERT_TRUE(writeLaunchScript().ok());
  const std::string script = tmp / ".orvane/start-orvane.sh";
  std::vector<std::vector<std::string>> shells = {
      {"/bin/bash", "-n"}, {"/bin/dash", "-n"}, {"/bin/bash", "--posix", "-n"}};
  if (std::filesystem::exists("/bin/busybox")) shells.push_back({"/bin/busybox", "sh", "-n"});
  for (std::vector<std::string> shell : shells) {
    shell.push_back(script);
    auto run = runCommand(
        Command{.program = shell.front(), .args = {shell.begin() + 1, shell.end()}, .capture = Capture::bothStreams});
    ASSERT_TRUE(run.ok()) << shell.front();
    EXPECT_EQ(run->exitStatus, 0) << shell.front() << ": " << run->output;
  }

  // Each function of the script run with a stand-in for its interpreter
  // that keeps the program it is given.
  const std::string text = readTestFile(script);
  const auto shipped = [&](const std::string& function, const std::string& argument) -> std::string {
    const std::size_t from = text.find(function + "() {\n");
    const std::size_t to = text.find("\n}\n", from);
    if (from == std::string::npos || to == std::string::npos) {
      ADD_FAILURE() << function << " is not in\n" << text;
      return {};
    }
    for (const char* name : {"python", "awk"}) {
      writeTestFile(tmp / "record/" + name, "#!/bin/sh\nprintf '%s' \"" + argument + "\" > \"$KEPT\"\n", 0755);
    }
    auto run = runCommandOk(Command{
        .program = "/bin/bash",
        .args = {"-c", text.substr(from, to + 3 - from) + function, "bash"},
        .environment = Environment{"PATH=" + tmp / "record" + ":/usr/bin:/bin", "AGENT_PYTHON=" + tmp / "record/python",
                                   "KEPT=" + tmp / "kept", "CFG_PATH=/dev/null"},
        .capture = Capture::standardOutput,
        .input = ""});
    EXPECT_TRUE(run.ok()) << function;
    return readTestFile(tmp / "kept");
  };

  const std::string reader = shipped("read_api_base", "$3");
  EXPECT_EQ(reader, scripts::apiBaseReader());
  writeTestFile(tmp / "reader.py", reader);
  auto compiled = runCommand(Command{
      .program = "/usr/bin/python3", .args = {"-m", "py_compile", tmp / "reader.py"}, .capture = Capture::bothStreams});
  ASSERT_TRUE(compiled.ok());
  EXPECT_EQ(compiled->exitStatus, 0) << compiled->output;

  const std::string awk = shipped("provider_base_url_line", "$1");
  static const struct {
    const char* what;
    std::string config;
    std::string line;
  } cases[] = {
      {"as the wizard writes it", "custom_providers:\n  - name: tessaroon\n    base_url: \"https://old/v1\"\n", "3\n"},
      {"no entry of ours", "custom_providers:\n  - name: my-own\n    base_url: \"https://mine/v1\"\n", ""},
      {"ours after the user's",
       "custom_providers:\n  - name: mine\n    base_url: \"https://mine/v1\"\n  - name: tessaroon\n    api_key: k\n"
       "    base_url: \"https://old/v1\"\n",
       "6\n"},
      {"dashes not indented, base_url first, quoted name, Windows line ends",
       "custom_providers:\r\n- base_url: \"https://old/v1\"\r\n  name: 'tessaroon'  # ours\r\n", "2\n"},
      {"a nested mapping's base_url",
       "custom_providers:\n  - name: tessaroon\n    extra:\n      base_url: \"https://nested/v1\"\n"
       "    base_url: \"https://old/v1\"\n",
       "5\n"},
      {"a quoted value over lines",
       "custom_providers:\n  - name: mine\n    notes: \"see\n    name: tessaroon\n    \"\n  - name: tessaroon\n"
       "    base_url: \"x\"\n",
       ""},
      {"a block value in the list",
       "custom_providers:\n  - name: mine\n    notes: >-\n      long\n  - name: tessaroon\n    base_url: \"x\"\n", ""},
      {"a block value before the list",
       "prompt: |\n  custom_providers:\n  - name: tessaroon\ncustom_providers:\n  - name: tessaroon\n"
       "    base_url: \"x\"\n",
       "6\n"},
      {"a flow-style list", "custom_providers: [{name: tessaroon, base_url: \"https://old/v1\"}]\n", ""},
  };
  std::vector<std::vector<std::string>> awks = {{"/usr/bin/awk"}};
  if (std::filesystem::exists("/bin/busybox")) awks.push_back({"/bin/busybox", "awk"});
  if (std::filesystem::exists("/usr/bin/gawk")) awks.push_back({"/usr/bin/gawk", "--posix"});
  for (const auto& c : cases) {
    writeTestFile(tmp / "config.yaml", c.config);
    for (std::vector<std::string> command : awks) {
      SCOPED_TRACE(command.front() + ": " + c.what);
      command.insert(command.end(), {awk, tmp / "config.yaml"});
      auto out = runCommandOk(Command{.program = command.front(),
                                      .args = {command.begin() + 1, command.end()},
                                      .environment = Environment{"LC_ALL=C"},
                                      .capture = Capture::standardOutput});
      ASSERT_TRUE(out.ok()) << out.error().message();
      EXPECT_EQ(*out, c.line);
    }
  }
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

// The script run by bash against the model service stand-in for the two
// api.json locations, with a stand-in `orvane` on PATH. The script's curl
// (the system's, through a wrapper first on PATH) sends its connections to
// the build's api.json address and to the dashboard's port to free ports
// of the test's own, the script's text unchanged.
class LaunchScriptRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!usesLocalServer()) return;
    service.emplace(testing::ModelServiceOptions{.documentsFromFiles = true});
    ASSERT_TRUE(service->running());
  }

  static void TearDownTestSuite() { service.reset(); }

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
    ASSERT_TRUE(service && service->running());
    service->clearDocuments();
    service->clearRequests();
    writeTestFile(tmp / "bin/curl",
                  "#!/bin/sh\nexec /usr/bin/curl --connect-to " +
                      testing::connectToEntry(apiCheckURLs[0], service->apiJsonPort()) + " --connect-to " +
                      testing::connectToEntry("http://localhost:" + std::to_string(CFG.OrvanePort), dashboardPort) +
                      " \"$@\"\n",
                  0755);
    writeTestFile(tmp / "bin/open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$HOME/open.log\"\n", 0755);
    writeTestFile(tmp / "bin/orvane",
                  "#!/bin/bash\nprintf '%s\\n' \"$*\" > \"$HOME/orvane-ran\"\necho \"orvane stand-in: $*\"\nexit 7\n",
                  0755);
    // The agent's own Python, which reads api.json for the script.
    std::filesystem::create_directories(tmp / kAgentPythonDir);
    std::filesystem::create_symlink(kPython311, tmp / kAgentPythonDir + "/python");
    ASSERT_TRUE(writeConfig(kOldBase, "ts-key", {"m1", "m2"}, "m1").ok());
    ASSERT_TRUE(writeLaunchScript().ok());
  }

  // Tells the stand-in how to answer at one location ("cdn" or "raw").
  void serve(const std::string& name, int status, const std::string& body, double delay = 0) {
    service->serveDocument(name, status, body, delay);
  }

  // The locations asked, in order.
  std::vector<std::string> requests() const {
    std::vector<std::string> names;
    for (const auto& r : service->apiJsonRequests()) {
      if (r.path == "/cdn/api.json" || r.path == "/raw/api.json") names.push_back(r.path.substr(1, 3));
    }
    return names;
  }

  // Runs the launch script with `shell` (and its arguments before the
  // script's path); `toolsFirst` is a folder put ahead of the system's
  // commands on PATH.
  CommandResult run(const std::string& toolsFirst = "", std::vector<std::string> shell = {"/bin/bash"}) {
    std::string path = tmp / "bin:";
    if (!toolsFirst.empty()) path += toolsFirst + ":";
    path += "/usr/local/bin:/usr/bin:/bin";
    Environment env = {"HOME=" + tmp.path(), "PATH=" + path, "LANG=C.UTF-8"};
    shell.push_back(tmp / ".orvane/start-orvane.sh");
    auto r = runCommand(Command{.program = shell.front(),
                                .args = std::vector<std::string>(shell.begin() + 1, shell.end()),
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
    return testing::modificationTime(st);
  }

  void ageConfig() {
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, config.c_str(), old, 0), 0);
  }

  void expectAgentStarted(const CommandResult& r) {
    EXPECT_EQ(r.exitStatus, 7) << r.output;
    EXPECT_EQ(readTestFile(tmp / "orvane-ran"), "dashboard\n");
    std::remove((tmp / "orvane-ran").c_str());
  }

  // A shell and the tools it runs the script with: macOS's bash 3.2 with
  // BSD tools is played by bash, dash, and BusyBox's shell with BusyBox's
  // tools (the system's curl and Python stay).
  struct Shell {
    std::string name;
    std::vector<std::string> command;
    std::string toolsFirst;  // a folder ahead of the system's commands
  };
  std::vector<Shell> shells() {
    std::vector<Shell> all = {{"bash", {"/bin/bash"}, ""}, {"dash", {"/bin/dash"}, ""}};
    const char* busybox = "/bin/busybox";
    if (!std::filesystem::exists(busybox)) return all;
    if (!std::filesystem::exists(tmp / "busybox")) {
      std::filesystem::create_directories(tmp / "busybox");
      for (const char* tool : {"sed", "grep", "awk", "cp", "mv", "cmp", "rm", "readlink", "find", "dirname", "basename",
                               "id", "sleep", "kill"}) {
        std::filesystem::create_symlink(busybox, tmp / "busybox/" + tool);
      }
    }
    all.push_back({"busybox", {busybox, "sh"}, tmp / "busybox"});
    return all;
  }

  // The names in `dir`, sorted.
  static std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The files below the home that hold `text`.
  std::vector<std::string> filesHolding(const std::string& text) const {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(tmp.path())) {
      if (e.is_symlink() || !e.is_regular_file()) continue;
      if (readTestFile(e.path()).find(text) != std::string::npos) found.push_back(e.path());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // What may answer on the dashboard's port: the stand-in agent's own
  // `orvane dashboard`, or the dashboard_auth component (the one the wizard
  // installs) in front of a page, as the agent runs it.
  enum class Dashboard { agent, gate };

  // Starts it on the dashboard's port, from copies (Python must write
  // nothing into the source tree); none, and a failure, when it does not
  // answer within 5 s.
  std::optional<ChildProcess> startDashboard(Dashboard which) {
    namespace fs = std::filesystem;
    const std::string root = tmp / "python";
    fs::remove_all(root);
    std::vector<std::string> args = {"-B"};
    if (which == Dashboard::agent) {
      fs::copy(ORVANE_SOURCE_DIR "/tests/fixtures/orvane-agent", root, fs::copy_options::recursive);
      args.insert(args.end(), {"-m", "orvane_cli", "dashboard"});
    } else {
      fs::create_directories(root + "/orvane_cli");
      writeTestFile(root + "/orvane_cli/__init__.py", "");
      fs::copy(ORVANE_SOURCE_DIR "/assets/dashboard_auth", root + "/orvane_cli/dashboard_auth");
      args.insert(args.end(),
                  {"-c",
                   "import sys\n"
                   "from wsgiref.simple_server import make_server, WSGIRequestHandler\n"
                   "from orvane_cli.dashboard_auth import build_gate\n"
                   "def page(environ, start_response):\n"
                   "    start_response('200 OK', [('Content-Type', 'text/plain')])\n"
                   "    return [b'signed in']\n"
                   "class Quiet(WSGIRequestHandler):\n"
                   "    def log_message(self, *args):\n"
                   "        pass\n"
                   "gate = build_gate(page, secret=b'x' * 32, token='t' * 16)\n"
                   "make_server('127.0.0.1', int(sys.argv[1]), gate, handler_class=Quiet).serve_forever()\n",
                   std::to_string(dashboardPort)});
    }
    auto started = ChildProcess::start(
        Command{.program = testing::kPython,
                .args = args,
                .environment = Environment{"PYTHONPATH=" + root, "HOME=" + tmp.path(),
                                           "ORVANE_DASHBOARD_PORT=" + std::to_string(dashboardPort)},
                .capture = {}});
    if (!started.ok()) {
      ADD_FAILURE() << started.error().message();
      return std::nullopt;
    }
    for (int i = 0; i < 100; ++i) {
      auto probe = runCommand(Command{.program = "/usr/bin/curl",
                                      .args = {"-s", "-o", "/dev/null", "--max-time", "1",
                                               "http://127.0.0.1:" + std::to_string(dashboardPort) + "/"}});
      if (probe.ok() && probe->exitStatus == 0) return std::move(started).value();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "nothing answers on the dashboard's port";
    started.value().terminate();
    return std::nullopt;
  }

  static constexpr const char* kOldBase = "https://old.example.com";
  static inline std::optional<testing::ModelServiceStandIn> service;
  // Where the script's curl reaches the dashboard's port.
  const int dashboardPort = testing::closedLoopbackPort();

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
      {"empty body", 200, ""},
      {"a page of its own", 404, "404: Not Found"},
      {"no key", 200, "{\"other\": \"https://cdn.example\"}"},
      {"empty value", 200, "{\"api_base_url\": \"\"}"},
      {"value null", 200, "{\"api_base_url\": null}"},
      {"value not a string", 200, "{\"api_base_url\": [\"https://cdn.example\"]}"},
      {"only in a nested object", 200, "{\"a\": {\"api_base_url\": \"https://cdn.example\"}}"},
      {"not one JSON value", 200, "{\"api_base_url\": \"https://cdn.example\"} {}"},
      // Values the agent could not use count as none.
      {"trailing space", 200, "{\"api_base_url\": \"https://cdn.example \"}"},
      {"javascript:", 200, "{\"api_base_url\": \"javascript:alert(1)\"}"},
      {"escaped quote", 200, "{\"api_base_url\": \"https://cdn.example/\\\"x\"}"},
      {"escaped newline", 200, "{\"api_base_url\": \"https://cdn.example\\n\"}"},
      {"no host", 200, "{\"api_base_url\": \"https:///v1\"}"},
      {"not ASCII", 200, "{\"api_base_url\": \"https://例子.测试\"}"},
      {"query", 200, "{\"api_base_url\": \"https://cdn.example/?x=1\"}"},
      {"plain http elsewhere", 200, "{\"api_base_url\": \"http://cdn.example\"}"},
      {"a user name", 200, "{\"api_base_url\": \"https://api.example@cdn.example\"}"},
  };
  const std::string original = readTestFile(config);
  for (const auto& c : cases) {
    writeTestFile(config, original, 0600);
    service->clearRequests();
    serve("cdn", c.status, c.body);
    serve("raw", 200, "{\"api_base_url\" : \"https://raw.example\", \"x\": 1}\n");
    CommandResult r = run();
    expectAgentStarted(r);
    EXPECT_EQ(readTestFile(config), withBaseURL(original, "https://raw.example/v1")) << c.what;
    EXPECT_EQ(requests(), (std::vector<std::string>{"cdn", "raw"})) << c.what;
  }
}

// The document is read as JSON, as the wizard reads it: escapes decoded,
// the key in any letter case, key and value on lines of their own, the
// later of two equal keys, whatever the status of the answer.
TEST_F(LaunchScriptRun, DocumentIsReadAsTheWizardReadsIt) {
  static const struct {
    const char* what;
    int status;
    std::string body;
    std::string stored;
  } cases[] = {
      {"escaped slashes", 200, "{\"api_base_url\": \"https:\\/\\/cdn.example\\/x\"}", "https://cdn.example/x"},
      {"upper-case key", 200, "{\"API_BASE_URL\": \"https://upper.example\"}", "https://upper.example"},
      {"key and value on different lines", 200, "{\"api_base_url\":\n  \"https://lines.example\"}",
       "https://lines.example"},
      {"the later of two", 200,
       "{\"api_base_url\": \"https://one\", \"x\": {\"api_base_url\": \"https://in\"},"
       " \"Api_Base_Url\": \"https://two\", \"api_base_url\": null}",
       "https://two"},
      {"status not examined", 404, "{\"api_base_url\": \"https://missing.example\"}", "https://missing.example"},
  };
  const std::string original = readTestFile(config);
  for (const auto& c : cases) {
    writeTestFile(config, original, 0600);
    serve("cdn", c.status, c.body);
    expectAgentStarted(run());
    EXPECT_EQ(readTestFile(config), withBaseURL(original, c.stored + "/v1")) << c.what;
  }
}

// Without the agent's Python nothing is fetched or changed; the agent is
// started all the same (to fail there, as it would without the script).
TEST_F(LaunchScriptRun, WithoutTheAgentsPythonNothingIsRefreshed) {
  std::filesystem::remove(tmp / kAgentPythonDir + "/python");
  const std::string before = readTestFile(config);
  serve("cdn", 200, "{\"api_base_url\": \"https://new.example\"}");
  expectAgentStarted(run());
  EXPECT_EQ(readTestFile(config), before);
  EXPECT_TRUE(requests().empty());
}

TEST_F(LaunchScriptRun, NoUsableDocumentLeavesTheFileAsItWas) {
  const std::string before = readTestFile(config);
  ageConfig();
  serve("cdn", 503, "<html>Service Unavailable</html>");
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

// The agent already runs (the login item started it): the script shows its
// page and starts no second one, whatever the shell, and touches nothing.
TEST_F(LaunchScriptRun, RunningAgentIsShownNotStartedAgain) {
  testing::HttpServer dashboard("127.0.0.1", dashboardPort);
  testing::HttpAnswer page;
  page.body = "<html>Orvane dashboard</html>";
  dashboard.on("/", page);
  const std::string before = readTestFile(config);
  serve("cdn", 200, "{\"api_base_url\": \"https://new.example\"}");
  std::vector<std::vector<std::string>> shells = {{"/bin/bash"}, {"/bin/dash"}};
  if (std::filesystem::exists("/bin/busybox")) shells.push_back({"/bin/busybox", "sh"});
  for (const auto& shell : shells) {
    std::remove((tmp / "open.log").c_str());
    CommandResult r = run("", shell);
    EXPECT_EQ(r.exitStatus, 0) << shell[0] << ": " << r.output;
    EXPECT_EQ(r.output, "Orvane 已在运行，正在打开浏览器…\n") << shell[0];
    EXPECT_EQ(readTestFile(tmp / "open.log"), "http://localhost:9119\n") << shell[0];
  }
  EXPECT_FALSE(std::filesystem::exists(tmp / "orvane-ran"));
  EXPECT_EQ(readTestFile(config), before);
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(dashboard.count("/"), static_cast<int>(shells.size()));
}

// Only the agent's own dashboard counts as a running agent: a success
// whose page names it, the agent's page or the sign-in page of its
// dashboard_auth gate (the component the wizard installs, run here for
// real in front of a page). Any other answer on the port starts the agent.
TEST_F(LaunchScriptRun, OnlyTheAgentsOwnDashboardCountsAsRunning) {
  using testing::HttpAnswer;
  auto answer = [](int status, std::string body) {
    HttpAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
  };
  const HttpAnswer marker = answer(200, "<html><body><h1>Orvane dashboard</h1></body></html>");
  const HttpAnswer notFound = answer(404, "not found");
  const HttpAnswer otherPage = answer(200, "<html><title>It works!</title></html>");
  const HttpAnswer errorNamingIt = answer(503, "Orvane dashboard is starting");
  const struct {
    const char* what;
    std::vector<std::pair<std::string, HttpAnswer>> answers;  // empty: `dashboard`
    bool running;
    Dashboard dashboard = Dashboard::agent;
  } cases[] = {
      {"the stand-in agent's own dashboard", {}, true, Dashboard::agent},
      {"the sign-in page of the dashboard_auth gate", {}, true, Dashboard::gate},
      {"a redirect to the agent's page", {{"/", testing::redirectTo("/home", 303)}, {"/home", marker}}, true},
      {"404", {{"/", notFound}}, false},
      {"another program's page", {{"/", otherPage}}, false},
      {"an error page naming it", {{"/", errorNamingIt}}, false},
      {"a redirect to another page", {{"/", testing::redirectTo("/x", 302)}, {"/x", otherPage}}, false},
  };
  serve("cdn", 200, "{\"api_base_url\": \"https://old.example.com\"}");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<testing::HttpServer> page;
    std::optional<ChildProcess> dashboard;
    if (c.answers.empty()) {
      dashboard = startDashboard(c.dashboard);
      if (!dashboard) continue;
    } else {
      page.emplace("127.0.0.1", dashboardPort);
      for (const auto& [path, answer] : c.answers) page->on(path, answer);
    }
    std::remove((tmp / "open.log").c_str());
    CommandResult r = run();
    if (c.running) {
      EXPECT_EQ(r.exitStatus, 0) << r.output;
      EXPECT_EQ(r.output, "Orvane 已在运行，正在打开浏览器…\n");
      EXPECT_FALSE(std::filesystem::exists(tmp / "orvane-ran"));
    } else {
      EXPECT_TRUE(r.output.starts_with("正在启动 Orvane")) << r.output;
      expectAgentStarted(r);
      EXPECT_FALSE(std::filesystem::exists(tmp / "open.log"));
    }
    if (dashboard) dashboard->terminate();
  }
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

// A file the user has edited: a provider of the user's own above ours, a
// commented-out line, another key ending in base_url, a base_url nested in
// our entry, and more providers. Only our provider's own base_url, in the
// entry named tessaroon, is compared and rewritten.
constexpr const char* kEditedConfig =
    "# base_url: \"https://commented.example/v1\"\n"
    "custom_providers:\n"
    "  - name: my-own\n"
    "    base_url: \"https://mine.example/v1\"\n"
    "    api_key: \"my-own-key\"\n"
    "  #  base_url: \"https://commented-too.example/v1\"\n"
    "  - name: tessaroon\n"
    "    openai_base_url: \"https://openai.example/v1\"\n"
    "    extra:\n"
    "      base_url: \"https://nested.example/v1\"\n"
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

// Files in which our provider cannot be found, or is written otherwise:
// nothing changes where it is missing; where it is there, only its line.
TEST_F(LaunchScriptRun, OurProviderIsFoundOrNothingChanges) {
  static const struct {
    const char* what;
    std::string before;
    std::string after;  // empty: unchanged
  } cases[] = {
      {"no entry of ours", "custom_providers:\n  - name: my-own\n    base_url: \"https://mine/v1\"\n", ""},
      {"the name elsewhere",
       "custom_providers:\n  - name: my-own\n    base_url: \"https://mine/v1\"\nmodel:\n"
       "  name: tessaroon\n  base_url: \"https://model/v1\"\n",
       ""},
      {"ours without base_url",
       "custom_providers:\n  - name: tessaroon\n    api_key: \"k\"\n  - name: b\n"
       "    base_url: \"https://b/v1\"\n",
       ""},
      {"a flow-style list", "custom_providers: [{name: tessaroon, base_url: \"https://old/v1\"}]\n", ""},
      {"another top-level list first",
       "providers:\n  - name: tessaroon\n    base_url: \"https://other-list/v1\"\ncustom_providers:\n"
       "  - name: tessaroon\n    base_url: \"https://old/v1\"\n",
       "providers:\n  - name: tessaroon\n    base_url: \"https://other-list/v1\"\ncustom_providers:\n"
       "  - name: tessaroon\n    base_url: \"https://new.example/v1\"\n"},
      {"dashes not indented, base_url first, quoted name, Windows line ends",
       "custom_providers:\r\n- base_url: \"https://old/v1\"\r\n  name: 'tessaroon'  # ours\r\n",
       "custom_providers:\r\n- base_url: \"https://new.example/v1\"\r\n  name: 'tessaroon'  # ours\r\n"},
  };
  serve("cdn", 200, "{\"api_base_url\": \"https://new.example\"}");
  for (const auto& c : cases) {
    writeTestFile(config, c.before, 0600);
    ageConfig();
    expectAgentStarted(run());
    EXPECT_EQ(readTestFile(config), c.after.empty() ? c.before : c.after) << c.what;
    if (c.after.empty()) {
      EXPECT_EQ(mtimeOf(config).tv_sec, 1000000000) << c.what;
    }
  }
}

// A config.yaml that links to the user's dotfiles stays a link, as the
// wizard keeps it: the file at the end of the chain is rewritten in its own
// folder, keeps its mode, and nothing is left beside either.
TEST_F(LaunchScriptRun, LinkedConfigurationStaysALink) {
  namespace fs = std::filesystem;
  const std::string original = readTestFile(config);
  const std::string target = tmp / "dotfiles/orvane.yaml";
  const struct {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"a relative link", [&] { fs::create_symlink("../dotfiles/orvane.yaml", config); }},
      {"a chain, the first absolute, the second relative",
       [&] {
         fs::create_directories(tmp / "elsewhere");
         fs::create_symlink("../dotfiles/orvane.yaml", tmp / "elsewhere/link");
         fs::create_symlink(tmp / "elsewhere/link", config);
       }},
  };
  serve("cdn", 200, "{\"api_base_url\": \"https://new.example\"}");
  for (const Shell& shell : shells()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(shell.name + ": " + c.what);
      fs::remove(config);
      fs::remove_all(tmp / "elsewhere");
      fs::remove_all(tmp / "dotfiles");
      writeTestFile(target, original, 0640);
      ASSERT_EQ(chmod(target.c_str(), 0640), 0);
      c.arrange();
      const fs::path link = fs::read_symlink(config);

      expectAgentStarted(run(shell.toolsFirst, shell.command));
      ASSERT_TRUE(fs::is_symlink(config));
      EXPECT_EQ(fs::read_symlink(config), link);
      EXPECT_EQ(readTestFile(target), withBaseURL(original, "https://new.example/v1"));
      EXPECT_EQ(fileMode(target), 0640);
      EXPECT_EQ(namesIn(tmp / "dotfiles"), std::vector<std::string>{"orvane.yaml"});
      EXPECT_EQ(namesIn(tmp / ".orvane"), (std::vector<std::string>{"config.yaml", "start-orvane.sh"}));
    }
  }
}

// As the wizard does, the script writes through a link only to the user's
// own file, through links of the user's own; otherwise it leaves the file.
TEST_F(LaunchScriptRun, LinkToAFileNotTheUsersOwnIsLeftAlone) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "only root can hand a file to another user";
  const std::string original = readTestFile(config);
  const std::string target = tmp / "theirs.yaml";
  serve("cdn", 200, "{\"api_base_url\": \"https://new.example\"}");
  for (const bool linkIsTheirs : {false, true}) {
    SCOPED_TRACE(linkIsTheirs ? "a link of another user on the way" : "a file of another user");
    fs::remove(config);
    fs::remove(tmp / "their-link");
    writeTestFile(target, original, 0666);
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    if (linkIsTheirs) {
      fs::create_symlink(target, tmp / "their-link");
      ASSERT_EQ(lchown((tmp / "their-link").c_str(), 65534, 65534), 0);
      fs::create_symlink(tmp / "their-link", config);
    } else {
      ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
      fs::create_symlink(target, config);
    }
    for (const Shell& shell : shells()) {
      SCOPED_TRACE(shell.name);
      expectAgentStarted(run(shell.toolsFirst, shell.command));
      EXPECT_EQ(readTestFile(target), original);
    }
  }
}

// The Terminal window closed while the file is rewritten: the hang-up
// removes the temporary file, which holds the key, and the file stays as
// it was. The next start rewrites it, and no other file has the key.
TEST_F(LaunchScriptRun, HangUpDuringTheRewriteLeavesNoCopyOfTheKey) {
  const std::string original = readTestFile(config);
  serve("cdn", 200, "{\"api_base_url\": \"https://new.example\"}");
  for (const Shell& shell : shells()) {
    SCOPED_TRACE(shell.name);
    writeTestFile(config, original, 0600);
    // A cmp that hangs up the script, as closing its window does, while
    // the new file is ready beside the old one.
    const std::string hup = tmp / ("hup-" + shell.name);
    writeTestFile(hup + "/cmp", "#!/bin/sh\nkill -HUP $PPID\nsleep 1\nexit 1\n", 0755);
    if (!shell.toolsFirst.empty()) {
      for (const auto& tool : namesIn(shell.toolsFirst)) {
        if (tool != "cmp") std::filesystem::create_symlink(shell.toolsFirst + "/" + tool, hup + "/" + tool);
      }
    }
    CommandResult r = run(hup, shell.command);
    EXPECT_EQ(r.exitStatus, 129) << r.output;
    EXPECT_FALSE(std::filesystem::exists(tmp / "orvane-ran"));
    EXPECT_EQ(readTestFile(config), original);
    EXPECT_EQ(namesIn(tmp / ".orvane"), (std::vector<std::string>{"config.yaml", "start-orvane.sh"}));

    expectAgentStarted(run(shell.toolsFirst, shell.command));
    EXPECT_EQ(readTestFile(config), withBaseURL(original, "https://new.example/v1"));
    EXPECT_EQ(filesHolding("ts-key"), std::vector<std::string>{config});
  }
}

// A rewrite killed outright (no trap runs) leaves its temporary file, a copy
// of the key: the next start removes it, whether it refreshes or not.
TEST_F(LaunchScriptRun, StaleTemporaryFileGoesAtTheNextStart) {
  serve("cdn", 503, "down");
  serve("raw", 503, "down");
  writeTestFile(tmp / ".orvane/.config.yaml.refresh", readTestFile(config), 0600);
  expectAgentStarted(run());
  EXPECT_EQ(namesIn(tmp / ".orvane"), (std::vector<std::string>{"config.yaml", "start-orvane.sh"}));
}

// Read line by line, a file whose values span lines can be misread: a line
// inside a quoted value, or inside a block value of the list, can read like
// our entry (a user's provider named "mine" taken for ours, its key sent to
// our address). Such files are left as they are. Values that close on their
// own line, and block values outside the list, are no doubt. Each file is
// read back with a YAML parser: the user's provider keeps its address.
TEST_F(LaunchScriptRun, ValuesSpanningLinesLeaveTheFileAsItIs) {
  const std::string ours =
      "  - name: tessaroon\n    base_url: \"https://old.example.com/v1\"\n    api_key: \"ts-key\"\n";
  const std::string mine = "    base_url: \"https://mine.example/v1\"\n    api_key: \"my-own-key\"\n";
  const struct {
    const char* what;
    std::string text;
    bool rewritten;
  } cases[] = {
      {"a double-quoted value over lines",
       "custom_providers:\n  - name: mine\n    notes: \"see\n    name: tessaroon\n    \"\n" + mine + ours, false},
      {"a single-quoted value over lines",
       "custom_providers:\n  - name: mine\n    notes: 'it''s\n    name: tessaroon\n    '\n" + mine + ours, false},
      {"a quoted value over lines before the list",
       "intro: \"x\ncustom_providers:\n  - name: tessaroon\n    base_url: \\\"https://other.example/v1\\\"\n  y\"\n"
       "custom_providers:\n" +
           ours,
       false},
      {"a literal block as an entry",
       "custom_providers:\n- |\n  name: tessaroon\n  base_url: \"https://in-text.example/v1\"\n- name: mine\n"
       "  base_url: \"https://mine.example/v1\"\n",
       false},
      {"a folded block in an entry", "custom_providers:\n  - name: mine\n    notes: >-\n      long\n" + mine + ours,
       false},
      {"values that close on their line",
       "custom_providers:\n  - name: mine\n    notes: \"a \\\" # 'b\"  # it's \"c\n    tag: it's plain, \"really\n"
       "    list: [\"x, y\", 'z''s']\n" +
           mine + ours,
       true},
      {"block values outside the list",
       "prompt: |\n  \"Quoted\n  custom_providers:\n  - name: tessaroon\ncustom_providers:\n" + ours +
           "agent:\n  system: >\n    it's \"open\n",
       true},
  };
  serve("cdn", 200, "{\"api_base_url\": \"https://new.example\"}");
  for (const Shell& shell : shells()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(shell.name + ": " + c.what);
      writeTestFile(config, c.text, 0600);
      const nlohmann::json before = testing::loadYaml(config);
      ASSERT_FALSE(before.is_discarded()) << c.text;
      expectAgentStarted(run(shell.toolsFirst, shell.command));
      const nlohmann::json after = testing::loadYaml(config);
      if (!c.rewritten) {
        EXPECT_EQ(readTestFile(config), c.text);
        continue;
      }
      nlohmann::json expected = before;
      for (auto& provider : expected["custom_providers"]) {
        if (provider.is_object() && provider["name"] == "tessaroon") provider["base_url"] = "https://new.example/v1";
      }
      EXPECT_EQ(after, expected);
    }
  }
}

// The script must not lean on GNU extensions nor on bash beyond the POSIX
// shell (macOS runs it with bash 3.2 and BSD tools): the refresh is run
// again with GNU sed in its POSIX mode, by dash, and by BusyBox's shell with
// BusyBox's sed, grep, awk, mktemp, cp, mv, cmp and rm in place of the GNU
// tools.
TEST_F(LaunchScriptRun, RewriteWorksWithOtherToolSetsAndShells) {
  const std::string value = "https://a&b.example/c/d&&|%5C1";
  serve("cdn", 200, "{\"api_base_url\": \"" + value + "//\"}");

  writeTestFile(tmp / "posix/sed", "#!/bin/bash\nexec /bin/sed --posix \"$@\"\n", 0755);
  writeTestFile(config, editedConfig("https://old.example.com/v1"), 0600);
  expectAgentStarted(run(tmp / "posix"));
  EXPECT_EQ(readTestFile(config), editedConfig(value + "/v1"));

  writeTestFile(config, editedConfig("https://old.example.com/v1"), 0600);
  expectAgentStarted(run("", {"/bin/dash"}));
  EXPECT_EQ(readTestFile(config), editedConfig(value + "/v1"));

  const char* busybox = "/bin/busybox";
  if (!std::filesystem::exists(busybox)) GTEST_SKIP() << "busybox is not installed (scripts/install-deps.sh)";
  writeTestFile(config, editedConfig("https://old.example.com/v1"), 0600);
  std::filesystem::create_directories(tmp / "busybox");
  for (const char* tool :
       {"sed", "grep", "awk", "cp", "mv", "cmp", "rm", "readlink", "find", "dirname", "basename", "id"}) {
    std::filesystem::create_symlink(busybox, tmp / "busybox/" + tool);
  }
  expectAgentStarted(run(tmp / "busybox", {busybox, "sh"}));
  EXPECT_EQ(readTestFile(config), editedConfig(value + "/v1"));
  EXPECT_EQ(fileMode(config), 0600);
}

// The script's reading of api.json and the wizard's (the body limit of its
// HTTP client, readAPIConfig, acceptedBaseURL) agree on the same documents,
// with each tool set: the script's reading function alone is run by bash
// with the document on its standard input.
TEST(LaunchScriptValue, ScriptReadsDocumentsAsTheWizardDoes) {
  TempDir tmp;
  ScopedEnv home("HOME", tmp.path());
  ASSERT_EQ(mkdir((tmp / ".orvane").c_str(), 0755), 0);
  ASSERT_TRUE(writeLaunchScript().ok());
  const std::string text = readTestFile(tmp / ".orvane/start-orvane.sh");
  const std::size_t from = text.find("read_api_base() {\n");
  const std::size_t to = text.find("\n}\n", from);
  ASSERT_NE(to, std::string::npos) << text;
  const std::string function = text.substr(from, to + 3 - from);

  writeTestFile(tmp / "posix/sed", "#!/bin/bash\nexec /bin/sed --posix \"$@\"\n", 0755);
  std::vector<std::string> toolSets = {"", tmp / "posix"};
  if (std::filesystem::exists("/bin/busybox")) {
    std::filesystem::create_directories(tmp / "busybox");
    std::filesystem::create_symlink("/bin/busybox", tmp / "busybox/sed");
    toolSets.push_back(tmp / "busybox");
  }
  std::vector<std::string> documents = {
      // How a value may be written.
      R"({"api_base_url":"https:\/\/a.example\/p\/"})",
      R"({"API_BASE_URL":"https://upper.example"})",
      "{\"api_ba\xC5\xBF"
      R"(e_url":"https://long-s.example"})",
      "{\"api_b\xEF\xBD\x81"
      R"(se_url":"https://fullwidth.example"})",
      R"({"api\u005fbase_url":"https://escaped-key.example"})",
      "{\n  \"api_base_url\"\n  :\n  \"https://lines.example\"\n}\n",
      " \t\r\n{\"api_base_url\":\"https://spaces.example\"} \n",
      R"({"api_base_url":"https://a.example\u0000"})",
      // Where it stands, and how often.
      R"({"x":{"api_base_url":"https://nested.example"}})",
      R"({"x":{"api_base_url":"https://nested.example"},"api_base_url":"https://top.example"})",
      R"([{"api_base_url":"https://in-array.example"}])",
      R"({"api_base_url":"https://one.example","api_base_url":"https://two.example"})",
      R"({"api_base_url":"https://one.example","Api_Base_Url":null})",
      R"({"api_base_url":null,"api_base_url":"https://after-null.example"})",
      R"({"api_base_url":"https://one.example","api_base_url":7})",
      // Documents that are not one well-formed object.
      "",
      "{}",
      "null",
      "[]",
      R"("https://string.example")",
      "404: Not Found",
      "<html><body>404</body></html>",
      "\xEF\xBB\xBF{\"api_base_url\":\"https://bom.example\"}",
      R"({"api_base_url":"https://a.example"} {})",
      // One JSON rule: a NUL or anything else after the value but white
      // space makes the document invalid.
      std::string(R"({"api_base_url":"https://a.example"})") + '\0' + R"({"api_base_url":"https://b.example"})",
      std::string(R"({"api_base_url":"https://a.example"})") + '\0',
      std::string(R"({"api_base_url":"https://a.example"})") + "\n\0",
      std::string(R"({"api_base_url":"https://a.example"})") + "\f",
      std::string(R"({"api_base_url":"https://a.example"})") + "\v",
      std::string(R"({"api_base_url":"https://a.)") + '\0' + R"(example"})",
      R"({"api_base_url":"https://a.example",})",
      R"({"api_base_url":"https://a.example","n":NaN})",
      R"({"api_base_url":"https://a.example","n":01})",
      R"({"api_base_url":"https://a.example","n":1e400,"m":-0.5E-7})",
      R"({"api_base_url":true})",
      R"({"api_base_url":{"url":"https://a.example"}})",
      "{\"api_base_url\":\"https://tab\t.example\"}",
      // Bytes and escapes that are not text.
      "{\"api_base_url\":\"https://a.example\",\"x\":\"\xFF\xFE\"}",
      "{\"api_base_url\":\"https://a.example\"}\xFF",
      R"({"api_base_url":"https://a.example","x":"\ud83d"})",
      R"({"api_base_url":"https://a.example/\ud83d\ude00"})",
      // Deep, but not too deep for either.
      "{\"x\":" + std::string(100, '[') + std::string(100, ']') + ",\"api_base_url\":\"https://deep.example\"}",
      // Past the body limit of the wizard's client.
      R"({"api_base_url":"https://big.example","pad":")" + std::string(kHttpMaxBodyBytes, 'x') + "\"}",
  };
  // Values without JSON escapes, as the value of the one member; the rule
  // for a value is sed's, so these are also read with the other tool sets.
  const std::size_t firstValue = documents.size();
  for (const char* value : {
           "https://api.example.com",
           "https://api.example.com/ ",
           "https://api.example.com///",
           "HtTpS://A.example:0/p/q/",
           "http://[::1]:65535",
           "http://[::1]:65536",
           "https://u:p@h@host/x",
           "https://api.example@evil.example",
           "https://h/a@b",
           "http://api.example.com",
           "http://localhost:8080/x",
           "HTTP://LOCALHOST",
           "http://localhost.example",
           "http://127.0.0.1",
           "http://127.255.255.255:1/p",
           "http://127.0.0.01",
           "http://127.256.0.1",
           "http://[::2]",
           "javascript:alert(1)",
           "https:/h",
           "https://h/a?b",
           "https://h/a#b",
           "https://h:08080",
           "https://h:123456",
           "https://例子.测试",
           "https://h\xC2\xA0",
           "ftp://h",
           "https://h/a b",
           "https://h/%22'`$(x)&;|<>{}^",
       }) {
    documents.push_back(std::string(R"({"api_base_url": ")") + value + "\"}");
  }

  for (const std::string& toolsFirst : toolSets) {
    const std::string path = (toolsFirst.empty() ? "" : toolsFirst + ":") + "/usr/bin:/bin";
    for (std::size_t i = toolsFirst.empty() ? 0 : firstValue; i < documents.size(); ++i) {
      const std::string& document = documents[i];
      auto out =
          runCommandOk(Command{.program = "/bin/bash",
                               .args = {"-c", function + "read_api_base", "bash"},
                               .environment = Environment{"PATH=" + path, "LANG=C.UTF-8", "AGENT_PYTHON=" + kPython311},
                               .capture = Capture::standardOutput,
                               .input = document});
      ASSERT_TRUE(out.ok()) << out.error().message();
      std::string expected;
      if (document.size() <= kHttpMaxBodyBytes) {
        if (auto read = readAPIConfig(document)) expected = acceptedBaseURL(read->APIBaseURL).value_or("");
      }
      EXPECT_EQ(*out, expected.empty() ? "" : expected + "\n")
          << document.substr(0, 200) << "\nwith " << (toolsFirst.empty() ? "the system's tools" : toolsFirst);
    }
  }
}

}  // namespace
}  // namespace orvane
