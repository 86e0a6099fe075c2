#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/fd.h"
#include "platform/files.h"
#include "platform/system_error.h"
#include "platform/user_environment.h"

namespace orvane {

std::string instanceLockPath() { return joinPath({tempDir(), "orvane-setup.lock"}); }

Result<bool> holdInstanceLock(const std::string& path) {
  Fd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return systemError("open " + path, errno);
  int rc;
  do {
    rc = flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  const int err = errno;
  if (rc == 0) {
    // The lock lasts as long as the descriptor: it stays open until the
    // process ends.
    (void)fd.release();
    return true;
  }
  if (err == EWOULDBLOCK) return false;
  return systemError("flock " + path, err);
}

}  // namespace orvane
