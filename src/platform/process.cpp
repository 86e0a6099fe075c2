#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#if defined(__linux__)
#include <sys/syscall.h>
#elif defined(__APPLE__)
#include <sys/event.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "platform/interrupt.h"
#include "platform/path_search.h"
#include "platform/system_error.h"

extern char** environ;

namespace orvane {
namespace {

int decodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return 255;
}

// Reaps `pid` once it has ended. It is forgotten as a child to end on
// interruption before it is reaped, so that its id is never reused while it
// may still be signalled.
int reap(pid_t pid) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  interruption::forgetChild(pid);
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return 255;
  }
  return decodeStatus(raw);
}

// Owns the pointer arrays posix_spawn wants for argv and envp.
class CStrings {
 public:
  explicit CStrings(const std::vector<std::string>& items) {
    for (const auto& s : items) ptrs_.push_back(const_cast<char*>(s.c_str()));
    ptrs_.push_back(nullptr);
  }
  char* const* data() { return ptrs_.data(); }

 private:
  std::vector<char*> ptrs_;
};

struct Pipe {
  Fd read;
  Fd write;
};

Result<Pipe> makePipe() {
  int fds[2];
  if (pipe(fds) != 0) return systemError("pipe", errno);
  Pipe p{Fd(fds[0]), Fd(fds[1])};
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return p;
}

enum class InputKind { devNull, pipe };

struct Spawned {
  pid_t pid;
  Fd input;   // write end of the child's stdin, if it has a pipe
  Fd output;  // read end of the child's captured output, if any
  Fd errors;  // read end of its standard error, captured on its own
};

// The file actions and attributes of one posix_spawn call, destroyed with it.
class SpawnSetup {
 public:
  SpawnSetup() {
    actionsReady_ = posix_spawn_file_actions_init(&actions_) == 0;
    attrReady_ = posix_spawnattr_init(&attr_) == 0;
  }
  ~SpawnSetup() {
    if (actionsReady_) posix_spawn_file_actions_destroy(&actions_);
    if (attrReady_) posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The first failure of any call below, as an errno value; 0 while all
  // succeeded.
  int failure() const { return actionsReady_ && attrReady_ ? failure_ : ENOMEM; }

  void dup(int fd, int target) { note(posix_spawn_file_actions_adddup2(&actions_, fd, target)); }
  void open(int target, const char* path, int flags) {
    note(posix_spawn_file_actions_addopen(&actions_, target, path, flags, 0));
  }
  void attributes(Session session) {
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (session == Session::own) flags |= POSIX_SPAWN_SETSID;
    note(posix_spawnattr_setflags(&attr_, flags));
    // The wizard ignores SIGPIPE and blocks the signals of interruption
    // (interrupt.h); a child starts with neither.
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&empty);
    note(posix_spawnattr_setsigdefault(&attr_, &defaults));
    note(posix_spawnattr_setsigmask(&attr_, &empty));
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  void note(int rc) {
    if (rc != 0 && failure_ == 0) failure_ = rc;
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
  bool actionsReady_ = false;
  bool attrReady_ = false;
  int failure_ = 0;
};

Result<Spawned> spawn(const Command& command, InputKind inputKind, Session session) {
  std::vector<std::string> argv{command.program};
  argv.insert(argv.end(), command.args.begin(), command.args.end());
  const Environment env = command.environment ? *command.environment : currentEnvironment();

  Pipe in, out, err;
  if (inputKind == InputKind::pipe) {
    TRY_ASSIGN(in, makePipe());
  }
  if (command.capture != Capture::none) {
    TRY_ASSIGN(out, makePipe());
  }
  if (command.capture == Capture::separateStreams) {
    TRY_ASSIGN(err, makePipe());
  }

  SpawnSetup setup;
  if (in.read) {
    setup.dup(in.read.get(), STDIN_FILENO);
  } else {
    setup.open(STDIN_FILENO, "/dev/null", O_RDONLY);
  }
  if (out.write) {
    setup.dup(out.write.get(), STDOUT_FILENO);
  } else {
    setup.open(STDOUT_FILENO, "/dev/null", O_WRONLY);
  }
  if (command.capture == Capture::bothStreams) {
    setup.dup(out.write.get(), STDERR_FILENO);
  } else if (err.write) {
    setup.dup(err.write.get(), STDERR_FILENO);
  } else {
    setup.open(STDERR_FILENO, "/dev/null", O_WRONLY);
  }
  setup.attributes(session);
  if (setup.failure() != 0) return systemError("start " + command.program, setup.failure());

  if (command.program.empty()) return systemError("start ", ENOENT);
  // A bare name is looked up by the wizard's one PATH rule, never by
  // posix_spawnp, which would also take a program from the current folder
  // through a relative or empty PATH element.
  std::string path = command.program;
  if (path.find('/') == std::string::npos) {
    path = searchPath(command.program);
    if (path.empty()) return systemError("start " + command.program, ENOENT);
  }
  CStrings cargv(argv), cenv(env);
  int rc = 0;
  const auto start = [&]() -> pid_t {
    pid_t started = -1;
    rc = posix_spawn(&started, path.c_str(), setup.actions(), setup.attr(), cargv.data(), cenv.data());
    return rc == 0 ? started : -1;
  };
  // A child the wizard waits for ends with it when it is interrupted; one
  // in a session of its own is left to run.
  const pid_t pid = session == Session::shared ? interruption::startChild(start) : start();
  if (rc != 0) return systemError("start " + command.program, rc);
  return Spawned{pid, std::move(in.write), std::move(out.read), std::move(err.read)};
}

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Feeds `input` to `in` and collects `out` into `collected` (and `err`, when
// open, into `errCollected`) until all are done, without blocking on any.
// All are closed on return. False when `deadline` passed first.
bool pump(Fd& in, std::string_view input, Fd& out, std::string& collected, Fd& err, std::string& errCollected,
          Deadline deadline = std::nullopt) {
  std::size_t written = 0;
  if (in && input.empty()) in.reset();
  // A blocking write of more than a pipe holds would wait for the child to
  // read while the child waits for us to drain its output.
  if (in) fcntl(in.get(), F_SETFL, fcntl(in.get(), F_GETFL) | O_NONBLOCK);
  auto drain = [](Fd& from, std::string& into) {
    char buf[65536];
    ssize_t r = read(from.get(), buf, sizeof buf);
    if (r > 0) {
      into.append(buf, static_cast<std::size_t>(r));
    } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
      from.reset();
    }
  };
  while (in || out || err) {
    pollfd fds[3];
    int n = 0;
    int inSlot = -1, outSlot = -1, errSlot = -1;
    if (in) fds[inSlot = n++] = {in.get(), POLLOUT, 0};
    if (out) fds[outSlot = n++] = {out.get(), POLLIN, 0};
    if (err) fds[errSlot = n++] = {err.get(), POLLIN, 0};
    int waitMs = -1;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        in.reset();
        out.reset();
        err.reset();
        return false;
      }
      waitMs = static_cast<int>(std::min<long long>(left.count(), 1000));
    }
    const int ready = poll(fds, n, waitMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) continue;
    if (inSlot >= 0 && fds[inSlot].revents) {
      ssize_t w = ::write(in.get(), input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<std::size_t>(w);
      if (w < 0 && errno != EINTR && errno != EAGAIN) in.reset();
      if (written == input.size()) in.reset();
    }
    if (outSlot >= 0 && fds[outSlot].revents) drain(out, collected);
    if (errSlot >= 0 && fds[errSlot].revents) drain(err, errCollected);
  }
  in.reset();
  out.reset();
  err.reset();
  return true;
}

bool pump(Fd& in, std::string_view input, Fd& out, std::string& collected, Deadline deadline = std::nullopt) {
  Fd none;
  std::string nothing;
  return pump(in, input, out, collected, none, nothing, deadline);
}

// Blocks until `pid` has ended or `timeout` has passed; true when it has
// ended (it is not reaped here). Where the system offers no way to wait on a
// process with a time limit, it looks every few milliseconds instead.
bool awaitExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto ended = [pid] {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  };
#if defined(__linux__) && defined(SYS_pidfd_open)
  if (Fd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))); pidfd) {
    for (;;) {
      if (ended()) return true;
      // Rounded up: a wait cut short by the rounding would give up before
      // the time it was given.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd pfd{pidfd.get(), POLLIN, 0};
      if (poll(&pfd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    }
  }
#elif defined(__APPLE__)
  if (Fd queue(kqueue()); queue) {
    struct kevent change;
    EV_SET(&change, pid, EVFILT_PROC, EV_ADD | EV_ONESHOT, NOTE_EXIT, 0, nullptr);
    if (kevent(queue.get(), &change, 1, nullptr, 0, nullptr) == 0) {
      for (;;) {
        if (ended()) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        struct kevent event;
        const timespec wait{static_cast<time_t>(left.count() / 1000000000),
                            static_cast<long>(left.count() % 1000000000)};
        if (kevent(queue.get(), nullptr, 0, &event, 1, &wait) < 0 && errno != EINTR) break;
      }
    }
  }
#endif
  while (!ended()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

Environment currentEnvironment() {
  Environment env;
  std::set<std::string> seen;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    if (seen.insert(name).second) env.push_back(std::move(entry));
  }
  return env;
}

Result<CommandResult> runCommand(const Command& command) {
  TRY_ASSIGN(Spawned s, spawn(command, command.input ? InputKind::pipe : InputKind::devNull, Session::shared));
  CommandResult result;
  pump(s.input, command.input.value_or(""), s.output, result.output, s.errors, result.errors);
  result.exitStatus = reap(s.pid);
  return result;
}

Result<CommandResult> runCommandWithin(const Command& command, std::chrono::milliseconds limit) {
  TRY_ASSIGN(Spawned s, spawn(command, command.input ? InputKind::pipe : InputKind::devNull, Session::own));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  CommandResult result;
  if (pump(s.input, command.input.value_or(""), s.output, result.output, s.errors, result.errors, deadline)) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (awaitExit(s.pid, std::max(left, std::chrono::milliseconds(0)))) {
      result.exitStatus = reap(s.pid);
      return result;
    }
  }
  // The child leads a session of its own: its group holds whatever it
  // started, a login shell's children included.
  kill(-s.pid, SIGKILL);
  s.input.reset();
  s.output.reset();
  s.errors.reset();
  reap(s.pid);
  return Error(command.program + ": time limit passed");
}

Error exitStatusError(int exitStatus) {
  if (exitStatus > 128) return Error("signal: " + std::to_string(exitStatus - 128));
  return Error("exit status " + std::to_string(exitStatus));
}

Result<std::string> runCommandOk(const Command& command) {
  TRY_ASSIGN(CommandResult r, runCommand(command));
  if (r.exitStatus != 0) return exitStatusError(r.exitStatus);
  return std::move(r.output);
}

Status startDetached(const Command& command) {
  Command quiet = command;
  quiet.capture = Capture::none;
  quiet.input.reset();
  TRY_ASSIGN(const Spawned spawned, spawn(quiet, InputKind::devNull, Session::own));
  // Reap the child whenever it ends so that it leaves no zombie behind.
  pid_t pid = spawned.pid;
  std::thread([pid] { reap(pid); }).detach();
  return {};
}

bool processExists(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

Result<ChildProcess> ChildProcess::start(const Command& command) {
  Command c = command;
  if (c.capture == Capture::separateStreams) c.capture = Capture::standardOutput;
  TRY_ASSIGN(Spawned s, spawn(c, InputKind::pipe, Session::shared));
  return ChildProcess(s.pid, std::move(s.input), std::move(s.output));
}

ChildPid::ChildPid(ChildPid&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::exchange(other.status_, std::nullopt)) {}

ChildPid& ChildPid::operator=(ChildPid&& other) noexcept {
  if (this != &other) {
    if (unreaped()) wait();
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

ChildPid::~ChildPid() {
  if (unreaped()) wait();
}

int ChildPid::wait() {
  if (!status_ && pid_ > 0) status_ = reap(pid_);
  return status_.value_or(255);
}

bool ChildPid::running() {
  if (!unreaped()) return false;
  // Looked at without reaping, so that the child is forgotten as one to end
  // on interruption before its id is given back.
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno == EINTR) return true;
    status_ = reap(pid_);
    return false;
  }
  if (info.si_pid != pid_) return true;
  status_ = reap(pid_);
  return false;
}

bool ChildPid::waitFor(std::chrono::milliseconds timeout) {
  if (!unreaped()) return true;
  if (!awaitExit(pid_, timeout)) return false;
  wait();
  return true;
}

ChildProcess::~ChildProcess() {
  if (pid_.unreaped()) wait();
}

bool ChildProcess::write(std::string_view data) {
  if (!input_) return false;
  // The input never blocks the wizard: a child that has stopped reading gets
  // nothing more (a short message to a full pipe is dropped whole).
  fcntl(input_.get(), F_SETFL, fcntl(input_.get(), F_GETFL) | O_NONBLOCK);
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t w = ::write(input_.get(), data.data() + done, data.size() - done);
    if (w >= 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN && done == 0) return false;
    pollfd pfd{input_.get(), POLLOUT, 0};
    if (errno == EAGAIN && poll(&pfd, 1, 1000) > 0) continue;
    input_.reset();
    return false;
  }
  return true;
}

void ChildProcess::closeInput() { input_.reset(); }

CommandResult ChildProcess::wait() {
  CommandResult result;
  input_.reset();
  if (output_) pump(input_, "", output_, result.output);
  result.exitStatus = pid_.wait();
  return result;
}

CommandResult ChildProcess::terminate() {
  input_.reset();
  if (running()) kill(pid_.get(), SIGTERM);
  return wait();
}

bool ChildProcess::running() { return pid_.running(); }

CommandResult ChildProcess::finish(std::chrono::milliseconds grace) {
  input_.reset();
  // Captured output is read by wait(); a child that fills its pipe is ended
  // after the grace period like any other.
  if (pid_.waitFor(grace)) return wait();
  return terminate();
}

}  // namespace orvane
