// Unpacking a zip archive held in memory, with libzip as the reader.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unordered_map>
#include <vector>

#include "components/completion.h"
#include "platform/files.h"
#include "platform/quote.h"

namespace orvane {
namespace {

constexpr mode_t kDirMode = 0755;
constexpr mode_t kFileMode = 0644;

// Host systems of the "version made by" field whose external attributes
// carry a Unix mode in their upper half, and those whose lower byte holds
// MS-DOS attributes. 11 is listed with NTFS because Go's archive/zip writes
// NTFS archives under that number.
constexpr std::uint8_t kUnixHosts[] = {ZIP_OPSYS_UNIX, ZIP_OPSYS_OS_X};
constexpr std::uint8_t kMsdosHosts[] = {ZIP_OPSYS_DOS, ZIP_OPSYS_WINDOWS_NTFS, 11, ZIP_OPSYS_VFAT};
constexpr std::uint32_t kMsdosDirectory = 0x10;

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

template <std::size_t N>
bool contains(const std::uint8_t (&hosts)[N], std::uint8_t host) {
  return std::find(std::begin(hosts), std::end(hosts), host) != std::end(hosts);
}

// True when the archive records the entry as a directory, by its Unix file
// type, its MS-DOS directory attribute, or a stored name ending in "/".
bool markedAsDirectory(zip_t* archive, zip_uint64_t index, std::string_view storedName) {
  if (!storedName.empty() && storedName.back() == '/') return true;
  zip_uint8_t host = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &host, &attributes) != 0) return false;
  if (contains(kUnixHosts, host)) return S_ISDIR(static_cast<mode_t>(attributes >> 16));
  if (contains(kMsdosHosts, host)) return (attributes & kMsdosDirectory) != 0;
  return false;
}

// False for names that would leave the destination: absolute ones and those
// whose ".." elements climb above it.
bool staysInside(std::string_view name) {
  if (!name.empty() && name.front() == '/') return false;
  const std::string clean = cleanPath(name);
  return clean != ".." && !clean.starts_with("../");
}

Error readerError(std::string_view what, std::string_view storedName, zip_error_t* error) {
  return Error(std::string(what) + " " + std::string(storedName) + ": " + zip_error_strerror(error));
}

Status writeAll(int fd, const char* data, std::size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return systemError("write " + path, errno);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

// Streams the entry's bytes into the open file. The reader checks the
// entry's length and checksum when it reaches the end of the data.
Status copyEntry(zip_file_t* entry, int fd, std::string_view storedName, const std::string& target) {
  std::vector<char> buffer(64 * 1024);
  while (true) {
    const zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
    if (got < 0) return readerError("read", storedName, zip_file_get_error(entry));
    if (got == 0) return {};
    if (Status s = writeAll(fd, buffer.data(), static_cast<std::size_t>(got), target); !s.ok()) return s;
  }
}

// A directory descriptor, closed when it goes.
class DirFd {
 public:
  explicit DirFd(int fd) : fd_(fd) {}
  DirFd(const DirFd&) = delete;
  DirFd& operator=(const DirFd&) = delete;
  ~DirFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The directories of one extraction, each level made once. The levels made
// or found so far are remembered for the run as a tree of names, and new
// levels are made one below the other through a descriptor of their parent,
// so that neither the wizard nor the kernel walks a long path once per
// level: a deep tree costs time and memory in proportion to its size, not to
// the square of its depth.
class Directories {
 public:
  explicit Directories(std::string root) : root_(cleanPath(root)) {}

  // Makes root/`relative` (cleaned, inside the root; "." is the root) with
  // every missing level, mode 0755. Existing directories are fine; the error
  // names the path that failed, as in "mkdir /a/b: Not a directory".
  Status make(const std::string& relative) {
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
    if (begin == 0) {
      if (Status s = makeRoot(); !s.ok()) return s;
    }

    const std::string start = begin == 0 ? root_ : root_ + "/" + relative.substr(0, begin - 1);
    DirFd dir(::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return systemError("open " + start, errno);
    while (begin < relative.size()) {
      const std::size_t end = std::min(relative.find('/', begin), relative.size());
      std::string name = relative.substr(begin, end - begin);
      if (::mkdirat(dir.get(), name.c_str(), kDirMode) != 0 && errno != EEXIST) {
        return systemError("mkdir " + root_ + "/" + relative.substr(0, end), errno);
      }
      // Only a directory will do (a symbolic link to one included).
      const int next = ::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (next < 0)
        return systemError("mkdir " + root_ + "/" + relative.substr(0, end), errno == ENOENT ? ENOTDIR : errno);
      dir.reset(next);
      level = level->below.emplace(std::move(name), std::make_unique<Level>()).first->second.get();
      begin = end + 1;
    }
    return {};
  }

  const std::string& root() const { return root_; }

 private:
  struct Level {
    std::unordered_map<std::string, std::unique_ptr<Level>> below;
  };

  Status makeRoot() {
    if (rootMade_) return {};
    if (Status s = makeDirs(root_, kDirMode); !s.ok()) return s;
    rootMade_ = true;
    return {};
  }

  std::string root_;
  bool rootMade_ = false;
  Level top_;
};

// The directory part of a cleaned relative name; "." for a top-level one.
std::string parentOf(const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string::npos ? "." : relative.substr(0, slash);
}

Status extractFile(zip_t* archive, zip_uint64_t index, std::string_view storedName, const std::string& relative,
                   Directories& directories) {
  if (Status s = directories.make(parentOf(relative)); !s.ok()) return s;
  const std::string target = directories.root() + "/" + relative;
  zip_file_t* entry = zip_fopen_index(archive, index, 0);
  if (entry == nullptr) return readerError("open", storedName, zip_get_error(archive));
  // O_TRUNC keeps the inode, so an existing file keeps its mode.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
  if (fd < 0) {
    const int err = errno;
    zip_fclose(entry);
    return systemError("open " + target, err);
  }
  Status copied = copyEntry(entry, fd, storedName, target);
  zip_fclose(entry);
  ::close(fd);
  return copied;
}

}  // namespace

Status extractZipBytes(std::span<const unsigned char> data, const std::string& destDir) {
  zip_error_t error;
  zip_error_init(&error);
  auto unreadable = [&error] {
    Error failed = wrapError("读取 zip 失败: %w", Error(zip_error_strerror(&error)));
    zip_error_fini(&error);
    return failed;
  };
  // libzip would open zero bytes as a new, empty archive; they are no zip.
  if (data.empty()) {
    zip_error_set(&error, ZIP_ER_NOZIP, 0);
    return unreadable();
  }
  zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
  if (source == nullptr) return unreadable();
  Archive archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    zip_source_free(source);
    return unreadable();
  }
  zip_error_fini(&error);

  // libzip numbers the entries in the order of the central directory.
  Directories directories(destDir);
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
    if (raw == nullptr) return readerError("name of entry", std::to_string(i), zip_get_error(archive.get()));
    const std::string storedName(raw);
    std::string name = storedName;
    std::replace(name.begin(), name.end(), '\\', '/');

    if (!staysInside(name)) {
      return Error("zip 条目 " + quoteGo(storedName) + " 的路径指向目标目录之外，已拒绝解压");
    }
    const bool directory = markedAsDirectory(archive.get(), index, storedName) || name.ends_with('/');
    const std::string relative = cleanPath(name);
    if (relative == ".") {
      // The destination itself: as a directory it is there already (or made
      // by the entries in it); as a file it would take the destination's place.
      if (directory) continue;
      return Error("zip 条目 " + quoteGo(storedName) + " 没有文件名，指向目标目录本身，已拒绝解压");
    }
    if (directory) {
      if (Status s = directories.make(relative); !s.ok()) return s;
      continue;
    }
    if (Status s = extractFile(archive.get(), index, storedName, relative, directories); !s.ok()) return s;
  }
  return {};
}

}  // namespace orvane
