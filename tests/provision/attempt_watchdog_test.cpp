#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/process.h"
#include "provision/body_scripts.h"
#include "temp_dir.h"

namespace orvane {
namespace {

using testing::readTestFile;
using testing::TempDir;
using testing::writeTestFile;

class AttemptWatchdog : public ::testing::Test {
 protected:
  void SetUp() override { writeTestFile(dir_ / "watchdog.py", std::string(scripts::attemptWatchdog())); }

  // The watchdog over `shell` (sh -c) with a window of `seconds`, `bytes`
  // and the folder dir/watched.
  Command watchdog(const std::string& shell, const std::string& seconds, const std::string& bytes) const {
    std::filesystem::create_directories(dir_ / "watched");
    return Command{
        .program = "/usr/bin/python3",
        .args = {dir_ / "watchdog.py", seconds, bytes, dir_ / "quiet", dir_ / "watched", "--", "/bin/sh", "-c", shell},
        .capture = Capture::bothStreams};
  }
  bool processAlive(const std::string& pidFile) const {
    const std::string text = readTestFile(pidFile);
    if (text.empty()) return false;
    return ::kill(std::stoi(text), 0) == 0;
  }

  TempDir dir_;
};

// What ships is Python the interpreter compiles.
TEST_F(AttemptWatchdog, CompilesAsShipped) {
  auto run = runCommand(
      Command{.program = "/usr/bin/python3",
              .args = {"-c", "import py_compile, sys; py_compile.compile(sys.argv[1], cfile=sys.argv[2], doraise=True)",
                       dir_ / "watchdog.py", dir_ / "watchdog.pyc"},
              .capture = Capture::bothStreams});
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->exitStatus, 0) << run->output;
}

// An attempt that goes quiet is ended, its whole process group with it
// (a child left in the background too), within the window and a grace
// period; one that makes progress by its output or by the files it writes
// runs to its end and keeps its status.
TEST_F(AttemptWatchdog, EndsOnlyAnAttemptWithoutProgress) {
  const std::string pids = dir_ / "pids";
  const struct {
    const char* what;
    std::string shell;
    int status;
    bool quiet;
    std::string output;
  } cases[] = {
      {"silent, with a child in the background", "sleep 60 & echo $! >" + pids + "; echo started; sleep 60", 124, true,
       "started\n"},
      {"a trickle of output below the limit", "while true; do printf x; sleep 0.5; done", 124, true, ""},
      {"steady output, then a status of its own",
       "i=0; while [ $i -lt 25 ]; do head -c 600 /dev/zero | tr '\\0' x; echo; i=$((i + 1)); sleep 0.2; done; exit 3",
       3, false, ""},
      {"no output, but files growing in a watched folder",
       "i=0; while [ $i -lt 25 ]; do head -c 4096 /dev/zero >>" + (dir_ / "watched/part") +
           "; i=$((i + 1)); sleep 0.2; done",
       0, false, ""},
      {"ended by a signal", "kill -TERM $$", 128 + SIGTERM, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_ / "quiet");
    std::filesystem::remove(pids);
    const auto start = std::chrono::steady_clock::now();
    auto run = runCommand(watchdog(c.shell, "2", "1024"));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->exitStatus, c.status) << run->output;
    EXPECT_EQ(std::filesystem::exists(dir_ / "quiet"), c.quiet);
    if (!c.output.empty()) {
      EXPECT_EQ(run->output, c.output);
    }
    if (c.quiet) {
      EXPECT_LT(seconds, 12.0);
    }
  }
  // The background child went with its group.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(pids) && processAlive(pids));
}

// The window closed (a hang-up) or the body interrupted: the attempt goes
// with the watchdog.
TEST_F(AttemptWatchdog, HangUpEndsTheAttempt) {
  const std::string pids = dir_ / "pids", watchdogPid = dir_ / "watchdog.pid";
  Command cmd = watchdog("echo $$ >" + pids + "; sleep 60", "30", "1");
  // Started through a shell that notes the watchdog's own id.
  cmd.args.insert(cmd.args.begin(), {"-c", "echo $$ >" + watchdogPid + "; exec \"$0\" \"$@\"", cmd.program});
  cmd.program = "/bin/sh";
  cmd.capture = Capture::none;
  auto child = ChildProcess::start(cmd);
  ASSERT_TRUE(child.ok());
  for (int i = 0; i < 100 && !processAlive(pids); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(processAlive(pids));
  ASSERT_EQ(::kill(std::stoi(readTestFile(watchdogPid)), SIGHUP), 0);
  EXPECT_EQ(child.value().wait().exitStatus, 128 + SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(processAlive(pids));
}

}  // namespace
}  // namespace orvane
