#include "wizard/macos_check.h"

#include <string>

#include "provision/macos_version.h"
#include "settings.h"
#include "wizard/driver.h"

namespace orvane {

Status checkMacOSVersionStep(Dialogs& dialogs) {
  const auto version = readMacOSVersion();
  if (!version || !macOSOlderThan(*version, minMacOSVersion)) return {};
  const std::string text = "当前系统是 macOS " + *version + "，而 Orvane 需要 macOS " + std::string(minMacOSVersion) +
                           " 或更高版本（Homebrew 及 Python、Node.js 不再支持更早的系统）。\n\n"
                           "请先通过系统的「软件更新」升级 macOS，然后重新运行本程序。本次没有安装或更改任何内容。";
  dialogs.error(text, DialogOptions{.title = std::string(kWizardTitle), .icon = Icon::error});
  return Error(text);
}

}  // namespace orvane
