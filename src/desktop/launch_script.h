#pragma once

#include "platform/error.h"

// start-orvane.sh, the script both launchers run.
namespace orvane {

// Writes start-orvane.sh in the agent home (mode 0755), replacing any earlier
// one the same way as writeConfig. The script refreshes the base URL in
// config.yaml from the remote api.json (the locations of apiCheckURLs),
// taking only a value that acceptedBaseURL would take and rewriting only the
// first line whose key is base_url, then prints four lines of advice and
// runs `orvane dashboard`. The agent home is not created here. Error: the
// file system's own.
Status writeLaunchScript();

}  // namespace orvane
