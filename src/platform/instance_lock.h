#pragma once

#include <string>

#include "error.h"

// One wizard at a time.
namespace orvane {

// The lock file of the running wizard: orvane-setup.lock in the temporary
// directory.
std::string instanceLockPath();

// Takes an exclusive flock on `path` (created 0600 when missing, never
// through a symbolic link) without waiting, and keeps it for the rest of
// the process: the descriptor is never closed and is not inherited by
// child processes, so the kernel releases the lock on any exit, a crash
// included. True when taken; false when another process holds it; an error
// when the file cannot be opened or locked.
Result<bool> holdInstanceLock(const std::string& path);

}  // namespace orvane
