#include "wizard/dependency_steps.h"

#include <memory>
#include <optional>

#include "provision/agent_checks.h"
#include "provision/homebrew.h"
#include "provision/install.h"
#include "provision/lookup.h"
#include "provision/nodejs.h"
#include "provision/python.h"
#include "settings.h"
#include "wizard/driver.h"

namespace orvane {
namespace {

constexpr std::string_view kWatchTerminal = "已打开 Terminal 窗口安装，请查看该窗口的实时进度...";

const Error& refusal() {
  static const Error error("用户取消");
  return error;
}

// Asks whether to install; any answer but OK is the refusal.
Status askToInstall(Dialogs& dialogs, std::string_view text) {
  const DialogOptions options{
      .title = std::string(kWizardTitle), .okLabel = "安装", .cancelLabel = "取消", .icon = Icon::info};
  if (!dialogs.question(text, options).ok()) return refusal();
  return {};
}

// The progress dialog of one installation, open from construction until
// close() or the end of the step, whichever comes first. A dialog that
// cannot be shown leaves no handle, and the work goes on without it.
class StepProgress {
 public:
  StepProgress(Dialogs& dialogs, std::string_view title, std::string_view firstText) {
    auto opened = dialogs.progress(DialogOptions{.title = std::string(title), .noCancel = true});
    if (!opened.ok()) return;
    handle_ = std::move(opened).value();
    handle_->setText(firstText);
  }
  ~StepProgress() { close(); }
  StepProgress(const StepProgress&) = delete;
  StepProgress& operator=(const StepProgress&) = delete;

  // Each text replaces the dialog's text: the Homebrew step's countdown,
  // and every step's notice that an earlier window is waited for.
  ProgressSink sink() {
    return [this](std::string_view text) {
      if (handle_) handle_->setText(text);
    };
  }

  void close() {
    if (handle_) handle_->close();
    handle_.reset();
  }

 private:
  std::unique_ptr<ProgressDialog> handle_;
};

}  // namespace

Status ensureHomebrewStep(Dialogs& dialogs, TerminalRunner& terminal) {
  if (const std::string brew = findBrew(); !brew.empty()) {
    ensureHomebrewOnUsersPath(brew);
    return {};
  }
  std::string question =
      "未检测到 Homebrew（macOS 的软件包管理器，安装 Python/Node.js 需要它）。\n\n"
      "点击「安装」将打开一个 Terminal 窗口自动安装。\n"
      "过程中如果弹出系统的「安装命令行开发者工具」窗口，或要求输入开机密码，请按提示点击/输入即可。";
  // A Mac moved over from an Intel one keeps that Homebrew, which cannot
  // install for Apple silicon: say why it does not count.
  if (!intelBrew().empty()) {
    question += "\n\n在 " + std::string(homebrewPrefixes[1]) +
                " 找到的 Homebrew 是 Intel 芯片的版本，这台 Apple 芯片的 Mac 需要另装一份在 " +
                std::string(homebrewPrefixes[0]) + "；两者可以同时保留。";
  }
  TRY(askToInstall(dialogs, question));
  StepProgress progress(dialogs, "正在安装 Homebrew", "请在弹出的 Terminal 窗口中完成安装...");
  return ensureHomebrewInteractive(terminal, progress.sink());
}

Result<std::string> ensurePythonStep(Dialogs& dialogs, TerminalRunner& terminal) {
  if (std::string path = findExecutable(pinnedPythonName()); !path.empty()) return path;
  const std::string question =
      "未检测到 Python " + pythonVersionRequirement() + "。\n\n点击「安装」将通过 Homebrew 自动安装。";
  TRY(askToInstall(dialogs, question));
  StepProgress progress(dialogs, "正在安装 Python", kWatchTerminal);
  return ensureOrvanePython(terminal, progress.sink());
}

Status ensureNodeStep(Dialogs& dialogs, TerminalRunner& terminal) {
  const NodeCheck before = checkNode();
  if (before.installed) return {};
  std::string question = before.version.empty()
                             ? std::string("未检测到 Node.js（Orvane 对话界面依赖它）")
                             : "Node.js 版本过低（需要 " + nodeVersionRequirement() + "），当前版本：" + before.version;
  question += "\n\n点击「安装」将通过 Homebrew 自动安装 Node.js。";
  TRY(askToInstall(dialogs, question));
  StepProgress progress(dialogs, "正在安装 Node.js", kWatchTerminal);
  TRY(installNode(terminal, progress.sink()));
  if (!checkNode().installed) return Error("安装完成但仍未检测到符合要求的 Node.js 版本");
  return {};
}

Status ensurePipxStep(Dialogs& dialogs, TerminalRunner& terminal) {
  if (!findExecutable("pipx").empty()) {
    // An earlier run may have ended (interrupted, or out of time while the
    // installation went on) after pipx arrived but before its PATH line.
    ensurePipxPath();
    return {};
  }
  StepProgress progress(dialogs, "正在安装 pipx", "正在通过 Homebrew 安装...");
  return ensurePipx(terminal, progress.sink());
}

Status installOrvaneStep(Dialogs& dialogs, TerminalRunner& terminal, const std::string& pythonPath) {
  if (checkOrvaneInstalled() && orvaneUsesPinnedPython()) return {};
  StepProgress progress(dialogs, "正在安装 Orvane",
                        "已打开 Terminal 窗口安装，请查看该窗口的实时进度（约 2-5 分钟）...");
  return installOrvane(terminal, pythonPath, progress.sink());
}

}  // namespace orvane
