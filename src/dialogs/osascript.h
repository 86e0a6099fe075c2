#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dialogs/dialogs.h"
#include "error.h"

// The osascript dialog facility (osascriptDialogs in dialogs.h) with what it
// does as a last resort passed in, so that tests can watch it.
namespace orvane::osascript {

// A modal dialog that fails to show (anything but the user's cancel: an
// osascript that cannot start, fails or answers garbled) is reported in an
// error dialog naming the cause, with osascript's own error line. When that
// error dialog cannot be shown either, the facility calls Unshowable with
// its error; osascriptDialogs ends the process there with
// kUnshowableExitStatus, since a wizard that can show nothing cannot go on.
using Unshowable = std::function<void(const Error& cause)>;
inline constexpr int kUnshowableExitStatus = 69;  // EX_UNAVAILABLE of sysexits.h

std::unique_ptr<Dialogs> makeDialogs(std::string program, std::string appIcon, Unshowable unshowable);

}  // namespace orvane::osascript
