// The dialog facility drawn by osascript on macOS: AppKit alerts and a
// progress window, scripted in JavaScript for Automation. One osascript
// process per dialog. The scripts are constant; every text reaches them as
// an argument (after "-", where osascript stops reading options) or, for the
// progress window, as an encoded input line.
#include <chrono>
#include <utility>

#include "platform/dialogs.h"
#include "platform/dialogs_osascript_reply.h"
#include "platform/dialogs_osascript_scripts.h"
#include "platform/process.h"

namespace orvane {
namespace {

// The facility's own button wording, as macOS words it in Simplified
// Chinese, the language of every other text the wizard shows.
constexpr std::string_view kDefaultOkLabel = "好";
constexpr std::string_view kDefaultCancelLabel = "取消";

// How long a progress window may take to quit after its input ends before
// it is ended with SIGTERM.
constexpr auto kProgressQuitWait = std::chrono::seconds(2);

const char* iconName(Icon icon) {
  switch (icon) {
    case Icon::error: return "stop";
    case Icon::warning: return "caution";
    case Icon::info: return "note";
    case Icon::question: return "note";
    case Icon::none: break;
  }
  return "none";
}

std::string okLabel(const DialogOptions& options) {
  return options.okLabel.empty() ? std::string(kDefaultOkLabel) : options.okLabel;
}

std::string cancelLabel(const DialogOptions& options) {
  return options.cancelLabel.empty() ? std::string(kDefaultCancelLabel) : options.cancelLabel;
}

class OsascriptProgress final : public ProgressDialog {
 public:
  explicit OsascriptProgress(ChildProcess child) : child_(std::move(child)) {}
  ~OsascriptProgress() override { close(); }

  void setText(std::string_view text) override {
    if (closed_) return;
    (void)child_.write(osascript::progressTextLine(text));
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    // The end of its input makes the window quit; one that does not is
    // ended, so that no window outlives its step.
    (void)child_.finish(kProgressQuitWait);
  }

 private:
  ChildProcess child_;
  bool closed_ = false;
};

class OsascriptDialogs final : public Dialogs {
 public:
  OsascriptDialogs(std::string program, std::string appIcon)
      : program_(std::move(program)), appIcon_(std::move(appIcon)) {}

  Status question(std::string_view text, const DialogOptions& options) override {
    auto reply = runModal("question", options.icon, text, options);
    if (!reply.ok()) return reply.error();
    if (reply->has_value()) return Error(std::string(osascript::kUnexpectedMessage));
    return {};
  }

  void information(std::string_view text, const DialogOptions& options) override {
    (void)runModal("message", options.icon, text, options);
  }

  void error(std::string_view text, const DialogOptions& options) override {
    (void)runModal("message", Icon::error, text, options);
  }

  Result<std::string> entry(std::string_view text, const DialogOptions& options) override {
    auto reply = runModal("entry", Icon::none, text, options);
    if (!reply.ok()) return reply.error();
    if (!reply->has_value()) return Error(std::string(osascript::kUnexpectedMessage));
    return osascript::decodeCodePoints(**reply);
  }

  Result<std::string> list(std::string_view text, const std::vector<std::string>& items,
                           const DialogOptions& options) override {
    if (items.empty()) return Error("列表中没有可选的项");
    auto reply = runModal("list", Icon::none, text, options, items);
    if (!reply.ok()) return reply.error();
    if (!reply->has_value()) return Error(std::string(osascript::kUnexpectedMessage));
    if ((*reply)->empty()) return std::string();
    auto index = osascript::decodeChoice(**reply, items.size());
    if (!index.ok()) return index.error();
    return items[*index];
  }

  Result<std::unique_ptr<ProgressDialog>> progress(const DialogOptions& options) override {
    // The script comes with -e, so that standard input is free for the text
    // lines; the title travels on the first of them.
    Command command{.program = program_, .args = {"-l", "JavaScript", "-e", std::string(osascript::kProgressScript)}};
    auto child = ChildProcess::start(command);
    if (!child.ok()) return wrapError("无法显示对话框: %w", child.error());
    ChildProcess process = std::move(child).value();
    if (!process.write(osascript::progressHeaderLine(options.title, !options.noCancel))) {
      (void)process.terminate();
      return Error("无法显示对话框: 进度窗口没有读取输入");
    }
    return std::unique_ptr<ProgressDialog>(std::make_unique<OsascriptProgress>(std::move(process)));
  }

 private:
  // Runs the modal dialog script, given on standard input, for a dialog of
  // `kind` with `icon`, and reads its answer.
  Result<std::optional<std::string>> runModal(const char* kind, Icon icon, std::string_view text,
                                              const DialogOptions& options,
                                              const std::vector<std::string>& items = {}) {
    std::vector<std::string> argv{"-l",
                                  "JavaScript",
                                  "-",
                                  kind,
                                  appIcon_,
                                  iconName(icon),
                                  options.title,
                                  okLabel(options),
                                  cancelLabel(options),
                                  std::string(text)};
    argv.insert(argv.end(), items.begin(), items.end());
    auto run = runCommand(Command{.program = program_,
                                  .args = std::move(argv),
                                  .capture = Capture::standardOutput,
                                  .input = std::string(osascript::kModalScript)});
    if (!run.ok()) return wrapError("无法显示对话框: %w", run.error());
    return osascript::readReply(*run);
  }

  std::string program_;
  std::string appIcon_;
};

}  // namespace

std::unique_ptr<Dialogs> osascriptDialogs(std::string program, std::string appIcon) {
  return std::make_unique<OsascriptDialogs>(std::move(program), std::move(appIcon));
}

}  // namespace orvane
