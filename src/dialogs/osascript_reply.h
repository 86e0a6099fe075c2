#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialogs.h"
#include "error.h"
#include "platform/process.h"

// What passes between the wizard and the osascript dialog scripts: the
// dialog argument and list input of the modal script, its answers and
// errors, and the input lines of the progress window (the scripts, in
// osascript_*.js, describe their side). Everything the wizard sends
// is JSON in ASCII: every other character as a \u escape, bytes that are
// not UTF-8 as U+FFFD.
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

// The two texts of an alert made of a dialog text: the bold message is its
// first paragraph, up to the first blank line (two line breaks in a row);
// the informative text under it is the rest. Line breaks at the start of
// either are left out. A text without a blank line is all message.
struct AlertTexts {
  std::string message;
  std::string informative;
  bool operator==(const AlertTexts&) const = default;
};
AlertTexts alertTexts(std::string_view text);

// The line an alert adds under its text when it did not get the keyboard
// (macOS may refuse to activate it): keys typed before a click go to the
// application in front.
inline constexpr std::string_view kClickFirstText = "请先点击本窗口，再输入或按回车。";

// The one argument of the modal script: a JSON object with the dialog's
// kind, the application icon, the icon name, the title, the alert texts of
// `text` (message, informative), the button labels and kClickFirstText.
std::string dialogArgument(std::string_view kind, std::string_view appIcon, std::string_view icon,
                           std::string_view title, std::string_view text, std::string_view okLabel,
                           std::string_view cancelLabel);

// The standard input of a list dialog: its items as one JSON array.
std::string listInput(const std::vector<std::string>& items);

// The line of osascript's standard error that says what went wrong: its
// last line that is not blank, without the line break, at most
// kErrorLineBytes bytes of it (cut at a character boundary, "…" added);
// empty when there is none.
inline constexpr std::size_t kErrorLineBytes = 300;
std::string lastErrorLine(std::string_view errors);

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
