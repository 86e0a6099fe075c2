#include <sys/proc.h>
#include <sys/sysctl.h>

#include "platform/process_start.h"

namespace orvane {

std::optional<std::chrono::system_clock::time_point> processStartTime(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  int name[] = {CTL_KERN, KERN_PROC, KERN_PROC_PID, pid};
  struct kinfo_proc info {};
  size_t size = sizeof(info);
  // For a process id that is not in use the call succeeds and fills nothing.
  if (sysctl(name, 4, &info, &size, nullptr, 0) != 0 || size < sizeof(info)) return std::nullopt;
  if (info.kp_proc.p_pid != pid || info.kp_proc.p_stat == SZOMB) return std::nullopt;
  const struct timeval& started = info.kp_proc.p_starttime;
  return std::chrono::system_clock::time_point(std::chrono::seconds(started.tv_sec) +
                                               std::chrono::microseconds(started.tv_usec));
}

}  // namespace orvane
