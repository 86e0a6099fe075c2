#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

// The native dialog facility: six kinds of dialog, each opened by one call
// that takes the dialog's text and its options. Every kind but the progress
// dialog is modal: the call returns when the user has answered.
//
// Texts, labels and list items are shown exactly as given: they never become
// markup, options or script source of the program that draws the dialog.
namespace orvane {

enum class Icon { none, error, warning, info, question };

// The error of a modal dialog that the user cancelled or dismissed.
inline constexpr std::string_view kDialogCancelledMessage = "对话框已取消";

struct DialogOptions {
  std::string title = {};
  // Button labels; empty means the facility's own wording.
  std::string okLabel = {};
  std::string cancelLabel = {};
  Icon icon = Icon::none;
  // Progress dialogs only: 0 keeps the default maximum (100); the bar never
  // advances, so it is drawn as an indeterminate one.
  int maxValue = 0;
  bool noCancel = false;
};

// An open progress dialog.
class ProgressDialog {
 public:
  virtual ~ProgressDialog() = default;
  // Replaces the line of text under the title. Failures are ignored.
  virtual void setText(std::string_view text) = 0;
  // Closes the dialog; further calls do nothing.
  virtual void close() = 0;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Two buttons. Success on OK; an error on cancel, dismissal, or when the
  // dialog cannot be shown.
  virtual Status question(std::string_view text, const DialogOptions& options) = 0;

  // One button; returns when dismissed.
  virtual void information(std::string_view text, const DialogOptions& options) = 0;

  // One button, always the error icon; returns when dismissed.
  virtual void error(std::string_view text, const DialogOptions& options) = 0;

  // One line of hidden input, starting empty. The text on OK; an error on
  // cancel or dismissal.
  virtual Result<std::string> entry(std::string_view text, const DialogOptions& options) = 0;

  // Single choice among `items` (never empty), none chosen in advance (the
  // osascript facility selects the first, which OK at once returns). The
  // chosen item on OK, the empty text on OK without a choice, an error on
  // cancel or dismissal.
  virtual Result<std::string> list(std::string_view text, const std::vector<std::string>& items,
                                   const DialogOptions& options) = 0;

  // Opens a progress dialog and returns at once with its handle, or with an
  // error when it cannot be shown.
  virtual Result<std::unique_ptr<ProgressDialog>> progress(const DialogOptions& options) = 0;
};

// The facility of this platform: osascript on macOS (with the icon of the
// app bundle the wizard runs from), zenity elsewhere.
std::unique_ptr<Dialogs> nativeDialogs();

// The zenity facility, with `program` found along PATH ("zenity").
std::unique_ptr<Dialogs> zenityDialogs(std::string program = "zenity");

// The osascript facility, with `program` found along PATH ("osascript").
// `appIcon` is an image file that the alerts show as their icon where no
// other icon is asked for; empty for osascript's own. Its list opens with
// the first item selected (OK at once returns it). A modal dialog that fails
// for any reason but the user's cancel is reported in an error dialog that
// names the cause; when even that cannot be shown, the process ends with
// exit status 69 (see osascript.h).
std::unique_ptr<Dialogs> osascriptDialogs(std::string program = "osascript", std::string appIcon = "");

}  // namespace orvane
