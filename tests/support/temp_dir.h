#pragma once

#include <sys/stat.h>

#include <ctime>
#include <optional>
#include <string>

namespace orvane::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with `relative`.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Sets (or, with nullopt, unsets) an environment variable for the lifetime
// of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Writes `content` to `path` with `mode`, creating parent directories.
void writeTestFile(const std::string& path, const std::string& content, unsigned mode = 0644);

// The whole content of `path` (empty when it cannot be read).
std::string readTestFile(const std::string& path);

// The permission bits of `path`, or -1.
int fileMode(const std::string& path);

// The modification time `st` holds, to the nanosecond (st_mtim on Linux,
// st_mtimespec on macOS).
timespec modificationTime(const struct stat& st);

}  // namespace orvane::testing
