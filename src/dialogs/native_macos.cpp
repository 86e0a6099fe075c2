#include <mach-o/dyld.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/dialogs.h"

namespace orvane {
namespace {

// The wizard's icon in the app bundle it runs from: the executable is
// Contents/MacOS/<name>, the icon Contents/Resources/AppIcon.icns. Empty when
// the executable's path is unknown; a missing file leaves the alerts with
// osascript's own icon.
std::string bundledAppIcon() {
  uint32_t size = 0;
  (void)_NSGetExecutablePath(nullptr, &size);
  std::vector<char> buffer(size + 1, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
  std::string executable(buffer.data());
  char resolved[PATH_MAX];
  if (realpath(executable.c_str(), resolved) != nullptr) executable = resolved;
  const auto slash = executable.rfind('/');
  if (slash == std::string::npos) return {};
  return executable.substr(0, slash) + "/../Resources/AppIcon.icns";
}

}  // namespace

std::unique_ptr<Dialogs> nativeDialogs() { return osascriptDialogs("osascript", bundledAppIcon()); }

}  // namespace orvane
