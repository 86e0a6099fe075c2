#pragma once

#include <span>
#include <string>

#include "error.h"

namespace orvane {

// Unpacks the zip archive `data` into `destDir`, entries in central-directory
// order. Backslashes in names are separators. An entry is a directory when
// the archive records it as one (Unix file type, MS-DOS directory
// attribute, name ending in "/") or its name ends in a separator; every
// other entry, symbolic links included, becomes a regular file. Directories
// are made 0755 and new files 0644 (under the umask); existing files are
// truncated and rewritten in place and keep their mode; nothing else of the
// destination is touched. An entry whose name is absolute or climbs out of
// `destDir` with ".." is refused before anything of it is written.
//
// Stops at the first failure and leaves what was written in place. Errors:
// "读取 zip 失败: %w" for an archive that cannot be read; otherwise the file
// system's or the reader's own message, e.g. "mkdir /a/b: 路径中有一项不是文件夹（Not a directory）"
// or "read b.txt: CRC error".
Status extractZipBytes(std::span<const unsigned char> data, const std::string& destDir);

}  // namespace orvane
