#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

// When a process started, so that a recorded process id can be told from a
// later process that reuses the number.
namespace orvane {

// The wall-clock time at which the process `pid` started (to within about a
// second), or none when no such process runs (it never existed, has ended,
// or has ended and not yet been reaped) or the system cannot tell. A
// process of another user counts. process_start_linux.cpp reads /proc,
// process_start_macos.cpp asks sysctl.
std::optional<std::chrono::system_clock::time_point> processStartTime(pid_t pid);

}  // namespace orvane
