#include "error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/system_error.h"
#include "temp_dir.h"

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

// The kind of a failed system call, from its errno value; kept through
// every wrap. The wizard's own errors are of no kind but `other`.
TEST(SystemError, KindsOfTheErrnoValues) {
  static const struct {
    int errnum;
    ErrorKind kind;
  } cases[] = {
      {ENOENT, ErrorKind::notFound},
      {EACCES, ErrorKind::permissionDenied},
      {EPERM, ErrorKind::notPermitted},
      {EEXIST, ErrorKind::exists},
      {ENOTDIR, ErrorKind::other},
      {ENOTEMPTY, ErrorKind::other},
      {ENOSPC, ErrorKind::other},
      {EINVAL, ErrorKind::other},
      {0, ErrorKind::other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errnum);
    const Error error = systemError("open /a/b", c.errnum);
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(wrapError("写入脚本失败: %w", error).kind(), c.kind);
    EXPECT_EQ(withContext("创建 /a 失败: ", error).kind(), c.kind);
    EXPECT_EQ(wrapError("生成启动脚本失败", error).kind(), c.kind);
  }
  EXPECT_EQ(Error("用户取消").kind(), ErrorKind::other);
}

// What the platform's own calls answer carries its kind up.
TEST(SystemError, CallsOfThePlatformGiveTheirKind) {
  testing::TempDir tmp;
  auto missing = readFile(tmp / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind(), ErrorKind::notFound) << missing.error().message();
  auto notStarted = runCommand(Command{.program = tmp / "no-such-program"});
  ASSERT_FALSE(notStarted.ok());
  EXPECT_EQ(notStarted.error().kind(), ErrorKind::notFound) << notStarted.error().message();
  auto directory = readFile(tmp.path());
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error().kind(), ErrorKind::other) << directory.error().message();
}

// Each expression is evaluated once; the first failure is returned, with
// its kind, and nothing after it runs.
TEST(Try, ReturnsTheFirstFailureAndAssignsValues) {
  std::vector<std::string> ran;
  const auto step = [&](std::string name, bool ok) -> Status {
    ran.push_back(name);
    if (ok) return {};
    return Error(name + " failed", ErrorKind::permissionDenied);
  };
  const auto value = [&](std::string name, bool ok) -> Result<std::string> {
    ran.push_back(name);
    if (ok) return "value of " + name;
    return Error(name + " failed");
  };
  const auto both = [&](bool firstOk, bool secondOk) -> Result<std::string> {
    TRY(step("a", firstOk));
    TRY_ASSIGN(const std::string v, value("b", secondOk));
    std::string w;
    TRY_ASSIGN(w, value("c", true));
    return v + ", " + w;
  };

  auto all = both(true, true);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(*all, "value of b, value of c");
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));

  ran.clear();
  auto first = both(false, true);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), Error("a failed", ErrorKind::permissionDenied));
  EXPECT_EQ(ran, std::vector<std::string>{"a"});

  ran.clear();
  auto second = both(true, false);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().message(), "b failed");
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace orvane
