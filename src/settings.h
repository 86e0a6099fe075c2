#pragma once

#include <string_view>

#include "orvane/build_settings.h"

// The wizard's built-in settings: fixed choices compiled into the program and
// never changed while it runs. Every subsystem reads them from here, and only
// from here; the addresses and tables come from the build's settings (CMake
// cache variables, see cmake/Settings.cmake).
namespace orvane {

struct Settings {
  std::string_view PlatformName;
  std::string_view APIBaseURLDefault;
  std::string_view PersonalCenterURL;
  int PythonMinMajor;
  int PythonMinMinor;
  int NodeMinMajor;
  int NodeMinMinor;
  int OrvanePort;
  std::string_view OrvaneInstallExtras;
};

inline constexpr Settings CFG{
    .PlatformName = "Tessaroon",
    .APIBaseURLDefault = build::apiBaseURLDefault,
    .PersonalCenterURL = build::personalCenterURL,
    .PythonMinMajor = 3,
    .PythonMinMinor = 11,
    .NodeMinMajor = 23,
    .NodeMinMinor = 0,
    .OrvanePort = 9119,
    .OrvaneInstallExtras = "messaging,cli,pty,mcp,memory,web",
};

// The Homebrew installation roots, in order of preference.
inline constexpr auto& homebrewPrefixes = build::homebrewPrefixes;

// The package indexes of the agent install, in order of trial.
inline constexpr auto& pipMirrors = build::pipMirrors;

// Read together by index: entry 0 is the official source (empty), entries 1
// and 2 the package and metadata addresses and the Homebrew/brew Git remote
// of mirror sites A and B.
inline constexpr auto& homebrewBottleDomains = build::homebrewBottleDomains;
inline constexpr auto& homebrewAPIDomains = build::homebrewAPIDomains;
inline constexpr auto& homebrewBrewGitRemotes = build::homebrewBrewGitRemotes;

// Homebrew's official installation script, and a CDN copy of it for the
// mirror attempts; both fetched over HTTPS only.
inline constexpr auto& homebrewInstallScriptURL = build::homebrewInstallScriptURL;
inline constexpr auto& homebrewInstallScriptFallbackURL = build::homebrewInstallScriptFallbackURL;

// Homebrew's own sources, which it uses when no mirror variable is set:
// the Homebrew/brew Git remote of its installer, its bottle registry and its
// formula metadata. Homebrew has them built in; the wizard only probes them.
inline constexpr auto& homebrewOfficialBrewGitRemote = build::homebrewOfficialBrewGitRemote;
inline constexpr auto& homebrewOfficialBottleDomain = build::homebrewOfficialBottleDomain;
inline constexpr auto& homebrewOfficialAPIDomain = build::homebrewOfficialAPIDomain;

// The two locations of the remote configuration document api.json, in order.
inline constexpr auto& apiCheckURLs = build::apiCheckURLs;

// The identifier shared by the Desktop app (its CFBundleIdentifier) and the
// login item (its label and the stem of its job file's name).
inline constexpr auto& launcherBundleID = build::launcherBundleID;

// The prefix with which the service's keys begin, named in the key prompt.
inline constexpr auto& apiKeyPrefix = build::apiKeyPrefix;

// The oldest macOS the wizard sets up on, as `sw_vers -productVersion`
// prints it ("14.0").
inline constexpr auto& minMacOSVersion = build::minMacOSVersion;

// Off a Mac, whether the machine counts as Apple silicon; a Mac asks its
// processor instead.
inline constexpr auto& assumeAppleSilicon = build::assumeAppleSilicon;

}  // namespace orvane
