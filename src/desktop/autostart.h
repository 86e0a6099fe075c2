#pragma once

#include <string>

#include "error.h"

// The login item: a per-user launchd job that runs the launch script.
namespace orvane {

// Where the job's output goes: Library/Logs/Orvane/autostart.log in `home`.
std::string autoStartLogPath(const std::string& home);

// Writes the job file <launcherBundleID>.plist into ~/Library/LaunchAgents
// (the folder made with mode 0755 when missing; the file 0644, replaced
// whole every time) and loads it into the user's GUI domain: `launchctl
// bootout gui/<uid>/<label>` (its result ignored), then `launchctl bootstrap
// gui/<uid> <file>`, launchctl being found along PATH. A bootstrap that
// fails with 5 or 37, as it does while launchd still lets go of the job
// just booted out, is tried again, up to 10 times 1 s apart. The job runs
// the launch script through a login shell (`/bin/bash -lc`) at load and at
// every later login, both output streams to autoStartLogPath (its folder
// made with mode 0755 when missing, for launchd makes only the file); it
// names the Desktop app (AssociatedBundleIdentifiers) so that the Login
// Items settings list it as that app.
// Errors: the platform's own when there is no home directory (nothing is
// written); "创建 LaunchAgents 目录失败: <cause>"; "创建日志目录失败: <cause>";
// "写入 LaunchAgent 失败: <cause>";
// "launchctl bootstrap 失败: <cause>\n<launchctl's output>" when launchctl
// cannot be started or its last bootstrap ends with a non-zero status (the
// job file then stays).
Status enableAutoStart();

}  // namespace orvane
