#include "platform/user_environment.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/files.h"

namespace orvane {
namespace {

// The value of the variable `name`; none when it is unset or empty.
std::optional<std::string> nonEmptyVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

Result<std::string> homeDir() {
  std::optional<std::string> home = nonEmptyVariable("HOME");
  if (!home) return Error("$HOME is not defined");
  return std::move(*home);
}

std::string tempDir() { return nonEmptyVariable("TMPDIR").value_or("/tmp"); }

std::string useAbsoluteTempDir() {
  std::string dir = "/tmp";
  if (std::optional<std::string> candidate = nonEmptyVariable("TMPDIR")) {
    if (candidate->front() != '/') {
      // The folder the relative name stands for now, however it is reached.
      char* resolved = realpath(candidate->c_str(), nullptr);
      *candidate = resolved != nullptr ? resolved : "";
      std::free(resolved);
    }
    if (!candidate->empty() && dirExists(*candidate) && access(candidate->c_str(), W_OK | X_OK) == 0) {
      dir = std::move(*candidate);
    }
  }
  setenv("TMPDIR", dir.c_str(), 1);
  return dir;
}

std::string loginShell() { return nonEmptyVariable("SHELL").value_or(""); }

std::optional<std::string> zshStartupDir() { return nonEmptyVariable("ZDOTDIR"); }

}  // namespace orvane
