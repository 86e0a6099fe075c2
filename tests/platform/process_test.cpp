#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/files.h"
#include "temp_dir.h"

namespace orvane {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

Command bash(std::string script, Capture capture = Capture::standardOutput) {
  return Command{.program = "bash", .args = {"-c", std::move(script)}, .capture = capture};
}

TEST(Process, CapturesStandardOutputBothStreamsOrEachOnItsOwn) {
  auto out = runCommand(bash("echo out; echo err >&2; exit 3"));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->output, "out\n");
  EXPECT_EQ(out->exitStatus, 3);

  auto both = runCommand(bash("echo out; echo err >&2", Capture::bothStreams));
  ASSERT_TRUE(both.ok());
  EXPECT_EQ(both->output, "out\nerr\n");

  // More than a pipe holds on each stream, written in turns: neither stream
  // may block the other.
  auto apart =
      runCommand(bash("for i in $(seq 20000); do echo out$i; echo err$i >&2; done; exit 2", Capture::separateStreams));
  ASSERT_TRUE(apart.ok());
  EXPECT_EQ(apart->exitStatus, 2);
  EXPECT_EQ(apart->output.size(), 168894u);
  EXPECT_EQ(apart->output.substr(0, 10), "out1\nout2\n");
  EXPECT_EQ(apart->errors.substr(apart->errors.size() - 9), "err20000\n");
  EXPECT_EQ(apart->errors.find("out"), std::string::npos);
}

TEST(Process, ArgumentsReachTheChildUnchanged) {
  const std::vector<std::string> args = {"-c", "printf '%s|' \"$@\"", "x", "--flag", "a b", "$HOME", "`id`", "中文\n"};
  auto out = runCommandOk(Command{.program = "bash", .args = args, .capture = Capture::standardOutput});
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out, "--flag|a b|$HOME|`id`|中文\n|");
}

TEST(Process, EnvironmentIsExactlyTheOneGiven) {
  Command c = bash("env");
  c.program = "/usr/bin/env";
  c.args = {};
  c.environment = Environment{"A=1", "B=two words"};
  auto out = runCommandOk(c);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out, "A=1\nB=two words\n");
}

TEST(Process, InputIsWrittenAndClosed) {
  Command c = bash("cat; echo end");
  std::string big(1 << 20, 'x');  // larger than a pipe buffer
  c.input = big;
  auto out = runCommandOk(c);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out, big + "end\n");
}

TEST(Process, FailuresToStartAndNonZeroStatusesAreErrors) {
  auto missing = runCommand(Command{.program = "orvane-no-such-program"});
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message().find("orvane-no-such-program"), std::string::npos);
  EXPECT_FALSE(runCommand(Command{.program = "/nonexistent/prog"}).ok());

  auto failed = runCommandOk(bash("exit 7"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "exit status 7");
  EXPECT_EQ(runCommandOk(bash("kill -9 $$")).error().message(), "signal: 9");
}

// A child that ends in time is reported as runCommand would; one that does
// not is killed together with what it started, and the wait ends at the
// limit even while a grandchild still holds the output open.
TEST(Process, TimeLimitedRunKillsTheWholeSession) {
  auto quick = runCommandWithin(bash("echo out; exit 4"), std::chrono::seconds(5));
  ASSERT_TRUE(quick.ok());
  EXPECT_EQ(quick->output, "out\n");
  EXPECT_EQ(quick->exitStatus, 4);

  TempDir tmp;
  const std::string marker = tmp / "survived";
  const auto start = std::chrono::steady_clock::now();
  auto slow = runCommandWithin(bash("(sleep 2; touch " + marker + ") & sleep 30"), std::chrono::milliseconds(300));
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error().message(), "bash: time limit passed");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_FALSE(fileExists(marker)) << "the grandchild outlived the limit";

  EXPECT_FALSE(runCommandWithin(Command{.program = "orvane-no-such-program"}, std::chrono::seconds(1)).ok());
}

TEST(Process, FirstEntryOfANameWinsInTheEnvironmentCopy) {
  ScopedEnv a("ORVANE_TEST_VAR", "first");
  Environment env = currentEnvironment();
  int count = 0;
  for (const auto& e : env) count += e.rfind("ORVANE_TEST_VAR=", 0) == 0;
  EXPECT_EQ(count, 1);
}

TEST(Process, DetachedStartReturnsAtOnce) {
  TempDir tmp;
  const std::string marker = tmp / "marker";
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(startDetached(bash("sleep 1; touch " + marker)).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_FALSE(fileExists(marker));
  for (int i = 0; i < 100 && !fileExists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(fileExists(marker));
  EXPECT_FALSE(startDetached(Command{.program = "orvane-no-such-program"}).ok());
}

TEST(Process, ChildWithInputPipeReadsLinesUntilEnded) {
  TempDir tmp;
  auto child = ChildProcess::start(bash("cat > " + tmp / "got"));
  ASSERT_TRUE(child.ok());
  EXPECT_TRUE(child.value().write("#one\n"));
  EXPECT_TRUE(child.value().write("#two\n"));
  EXPECT_EQ(child.value().wait().exitStatus, 0);
  EXPECT_EQ(testing::readTestFile(tmp / "got"), "#one\n#two\n");

  auto stubborn = ChildProcess::start(bash("trap '' PIPE; sleep 30"));
  ASSERT_TRUE(stubborn.ok());
  EXPECT_TRUE(stubborn.value().running());
  EXPECT_EQ(stubborn.value().terminate().exitStatus, 128 + 15);
  EXPECT_FALSE(stubborn.value().write("late\n"));
}

// The wizard ignores SIGPIPE (the tests' main does as the wizard does);
// its children get the default back: in a pipeline whose reader ends first
// the writer ends by the signal (128 + 13). A write to a child that no
// longer reads fails, and the wizard goes on.
TEST(Process, BrokenPipesEndChildrenButNotTheWizard) {
  auto pipeline = runCommandOk(bash("yes | head -c 1 >/dev/null; echo \"${PIPESTATUS[0]}\""));
  ASSERT_TRUE(pipeline.ok()) << pipeline.error().message();
  EXPECT_EQ(*pipeline, "141\n");

  auto deaf = ChildProcess::start(bash("exec 0<&-; exec sleep 30"));
  ASSERT_TRUE(deaf.ok());
  bool written = true;
  for (int i = 0; i < 100 && written; ++i) {
    written = deaf.value().write("#line\n");
    if (written) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(deaf.value().terminate().exitStatus, 128 + 15);
}

}  // namespace
}  // namespace orvane
