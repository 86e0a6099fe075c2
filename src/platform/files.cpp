#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "platform/interrupt.h"
#include "platform/system_error.h"

namespace orvane {
namespace {

// Calls `visit(folder, name)` for each entry of the folder `dir` but "." and
// "..", `folder` its open descriptor; nothing when it cannot be read.
template <typename Visit>
void forEachEntry(const std::string& dir, Visit visit) {
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(opendir(dir.c_str()), closedir);
  if (!stream) return;
  while (const struct dirent* entry = readdir(stream.get())) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") visit(dirfd(stream.get()), entry->d_name);
  }
}

// Whether the entry `name` of the open folder `folder`, not followed if it
// is a link, is of the file type `type` (S_IFDIR, S_IFREG) and belongs to
// the user the process runs as.
bool isOwnEntry(int folder, const char* name, mode_t type) {
  struct stat st {};
  return fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & S_IFMT) == type &&
         st.st_uid == geteuid();
}

}  // namespace

bool fileExists(const std::string& p) {
  struct stat st {};
  return !p.empty() && stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool dirExists(const std::string& p) {
  struct stat st {};
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::chrono::system_clock::time_point> modificationTime(const std::string& p) {
  struct stat st {};
  if (p.empty() || stat(p.c_str(), &st) != 0) return std::nullopt;
#if defined(__APPLE__)
  const struct timespec& modified = st.st_mtimespec;
#else
  const struct timespec& modified = st.st_mtim;
#endif
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(modified.tv_sec) + std::chrono::nanoseconds(modified.tv_nsec)));
}

std::vector<std::string> ownDirectories(const std::string& dir, std::string_view prefix) {
  std::vector<std::string> names;
  forEachEntry(dir, [&](int folder, const char* name) {
    if (std::string_view(name).starts_with(prefix) && isOwnEntry(folder, name, S_IFDIR)) names.emplace_back(name);
  });
  return names;
}

std::vector<std::string> entriesStartingWith(const std::string& dir, std::string_view prefix) {
  std::vector<std::string> names;
  forEachEntry(dir, [&](int, const char* name) {
    if (std::string_view(name).starts_with(prefix)) names.emplace_back(name);
  });
  return names;
}

bool entryExists(const std::string& p) {
  struct stat st {};
  return !p.empty() && lstat(p.c_str(), &st) == 0;
}

std::string cleanPath(std::string_view p) {
  if (p.empty()) return ".";
  const bool rooted = p.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view part = p.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string joinPath(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return joined.empty() ? std::string() : cleanPath(joined);
}

std::string parentPath(std::string_view p) {
  std::string clean = cleanPath(p);
  std::size_t slash = clean.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return clean.substr(0, slash);
}

Status makeDirs(const std::string& path, mode_t mode) {
  if (dirExists(path)) return {};
  std::string clean = cleanPath(path);
  std::string parent = parentPath(clean);
  if (parent != clean && !dirExists(parent)) TRY(makeDirs(parent, mode));
  if (mkdir(clean.c_str(), mode) != 0) {
    int err = errno;
    // Another process may have made it meanwhile; only a directory will do.
    if (err == EEXIST && dirExists(clean)) return {};
    return systemError("mkdir " + clean, err == EEXIST ? ENOTDIR : err);
  }
  return {};
}

namespace {

// Opened without waiting for a writer (a FIFO opens at once) and never as
// the controlling terminal; a regular file reads as ever.
Fd openForReading(const std::string& path) {
  return Fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
}

Result<std::string> readAll(const Fd& fd, const std::string& path) {
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n > 0) {
      bytes.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return bytes;
    } else if (errno != EINTR) {
      return systemError("read " + path, errno);
    }
  }
}

}  // namespace

Result<std::string> readFile(const std::string& path) {
  const Fd fd = openForReading(path);
  if (!fd) return systemError("open " + path, errno);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return systemError("read " + path, errno);
  if (!S_ISREG(st.st_mode)) return systemError("read " + path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  return readAll(fd, path);
}

Result<std::optional<std::string>> readRegularFile(const std::string& path) {
  const Fd fd = openForReading(path);
  if (!fd) {
    if (errno == ENOENT) return std::optional<std::string>();
    return systemError("open " + path, errno);
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::optional<std::string>();
  TRY_ASSIGN(std::string bytes, readAll(fd, path));
  return std::optional<std::string>(std::move(bytes));
}

namespace {

Status writeAll(int fd, std::string_view data, const std::string& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t w = ::write(fd, data.data() + done, data.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return systemError("write " + path, errno);
    }
    done += static_cast<std::size_t>(w);
  }
  return {};
}

}  // namespace

Result<FileWriter> FileWriter::create(const std::string& path, mode_t mode) {
  Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!fd) return systemError("open " + path, errno);
  return FileWriter(std::move(fd), path);
}

Status FileWriter::write(std::string_view data) { return writeAll(fd_.get(), data, path_); }

Status FileWriter::setMode(mode_t mode) {
  if (fchmod(fd_.get(), mode) != 0) return systemError("chmod " + path_, errno);
  return {};
}

Status FileWriter::close() {
  if (int err = fd_.close(); err != 0) return systemError("close " + path_, err);
  return {};
}

Status writeFile(const std::string& path, std::string_view data, mode_t mode, Permissions permissions) {
  const auto writing = interruption::holdFileWrites();
  TRY_ASSIGN(FileWriter file, FileWriter::create(path, mode));
  Status s = file.write(data);
  if (s.ok() && permissions == Permissions::exact) s = file.setMode(mode);
  if (Status closed = file.close(); s.ok()) s = closed;
  return s;
}

namespace {

// The last element of `path`.
std::string baseName(const std::string& path) {
  const std::string clean = cleanPath(path);
  return clean.substr(clean.rfind('/') + 1);
}

// Whether `entry` is ".<name>.tmp" followed by decimal digits.
bool isNumberedTemporary(std::string_view entry, std::string_view name) {
  if (!entry.starts_with(".") || entry.substr(1, name.size()) != name) return false;
  std::string_view rest = entry.substr(1 + name.size());
  if (!rest.starts_with(".tmp") || rest.size() == 4) return false;
  rest.remove_prefix(4);
  return rest.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string replacementPath(const std::string& path) {
  std::string name = ".";
  name += baseName(path);
  name += ".new";
  return joinPath({parentPath(path), name});
}

void removeStaleReplacements(const std::string& path) {
  (void)unlink(replacementPath(path).c_str());
  const std::string name = baseName(path);
  forEachEntry(parentPath(path), [&](int folder, const char* entry) {
    if (isNumberedTemporary(entry, name) && isOwnEntry(folder, entry, S_IFREG)) (void)unlinkat(folder, entry, 0);
  });
}

Status replaceFile(const std::string& path, std::string_view data, mode_t mode) {
  const auto writing = interruption::holdFileWrites();
  removeStaleReplacements(path);
  const std::string tmp = replacementPath(path);
  Fd fd(open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
  if (!fd) return systemError("open " + path, errno);

  Status s = writeAll(fd.get(), data, path);
  if (s.ok() && fchmod(fd.get(), mode) != 0) s = systemError("chmod " + path, errno);
  if (s.ok() && fsync(fd.get()) != 0) s = systemError("sync " + path, errno);
  if (int err = fd.close(); err != 0 && s.ok()) s = systemError("close " + path, err);
  if (s.ok() && rename(tmp.c_str(), path.c_str()) != 0) s = systemError("rename " + path, errno);
  if (!s.ok()) unlink(tmp.c_str());
  return s;
}

Status appendFile(const std::string& path, std::string_view data, mode_t mode) {
  const auto writing = interruption::holdFileWrites();
  Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, mode));
  if (!fd) return systemError("open " + path, errno);
  TRY(writeAll(fd.get(), data, path));
  if (int err = fd.close(); err != 0) return systemError("close " + path, err);
  return {};
}

Status removeTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return systemError("remove " + path, ec.value());
  return {};
}

Status touchNow(const std::string& path) {
  if (utimensat(AT_FDCWD, path.c_str(), nullptr, 0) != 0) return systemError("touch " + path, errno);
  return {};
}

namespace {

// The refusal of a link that does not lead to the user's own file.
Error linkRefused(const std::string& link, const std::string& target, std::string_view why) {
  return Error(link + " 指向 " + target + "，但" + std::string(why) +
               "，所以没有写入任何内容。请删除这个链接，或让它指向你自己的一个普通文件。");
}

}  // namespace

Result<std::string> linkTarget(const std::string& path) {
  constexpr int kMaxLinks = 40;
  const uid_t self = geteuid();
  std::string current = path;
  std::string link;  // the link that led to `current`
  for (int links = 0;; ++links) {
    struct stat st {};
    const bool found = lstat(current.c_str(), &st) == 0;
    if (!found || !S_ISLNK(st.st_mode)) {
      if (link.empty()) return current;
      if (!found) return linkRefused(link, current, "那里没有文件");
      if (!S_ISREG(st.st_mode)) return linkRefused(link, current, "那里不是普通文件");
      if (st.st_uid != self) return linkRefused(link, current, "那个文件不是你的");
      return current;
    }
    if (links == kMaxLinks) return systemError("open " + path, ELOOP);
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(current.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
      return systemError("readlink " + current, n < 0 ? errno : EINVAL);
    }
    target.resize(static_cast<std::size_t>(n));
    if (target.front() != '/') target = current.substr(0, current.rfind('/') + 1) + target;
    if (st.st_uid != self) return linkRefused(current, target, "这个链接不是你的");
    link = current;
    // The folder as the system reaches it; the name is kept as it stands.
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    char* resolved = realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) {
      current = target;
      continue;
    }
    current = std::string(resolved) + (std::string_view(resolved) == "/" ? "" : "/") + name;
    std::free(resolved);
  }
}

Result<std::string> makeUniqueDir(const std::string& parent, std::string_view prefix, mode_t mode) {
  std::random_device seed;
  std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
  std::string dir;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    dir = joinPath({parent, std::string(prefix) + std::to_string(random() % 10000000000ULL)});
    if (mkdir(dir.c_str(), mode) == 0) return dir;
    if (errno != EEXIST) return systemError("mkdir " + dir, errno);
  }
  return systemError("mkdir " + dir, EEXIST);
}

Status DirectoryTree::make(const std::string& relative) {
  if (relative == ".") return makeRoot();
  // Down the levels already known.
  Level* level = &top_;
  std::size_t begin = 0;
  while (begin < relative.size()) {
    const std::size_t end = std::min(relative.find('/', begin), relative.size());
    auto known = level->below.find(relative.substr(begin, end - begin));
    if (known == level->below.end()) break;
    level = known->second.get();
    begin = end + 1;
  }
  if (begin >= relative.size()) return {};
  if (begin == 0) TRY(makeRoot());

  const std::string start = begin == 0 ? root_ : root_ + "/" + relative.substr(0, begin - 1);
  Fd dir(::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return systemError("open " + start, errno);
  while (begin < relative.size()) {
    const std::size_t end = std::min(relative.find('/', begin), relative.size());
    std::string name = relative.substr(begin, end - begin);
    if (::mkdirat(dir.get(), name.c_str(), mode_) != 0 && errno != EEXIST) {
      return systemError("mkdir " + root_ + "/" + relative.substr(0, end), errno);
    }
    // Only a directory will do (a symbolic link to one included).
    const int next = ::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next < 0)
      return systemError("mkdir " + root_ + "/" + relative.substr(0, end), errno == ENOENT ? ENOTDIR : errno);
    dir = Fd(next);
    level = level->below.emplace(std::move(name), std::make_unique<Level>()).first->second.get();
    begin = end + 1;
  }
  return {};
}

Status DirectoryTree::makeRoot() {
  if (rootMade_) return {};
  TRY(makeDirs(root_, mode_));
  rootMade_ = true;
  return {};
}

}  // namespace orvane
