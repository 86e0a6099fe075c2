#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

// Where the wizard's tools are: the Homebrew prefixes first, then the user's
// command folder, then the wizard's own PATH. Nothing is cached; every call
// looks at the file system and the environment anew.
namespace orvane {

// The per-user command folders: ~/.local/bin as an absolute path, or none
// when the home directory cannot be determined. Existence is not tested.
std::vector<std::string> extraBinDirs();

// The path of the command `name`, or the empty text when it is not found.
// <prefix>/bin/<name> for each Homebrew prefix and <folder>/<name> for each
// extra folder count when fileExists holds (no execute test); then PATH is
// searched with an execute test, and a hit through a relative PATH element
// gives the empty text.
std::string findExecutable(std::string_view name);

// The brew the wizard installs with. On Apple silicon (onAppleSilicon) only
// <first prefix>/bin/brew counts, the native Homebrew: one in the second
// prefix is an Intel Homebrew (a Mac migrated from an Intel one), which
// refuses every installation there, and one elsewhere is no Homebrew the
// wizard knows. Off Apple silicon findExecutable("brew"). Other tools are
// looked up with findExecutable wherever they are.
std::string findBrew();

// On Apple silicon, the brew of an Intel Homebrew, <second prefix>/bin/brew,
// when it is there: findBrew passes it over. The empty text otherwise, and
// always off Apple silicon.
std::string intelBrew();

// The environment for child processes that must see Homebrew and the user's
// command folder: the wizard's own environment with a PATH that begins with
// the existing Homebrew bin folders (each followed by its sbin) and the
// extra folders, followed by the old PATH.
Environment brewEnv();

}  // namespace orvane
