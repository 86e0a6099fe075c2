#pragma once

#include <string>
#include <vector>

#include "error.h"

// The agent's home, its configuration file and its launch script.
namespace orvane {

// The agent home: HOME joined with ".orvane". The only place that path is
// formed. Reports no failure: with HOME unset or empty the result is the
// relative path ".orvane", which resolves against the working directory.
std::string orvaneHome();

// config.yaml in the agent home.
std::string configPath();

// config.yaml.bak in the agent home: the configuration that the last
// writeConfig replaced.
std::string configBackupPath();

// start-orvane.sh in the agent home, the script both launchers run.
std::string launchScriptPath();

// Writes the agent's whole configuration file, config.yaml in the agent home,
// from its fixed template, replacing any earlier file; nothing of an earlier
// file survives in it. The agent home is created first (mode 0755) when missing.
// `models` are listed in their order; when empty, `primaryModel` alone is
// listed. The base URL is written without trailing slashes and followed by
// "/v1"; one that acceptedBaseURL (modelservice/base_url.h) refuses is
// replaced by CFG.APIBaseURLDefault. An earlier config.yaml whose bytes
// differ is first kept whole as config.yaml.bak (0600), replacing an earlier
// backup. Each file is 0600 from the moment it exists: it is written to a
// new file beside it and renamed into place, so a failure leaves the earlier
// files as they were. A config.yaml that is a symbolic link stays one: the
// file it finally points to (linkTarget) is replaced in its own folder, and
// the backup is that file's name with ".bak", beside it; a chain of links
// that is not all the user's own, or that ends anywhere but at a regular
// file of the user, is refused and nothing is written. What an interrupted
// earlier write left beside either file is removed. Errors: "创建 <dir> 失败:
// <cause>" when the home cannot be created; linkTarget's refusal; the file
// system's own error when the earlier file cannot be read or a file cannot
// be written (then config.yaml is left as it was).
Status writeConfig(const std::string& baseURL, const std::string& apiKey, const std::vector<std::string>& models,
                   const std::string& primaryModel);

}  // namespace orvane
