#include "platform/system_error.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace orvane {
namespace {

// A short cause in the user's words for the failures that users meet, shown
// before the system's own text.
std::string_view errnoCause(int errnum) {
  switch (errnum) {
    case EACCES:
    case EPERM: return "没有权限";
    case ENOSPC: return "磁盘已满";
    case EDQUOT: return "磁盘配额已用完";
    case EROFS: return "磁盘是只读的";
    case EIO: return "磁盘读写出错";
    case EISDIR: return "此处是一个文件夹";
    case ENOTDIR: return "路径中有一项不是文件夹";
    case ENOENT: return "文件或文件夹不存在";
    case EEXIST: return "已有同名的文件";
    case ENOTEMPTY: return "文件夹不是空的";
    case ELOOP: return "符号链接太多或绕成了圈";
    case ENAMETOOLONG: return "文件名太长";
    case EMFILE:
    case ENFILE: return "打开的文件太多";
    case EBUSY:
    case ETXTBSY: return "文件正在被使用";
    case EXDEV: return "不能跨磁盘移动";
    case ENOMEM: return "内存不足";
    case ENOEXEC: return "不是可以运行的程序";
    default: return {};
  }
}

}  // namespace

ErrorKind errorKindOf(int errnum) {
  switch (errnum) {
    case ENOENT: return ErrorKind::notFound;
    case EACCES: return ErrorKind::permissionDenied;
    case EPERM: return ErrorKind::notPermitted;
    case EEXIST: return ErrorKind::exists;
    default: return ErrorKind::other;
  }
}

Error systemError(std::string_view what, int errnum) {
  std::string text(what);
  text += ": ";
  if (const std::string_view cause = errnoCause(errnum); !cause.empty()) {
    text += cause;
    text += "（";
    text += std::strerror(errnum);
    text += "）";
  } else {
    text += std::strerror(errnum);
  }
  return Error(std::move(text), errorKindOf(errnum));
}

}  // namespace orvane
