// Unpacking a zip archive held in memory, with libzip as the reader.
#include "components/zip_extract.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/files.h"
#include "text/quote.h"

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

// Streams the entry's bytes into the open file. The reader checks the
// entry's length and checksum when it reaches the end of the data.
Status copyEntry(zip_file_t* entry, FileWriter& file, std::string_view storedName) {
  std::vector<char> buffer(64 * 1024);
  while (true) {
    const zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
    if (got < 0) return readerError("read", storedName, zip_file_get_error(entry));
    if (got == 0) return {};
    TRY(file.write(std::string_view(buffer.data(), static_cast<std::size_t>(got))));
  }
}

struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// The directory part of a cleaned relative name; "." for a top-level one.
std::string parentOf(const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string::npos ? "." : relative.substr(0, slash);
}

Status extractFile(zip_t* archive, zip_uint64_t index, std::string_view storedName, const std::string& relative,
                   DirectoryTree& directories) {
  TRY(directories.make(parentOf(relative)));
  const std::string target = directories.root() + "/" + relative;
  Entry entry(zip_fopen_index(archive, index, 0));
  if (!entry) return readerError("open", storedName, zip_get_error(archive));
  // Truncating keeps the inode, so an existing file keeps its mode.
  TRY_ASSIGN(FileWriter file, FileWriter::create(target, kFileMode));
  return copyEntry(entry.get(), file, storedName);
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
  DirectoryTree directories(destDir, kDirMode);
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
      TRY(directories.make(relative));
      continue;
    }
    TRY(extractFile(archive.get(), index, storedName, relative, directories));
  }
  return {};
}

}  // namespace orvane
