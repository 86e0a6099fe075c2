#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "error.h"
#include "platform/fd.h"

// Child processes, started with posix_spawn: the program and every argument
// are given one by one, never as a shell command line.
namespace orvane {

// An environment: "NAME=value" entries in order.
using Environment = std::vector<std::string>;

// The wizard's own environment, entries in their order, with at most one
// entry per name: when a name occurs more than once only its first entry is
// kept.
Environment currentEnvironment();

// What becomes of the child's output. Output that is not captured is
// discarded. bothStreams captures the two streams together as one output;
// separateStreams captures standard output as the output and standard error
// on its own.
enum class Capture { none, standardOutput, bothStreams, separateStreams };

struct Command {
  // A path, or a bare name that is looked up along the wizard's own PATH by
  // searchPath (path_search.h): absolute elements only, so a program in the
  // current folder is never started.
  std::string program;
  std::vector<std::string> args = {};
  // The child's environment; the wizard's own when unset.
  std::optional<Environment> environment = std::nullopt;
  Capture capture = Capture::none;
  // Written to the child's standard input, which is then closed; without it
  // the child reads from /dev/null.
  std::optional<std::string> input = std::nullopt;
};

struct CommandResult {
  // The exit code, or 128 plus the signal number for a child killed by one.
  int exitStatus = 0;
  std::string output;
  // Standard error, with Capture::separateStreams.
  std::string errors = {};
};

// Runs the command and waits for it to end. An error only when it cannot be
// started; a non-zero exit status is reported in the result.
Result<CommandResult> runCommand(const Command& command);

// Runs the command in a session of its own and waits for it at most
// `limit`. When the limit passes first, the child and everything it started
// in its session get SIGKILL and the result is an error; otherwise as
// runCommand.
Result<CommandResult> runCommandWithin(const Command& command, std::chrono::milliseconds limit);

// "exit status N" (or "signal: N"), the cause named for a child that failed.
Error exitStatusError(int exitStatus);

// Runs the command and waits; an error when it cannot be started or ends
// with a non-zero status (exitStatusError). The captured output otherwise.
Result<std::string> runCommandOk(const Command& command);

// Starts the command in a session of its own and returns at once; the child
// is never waited for by the caller. Its output is discarded.
Status startDetached(const Command& command);

// Whether a started child shares the wizard's session (and so its terminal
// and its signals from the keyboard) or leads a session of its own.
enum class Session { shared, own };

// A child's process id, reaped exactly once: a move leaves the source empty,
// and an unreaped child is waited for when its owner goes away or takes
// another one.
class ChildPid {
 public:
  ChildPid() = default;
  explicit ChildPid(pid_t pid) : pid_(pid) {}
  ChildPid(ChildPid&& other) noexcept;
  ChildPid& operator=(ChildPid&& other) noexcept;
  ChildPid(const ChildPid&) = delete;
  ChildPid& operator=(const ChildPid&) = delete;
  ~ChildPid();

  pid_t get() const { return pid_; }
  // True until the child has been reaped (or when none was ever held).
  bool unreaped() const { return pid_ > 0 && !status_; }
  // Waits for the child, once; its exit status (see CommandResult).
  int wait();
  // Reaps the child when it has ended; true while it is still running.
  bool running();
  // Waits at most `timeout` for the child to end, blocking (no polling
  // sleeps); true when it has ended and is reaped.
  bool waitFor(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// False once no process has the id `pid` (any more); a process of another
// user still counts as one.
bool processExists(pid_t pid);

// A running child whose standard input is a pipe held by the wizard, and
// whose output is discarded (or captured, and returned by wait()).
class ChildProcess {
 public:
  ChildProcess(ChildProcess&&) noexcept = default;
  ChildProcess& operator=(ChildProcess&&) noexcept = default;
  // Closes the input and waits for the child if that was not done.
  ~ChildProcess();

  // Starts `command` (its `input` is ignored) with a pipe on its input.
  // Standard error is discarded unless captured with bothStreams.
  static Result<ChildProcess> start(const Command& command);

  // Writes to the child's input without blocking the wizard; false when the
  // child no longer reads it (or its pipe is full and nothing was written).
  bool write(std::string_view data);
  // Closes the child's input, the child's signal to finish.
  void closeInput();
  // Closes the input and waits for the child; its exit status and whatever
  // output was captured.
  CommandResult wait();
  // True while the child has not ended (it is reaped when it has).
  bool running();
  // Asks the child to end (SIGTERM), then waits for it.
  CommandResult terminate();
  // Closes the input, gives the child up to `grace` to end by itself, then
  // ends it as terminate() does. Returns as soon as the child has ended.
  CommandResult finish(std::chrono::milliseconds grace);

 private:
  ChildProcess(pid_t pid, Fd input, Fd output) : input_(std::move(input)), output_(std::move(output)), pid_(pid) {}

  // Declared in this order so that a move closes the old pipes before it
  // waits for the old child.
  Fd input_;
  Fd output_;
  ChildPid pid_;
};

}  // namespace orvane
