#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error.h"

// The double-clickable app on the Desktop.
namespace orvane {

// LaunchServices' registration tool, at its place on every Mac.
inline constexpr std::string_view kLsregisterPath =
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/Support/lsregister";

// What building a bundle could not clear away beside it: folders that hold
// an earlier bundle, or a build that ended half-way, and that could not be
// removed (a locked file in them, or one of another user). They keep their
// hidden names; the user has to remove them.
struct BundleLeftovers {
  std::vector<std::string> paths;
};

// Builds a minimal app bundle at `appPath`: Contents/MacOS and
// Contents/Resources (0755, missing parents included), Contents/Info.plist
// (0644) naming `displayName`, `bundleID` and the executable and asking for
// native arm64 execution, the app icon as Contents/Resources/AppIcon.icns
// (0644), and `execContent` as the executable Contents/MacOS/<displayName>
// (0755). The bundle is built under the hidden name .<name>.new beside
// `appPath` and then replaces whatever was at `appPath` whole
// (replaceDirectory, .<name>.old being the name aside): an earlier bundle
// goes with everything in it, and a half-built one is never at `appPath`.
// Hidden names left by an interrupted run are removed first. One that
// cannot be removed is never built into: the bundle is built under a fresh
// name (.<name>.new<N>, aside .<name>.old<N>) instead, and it is reported
// among the leftovers, as is an earlier bundle that could not be removed
// once replaced. The finished bundle folder gets a fresh modification time
// and, where kLsregisterPath exists, is registered again with `lsregister
// -f` (within 30 s; how that ends is ignored).
// Stops at the first failure, keeping what was made before it and leaving
// an earlier bundle as it was: "创建目录 <dir> 失败: <cause>", "写入 Info.plist
// 失败: <cause>", "写入图标失败: <cause>", "写入可执行文件失败: <cause>" or
// "放置 <appPath> 失败: <cause>".
Result<BundleLeftovers> createAppBundle(const std::string& appPath, const std::string& displayName,
                                        const std::string& bundleID, const std::string& execContent);

// ~/Desktop/Orvane.app, whose executable asks Terminal to open the launch
// script. Without a home directory it returns the platform's error unchanged
// and writes nothing; otherwise the result of createAppBundle.
Result<BundleLeftovers> createDesktopLauncher();

}  // namespace orvane
