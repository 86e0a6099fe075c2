// start-orvane.sh: refreshes the base URL in config.yaml from the remote
// api.json, then starts the agent in the foreground. The script is the
// template launch_script.sh with the wizard's values in its slots; the
// programs it hands to Python, sed and awk are files of their own beside
// it (launch_script_files.h).
#include "desktop/launch_script.h"

#include <string>

#include "desktop/configwriter.h"
#include "desktop/launch_script_files.h"
#include "platform/files.h"
#include "settings.h"
#include "text/script_template.h"

namespace orvane {
namespace {

// The awk program as the script holds it between its quotes: on lines of
// its own, each indented by four spaces.
std::string indentedProgram(std::string_view program) {
  std::string text;
  while (!program.empty()) {
    const std::size_t end = program.find('\n');
    text += "\n    ";
    text += program.substr(0, end);
    program.remove_prefix(end == std::string_view::npos ? program.size() : end + 1);
  }
  return text;
}

Result<std::string> scriptText(const std::string& cfgPath) {
  static_assert(homebrewPrefixes.size() == 2 && apiCheckURLs.size() == 2, "launch_script.sh names two of each");
  const std::string dashboardURL = "http://localhost:" + std::to_string(CFG.OrvanePort);
  const std::string providerLine = indentedProgram(scripts::providerBaseURLLine());
  return fillScriptTemplate(scripts::launchScriptTemplate(),
                            {
                                {"preferred_prefix", homebrewPrefixes[0], SlotQuoting::inDoubleQuotes},
                                {"other_prefix", homebrewPrefixes[1], SlotQuoting::inDoubleQuotes},
                                {"config_path", cfgPath, SlotQuoting::word},
                                {"dashboard_url", dashboardURL, SlotQuoting::inDoubleQuotes},
                                {"api_base_reader", scripts::apiBaseReader(), SlotQuoting::program},
                                {"api_base_rule", scripts::apiBaseURLRule(), SlotQuoting::expressions},
                                {"first_api_check_url", apiCheckURLs[0], SlotQuoting::inDoubleQuotes},
                                {"second_api_check_url", apiCheckURLs[1], SlotQuoting::inDoubleQuotes},
                                {"provider_base_url_line", providerLine, SlotQuoting::program},
                            });
}

}  // namespace

Status writeLaunchScript() {
  TRY_ASSIGN(const std::string text, scriptText(configPath()));
  return replaceFile(launchScriptPath(), text, 0755);
}

}  // namespace orvane
