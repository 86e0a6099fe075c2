// The dialog facility drawn by osascript on macOS: AppKit alerts and a
// progress window, scripted in JavaScript for Automation. One osascript
// process per dialog. The scripts are constant and given with -e; every
// text reaches them as ASCII JSON: the dialog's texts as the one argument
// after the script, a list's items and the progress window's texts on
// standard input. So the texts are read the same whatever the locale (an
// app started from Finder has no LANG), none can be taken for an option,
// and a long list never meets the system's limit on arguments.
#include "dialogs/osascript.h"

#include <cstdlib>
#include <optional>
#include <utility>

#include "dialogs/child_progress.h"
#include "dialogs/osascript_reply.h"
#include "dialogs/osascript_scripts.h"
#include "platform/process.h"

namespace orvane {
namespace {

// The facility's own button wording, as macOS words it in Simplified
// Chinese, the language of every other text the wizard shows.
constexpr std::string_view kDefaultOkLabel = "好";
constexpr std::string_view kDefaultCancelLabel = "取消";

// The last paragraph of the error dialog about a dialog that failed.
constexpr std::string_view kFailureAdvice = "请重新打开安装配置工具再试；如果仍然出现，请将本窗口截图发给技术支持。";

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

Error unexpected() { return Error(std::string(osascript::kUnexpectedMessage)); }

// One run of the modal script: its answer, and for a failure the line of
// osascript's standard error that says why.
struct ModalRun {
  Result<std::optional<std::string>> reply;
  std::string errorLine;
};

class OsascriptDialogs final : public Dialogs {
 public:
  OsascriptDialogs(std::string program, std::string appIcon, osascript::Unshowable unshowable)
      : program_(std::move(program)), appIcon_(std::move(appIcon)), unshowable_(std::move(unshowable)) {}

  Status question(std::string_view text, const DialogOptions& options) override {
    ModalRun run = runModal("question", options.icon, text, options);
    Status result = !run.reply.ok() ? Status(run.reply.error()) : run.reply->has_value() ? unexpected() : Status();
    return said(std::move(result), options, run);
  }

  void information(std::string_view text, const DialogOptions& options) override {
    ModalRun run = runModal("message", options.icon, text, options);
    (void)said(Status(run.reply.status()), options, run);
  }

  void error(std::string_view text, const DialogOptions& options) override {
    ModalRun run = runModal("message", Icon::error, text, options);
    (void)said(Status(run.reply.status()), options, run);
  }

  Result<std::string> entry(std::string_view text, const DialogOptions& options) override {
    ModalRun run = runModal("entry", Icon::none, text, options);
    Result<std::string> result = !run.reply.ok()           ? Result<std::string>(run.reply.error())
                                 : !run.reply->has_value() ? Result<std::string>(unexpected())
                                                           : osascript::decodeCodePoints(**run.reply);
    return said(std::move(result), options, run);
  }

  Result<std::string> list(std::string_view text, const std::vector<std::string>& items,
                           const DialogOptions& options) override {
    if (items.empty()) return Error("列表中没有可选的项");
    ModalRun run = runModal("list", Icon::none, text, options, &items);
    Result<std::string> result = std::string();
    if (!run.reply.ok()) {
      result = run.reply.error();
    } else if (!run.reply->has_value()) {
      result = unexpected();
    } else if (!(*run.reply)->empty()) {
      auto index = osascript::decodeChoice(**run.reply, items.size());
      result = index.ok() ? Result<std::string>(items[*index]) : Result<std::string>(index.error());
    }
    return said(std::move(result), options, run);
  }

  Result<std::unique_ptr<ProgressDialog>> progress(const DialogOptions& options) override {
    // Standard input is free for the text lines; the title travels on the
    // first of them.
    Command command{.program = program_, .args = {"-l", "JavaScript", "-e", std::string(osascript::progressScript())}};
    auto child = ChildProcess::start(command);
    if (!child.ok()) return wrapError("无法显示对话框: %w", child.error());
    ChildProcess process = std::move(child).value();
    if (!process.write(osascript::progressHeaderLine(options.title, !options.noCancel))) {
      (void)process.terminate();
      return Error("无法显示对话框: 进度窗口没有读取输入");
    }
    return std::unique_ptr<ProgressDialog>(
        std::make_unique<ChildProgress>(std::move(process), osascript::progressTextLine));
  }

 private:
  // Runs the modal script for a dialog of `kind` with `icon`, and reads its
  // answer. `items` are the rows of a list.
  ModalRun runModal(const char* kind, Icon icon, std::string_view text, const DialogOptions& options,
                    const std::vector<std::string>* items = nullptr) {
    Command command{.program = program_,
                    .args = {"-l", "JavaScript", "-e", std::string(osascript::modalScript()),
                             osascript::dialogArgument(kind, appIcon_, iconName(icon), options.title, text,
                                                       okLabel(options), cancelLabel(options))},
                    .capture = Capture::separateStreams};
    if (items != nullptr) command.input = osascript::listInput(*items);
    auto run = runCommand(command);
    if (!run.ok()) return {wrapError("无法显示对话框: %w", run.error()), ""};
    return {osascript::readReply(*run), osascript::lastErrorLine(run->errors)};
  }

  // Passes `result` on; a failure other than the user's cancel is first
  // said in an error dialog, so that the run never ends in silence.
  template <typename R>
  R said(R result, const DialogOptions& options, const ModalRun& run) {
    if (!result.ok() && result.error().message() != kDialogCancelledMessage) {
      reportFailure(options.title, result.error(), run.errorLine);
    }
    return result;
  }

  void reportFailure(const std::string& title, const Error& cause, std::string_view errorLine) {
    // Appended piece by piece: "literal" + std::string makes GCC 12 warn
    // (-Wrestrict) in release builds.
    std::string text = "对话框";
    if (!title.empty()) text.append("「").append(title).append("」");
    text.append("未能显示。\n\n").append(cause.message());
    if (!errorLine.empty()) text.append("\n").append(errorLine);
    text.append("\n\n").append(kFailureAdvice);
    ModalRun shown = runModal("message", Icon::error, text, DialogOptions{.title = title});
    if (!shown.reply.ok()) unshowable_(shown.reply.error());
  }

  std::string program_;
  std::string appIcon_;
  osascript::Unshowable unshowable_;
};

}  // namespace

namespace osascript {

std::unique_ptr<Dialogs> makeDialogs(std::string program, std::string appIcon, Unshowable unshowable) {
  return std::make_unique<OsascriptDialogs>(std::move(program), std::move(appIcon), std::move(unshowable));
}

}  // namespace osascript

std::unique_ptr<Dialogs> osascriptDialogs(std::string program, std::string appIcon) {
  return osascript::makeDialogs(std::move(program), std::move(appIcon),
                                [](const Error&) { std::exit(osascript::kUnshowableExitStatus); });
}

}  // namespace orvane
