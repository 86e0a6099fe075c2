// Kill points inside the wizard's file writes, for tests/e2e/lib_kill_points.sh.
// Preloaded into the wizard (LD_PRELOAD), this library calls the kill-point
// stand-in (KILL_POINT_HOOK, see tests/standins/kill-point) just before
// each rename the wizard makes: the moment a file written whole under its
// temporary name, or a bundle built beside its place, is about to be put
// where it belongs. A kill there leaves what a crash would leave. The
// point's text names both sides by their last element ("before rename
// .config.yaml.new config.yaml", "before swap .Orvane.app.new Orvane.app"),
// so that it reads the same in every sandbox. Every other process that
// inherits the variable (bash, Python, pipx) renames as ever. Linux only:
// it finds the wizard through /proc and wraps Linux's renameat2.
#if defined(__linux__)
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

extern char** environ;

namespace {

bool isWizard() {
  static const bool wizard = [] {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 && std::string_view(exe, static_cast<std::size_t>(n)).ends_with("/orvane-setup");
  }();
  return wizard;
}

std::string_view lastElement(const char* path) {
  const std::string_view p(path != nullptr ? path : "");
  const std::size_t slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

// Runs the hook as `kill-point PID WHAT` and waits for it; the hook kills
// this process when the point is the one asked for.
void killPoint(std::string_view what, const char* from, const char* to) {
  const char* hook = std::getenv("KILL_POINT_HOOK");
  if (hook == nullptr || *hook == '\0' || !isWizard()) return;
  const int saved = errno;
  std::string text(what);
  text += ' ';
  text += lastElement(from);
  text += ' ';
  text += lastElement(to);
  std::string pid = std::to_string(getpid());
  std::string program = hook;
  char* argv[] = {program.data(), pid.data(), text.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, hook, nullptr, nullptr, argv, environ) == 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  errno = saved;
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  killPoint("before rename", from, to);
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  killPoint((flags & RENAME_EXCHANGE) != 0 ? "before swap" : "before rename", from, to);
  static const auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  return real(fromDir, from, toDir, to, flags);
}

#endif  // defined(__linux__)
