#pragma once

#include <string>
#include <string_view>
#include <vector>

// The start-up files of the user's shell, as the tools that add lines to
// them (pipx ensurepath, Homebrew's installer) choose them. The shell is the
// one SHELL names, as they pick it when no shell started them. Reads the
// environment and files only; nothing is cached.
namespace orvane {

// The files `pipx ensurepath` writes its PATH line to for the user's shell
// (the last part of SHELL, in lower case) under `home`: for zsh .zshrc and
// .zprofile (in ZDOTDIR when set), for bash .bashrc and .bash_profile
// (.profile when only that one exists), for sh .profile, for fish
// config.fish, for xonsh .xonshrc; for any other, those of bash and sh.
std::vector<std::string> pipxStartupFiles(const std::string& home);

// The file a login shell of the user's reads at start under `home`, where
// Homebrew's installer asks for its shellenv line: for zsh .zprofile (in
// ZDOTDIR when set), for bash .bash_profile (.profile when only that one
// exists, as pipx chooses), for sh .profile; the empty text for any other
// shell.
std::string loginStartupFile(const std::string& home);

// The text of the start-up file at `path`: empty when there is none, when
// it is no regular file (it is never waited for) or cannot be read.
std::string startupFileText(const std::string& path);

// The lines of `text` that are not comments (nor blank).
std::vector<std::string> activeLines(std::string_view text);

// Whether `line` names the folder by one of `spellings` (whole, not as the
// start of a longer name) and PATH.
bool namesFolderOnPath(std::string_view line, const std::vector<std::string>& spellings);

}  // namespace orvane
