#include "provision/shell_startup.h"

#include <cctype>

#include "platform/files.h"
#include "platform/user_environment.h"

namespace orvane {
namespace {

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Where zsh reads its start-up files: ZDOTDIR when set, else the home.
std::string zshDir(const std::string& home) { return zshStartupDir().value_or(home); }

// Whether bash's login files come down to .profile: it is there and
// .bash_profile is not.
bool bashProfileOnly(const std::string& home) {
  return fileExists(joinPath({home, ".profile"})) && !fileExists(joinPath({home, ".bash_profile"}));
}

// The shell's name: the last part of SHELL in lower case ("zsh", "bash"),
// or the empty text.
std::string userShell() {
  const std::string shell = loginShell();
  return lowerCase(shell.substr(shell.rfind('/') + 1));
}

}  // namespace

std::vector<std::string> pipxStartupFiles(const std::string& home) {
  const std::string shell = userShell();
  const auto at = [&](std::string_view name) { return joinPath({home, name}); };
  const auto bashFiles = [&] {
    return std::vector<std::string>{at(".bashrc"), at(bashProfileOnly(home) ? ".profile" : ".bash_profile")};
  };
  if (shell == "zsh") return {joinPath({zshDir(home), ".zshrc"}), joinPath({zshDir(home), ".zprofile"})};
  if (shell == "bash") return bashFiles();
  if (shell == "sh") return {at(".profile")};
  if (shell == "fish") return {joinPath({home, ".config", "fish", "config.fish"})};
  if (shell == "xonsh") return {at(".xonshrc")};
  std::vector<std::string> files = bashFiles();
  files.push_back(at(".profile"));
  return files;
}

bool namesFolderOnPath(std::string_view line, const std::vector<std::string>& spellings) {
  if (lowerCase(std::string(line)).find("path") == std::string::npos) return false;
  constexpr std::string_view kEdges = "\"':;=() \t{}";
  for (const std::string& spelling : spellings) {
    for (std::size_t at = line.find(spelling); at != std::string_view::npos; at = line.find(spelling, at + 1)) {
      const bool startsClean = at == 0 || kEdges.find(line[at - 1]) != std::string_view::npos;
      std::size_t end = at + spelling.size();
      if (end < line.size() && line[end] == '/') ++end;
      const bool endsClean = end == line.size() || kEdges.find(line[end]) != std::string_view::npos;
      if (startsClean && endsClean) return true;
    }
  }
  return false;
}

std::string loginStartupFile(const std::string& home) {
  const std::string shell = userShell();
  if (shell == "zsh") return joinPath({zshDir(home), ".zprofile"});
  if (shell == "bash") return joinPath({home, bashProfileOnly(home) ? ".profile" : ".bash_profile"});
  if (shell == "sh") return joinPath({home, ".profile"});
  return {};
}

std::string startupFileText(const std::string& path) {
  auto text = readRegularFile(path);
  return text.ok() && text->has_value() ? std::move(**text) : std::string();
}

std::vector<std::string> activeLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line[first] != '#') lines.emplace_back(line);
  }
  return lines;
}

}  // namespace orvane
