#pragma once

#include <string>

#include "dialogs/dialogs.h"
#include "error.h"
#include "provision/terminal_runner.h"

// The five steps that put the agent's toolchain and the agent in place. Each
// shows nothing when its tool is present; otherwise (Homebrew, Python and
// Node.js after asking) it installs through `terminal` with a progress
// dialog open, which shows what the runner reports and is closed before the
// step returns.
namespace orvane {

Status ensureHomebrewStep(Dialogs& dialogs, TerminalRunner& terminal);
// The path of the pinned interpreter, found or just installed; otherwise the
// error that ended the step (a refusal, a failed installation, or none found
// after it).
Result<std::string> ensurePythonStep(Dialogs& dialogs, TerminalRunner& terminal);
Status ensureNodeStep(Dialogs& dialogs, TerminalRunner& terminal);
// A pipx that is present gets its PATH line too (ensurePipxPath): an
// earlier run may have ended between pipx's installation and that line.
Status ensurePipxStep(Dialogs& dialogs, TerminalRunner& terminal);
Status installOrvaneStep(Dialogs& dialogs, TerminalRunner& terminal, const std::string& pythonPath);

}  // namespace orvane
