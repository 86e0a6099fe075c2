#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace orvane {

std::string instanceLockPath() { return joinPath({tempDir(), "orvane-setup.lock"}); }

Result<bool> holdInstanceLock(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return systemError("open " + path, errno);
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return true;  // the descriptor stays open until the process ends
  const int err = errno;
  close(fd);
  if (err == EWOULDBLOCK) return false;
  return systemError("flock " + path, err);
}

}  // namespace orvane
