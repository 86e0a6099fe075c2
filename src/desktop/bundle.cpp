#include "desktop/bundle.h"

#include <algorithm>
#include <chrono>

#include "desktop/app_icon.h"
#include "desktop/configwriter.h"
#include "desktop/plist_text.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/replace_dir.h"
#include "platform/user_environment.h"
#include "settings.h"
#include "text/quote.h"

namespace orvane {
namespace {

constexpr auto kLsregisterTimeout = std::chrono::seconds(30);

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
  // The executable is a script and carries no architecture, so on Apple
  // silicon LaunchServices would start the app as x86_64, which asks for
  // Rosetta; these two keys have it started natively.
  text += "\t<key>LSArchitecturePriority</key>\n\t<array>\n\t\t<string>arm64</string>\n\t</array>\n";
  text += "\t<key>LSRequiresNativeExecution</key>\n\t<true/>\n";
  text += "</dict>\n";
  text += "</plist>\n";
  return text;
}

// Whether `entry` is one of the hidden names a build of the bundle `hidden`
// (".<name>") uses: ".new" or ".old", alone or followed by a number.
bool isBuildName(std::string_view entry, std::string_view hidden) {
  if (!entry.starts_with(hidden)) return false;
  std::string_view rest = entry.substr(hidden.size());
  if (!rest.starts_with(".new") && !rest.starts_with(".old")) return false;
  rest.remove_prefix(4);
  return rest.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

Result<BundleLeftovers> createAppBundle(const std::string& appPath, const std::string& displayName,
                                        const std::string& bundleID, const std::string& execContent) {
  // Built beside its place under a hidden name, then put in place whole.
  // Names left by a run that ended half-way, or by an old bundle that could
  // not be removed, are cleared first; what stays is never built into.
  const std::string parent = parentPath(appPath);
  const std::string cleaned = cleanPath(appPath);
  std::string hidden = ".";
  hidden += cleaned.substr(cleaned.rfind('/') + 1);
  BundleLeftovers leftovers;
  for (const std::string& entry : entriesStartingWith(parent, hidden)) {
    if (!isBuildName(entry, hidden)) continue;
    const std::string path = joinPath({parent, entry});
    (void)removeTree(path);
    if (entryExists(path)) leftovers.paths.push_back(path);
  }
  std::sort(leftovers.paths.begin(), leftovers.paths.end());
  std::string building = joinPath({parent, hidden + ".new"});
  std::string aside = joinPath({parent, hidden + ".old"});
  if (entryExists(building) || entryExists(aside)) {
    auto fresh = makeUniqueDir(parent, hidden + ".new", 0755);
    if (!fresh.ok()) return withContext("创建目录 " + parent + " 失败: ", fresh.error());
    building = *fresh;
    aside = joinPath({parent, hidden + ".old" + building.substr(building.rfind(".new") + 4)});
  }

  const std::string& execName = displayName;
  const std::string contentsDir = joinPath({building, "Contents"});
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

  auto old = replaceDirectory(building, appPath, aside);
  if (!old.ok()) return withContext("放置 " + appPath + " 失败: ", old.error());
  if (!old->empty()) leftovers.paths.push_back(*old);

  // A fresh time on the bundle folder makes Finder and LaunchServices read
  // the icon and the keys again; without it they may keep an old copy's.
  (void)touchNow(appPath);
  if (fileExists(std::string(kLsregisterPath))) {
    (void)runCommandWithin(Command{.program = std::string(kLsregisterPath), .args = {"-f", appPath}},
                           kLsregisterTimeout);
  }
  return leftovers;
}

Result<BundleLeftovers> createDesktopLauncher() {
  TRY_ASSIGN(const std::string home, homeDir());
  const std::string appPath = joinPath({home, "Desktop", "Orvane.app"});
  // Quoted for bash: for ordinary paths this is the path between double
  // quotes; a path holding `"`, `$` or a backtick still names the script.
  const std::string trampoline = "#!/bin/bash\nopen -a Terminal " + quoteShell(launchScriptPath()) + "\n";
  return createAppBundle(appPath, "Orvane", std::string(launcherBundleID), trampoline);
}

}  // namespace orvane
