#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/process.h"

// What passes between the wizard and the osascript dialog scripts besides
// their arguments: the answers of the modal scripts and the input lines of
// the progress window (see dialogs_osascript_scripts.h for both sides).
namespace orvane::osascript {

// The message of an answer that follows none of the scripts' forms.
inline constexpr std::string_view kUnexpectedMessage = "对话框返回了无法识别的结果";

// Reads the answer of a modal dialog script from its exit status and output
// (one line; the line break osascript adds is optional). On "OK" the result
// holds no value; on "OK:" followed by a payload it holds the payload (the
// empty text for "OK:" alone). Errors: kDialogCancelledMessage for "CANCEL";
// "无法显示对话框: exit status N" (or "signal: N") for a failed run, a
// cancel that escaped the script included; kUnexpectedMessage for any other
// output. Error messages never repeat the output, which may hold what the
// user typed.
Result<std::optional<std::string>> readReply(const CommandResult& run);

// The text whose Unicode code points are listed in `payload`, in decimal and
// separated by commas ("" for the empty text). A surrogate pair is joined
// into one character. kUnexpectedMessage for anything else: an empty or
// non-decimal entry, a value past U+10FFFF, a lone surrogate.
Result<std::string> decodeCodePoints(std::string_view payload);

// The 0-based index of the item named by `payload`, a 1-based decimal index
// below or equal to `count`; kUnexpectedMessage otherwise.
Result<std::size_t> decodeChoice(std::string_view payload, std::size_t count);

// The first input line of the progress window: a JSON object with the
// window's title and whether it has a close button, in ASCII (every other
// character as a \u escape, bytes that are not UTF-8 as U+FFFD), ending
// with a line break.
std::string progressHeaderLine(std::string_view title, bool closable);

// One replacement text for the progress window: a JSON string in ASCII, as
// above, ending with a line break. Line breaks inside the text are escaped,
// so one text is always exactly one line.
std::string progressTextLine(std::string_view text);

}  // namespace orvane::osascript
