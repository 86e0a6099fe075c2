#pragma once

#include <string>

#include "platform/process.h"

namespace orvane::testing {

// The wizard's environment with the locale set to `name` alone: every LC_*,
// LANG and LOCPATH entry dropped, then LC_ALL=<name> and, for a locale built
// into a folder of its own, LOCPATH=<locpath>.
inline Environment localeEnvironment(const std::string& name, const std::string& locpath) {
  Environment env;
  for (const std::string& entry : currentEnvironment()) {
    if (!entry.starts_with("LC_") && !entry.starts_with("LANG=") && !entry.starts_with("LOCPATH=")) {
      env.push_back(entry);
    }
  }
  env.push_back("LC_ALL=" + name);
  if (!locpath.empty()) env.push_back("LOCPATH=" + locpath);
  return env;
}

}  // namespace orvane::testing
