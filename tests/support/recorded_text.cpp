#include "recorded_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "settings.h"
#include "temp_dir.h"

namespace orvane::testing {
namespace {

template <typename Table>
void addTable(std::vector<std::pair<std::string, std::string>>& names, std::string_view table, const Table& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i].empty()) continue;
    names.emplace_back(std::string(values[i]), "<" + std::string(table) + "[" + std::to_string(i) + "]>");
  }
}

}  // namespace

std::string withSettingNames(std::string text, const std::string& home) {
  std::vector<std::pair<std::string, std::string>> names;
  if (!home.empty()) names.emplace_back(home, "<home>");
  addTable(names, "apiCheckURLs", apiCheckURLs);
  addTable(names, "pipMirrors", pipMirrors);
  addTable(names, "homebrewPrefixes", homebrewPrefixes);
  addTable(names, "homebrewBottleDomains", homebrewBottleDomains);
  addTable(names, "homebrewAPIDomains", homebrewAPIDomains);
  addTable(names, "homebrewBrewGitRemotes", homebrewBrewGitRemotes);
  for (const auto& [value, name] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {homebrewInstallScriptURL, "homebrewInstallScriptURL"},
           {homebrewInstallScriptFallbackURL, "homebrewInstallScriptFallbackURL"},
           {homebrewOfficialBrewGitRemote, "homebrewOfficialBrewGitRemote"},
           {homebrewOfficialBottleDomain, "homebrewOfficialBottleDomain"},
           {homebrewOfficialAPIDomain, "homebrewOfficialAPIDomain"},
       }) {
    names.emplace_back(std::string(value), "<" + std::string(name) + ">");
  }
  std::stable_sort(names.begin(), names.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  // One pass over the text: at each place the longest value that stands
  // there is named, and the text after a name is read on from its end.
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const auto found = std::find_if(names.begin(), names.end(), [&](const auto& entry) {
      return std::string_view(text).substr(at).starts_with(entry.first);
    });
    if (found == names.end()) {
      out += text[at++];
      continue;
    }
    out += found->second;
    at += found->first.size();
  }
  return out;
}

void expectSameAsRecord(const std::string& record, const std::string& written, const std::string& text,
                        const std::string& home) {
  const std::string got = withSettingNames(text, home);
  if (got == readTestFile(record)) return;
  writeTestFile(written, got);
  ADD_FAILURE() << "differs from its record " << record << "\nwhat it is now: " << written;
}

}  // namespace orvane::testing
