#include "provision/lookup.h"

#include "platform/files.h"
#include "platform/machine.h"
#include "platform/path_search.h"
#include "platform/user_environment.h"
#include "settings.h"

namespace orvane {

std::vector<std::string> extraBinDirs() {
  auto home = homeDir();
  if (!home.ok()) return {};
  return {joinPath({*home, ".local", "bin"})};
}

std::string findExecutable(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return {};
  for (std::string_view prefix : homebrewPrefixes) {
    std::string candidate = joinPath({prefix, "bin", name});
    if (fileExists(candidate)) return candidate;
  }
  for (const std::string& dir : extraBinDirs()) {
    std::string candidate = joinPath({dir, name});
    if (fileExists(candidate)) return candidate;
  }
  return searchPath(name);
}

std::string findBrew() {
  if (!onAppleSilicon()) return findExecutable("brew");
  // An Intel Homebrew (in /usr/local on a Mac migrated from an Intel one)
  // refuses every installation on Apple silicon: only the native prefix
  // counts, and without it the wizard installs Homebrew there.
  std::string candidate = joinPath({homebrewPrefixes[0], "bin", "brew"});
  return fileExists(candidate) ? candidate : std::string();
}

std::string intelBrew() {
  if (!onAppleSilicon() || homebrewPrefixes.size() < 2) return {};
  std::string candidate = joinPath({homebrewPrefixes[1], "bin", "brew"});
  return fileExists(candidate) ? candidate : std::string();
}

Environment brewEnv() {
  Environment env = currentEnvironment();

  std::vector<std::string> pathParts;
  for (std::string_view prefix : homebrewPrefixes) {
    std::string bin = joinPath({prefix, "bin"});
    if (!dirExists(bin)) continue;
    pathParts.push_back(bin);
    pathParts.push_back(joinPath({prefix, "sbin"}));
  }
  for (std::string& dir : extraBinDirs()) pathParts.push_back(std::move(dir));
  if (pathParts.empty()) return env;

  std::string oldPath;
  for (const std::string& entry : env) {
    if (entry.starts_with("PATH=")) {
      oldPath = entry.substr(5);
      break;
    }
  }
  std::string newPath;
  for (const std::string& part : pathParts) newPath += part + ":";
  newPath += oldPath;

  bool replaced = false;
  for (std::string& entry : env) {
    if (entry.starts_with("PATH=")) {
      entry = "PATH=" + newPath;
      replaced = true;
    }
  }
  if (!replaced) env.push_back("PATH=" + newPath);
  return env;
}

}  // namespace orvane
