#pragma once

#include <string_view>

// Programs of other languages that installation bodies write into their
// step directory and run, each the ASCII text of a file beside this header,
// compiled in when the wizard is built.
namespace orvane::scripts {

// attempt_watchdog.py: runs a download attempt in a process group of its
// own and ends it when it stops making progress (the file says how it is
// run and what it answers).
std::string_view attemptWatchdog();

}  // namespace orvane::scripts
