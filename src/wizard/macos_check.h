#pragma once

#include "dialogs/dialogs.h"
#include "error.h"

namespace orvane {

// Makes sure the Mac runs at least the oldest macOS the wizard accepts
// (minMacOSVersion). When readMacOSVersion gives an older version, shows one
// error dialog (wizard title, error icon) naming both versions and asking
// the user to upgrade macOS first, and returns an error carrying that text;
// the run then ends with nothing installed or written. When the version is
// new enough or cannot be read, succeeds without a dialog.
Status checkMacOSVersionStep(Dialogs& dialogs);

}  // namespace orvane
