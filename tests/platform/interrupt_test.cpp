#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/files.h"
#include "platform/instance_lock.h"
#include "platform/process.h"
#include "platform/replace_dir.h"
#include "temp_dir.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::readTestFile;
using testing::TempDir;

// True once `pid` has ended (gone, or a zombie waiting for its parent).
bool processEnded(pid_t pid) {
  const std::string stat = readTestFile("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

bool waitUntilEnded(pid_t pid) {
  for (int i = 0; i < 100 && !processEnded(pid); ++i) std::this_thread::sleep_for(50ms);
  return processEnded(pid);
}

// The death tests fork without exec ("fast" style), so that the wizard's
// stand-in shares this test's folder.
class Interruption : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
  TempDir tmp;
};

// A signal that comes while the wizard waits for a dialog ends the dialog
// and the wizard, with status 0, and nothing after it runs.
TEST_P(Interruption, WhileWaitingForAChildEndsBothWithStatusZero) {
  const int sig = GetParam();
  const std::string pidFile = tmp / "child.pid";
  const std::string after = tmp / "after";
  EXPECT_EXIT(
      {
        endCleanlyOnInterruption();
        const std::string script =
            "echo $$ > '" + pidFile + "'; kill -" + std::to_string(sig) + " $PPID; exec sleep 30";
        (void)runCommand(Command{.program = "bash", .args = {"-c", script}, .capture = Capture::standardOutput});
        (void)writeFile(after, "ran on\n", 0644);
        std::this_thread::sleep_for(60s);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string pid = readTestFile(pidFile);
  ASSERT_FALSE(pid.empty());
  EXPECT_TRUE(waitUntilEnded(std::stoi(pid))) << "the child must not outlive the wizard";
  EXPECT_FALSE(std::filesystem::exists(after));
}

INSTANTIATE_TEST_SUITE_P(EachSignal, Interruption, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

// A write under way when the signal comes is finished first; no write
// begins afterwards, and no temporary file is left.
TEST_F(Interruption, WaitsForTheWriteUnderWayAndBeginsNoOther) {
  const std::string first = tmp / "first";
  const std::string second = tmp / "second";
  EXPECT_EXIT(
      {
        endCleanlyOnInterruption();
        {
          const auto writing = interruption::holdFileWrites();
          kill(getpid(), SIGTERM);
          std::this_thread::sleep_for(300ms);
          (void)replaceFile(first, "whole\n", 0644);
        }
        (void)replaceFile(second, "never\n", 0644);
        std::this_thread::sleep_for(60s);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(readTestFile(first), "whole\n");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tmp.path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"first"});
}

// A directory put in place whole is a write like any other: once an
// interruption has come, it does not begin. The interruption waits here for
// a write under way in another thread.
TEST_F(Interruption, BeginsNoDirectoryReplacementAfterwards) {
  const std::string target = tmp / "app";
  const std::string built = tmp / ".app.new";
  const std::string aside = tmp / ".app.old";
  testing::writeTestFile(target + "/old", "old\n");
  testing::writeTestFile(built + "/new", "new\n");
  EXPECT_EXIT(
      {
        endCleanlyOnInterruption();
        std::thread([] {
          const auto writing = interruption::holdFileWrites();
          std::this_thread::sleep_for(1s);
        }).detach();
        std::this_thread::sleep_for(100ms);
        kill(getpid(), SIGTERM);
        std::this_thread::sleep_for(300ms);
        (void)replaceDirectory(built, target, aside);
        std::this_thread::sleep_for(60s);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(readTestFile(target + "/old"), "old\n");
  EXPECT_EQ(readTestFile(built + "/new"), "new\n");
  EXPECT_FALSE(std::filesystem::exists(aside));
}

// SIGPIPE is ignored from the start: a write to a pipe nobody reads fails,
// it does not end the wizard.
TEST_F(Interruption, BrokenPipeFailsTheWriteInsteadOfEndingTheWizard) {
  EXPECT_EXIT(
      {
        signal(SIGPIPE, SIG_DFL);  // as in a freshly started process
        endCleanlyOnInterruption();
        int fds[2];
        if (pipe(fds) != 0) std::_Exit(2);
        close(fds[0]);
        const bool failed = write(fds[1], "x", 1) < 0 && errno == EPIPE;
        std::_Exit(failed ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(InstanceLock, OneHolderAtATimeAndNoChildInheritsIt) {
  TempDir tmp;
  const std::string path = tmp / "orvane-setup.lock";
  auto first = holdInstanceLock(path);
  ASSERT_TRUE(first.ok()) << first.error().message();
  EXPECT_TRUE(*first);
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Another open file description, as another wizard would have.
  auto second = holdInstanceLock(path);
  ASSERT_TRUE(second.ok()) << second.error().message();
  EXPECT_FALSE(*second);
  // A child process holds no descriptor of the lock.
  auto fds = runCommandOk(
      Command{.program = "bash", .args = {"-c", "ls -l /proc/$$/fd/"}, .capture = Capture::standardOutput});
  ASSERT_TRUE(fds.ok());
  EXPECT_EQ(fds->find(path), std::string::npos) << *fds;
}

TEST(InstanceLock, NeverThroughASymbolicLink) {
  TempDir tmp;
  const std::string target = tmp / "elsewhere";
  const std::string path = tmp / "orvane-setup.lock";
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  auto locked = holdInstanceLock(path);
  EXPECT_FALSE(locked.ok());
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace orvane
