#include "provision/install.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/user_environment.h"
#include "provision/agent_checks.h"
#include "provision/body_scripts.h"
#include "provision/download_sources.h"
#include "provision/homebrew.h"
#include "provision/lookup.h"
#include "provision/shell_startup.h"
#include "settings.h"
#include "text/quote.h"
#include "text/script_template.h"

namespace orvane {
namespace {

constexpr auto kPipxTimeout = std::chrono::seconds(300);
constexpr auto kOrvaneTimeout = std::chrono::seconds(600);

// What pip is told on its command line in each attempt, beside the
// settings of bound_pip (pip_functions.sh).
constexpr std::string_view kPipStallLimits = "--timeout 10 --retries 1";

// The functions of pip_functions.sh, with the watchdog that `watched`
// runs.
Result<std::string> pipFunctions() {
  return fillScriptTemplate(scripts::pipFunctionsTemplate(),
                            {{"attempt_watchdog", scripts::attemptWatchdog(), SlotQuoting::hereDocument}});
}

// The address of the agent's page in a simple index: it answers only where
// the mirror has the package.
std::string agentPage(std::string_view index) {
  std::string page(index);
  while (page.ends_with('/')) page.pop_back();
  return page + "/orvane-agent/";
}

// `pipx ensurepath` starts the user's shells to read their PATH; a startup
// file that waits for something must not hold up the wizard.
constexpr auto kEnsurepathTimeout = std::chrono::seconds(30);

// brewEnv without the per-user command folder on PATH: pipx writes the
// folder into the shell's startup files only when its own PATH lacks it,
// and brewEnv always holds it. PIPX_BIN_DIR names that folder, as for the
// agent's installation, whatever the user's environment says.
Environment ensurepathEnv() {
  const std::vector<std::string> local = extraBinDirs();
  Environment env;
  for (std::string& entry : brewEnv()) {
    if (entry.starts_with("PIPX_BIN_DIR=")) continue;
    if (entry.starts_with("PATH=")) {
      std::string_view rest = std::string_view(entry).substr(5);
      std::string kept;
      bool first = true;
      while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view element = rest.substr(0, colon);
        bool isLocal = false;
        for (const std::string& dir : local) isLocal = isLocal || (!element.empty() && cleanPath(element) == dir);
        if (!isLocal) {
          if (!first) kept += ':';
          kept += element;
          first = false;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
      }
      entry = "PATH=" + kept;
    }
    env.push_back(std::move(entry));
  }
  if (!local.empty()) env.push_back("PIPX_BIN_DIR=" + local.front());
  return env;
}

}  // namespace

bool pipxPathLinePresent() {
  auto home = homeDir();
  const std::vector<std::string> local = extraBinDirs();
  if (!home.ok() || local.empty()) return false;
  const std::vector<std::string> spellings = {local.front(), "$HOME/.local/bin", "${HOME}/.local/bin", "~/.local/bin"};
  for (const std::string& file : pipxStartupFiles(*home)) {
    const auto holdsLine = [&](const std::string& line) { return namesFolderOnPath(line, spellings); };
    if (!std::ranges::any_of(activeLines(startupFileText(file)), holdsLine)) return false;
  }
  return true;
}

std::string orvanePackageSpec() { return "orvane-agent[" + std::string(CFG.OrvaneInstallExtras) + "]"; }

Result<std::string> orvaneInstallScript(const std::string& pipx, const std::string& pythonPath) {
  const std::string pkgSpec = orvanePackageSpec();
  std::string script = "PIPX=" + quoteShell(pipx) + "\n";
  script += "PY=" + quoteShell(pythonPath) + "\n";
  // Whatever pipx Homebrew brings must keep its default layout under
  // ~/.local and the pip backend, or the environment would land where the
  // wizard never looks for it.
  script += "export PIPX_HOME=\"$HOME/.local/pipx\"\n";
  script += "export PIPX_BIN_DIR=\"$HOME/.local/bin\"\n";
  script += "export PIPX_DEFAULT_BACKEND=pip\n";
  // pipx keeps the old interpreter when --force meets an existing
  // environment, so an agent on another Python is removed first.
  script += "if [ -d \"$PIPX_HOME/venvs/orvane-agent\" ]; then \"$PIPX\" uninstall orvane-agent; fi\n";
  script += downloadFunctions();
  TRY_ASSIGN(const std::string pipLines, pipFunctions());
  script += pipLines;
  std::vector<DownloadSource> sources;
  for (std::string_view mirror : pipMirrors) {
    const std::string m = escapeDoubleQuoted(mirror);
    DownloadSource source{.label = std::string(mirror),
                          .probes = {{.url = agentPage(mirror), .rule = ProbeRule::file}},
                          .attempt = {},
                          .afterFailure = std::string(kNextSourceLine),
                          .afterFailureLast = std::string(kNextSourceLine)};
    source.attempt += "  echo \"尝试镜像安装 orvane-agent：" + m + "...\"\n";
    source.attempt += "  bound_pip " + quoteShell(mirror) + "\n";
    source.attempt += "  if logged watched \"$PIPX\" install " + quoteShell(pkgSpec) + " --python " +
                      quoteShell(pythonPath) + " --force --pip-args=\"-i " + m + " --prefer-binary " +
                      std::string(kPipStallLimits) + "\"; then echo \"orvane-agent 安装成功\"; " +
                      installedLine(mirror) + "; exit 0; fi\n";
    sources.push_back(std::move(source));
  }
  script += sourceLoop(sources);
  script += allSourcesFailedLine();
  return script;
}

void ensurePipxPath() {
  const std::string pipx = findExecutable("pipx");
  // pipx would start the user's shells only to find the line there.
  if (pipx.empty() || pipxPathLinePresent()) return;
  Command ensurepath{.program = pipx, .args = {"ensurepath"}, .environment = ensurepathEnv()};
  (void)runCommandWithin(ensurepath, kEnsurepathTimeout);
}

Status ensurePipx(TerminalRunner& runner, const ProgressSink& onNotice) {
  if (!findExecutable("pipx").empty()) return {};
  const std::string brew = findBrew();
  if (brew.empty()) return Error("未找到 brew");
  const std::string script = formulaScript(brew, {.tool = "pipx", .formula = "pipx"});
  TRY(runner.run("pipx", script, kPipxTimeout, nullptr, onNotice));
  if (findExecutable("pipx").empty()) return Error("pipx 安装未完成，请重试");
  ensurePipxPath();
  return {};
}

Status installOrvane(TerminalRunner& runner, const std::string& pythonPath, const ProgressSink& onNotice) {
  const std::string pipx = findExecutable("pipx");
  if (pipx.empty()) return Error("未找到 pipx");
  TRY_ASSIGN(const std::string script, orvaneInstallScript(pipx, pythonPath));
  TRY(runner.run("orvane-agent", script, kOrvaneTimeout, nullptr, onNotice));
  // The script ends the same way whether an index served the agent or every
  // one failed, and removed any earlier environment first: only a new
  // environment means that the installation went through.
  if (!pipxVenvPython().ok()) return Error(std::string(kOrvaneInstallIncomplete));
  return {};
}

}  // namespace orvane
