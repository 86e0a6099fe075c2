#pragma once

#include <optional>
#include <string>
#include <string_view>

// Which macOS the machine runs, and whether the wizard can set up the
// toolchain on it.
namespace orvane {

// The version that `sw_vers -productVersion` prints ("14.5", "13.6.1"),
// without surrounding white space. sw_vers is found along PATH and given
// 10 seconds; SYSTEM_VERSION_COMPAT is left out of its environment, since
// with it macOS 11 and later call themselves 10.16. None when sw_vers cannot
// be started, fails, takes too long or prints no version.
std::optional<std::string> readMacOSVersion();

// True when `version` is older than `minimum`, both compared number by
// number ("13.6" < "14.0" < "14.0.1"; a missing number counts as 0). False
// when either is not one to three dot-separated numbers.
bool macOSOlderThan(std::string_view version, std::string_view minimum);

}  // namespace orvane
