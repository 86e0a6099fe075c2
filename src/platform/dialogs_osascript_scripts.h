#pragma once

#include <string_view>

// The scripts that osascript runs to draw the macOS dialogs, all in
// JavaScript for Automation with AppKit through its Objective-C bridge. Each
// is constant ASCII text: every title, message, label and list item reaches
// a script as an argument or as an encoded line of its input, never as part
// of its source. None of them tells another application anything, so no
// Automation permission is ever asked for.
namespace orvane::osascript {

// The modal dialogs, run as `osascript -l JavaScript - ARG...` with the
// script on standard input. An alert in osascript's own process, which gets
// no Dock icon but a main menu with the standard Edit menu, so that Undo,
// Cut, Copy, Paste and Select All (Command-Z, X, C, V, A) reach its text
// field. The alert floats above the windows of other applications and asks
// for keyboard focus; the OK button is the default button (Return), the
// cancel button answers Escape.
// Arguments: kind, application icon, icon, title, OK label, cancel label,
// text, then the list items.
//   kind: "question" (OK and cancel buttons), "message" (OK only), "entry"
//   (a hidden text field, starting empty) or "list" (single choice among the
//   items, none chosen in advance, a scrolling table).
//   application icon: an image file shown as the alert's icon where no
//   other icon is asked for; empty for osascript's own.
//   icon: "stop", "caution", "note" or "none".
// Prints "CANCEL" when the cancel button (or Escape) ended it. Otherwise:
// "OK" for a question or a message; for an entry "OK:" and the Unicode code
// points of the typed text in decimal, separated by commas ("OK:" alone for
// an empty text), so that the answer is plain ASCII whatever was typed; for
// a list "OK:" and the 1-based index of the chosen item, or "OK:" alone when
// OK was pressed without a choice.
extern const std::string_view kModalScript;

// Run as `osascript -l JavaScript -e SOURCE`: a window with a title, an
// indeterminate bar and a line of text, floating above the windows of other
// applications without ever taking keyboard focus from them. It reads its
// standard input as lines, each one JSON value in ASCII: first an object
// {"title": text, "closable": bool}, then one string per replacement text.
// It quits when its input ends.
extern const std::string_view kProgressScript;

}  // namespace orvane::osascript
