#include "platform/replace_dir.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/system_error.h"

namespace orvane {
namespace {

// Swaps the names `a` and `b` in one step; an errno value, 0 on success.
int exchangeNames(const std::string& a, const std::string& b) {
#if defined(__APPLE__)
  if (renamex_np(a.c_str(), b.c_str(), RENAME_SWAP) == 0) return 0;
#else
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return 0;
#endif
  return errno;
}

Error renameError(const std::string& from, const std::string& to, int errnum) {
  return systemError("rename " + from + " to " + to, errnum);
}

// Puts `built` at `target`. Returns the name the old one has now, or the
// empty text when there was none.
Result<std::string> putInPlace(const std::string& built, const std::string& target, const std::string& aside) {
  const int swapped = exchangeNames(built, target);
  if (swapped == 0) return built;
  if (swapped == ENOENT) {
    // No old one; or `built` itself is missing, which rename reports.
    if (rename(built.c_str(), target.c_str()) != 0) return renameError(built, target, errno);
    return std::string();
  }
  // A file system without the swap: the old one goes aside first.
  if (rename(target.c_str(), aside.c_str()) != 0) return renameError(target, aside, errno);
  if (rename(built.c_str(), target.c_str()) != 0) {
    const int errnum = errno;
    (void)rename(aside.c_str(), target.c_str());
    return renameError(built, target, errnum);
  }
  return aside;
}

}  // namespace

Result<std::string> replaceDirectory(const std::string& built, const std::string& target, const std::string& aside) {
  Result<std::string> old = [&] {
    // Between the two renames of the fallback nothing is at `target`.
    const auto writing = interruption::holdFileWrites();
    return putInPlace(built, target, aside);
  }();
  TRY(old);
  // Outside the guard: a large old tree would hold up an interruption, and
  // whatever is left of it is cleared up the next time.
  if (old->empty()) return std::string();
  (void)removeTree(*old);
  return entryExists(*old) ? *old : std::string();
}

}  // namespace orvane
