#pragma once

#include <string>

#include "error.h"

// Putting a directory built beside its place into that place whole.
namespace orvane {

// Moves the directory `built` to `target` (both in one folder), replacing
// whatever `target` was; the old one is then removed with all it held, as
// far as it can be. Returns the name under which what is left of the old one
// stays (`built` or `aside`) when it could not be removed whole (a locked
// file in it, or one of another user), else the empty text. Where
// the file system can swap two names in one step (Linux's RENAME_EXCHANGE,
// macOS's RENAME_SWAP) there is always either the old or the new one at
// `target`. Elsewhere the old one is first renamed to `aside`: a crash at
// that moment leaves neither at `target` but both under their names, and
// the caller clears them up the next time (removeTree, files.h). An
// interruption of the wizard (interrupt.h) waits for the renames, so it
// never leaves `target` missing; it need not wait for the removal. On
// failure the old one is back at `target` when it can be, and the error
// names the step: "rename <from> to <to>: <reason>".
Result<std::string> replaceDirectory(const std::string& built, const std::string& target, const std::string& aside);

}  // namespace orvane
