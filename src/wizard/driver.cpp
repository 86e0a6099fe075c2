#include "wizard/driver.h"

#include "text/quote.h"

namespace orvane {
namespace {

constexpr std::string_view kWelcomeText =
    "本程序将自动完成 Orvane 的安装与配置：\n\n"
    "  • 自动检测/安装 Homebrew、Python、Node.js\n"
    "  • 自动安装 Orvane 并配置全球主流模型\n\n"
    "准备好后点击「开始配置」。";

constexpr std::string_view kLoginItemText = "是否要在开机时自动启动 Orvane？\n（可以随时在系统设置的登录项里关闭）";

constexpr std::string_view kFinalText =
    "✓  Orvane 已安装并配置完成！\n\n"
    "双击桌面上的「Orvane」图标即可启动。\n\n"
    "首次启动约需 10-20 秒，请耐心等待浏览器自动打开。";

// After the final text when the login item was loaded: launchd has started
// the agent already, and it opens the browser itself.
constexpr std::string_view kStartedAtLoginText =
    "\n\n已设置开机自启：Orvane 正在后台启动，浏览器稍后会自动打开，不必再双击图标。";

// The Desktop launcher's error, followed by what to do when the Desktop
// folder refused the wizard: macOS's privacy protection refuses it
// (notPermitted) when the user did not allow the wizard to use the Desktop
// folder, the folder's own permissions deny it (permissionDenied).
Error withDesktopHint(const Error& err) {
  constexpr std::string_view kDone = "配置已经写好，重新运行会完成剩下的步骤。";
  std::string hint;
  if (err.kind() == ErrorKind::notPermitted) {
    hint =
        "没有权限写入「桌面」文件夹。请打开「系统设置 › 隐私与安全性 › 文件与文件夹」，"
        "在「Orvane Setup」下打开「桌面文件夹」，然后重新运行本程序。";
  } else if (err.kind() == ErrorKind::permissionDenied) {
    hint =
        "没有权限写入「桌面」文件夹。请在访达中检查「桌面」文件夹的权限（显示简介 › 共享与权限），然后重新运行本程序。";
  } else {
    return err;
  }
  return Error(err.message() + "\n\n" + hint + std::string(kDone), err.kind());
}

// What to tell about earlier Desktop apps that could not be removed: the
// new one is in place, where the old ones are, and the two ways to remove
// them.
std::string leftoverBundlesText(const std::vector<std::string>& paths) {
  std::string text = "桌面上的 Orvane 已更新，但旧版本无法删除（里面有被锁定或属于其他用户的文件），仍留在：\n";
  for (const std::string& path : paths) {
    text += '\n';
    text += path;
  }
  text +=
      "\n\n它不影响使用。要删除它，请在「访达」中把它移到废纸篓（它是隐藏的，在桌面按 Command-Shift-. 可显示），"
      "或在「终端」中运行：\n\nsudo rm -rf";
  for (const std::string& path : paths) {
    text += ' ';
    text += quoteShell(path);
  }
  return text;
}

void warn(Dialogs& dialogs, std::string text) {
  dialogs.information(text, {.title = std::string(kWizardTitle), .icon = Icon::warning});
}

}  // namespace

void fatal(Dialogs& dialogs, std::string_view prefix, const Error& err) {
  std::string text(prefix);
  text += "：\n\n";
  text += err.message();
  dialogs.error(text, {.title = std::string(kWizardTitle), .icon = Icon::error});
}

void runWizard(Dialogs& dialogs, const WizardSteps& steps) {
  if (!dialogs
           .question(
               kWelcomeText,
               {.title = std::string(kWizardTitle), .okLabel = "开始配置", .cancelLabel = "取消", .icon = Icon::info})
           .ok())
    return;
  // Too old a macOS: the step has said so; nothing is installed or written.
  if (!steps.checkMacOSVersionStep(dialogs).ok()) return;

  if (Status s = steps.ensureHomebrewStep(dialogs); !s.ok()) return fatal(dialogs, "Homebrew 准备失败", s.error());
  auto python = steps.ensurePythonStep(dialogs);
  if (!python.ok()) return fatal(dialogs, "Python 准备失败", python.error());
  if (Status s = steps.ensureNodeStep(dialogs); !s.ok()) return fatal(dialogs, "Node.js 准备失败", s.error());
  if (Status s = steps.ensurePipxStep(dialogs); !s.ok()) return fatal(dialogs, "pipx 准备失败", s.error());
  if (Status s = steps.installOrvaneStep(dialogs, *python); !s.ok()) {
    return fatal(dialogs, "Orvane 安装失败", s.error());
  }

  if (Status s = steps.ensureDashboardAuthModule(); !s.ok()) return fatal(dialogs, "Orvane 组件补全失败", s.error());
  if (Status s = steps.ensureUiTuiWorkspace(); !s.ok()) {
    warn(dialogs, "部分组件补全失败（不影响继续，但对话界面可能异常）：\n\n" + s.message());
  }

  const std::string baseURL = steps.resolveBaseURLStep(dialogs);
  auto apiKey = steps.apiKeyStep(dialogs, baseURL);
  if (!apiKey.ok()) return;

  const ModelListing listing = steps.fetchModelsRaw(baseURL, *apiKey);
  if (!listing.ok()) return fatal(dialogs, "获取模型列表失败", listing.error().error);
  const std::vector<std::string> sortedModels = steps.filterAndSortModels(*listing);
  // A key was just accepted: an empty list must not end the run in silence.
  if (sortedModels.empty()) return fatal(dialogs, "获取模型列表失败", Error("未获取到可用模型列表"));
  auto primaryModel = steps.modelPickStep(dialogs, sortedModels);
  if (!primaryModel.ok()) return;

  const bool autoStart = dialogs
                             .question(kLoginItemText, {.title = std::string(kWizardTitle),
                                                        .okLabel = "开机自启",
                                                        .cancelLabel = "不用，手动启动",
                                                        .icon = Icon::question})
                             .ok();

  if (Status s = steps.writeConfig(baseURL, *apiKey, sortedModels, *primaryModel); !s.ok()) {
    return fatal(dialogs, "写入配置失败", s.error());
  }
  if (Status s = steps.writeLaunchScript(); !s.ok()) return fatal(dialogs, "生成启动脚本失败", s.error());
  auto desktop = steps.createDesktopLauncher();
  if (!desktop.ok()) return fatal(dialogs, "创建桌面图标失败", withDesktopHint(desktop.error()));
  if (!desktop->paths.empty()) warn(dialogs, leftoverBundlesText(desktop->paths));

  std::string finalText(kFinalText);
  if (autoStart) {
    if (Status s = steps.enableAutoStart(); !s.ok()) {
      warn(dialogs, "配置已完成，但开机自启注册失败：\n\n" + s.message() + "\n\n可以双击桌面的 Orvane 图标手动启动。");
    } else {
      finalText += kStartedAtLoginText;
    }
  }

  dialogs.information(finalText, {.title = std::string(kWizardTitle), .okLabel = "完成", .icon = Icon::info});
}

}  // namespace orvane
