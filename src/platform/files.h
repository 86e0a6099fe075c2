#pragma once

#include <sys/types.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "error.h"
#include "platform/fd.h"

// Files, directories and paths.
namespace orvane {

// True when `p` can be looked up (symbolic links followed) and is not a
// directory. A file without execute permission counts; a broken link, a
// missing path or one that cannot be looked up does not.
bool fileExists(const std::string& p);

// True when `p` can be looked up (symbolic links followed) and is a directory.
bool dirExists(const std::string& p);

// The time `p` (symbolic links followed) was last modified, or none when it
// cannot be looked up.
std::optional<std::chrono::system_clock::time_point> modificationTime(const std::string& p);

// The names of the entries of `dir` that begin with `prefix` and are
// directories of the user the wizard runs as, in no particular order.
// Symbolic links are passed over; a folder that cannot be read has none.
std::vector<std::string> ownDirectories(const std::string& dir, std::string_view prefix);

// The names of all entries of `dir` that begin with `prefix`, of any kind,
// in no particular order; a folder that cannot be read has none.
std::vector<std::string> entriesStartingWith(const std::string& dir, std::string_view prefix);

// True when anything is at `p`, a symbolic link (broken or not) included.
bool entryExists(const std::string& p);

// `p` cleaned lexically: no doubled separators, no trailing separator, no
// "." elements, and ".." elements resolved against the element before them.
// The empty path cleans to ".".
std::string cleanPath(std::string_view p);

// The parts joined with "/" and cleaned; empty parts are skipped.
std::string joinPath(std::initializer_list<std::string_view> parts);

// The directory part of `p` (everything before the last element), cleaned.
std::string parentPath(std::string_view p);

// Creates `path` and every missing parent with `mode` (under the umask). An
// existing directory is fine. The error names the path that failed, as in
// "mkdir /a/b: 路径中有一项不是文件夹（Not a directory）".
Status makeDirs(const std::string& path, mode_t mode);

// The whole content of the regular file at `path` (symbolic links
// followed). It never waits: a FIFO or a device is opened without waiting
// for the other end and never becomes the controlling terminal, and only a
// regular file is read. Errors: "open <path>: <cause>" when it cannot be
// opened (a missing file: ENOENT); "read <path>: <cause>" when reading fails
// or it is no regular file (EISDIR for a directory, EINVAL for anything
// else: a FIFO, a device).
Result<std::string> readFile(const std::string& path);

// As readFile, but none when nothing is at `path` (ENOENT) or what is there
// is no regular file: a directory, a FIFO or a device is taken for no file
// and left untouched. Every other failure is readFile's error.
Result<std::optional<std::string>> readRegularFile(const std::string& path);

// How writeFile sets a file's permission bits.
enum class Permissions {
  // A new file gets the mode under the umask; an existing one keeps its own.
  underUmask,
  // The file ends up with exactly the mode, whatever the umask and whatever
  // it had before.
  exact,
};

// Writes `data` to `path` whole: the file is created, or truncated and
// rewritten in place, with its mode set as `permissions` says.
Status writeFile(const std::string& path, std::string_view data, mode_t mode,
                 Permissions permissions = Permissions::underUmask);

// A file open for writing, its bytes written in order; closed when it goes
// away. Errors name the path, as in "write /a/b: 磁盘已满（No space left on device）".
class FileWriter {
 public:
  // Opens `path` for writing: created with `mode` under the umask, or
  // truncated in place, keeping its mode.
  static Result<FileWriter> create(const std::string& path, mode_t mode);

  // Writes all of `data`.
  Status write(std::string_view data);
  // Sets exactly `mode`, whatever the umask.
  Status setMode(mode_t mode);
  // Closes the file, reporting close's own failure.
  Status close();

 private:
  FileWriter(Fd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  Fd fd_;
  std::string path_;
};

// What replacing `path` should replace: `path` itself, or, when it is a
// symbolic link, the file it points to (a relative target taken against the
// link's folder), followed through further links, so that a link kept by
// the user (to a dotfiles repository, say) stays a link. Each link's folder
// is resolved as the system resolves it, so ".." in a target means what it
// means there. A chain is followed only where all of it is the user's own:
// every link belongs to the user the process runs as, and the file it ends
// at is an existing regular file of that user. Otherwise the error names
// the link and where it points, in plain Chinese ("<link> 指向 <target>，但
// 那里没有文件…", "…但那里不是普通文件…", "…但那个文件不是你的…", "…但这个
// 链接不是你的…"), with what to do. After 40 links: "open <path>: " and
// ELOOP's cause.
Result<std::string> linkTarget(const std::string& path);

// Creates a new directory `prefix<N>` inside `parent`, N a random decimal
// number, with `mode` under the umask, and returns its path. mkdir never
// follows a planted link and fails on any existing entry, so a clash of any
// kind just draws another number. Error: "mkdir <path>: <cause>".
Result<std::string> makeUniqueDir(const std::string& parent, std::string_view prefix, mode_t mode);

// The one temporary name under which replaceFile writes `path`:
// ".<name>.new" in the same directory.
std::string replacementPath(const std::string& path);

// Removes what an interrupted replacement of `path` left beside it: the
// file at replacementPath, and the ".<name>.tmp<digits>" files of the user
// that earlier versions of the wizard used (a random number in each name,
// so that no later run ever found them). Nothing else is touched, and what
// cannot be removed is left as it is.
void removeStaleReplacements(const std::string& path);

// Replaces `path` with a file holding `data` and exactly `mode`: the bytes go
// to the temporary file replacementPath(path), created anew with `mode`
// (never more open than that; a link there is removed, never followed), and
// that file is then renamed over `path`. What an interrupted replacement
// left is removed first (removeStaleReplacements), so a crash costs at most
// that one temporary file until the next write. A failure or a crash leaves
// the old file as it was; a failure leaves no temporary file.
Status replaceFile(const std::string& path, std::string_view data, mode_t mode);

// Adds `data` at the end of the file at `path` (a link followed to its
// target), which is created with `mode` under the umask when it is missing.
// Nothing else of the file changes. Errors name the path, as writeFile's.
Status appendFile(const std::string& path, std::string_view data, mode_t mode);

// Removes `path` and everything below it; symbolic links are removed, never
// followed. A missing path is fine. Error: "remove <path>: <cause>".
Status removeTree(const std::string& path);

// Sets the modification and access times of `path` (symbolic links
// followed) to now. Error: "touch <path>: <cause>".
Status touchNow(const std::string& path);

// The directories under one root, each level made once. The levels made or
// found so far are remembered as a tree of names, and new levels are made
// one below the other through a descriptor of their parent, so that neither
// the wizard nor the kernel walks a long path once per level: a deep tree
// costs time and memory in proportion to its size, not to the square of its
// depth.
class DirectoryTree {
 public:
  DirectoryTree(std::string root, mode_t mode) : root_(cleanPath(root)), mode_(mode) {}

  // Makes root/`relative` (cleaned, inside the root; "." is the root) with
  // every missing level, the root's missing parents included, with the
  // tree's mode under the umask. Existing directories are fine (a symbolic
  // link to one too); the error names the path that failed, as in
  // "mkdir /a/b: 路径中有一项不是文件夹（Not a directory）".
  Status make(const std::string& relative);

  const std::string& root() const { return root_; }

 private:
  struct Level {
    std::unordered_map<std::string, std::unique_ptr<Level>> below;
  };

  Status makeRoot();

  std::string root_;
  mode_t mode_;
  bool rootMade_ = false;
  Level top_;
};

}  // namespace orvane
