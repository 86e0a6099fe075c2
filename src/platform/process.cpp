#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <thread>

#include "platform/interrupt.h"

extern char** environ;

namespace orvane {
namespace {

void ignoreSigpipe() {
  // A child that stops reading its input must not end the wizard.
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &sa, nullptr);
}

int decodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return 255;
}

// Reaps `pid`, once it has ended, and forgets it before it is reaped, so
// that its id is never reused while it may still be signalled.
int reap(pid_t pid) {
  interruption::forgetChild(pid);
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return 255;
  }
  return decodeStatus(raw);
}

int waitFor(pid_t pid) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  return reap(pid);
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
  int read = -1;
  int write = -1;
};

Result<Pipe> makePipe() {
  int fds[2];
  if (pipe(fds) != 0) return systemError("pipe", errno);
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return Pipe{fds[0], fds[1]};
}

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

enum class InputKind { devNull, pipe };

struct Spawned {
  pid_t pid;
  int input;   // write end of the child's stdin, or -1
  int output;  // read end of the child's captured output, or -1
};

Result<Spawned> spawn(const Command& command, InputKind inputKind, bool newSession) {
  std::vector<std::string> argv{command.program};
  argv.insert(argv.end(), command.args.begin(), command.args.end());
  const Environment env = command.environment ? *command.environment : currentEnvironment();

  Pipe in, out;
  if (inputKind == InputKind::pipe) {
    auto p = makePipe();
    if (!p.ok()) return p.error();
    in = *p;
  }
  if (command.capture != Capture::none) {
    auto p = makePipe();
    if (!p.ok()) {
      closeFd(in.read), closeFd(in.write);
      return p.error();
    }
    out = *p;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in.read >= 0) {
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (out.write >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (command.capture == Capture::bothStreams) {
    posix_spawn_file_actions_adddup2(&actions, out.write, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (newSession) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);

  CStrings cargv(argv), cenv(env);
  pid_t pid = -1;
  const bool lookUp = command.program.find('/') == std::string::npos;
  // A child the wizard waits for ends with it when it is interrupted; one
  // in a session of its own is left to run.
  std::unique_lock<std::mutex> noting;
  if (!newSession) noting = interruption::holdChildren();
  int rc = lookUp ? posix_spawnp(&pid, command.program.c_str(), &actions, &attr, cargv.data(), cenv.data())
                  : posix_spawn(&pid, command.program.c_str(), &actions, &attr, cargv.data(), cenv.data());
  if (rc == 0 && noting.owns_lock()) interruption::noteChild(pid);
  if (noting.owns_lock()) noting.unlock();
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  closeFd(in.read);
  closeFd(out.write);
  if (command.program.empty()) rc = ENOENT;
  if (rc != 0) {
    closeFd(in.write);
    closeFd(out.read);
    return systemError("start " + command.program, rc);
  }
  return Spawned{pid, in.write, out.read};
}

// Feeds `input` to `in` and collects `out` until both are done, without
// blocking on either.
std::string pump(int& in, std::string_view input, int& out) {
  std::string collected;
  std::size_t written = 0;
  if (in >= 0 && input.empty()) closeFd(in);
  // A blocking write of more than a pipe holds would wait for the child to
  // read while the child waits for us to drain its output.
  if (in >= 0) fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_NONBLOCK);
  while (in >= 0 || out >= 0) {
    pollfd fds[2];
    int n = 0;
    int inSlot = -1, outSlot = -1;
    if (in >= 0) fds[inSlot = n++] = {in, POLLOUT, 0};
    if (out >= 0) fds[outSlot = n++] = {out, POLLIN, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (inSlot >= 0 && fds[inSlot].revents) {
      ssize_t w = ::write(in, input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<std::size_t>(w);
      if (w < 0 && errno != EINTR && errno != EAGAIN) closeFd(in);
      if (written == input.size()) closeFd(in);
    }
    if (outSlot >= 0 && fds[outSlot].revents) {
      char buf[65536];
      ssize_t r = read(out, buf, sizeof buf);
      if (r > 0) {
        collected.append(buf, static_cast<std::size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        closeFd(out);
      }
    }
  }
  closeFd(in);
  closeFd(out);
  return collected;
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
  ignoreSigpipe();
  auto spawned = spawn(command, command.input ? InputKind::pipe : InputKind::devNull, false);
  if (!spawned.ok()) return spawned.error();
  Spawned s = *spawned;
  CommandResult result;
  result.output = pump(s.input, command.input.value_or(""), s.output);
  result.exitStatus = waitFor(s.pid);
  return result;
}

Error exitStatusError(int exitStatus) {
  if (exitStatus > 128) return Error("signal: " + std::to_string(exitStatus - 128));
  return Error("exit status " + std::to_string(exitStatus));
}

Result<std::string> runCommandOk(const Command& command) {
  auto r = runCommand(command);
  if (!r.ok()) return r.error();
  if (r->exitStatus != 0) return exitStatusError(r->exitStatus);
  return std::move(r).value().output;
}

Status startDetached(const Command& command) {
  Command quiet = command;
  quiet.capture = Capture::none;
  quiet.input.reset();
  auto spawned = spawn(quiet, InputKind::devNull, true);
  if (!spawned.ok()) return spawned.error();
  // Reap the child whenever it ends so that it leaves no zombie behind.
  pid_t pid = spawned->pid;
  std::thread([pid] { waitFor(pid); }).detach();
  return {};
}

Result<ChildProcess> ChildProcess::start(const Command& command) {
  ignoreSigpipe();
  auto spawned = spawn(command, InputKind::pipe, false);
  if (!spawned.ok()) return spawned.error();
  return ChildProcess(spawned->pid, spawned->input, spawned->output);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), input_(other.input_), output_(other.output_), status_(other.status_) {
  other.pid_ = -1, other.input_ = -1, other.output_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0) wait();
    pid_ = other.pid_, input_ = other.input_, output_ = other.output_, status_ = other.status_;
    other.pid_ = -1, other.input_ = -1, other.output_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) wait();
}

bool ChildProcess::write(std::string_view data) {
  if (input_ < 0) return false;
  // The input never blocks the wizard: a child that has stopped reading gets
  // nothing more (a short message to a full pipe is dropped whole).
  fcntl(input_, F_SETFL, fcntl(input_, F_GETFL) | O_NONBLOCK);
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t w = ::write(input_, data.data() + done, data.size() - done);
    if (w >= 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN && done == 0) return false;
    pollfd pfd{input_, POLLOUT, 0};
    if (errno == EAGAIN && poll(&pfd, 1, 1000) > 0) continue;
    closeFd(input_);
    return false;
  }
  return true;
}

void ChildProcess::closeInput() { closeFd(input_); }

CommandResult ChildProcess::wait() {
  CommandResult result;
  closeFd(input_);
  if (output_ >= 0) result.output = pump(input_, "", output_);
  if (!status_ && pid_ > 0) status_ = waitFor(pid_);
  result.exitStatus = status_.value_or(255);
  return result;
}

CommandResult ChildProcess::terminate() {
  closeFd(input_);
  if (running()) kill(pid_, SIGTERM);
  return wait();
}

bool ChildProcess::running() {
  if (status_ || pid_ <= 0) return false;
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

}  // namespace orvane
