#include "provision/terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

#include "temp_dir.h"
#include "text/quote.h"
#include "toolchain_sandbox.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::readTestFile;
using testing::ToolchainSandbox;

// The wizard's runner on a Mac without a system proxy.
Status runStep(std::string_view kind, std::string_view body, std::chrono::milliseconds timeout,
               const ProgressSink& onProgress, const ProgressSink& onNotice = {}) {
  return TerminalWindowRunner(ProxySettings{}).run(kind, body, timeout, onProgress, onNotice);
}

const std::string kTimedOut =
    "等待超时，请查看 Terminal 窗口输出后重试\n\n"
    "安装可能仍在该窗口中进行，请等它显示「本步骤已结束」后再重新运行本程序。";

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sandbox.usable()) GTEST_SKIP() << "needs the sandbox build";
  }
  // The one step directory the runner made.
  std::string stepDir() const {
    std::vector<std::string> dirs;
    for (const auto& e : std::filesystem::directory_iterator(sandbox.tmp())) dirs.push_back(e.path());
    EXPECT_EQ(dirs.size(), 1u);
    return dirs.empty() ? "" : dirs.front();
  }

  ToolchainSandbox sandbox;
};

TEST(TerminalScript, WrapperLinesAroundAMultiLineBody) {
  const std::string body = "echo one\nif true; then\n  exit 3\nfi";
  EXPECT_EQ(terminalWrapperScript(body, "/tmp/s 1/install.log", "/tmp/s 1/done", "/tmp/s 1/pid"),
            "#!/bin/bash\n"
            "echo \"$$\" > \"/tmp/s 1/pid\"\n"
            "step_dir=\"/tmp/s 1\"\n"
            "(\n"
            "echo one\nif true; then\n  exit 3\nfi\n"
            ") 2>&1 | tee \"/tmp/s 1/install.log\"\n"
            "echo \"${PIPESTATUS[0]}\" > \"/tmp/s 1/done\"\n"
            "echo \"\"\n"
            "echo \"本步骤已结束，本窗口可以关闭。\"\n");
  // A temporary directory with shell syntax in its name stays a plain word.
  const std::string odd =
      terminalWrapperScript("true", "/tmp/$(touch x)`y`/install.log", "/tmp/a\"b/done", "/tmp/$x/pid");
  EXPECT_NE(odd.find("tee \"/tmp/\\$(touch x)\\`y\\`/install.log\"\n"), std::string::npos) << odd;
  EXPECT_NE(odd.find("> \"/tmp/a\\\"b/done\"\n"), std::string::npos) << odd;
  EXPECT_NE(odd.find("echo \"$$\" > \"/tmp/\\$x/pid\"\n"), std::string::npos) << odd;
}

// The system proxy goes into the script itself: a Terminal window does not
// inherit the wizard's environment. Proxy variables that the window's shell
// already holds win.
TEST(TerminalScript, SystemProxyIsExportedUnlessTheShellHasProxyVariables) {
  const ProxySettings proxy{"http://127.0.0.1:7890", "http://p.test:8443", "socks5h://127.0.0.1:7891",
                            ".local,$(touch pwned)"};
  const std::string body = R"(printf '%s|' "$http_proxy" "$HTTP_PROXY" "$https_proxy" "$HTTPS_PROXY" )"
                           R"("$no_proxy" "$NO_PROXY" "${all_proxy-unset}" "${ALL_PROXY-unset}")";
  testing::TempDir dir;
  const std::string script = terminalWrapperScript(body, dir / "install.log", dir / "done", dir / "pid", proxy);
  EXPECT_EQ(script.substr(0, script.find("(\n")),
            "#!/bin/bash\n"
            "echo \"$$\" > " +
                quoteShell(dir / "pid") + "\nstep_dir=" + quoteShell(dir.path()) +
                "\n"
                "if [ -z \"${http_proxy+x}${https_proxy+x}${all_proxy+x}${no_proxy+x}${HTTP_PROXY+x}${HTTPS_PROXY+x}"
                "${ALL_PROXY+x}${NO_PROXY+x}\" ]; then\n"
                "  export http_proxy=\"http://127.0.0.1:7890\" HTTP_PROXY=\"http://127.0.0.1:7890\"\n"
                "  export https_proxy=\"http://p.test:8443\" HTTPS_PROXY=\"http://p.test:8443\"\n"
                "  export no_proxy=\".local,\\$(touch pwned)\" NO_PROXY=\".local,\\$(touch pwned)\"\n"
                "fi\n");
  const std::string withoutProxy = terminalWrapperScript(body, dir / "install.log", dir / "done", dir / "pid");
  EXPECT_EQ(script.substr(script.find("(\n")), withoutProxy.substr(withoutProxy.find("(\n")))
      << "the rest of the script is the same";
  testing::writeTestFile(dir / "run.sh", script, 0755);

  const struct {
    const char* what;
    Environment env;
    std::string printed;
  } cases[] = {
      {"no proxy variables",
       {"PATH=/usr/bin:/bin"},
       "http://127.0.0.1:7890|http://127.0.0.1:7890|http://p.test:8443|http://p.test:8443|.local,$(touch pwned)|"
       ".local,$(touch pwned)|unset|unset|"},
      {"an empty NO_PROXY of the user's", {"PATH=/usr/bin:/bin", "NO_PROXY="}, "||||||unset|unset|"},
      {"the user's all_proxy", {"PATH=/usr/bin:/bin", "all_proxy=socks5://u.test:1"}, "||||||socks5://u.test:1|unset|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = runCommand(Command{
        .program = "/bin/bash", .args = {dir / "run.sh"}, .environment = c.env, .capture = Capture::standardOutput});
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(readTestFile(dir / "install.log"), c.printed);
    EXPECT_EQ(readTestFile(dir / "done"), "0\n");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  EXPECT_EQ(terminalWrapperScript(body, "/l", "/d", "/p", ProxySettings{"", "", "socks5h://127.0.0.1:7891", ".local"}),
            terminalWrapperScript(body, "/l", "/d", "/p"))
      << "a SOCKS proxy alone exports nothing";
}

TEST_F(Terminal, BodyEndingWithEitherStatusIsSuccessAndDoneHoldsIt) {
  for (int status : {0, 1}) {
    SCOPED_TRACE(status);
    std::filesystem::remove_all(sandbox.tmp());
    std::filesystem::create_directories(sandbox.tmp());
    std::vector<std::string> texts;
    const std::string body = "echo out\necho err >&2\nexit " + std::to_string(status) + "\necho never";
    Status s = runStep("test", body, 30s, [&](std::string_view t) { texts.emplace_back(t); });
    ASSERT_TRUE(s.ok()) << s.message();
    const std::string dir = stepDir();
    EXPECT_TRUE(
        std::regex_match(std::filesystem::path(dir).filename().string(), std::regex("orvane-setup-step[0-9]+")));
    EXPECT_EQ(testing::fileMode(dir), 0700);
    EXPECT_EQ(testing::fileMode(dir + "/run.sh"), 0755);
    EXPECT_EQ(readTestFile(dir + "/done"), std::to_string(status) + "\n");
    EXPECT_EQ(readTestFile(dir + "/install.log"), "out\nerr\n");
    EXPECT_EQ(readTestFile(dir + "/run.sh"),
              terminalWrapperScript(body, dir + "/install.log", dir + "/done", dir + "/pid"));
    // The shell that ran the script wrote its id, and has ended.
    const std::string pid = readTestFile(dir + "/pid");
    ASSERT_TRUE(std::regex_match(pid, std::regex("[0-9]+\n"))) << pid;
    EXPECT_EQ(readTestFile(sandbox.openLog()), "-a Terminal " + dir + "/run.sh\n");
    // The first poll comes before the script can have ended.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "请查看弹出的 Terminal 窗口了解实时进度（超时前约剩 29 秒）...");
    // The closing lines ran after the marker was written.
    ASSERT_TRUE(testing::waitForFile(dir + "/done", 5));
    for (int i = 0; i < 50 && readTestFile(sandbox.terminalOutput()).find("本步骤已结束") == std::string::npos; ++i) {
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(readTestFile(sandbox.terminalOutput()).find("out\nerr\n\n本步骤已结束，本窗口可以关闭。\n"),
              std::string::npos);
    std::filesystem::remove(sandbox.terminalOutput());
    std::filesystem::remove(sandbox.openLog());
  }
}

TEST_F(Terminal, TimesOutWithShortLimitAndReportsFallingSeconds) {
  std::vector<std::string> texts;
  const auto start = std::chrono::steady_clock::now();
  Status s = runStep("test", "sleep 120", 5s, [&](std::string_view t) { texts.emplace_back(t); });
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), kTimedOut);
  EXPECT_GE(took, 5s);
  EXPECT_LT(took, 30s);
  // Polls at about 0, 2 and 4 seconds.
  ASSERT_EQ(texts.size(), 3u);
  std::vector<int> seconds;
  const std::regex wording("请查看弹出的 Terminal 窗口了解实时进度（超时前约剩 ([0-9]+) 秒）\\.\\.\\.");
  for (const auto& t : texts) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(t, m, wording)) << t;
    seconds.push_back(std::stoi(m[1]));
  }
  EXPECT_EQ(seconds.front(), 4) << "a limit of 5 s less a fraction, truncated";
  for (std::size_t i = 1; i < seconds.size(); ++i) EXPECT_LT(seconds[i], seconds[i - 1]);
  EXPECT_FALSE(std::filesystem::exists(stepDir() + "/done"));
}

// A window closed before the body ended (its whole process group killed)
// ends the step within a few seconds, long before the limit; the countdown
// stops with it.
TEST_F(Terminal, WindowClosedEarlyEndsTheStepSoon) {
  sandbox.setEnv("OPEN_TERMINAL_CLOSE_AFTER", "0.5");
  std::vector<std::string> texts;
  const auto start = std::chrono::steady_clock::now();
  Status s = runStep("test", "sleep 30\nexit 0", 60s, [&](std::string_view t) { texts.emplace_back(t); });
  EXPECT_EQ(s.message(), "Terminal 窗口在安装完成前被关闭，请重新运行本程序，并保持该窗口打开直到安装结束");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_LT(texts.size(), 10u);
  EXPECT_FALSE(std::filesystem::exists(stepDir() + "/done"));
}

// The step directory of an earlier run whose window is still at work: its
// kind, and the id of a live process that stands for the script's shell,
// written after that process started, as the script writes its own.
class EarlierWindow {
 public:
  EarlierWindow(const std::string& tmp, const std::string& name, const std::string& kind) : dir_(tmp + "/" + name) {
    std::filesystem::create_directories(dir_);
    testing::writeTestFile(dir_ + "/kind", kind + "\n");
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sleep", "sleep", "120", static_cast<char*>(nullptr));
      _exit(127);
    }
    testing::writeTestFile(dir_ + "/pid", std::to_string(pid_) + "\n");
  }
  ~EarlierWindow() { close(); }
  // The body ended: its status in `done`, then its shell ends.
  void finish() {
    testing::writeTestFile(dir_ + "/done", "0\n");
    close();
  }
  // The window closed: the shell ends without `done`.
  void close() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

// A step whose earlier window of the same kind is still at work opens no
// second window: it says so and ends when that window writes `done`.
// Windows of another kind, or whose recorded shell has ended, is only a
// later process with the same id or is not yet written whole (no line feed),
// are not waited for.
TEST_F(Terminal, EarlierWindowOfTheSameKindIsWaitedForInsteadOfASecond) {
  EarlierWindow same(sandbox.tmp(), "orvane-setup-step11", "node");
  EarlierWindow other(sandbox.tmp(), "orvane-setup-step12", "pipx");
  EarlierWindow gone(sandbox.tmp(), "orvane-setup-step13", "node");
  gone.close();
  EarlierWindow reused(sandbox.tmp(), "orvane-setup-step14", "node");
  // Written an hour before its process started: the id was reused.
  const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(reused.dir() + "/pid", hourAgo);
  EarlierWindow partial(sandbox.tmp(), "orvane-setup-step15", "node");
  const std::string partialPid = readTestFile(partial.dir() + "/pid");
  testing::writeTestFile(partial.dir() + "/pid", partialPid.substr(0, partialPid.size() - 1));

  std::vector<std::string> notices, countdown;
  const auto start = std::chrono::steady_clock::now();
  std::thread finisher([&] {
    std::this_thread::sleep_for(1500ms);
    same.finish();
  });
  Status s = runStep(
      "node", "true", 30s, [&](std::string_view t) { countdown.emplace_back(t); },
      [&](std::string_view t) { notices.emplace_back(t); });
  const auto took = std::chrono::steady_clock::now() - start;
  finisher.join();
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_GE(took, 1500ms);
  EXPECT_LT(took, 10s);
  EXPECT_EQ(notices,
            std::vector<std::string>{"上一次的安装仍在 Terminal 窗口中进行，请等它显示「本步骤已结束」后再继续"});
  EXPECT_TRUE(countdown.empty());
  EXPECT_FALSE(std::filesystem::exists(sandbox.openLog())) << "no second window";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sandbox.tmp()), {}), 5) << "no new step directory";
}

// The earlier window closed without `done`: the step opens its own window,
// which records its kind for later runs. One that never ends takes the
// step's whole limit, with no window of its own.
TEST_F(Terminal, EarlierWindowThatClosesOrNeverEnds) {
  {
    EarlierWindow earlier(sandbox.tmp(), "orvane-setup-step21", "homebrew");
    std::thread closer([&] {
      std::this_thread::sleep_for(500ms);
      earlier.close();
    });
    std::vector<std::string> notices;
    Status s = runStep("homebrew", "true", 30s, nullptr, [&](std::string_view t) { notices.emplace_back(t); });
    closer.join();
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(notices.size(), 1u);
    const std::string opened = readTestFile(sandbox.openLog());
    ASSERT_TRUE(opened.starts_with("-a Terminal ")) << opened;
    const std::string dir = std::filesystem::path(opened.substr(12, opened.size() - 13)).parent_path();
    EXPECT_NE(dir, earlier.dir());
    EXPECT_EQ(readTestFile(dir + "/kind"), "homebrew\n");
    std::filesystem::remove(sandbox.openLog());
  }
  EarlierWindow stuck(sandbox.tmp(), "orvane-setup-step22", "homebrew");
  const auto start = std::chrono::steady_clock::now();
  Status s = runStep("homebrew", "true", 1s, nullptr);
  EXPECT_EQ(s.message(), kTimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_FALSE(std::filesystem::exists(sandbox.openLog()));
}

TEST_F(Terminal, EachCallMakesItsOwnDirectory) {
  ASSERT_TRUE(runStep("test", "true", 30s, nullptr).ok());
  ASSERT_TRUE(runStep("test", "true", 30s, nullptr).ok());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sandbox.tmp()), {}), 2);
}

TEST_F(Terminal, FailuresBeforeTheWait) {
  // No usable temporary directory.
  sandbox.setEnv("TMPDIR", sandbox.root() + "/missing");
  Status s = runStep("test", "true", 5s, nullptr);
  EXPECT_TRUE(s.message().starts_with("创建临时目录失败: mkdir " + sandbox.root() + "/missing/orvane-setup-step"))
      << s.message();

  // No open along PATH: nothing is waited for.
  sandbox.setEnv("TMPDIR", sandbox.tmp());
  sandbox.setEnv("PATH", sandbox.root() + "/nothing-here");
  const auto start = std::chrono::steady_clock::now();
  s = runStep("test", "true", 30s, nullptr);
  EXPECT_TRUE(s.message().starts_with("无法打开 Terminal 执行: start open: ")) << s.message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_TRUE(std::filesystem::exists(stepDir() + "/run.sh")) << "nothing is cleaned up";
}

TEST_F(Terminal, UnwritableScriptIsReported) {
  // A file-size limit of zero makes writing run.sh fail (EFBIG).
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit none = old;
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
  Status s = runStep("test", "true", 5s, nullptr);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(s.message().starts_with("写入脚本失败: write " + stepDir() + "/run.sh: ")) << s.message();
  EXPECT_FALSE(std::filesystem::exists(sandbox.openLog())) << "open must not be started";
}

}  // namespace
}  // namespace orvane
