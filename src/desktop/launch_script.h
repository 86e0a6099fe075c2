#pragma once

#include "platform/error.h"

// start-orvane.sh, the script both launchers run.
namespace orvane {

// Writes start-orvane.sh in the agent home (mode 0755), replacing any earlier
// one the same way as writeConfig. When something already answers on the
// dashboard's port (http://localhost:<OrvanePort>/, asked for at most a
// second), the script says "Orvane 已在运行，正在打开浏览器…", opens that page
// with `open` and ends with status 0, starting no second agent. Otherwise
// it refreshes the base URL in
// config.yaml from the remote api.json (the locations of apiCheckURLs, in
// order), reading each document as the wizard does (with the agent's own
// Python; nothing is refreshed without it) and taking only a value that
// acceptedBaseURL would take; it rewrites only the base_url of the
// custom_providers entry named tessaroon, and nothing when there is none.
// Then it prints four lines of advice and runs `orvane dashboard`. It needs
// no more than a POSIX shell (macOS runs it with bash 3.2) and POSIX tools.
// The agent home is not created here. Error: the file system's own.
Status writeLaunchScript();

}  // namespace orvane
