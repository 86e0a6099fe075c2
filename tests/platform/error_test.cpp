#include "platform/error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace orvane {
namespace {

// The common causes read in the user's words first; the system's own text
// and the path stay, for whoever helps.
TEST(SystemError, CommonCausesComeFirstInChinese) {
  static const struct {
    int errnum;
    const char* expected;
  } cases[] = {
      {EACCES, "open /a/b: 没有权限（Permission denied）"},
      {EPERM, "open /a/b: 没有权限（Operation not permitted）"},
      {ENOSPC, "open /a/b: 磁盘已满（No space left on device）"},
      {EDQUOT, "open /a/b: 磁盘配额已用完（Disk quota exceeded）"},
      {EROFS, "open /a/b: 磁盘是只读的（Read-only file system）"},
      {EISDIR, "open /a/b: 此处是一个文件夹（Is a directory）"},
      {ENOTDIR, "open /a/b: 路径中有一项不是文件夹（Not a directory）"},
      {ENOENT, "open /a/b: 文件或文件夹不存在（No such file or directory）"},
      {ELOOP, "open /a/b: 符号链接太多或绕成了圈（Too many levels of symbolic links）"},
      {ENAMETOOLONG, "open /a/b: 文件名太长（File name too long）"},
      // Anything else keeps the system's text alone.
      {EINVAL, "open /a/b: Invalid argument"},
      {0, "open /a/b: Success"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(systemError("open /a/b", c.errnum).message(), c.expected);
  }
}

}  // namespace
}  // namespace orvane
