#pragma once

#include <string_view>

// What installation bodies are made of, in the languages they are written
// in: each the text of a file beside this header (less its lines of notes,
// "##"), compiled in when the wizard is built; the files say what they do.
// The shell files are UTF-8: what they say in the Terminal window is
// Chinese.
namespace orvane::scripts {

// attempt_watchdog.py: runs a download attempt in a process group of its
// own and ends it when it stops making progress (the file says how it is
// run and what it answers).
std::string_view attemptWatchdog();

// download_functions.sh: the functions of every body's loop over its
// download sources (download_sources.h).
std::string_view downloadFunctionsScript();

// bound_homebrew.sh: the shell function `bound_homebrew` that each attempt
// of a Homebrew run calls: a curl configuration of the wizard's own in the
// step directory, named by HOMEBREW_CURLRC (so that Homebrew's curl reads it
// and never the user's ~/.curlrc), which gives up a connection after 10 s
// and a transfer that stays below 2 KiB/s for 10 s; HOMEBREW_CURL_RETRIES=0
// (Homebrew's download queue still tries each download twice); no
// auto-update (its Git fetch has no bound) but fresh formula metadata.
std::string_view boundHomebrewScript();

// homebrew_installer.sh: the functions that get and run Homebrew's
// installer, and make sure sudo holds the password first.
std::string_view homebrewInstallerScript();

// pip_functions.sh: the functions that bound each attempt of pip, a
// template whose slot {{attempt_watchdog}} takes attempt_watchdog.py.
std::string_view pipFunctionsTemplate();

}  // namespace orvane::scripts
