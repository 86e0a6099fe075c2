// The dialog facility drawn by zenity (3.x option names), one process per
// dialog. Every option is passed in --name=value form, so no text can be
// taken for an option; texts are either passed with --no-markup or escaped
// for Pango markup.
#include <algorithm>
#include <utility>

#include "dialogs/child_progress.h"
#include "dialogs/dialogs.h"
#include "platform/process.h"
#include "text/unicode.h"

namespace orvane {
namespace {

// What an underscore means where a text is shown: plain text, or the mark of
// a keyboard mnemonic (entry prompts), which a doubled one cancels.
enum class Underscores { plain, mnemonic };

std::string escapeMarkup(std::string_view s, Underscores underscores) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '_': out += underscores == Underscores::mnemonic ? "__" : "_"; break;
      default: out += c;
    }
  }
  return out;
}

const char* iconName(Icon icon) {
  switch (icon) {
    case Icon::error: return "dialog-error";
    case Icon::warning: return "dialog-warning";
    case Icon::info: return "dialog-information";
    case Icon::question: return "dialog-question";
    case Icon::none: break;
  }
  return nullptr;
}

// A list item as one line of zenity's input: control characters, which
// would split or garble the line, are shown as the Unicode control pictures.
std::string visibleLine(std::string_view item) {
  std::string out;
  for (unsigned char c : item) {
    if (c < 0x20) {
      out += "\xE2\x90";  // U+2400 + c
      out += static_cast<char>(0x80 + c);
    } else if (c == 0x7F) {
      out += "\xE2\x90\xA1";  // U+2421
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Left to itself zenity makes a progress window barely wider than its
// wrapped text, and the title bar cuts the title short. This width holds the
// title (a generous 16 pixels for a character outside ASCII, 8 for one
// inside, 160 for the title bar's icon and buttons) and is never less than
// 480 pixels, which shows the wizard's longest progress line on one line in
// GTK's default font.
int progressWidth(std::string_view title) {
  int width = 160;
  for (std::size_t pos = 0; pos < title.size();) {
    const DecodedRune d = decodeRune(title, pos);
    width += d.rune < 0x80 ? 8 : 16;
    pos += d.size;
  }
  return std::max(width, 480);
}

std::string stripFinalNewline(std::string s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// A text as the line of zenity's progress input that shows it: a "#" line,
// on one line.
std::string progressTextLine(std::string_view text) {
  std::string line = "#";
  for (char c : escapeMarkup(text, Underscores::plain)) line += (c == '\n' || c == '\r') ? ' ' : c;
  line += '\n';
  return line;
}

class ZenityDialogs final : public Dialogs {
 public:
  explicit ZenityDialogs(std::string program) : program_(std::move(program)) {}

  Status question(std::string_view text, const DialogOptions& options) override {
    return runModal(messageArgs("--question", text, options)).status();
  }

  void information(std::string_view text, const DialogOptions& options) override {
    const char* kind = options.icon == Icon::warning ? "--warning" : "--info";
    (void)runModal(messageArgs(kind, text, options));
  }

  void error(std::string_view text, const DialogOptions& options) override {
    DialogOptions o = options;
    o.icon = Icon::error;
    (void)runModal(messageArgs("--error", text, o));
  }

  Result<std::string> entry(std::string_view text, const DialogOptions& options) override {
    std::vector<std::string> args{"--entry", "--hide-text", "--text=" + escapeMarkup(text, Underscores::mnemonic)};
    addCommon(args, options);
    TRY_ASSIGN(std::string out, runModal(args));
    return stripFinalNewline(std::move(out));
  }

  Result<std::string> list(std::string_view text, const std::vector<std::string>& items,
                           const DialogOptions& options) override {
    // A hidden first column holds each item's index, so the answer names the
    // item exactly even when its text could not be shown as it stands.
    std::vector<std::string> args{"--list", "--text=" + escapeMarkup(text, Underscores::plain), "--column=#",
                                  "--column=", "--hide-column=1", "--print-column=1", "--hide-header",
                                  // Tall enough to show a dozen models at once.
                                  "--width=520", "--height=460"};
    addCommon(args, options);
    std::string input;
    for (std::size_t i = 0; i < items.size(); ++i) {
      input += std::to_string(i) + "\n" + visibleLine(items[i]) + "\n";
    }
    TRY_ASSIGN(std::string out, runModal(args, std::move(input)));
    std::string chosen = stripFinalNewline(std::move(out));
    if (chosen.empty()) return std::string();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (chosen == std::to_string(i)) return items[i];
    }
    return Error("列表返回了未知的选项");
  }

  Result<std::unique_ptr<ProgressDialog>> progress(const DialogOptions& options) override {
    std::vector<std::string> args{"--progress", "--pulsate", "--auto-close",
                                  "--text=", "--width=" + std::to_string(progressWidth(options.title))};
    if (options.noCancel) args.push_back("--no-cancel");
    addCommon(args, options);
    TRY_ASSIGN(ChildProcess child, ChildProcess::start(Command{.program = program_, .args = args}));
    return std::unique_ptr<ProgressDialog>(std::make_unique<ChildProgress>(std::move(child), progressTextLine));
  }

 private:
  std::vector<std::string> messageArgs(const char* kind, std::string_view text, const DialogOptions& options) {
    std::vector<std::string> args{kind, "--no-markup", "--text=" + std::string(text)};
    if (const char* icon = iconName(options.icon)) args.push_back(std::string("--icon-name=") + icon);
    addCommon(args, options);
    return args;
  }

  static void addCommon(std::vector<std::string>& args, const DialogOptions& options) {
    args.push_back("--title=" + options.title);
    if (!options.okLabel.empty()) args.push_back("--ok-label=" + options.okLabel);
    if (!options.cancelLabel.empty()) args.push_back("--cancel-label=" + options.cancelLabel);
  }

  // Runs one modal dialog; its standard output on OK, an error otherwise.
  Result<std::string> runModal(const std::vector<std::string>& args, std::optional<std::string> input = {}) {
    TRY_ASSIGN(CommandResult r,
               runCommand(Command{
                   .program = program_, .args = args, .capture = Capture::standardOutput, .input = std::move(input)}));
    if (r.exitStatus != 0) return Error(std::string(kDialogCancelledMessage));
    return std::move(r.output);
  }

  std::string program_;
};

}  // namespace

std::unique_ptr<Dialogs> zenityDialogs(std::string program) {
  return std::make_unique<ZenityDialogs>(std::move(program));
}

}  // namespace orvane
