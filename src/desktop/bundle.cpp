#include "desktop/bundle.h"

#include "desktop/configwriter.h"
#include "desktop/plist_text.h"
#include "platform/assets.h"
#include "platform/files.h"
#include "platform/quote.h"
#include "settings.h"

namespace orvane {
namespace {

std::string infoPlist(const std::string& displayName, const std::string& bundleID, const std::string& execName) {
  auto pair = [](std::string_view key, const std::string& value) {
    return "\t<key>" + std::string(key) + "</key>\n\t<string>" + value + "</string>\n";
  };
  std::string text(kPlistPrologue);
  text += "<dict>\n";
  text += pair("CFBundleName", xmlEscape(displayName));
  text += pair("CFBundleDisplayName", xmlEscape(displayName));
  text += pair("CFBundleIdentifier", xmlEscape(bundleID));
  text += pair("CFBundleExecutable", xmlEscape(execName));
  text += pair("CFBundleIconFile", "AppIcon");
  text += pair("CFBundlePackageType", "APPL");
  text += pair("CFBundleShortVersionString", "1.0.0");
  text += pair("LSMinimumSystemVersion", "11.0");
  text += "\t<key>NSHighResolutionCapable</key>\n\t<true/>\n";
  text += "</dict>\n";
  text += "</plist>\n";
  return text;
}

}  // namespace

Status createAppBundle(const std::string& appPath, const std::string& displayName, const std::string& bundleID,
                       const std::string& execContent) {
  const std::string& execName = displayName;
  const std::string contentsDir = joinPath({appPath, "Contents"});
  const std::string macosDir = joinPath({contentsDir, "MacOS"});
  const std::string resourcesDir = joinPath({contentsDir, "Resources"});

  for (const std::string& dir : {macosDir, resourcesDir}) {
    if (Status s = makeDirs(dir, 0755); !s.ok()) return withContext("创建目录 " + dir + " 失败: ", s.error());
  }

  const std::string plist = infoPlist(displayName, bundleID, execName);
  if (Status s = replaceFile(joinPath({contentsDir, "Info.plist"}), plist, 0644); !s.ok()) {
    return wrapError("写入 Info.plist 失败: %w", s.error());
  }

  auto icon = assets::iconICNS();
  std::string_view iconBytes(reinterpret_cast<const char*>(icon.data()), icon.size());
  if (Status s = replaceFile(joinPath({resourcesDir, "AppIcon.icns"}), iconBytes, 0644); !s.ok()) {
    return wrapError("写入图标失败: %w", s.error());
  }

  if (Status s = replaceFile(joinPath({macosDir, execName}), execContent, 0755); !s.ok()) {
    return wrapError("写入可执行文件失败: %w", s.error());
  }
  return {};
}

Status createDesktopLauncher() {
  auto home = homeDir();
  if (!home.ok()) return home.error();
  const std::string appPath = joinPath({*home, "Desktop", "Orvane.app"});
  // Quoted for bash: for ordinary paths this is the path between double
  // quotes; a path holding `"`, `$` or a backtick still names the script.
  const std::string trampoline = "#!/bin/bash\nopen -a Terminal " + quoteShell(launchScriptPath()) + "\n";
  return createAppBundle(appPath, "Orvane", std::string(launcherBundleID), trampoline);
}

}  // namespace orvane
