#include "platform/interrupt.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;

constexpr auto kWriteWait = 5s;
constexpr auto kChildrenWait = 2s;
constexpr auto kChildPoll = 20ms;

struct Registry {
  // Set first when an interruption comes.
  std::atomic<bool> ending{false};
  std::recursive_timed_mutex writes;
  std::mutex children;
  std::set<pid_t> pids;
};

// Never destroyed: the clean-up thread may still use it while the main
// thread returns from main.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// True once `pid`, a child of this process, has ended (it may still wait to
// be reaped) or is no child of ours any more.
bool childEnded(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
  return info.si_pid == pid;
}

[[noreturn]] void endRun() {
  Registry& r = registry();
  // A write under way ends first; none begins afterwards.
  r.ending = true;
  std::unique_lock writes(r.writes, std::defer_lock);
  (void)writes.try_lock_for(kWriteWait);
  // No child starts after this, and none is forgotten (nor reaped) while the
  // ids are signalled.
  std::unique_lock children(r.children);
  for (pid_t pid : r.pids) kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kChildrenWait;
  for (pid_t pid : r.pids) {
    while (!childEnded(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kChildPoll);
    if (!childEnded(pid)) kill(pid, SIGKILL);
  }
  _exit(0);
}

}  // namespace

void endCleanlyOnInterruption() {
  (void)registry();
  ignoreSigpipe();
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    endRun();
  }).detach();
}

void ignoreSigpipe() {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGPIPE, &sa, nullptr);
}

namespace interruption {

// How many FileWriteGuards this thread holds.
static thread_local int writeDepth = 0;

FileWriteGuard::FileWriteGuard() {
  Registry& r = registry();
  r.writes.lock();
  if (writeDepth == 0 && r.ending) {
    // Interrupted: the write does not begin; the process ends meanwhile.
    r.writes.unlock();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  ++writeDepth;
}

FileWriteGuard::~FileWriteGuard() {
  --writeDepth;
  registry().writes.unlock();
}

FileWriteGuard holdFileWrites() { return FileWriteGuard(); }

pid_t startChild(const std::function<pid_t()>& start) {
  Registry& r = registry();
  // Held across both: the clean-up takes it, and never gives it back, before
  // it signals the children noted.
  std::lock_guard lock(r.children);
  const pid_t pid = start();
  if (pid > 0) r.pids.insert(pid);
  return pid;
}

void forgetChild(pid_t pid) {
  std::lock_guard lock(registry().children);
  registry().pids.erase(pid);
}

}  // namespace interruption
}  // namespace orvane
