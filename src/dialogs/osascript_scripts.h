#pragma once

#include <string_view>

// The scripts that osascript runs to draw the macOS dialogs, in JavaScript
// for Automation with AppKit through its Objective-C bridge. Each is the
// ASCII text of a .js file beside this header (osascript_modal.js,
// osascript_progress.js), compiled in when the wizard is built; the
// files say how they are run and what they answer. Every title, message,
// label and list item reaches a script as data (an argument or its input,
// ASCII JSON), never as part of its source. None of them tells another
// application anything, so no Automation permission is ever asked for.
namespace orvane::osascript {

// The modal dialogs: question, message, entry and list.
std::string_view modalScript();

// The progress window.
std::string_view progressScript();

}  // namespace orvane::osascript
