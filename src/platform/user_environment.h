#pragma once

#include <optional>
#include <string>

#include "error.h"

// The user's environment as the wizard was started with it: the home
// folder, the temporary folder, the login shell and zsh's start-up folder.
// The one place that reads HOME, TMPDIR, SHELL and ZDOTDIR; every call reads
// the variable afresh.
namespace orvane {

// The user's home directory, the value of HOME; an error when HOME is unset
// or empty.
Result<std::string> homeDir();

// The system's temporary directory: TMPDIR, or /tmp when that is empty.
std::string tempDir();

// Settles TMPDIR for the rest of the process, and for the programs it
// starts, as an absolute path: a relative TMPDIR is taken against the
// working directory (a step script run elsewhere would otherwise write its
// marker where the wizard never looks), and one that is unset, empty, or no
// directory the user may write in gives way to /tmp. Returns the value set.
// Call once at start, before any thread reads the environment.
std::string useAbsoluteTempDir();

// The user's login shell, the value of SHELL as it stands ("/bin/zsh"); the
// empty text when SHELL is unset.
std::string loginShell();

// The folder zsh reads its start-up files from when ZDOTDIR names one; none
// when ZDOTDIR is unset or empty (zsh then reads them from the home).
std::optional<std::string> zshStartupDir();

}  // namespace orvane
