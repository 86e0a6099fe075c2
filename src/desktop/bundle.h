#pragma once

#include <string>

#include "platform/error.h"

// The double-clickable app on the Desktop.
namespace orvane {

// Builds a minimal app bundle at `appPath`: Contents/MacOS and
// Contents/Resources (0755, missing parents included), Contents/Info.plist
// (0644) naming `displayName`, `bundleID` and the executable, the app icon as
// Contents/Resources/AppIcon.icns (0644), and `execContent` as the executable
// Contents/MacOS/<displayName> (0755). Existing directories are reused and
// other files in the bundle are left alone; each of the three files is
// replaced whole (written beside it, then renamed). Stops at the first
// failure, keeping what was made before it: "创建目录 <dir> 失败: <cause>",
// "写入 Info.plist 失败: <cause>", "写入图标失败: <cause>" or
// "写入可执行文件失败: <cause>".
Status createAppBundle(const std::string& appPath, const std::string& displayName, const std::string& bundleID,
                       const std::string& execContent);

// ~/Desktop/Orvane.app, whose executable asks Terminal to open the launch
// script. Without a home directory it returns the platform's error unchanged
// and writes nothing; otherwise the result of createAppBundle.
Status createDesktopLauncher();

}  // namespace orvane
