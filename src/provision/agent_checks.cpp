#include "provision/agent_checks.h"

#include "platform/files.h"
#include "platform/process.h"
#include "platform/user_environment.h"
#include "provision/lookup.h"
#include "provision/python.h"
#include "text/unicode.h"

namespace orvane {

bool checkOrvaneInstalled() { return !findExecutable("orvane").empty(); }

Result<std::string> pipxVenvPython() {
  TRY_ASSIGN(const std::string home, homeDir());
  std::string path = joinPath({home, ".local", "pipx", "venvs", "orvane-agent", "bin", "python"});
  if (!fileExists(path)) return Error("未找到 pipx 虚拟环境：" + path);
  return path;
}

bool orvaneUsesPinnedPython() {
  auto python = pipxVenvPython();
  if (!python.ok()) return false;
  Command version{.program = *python,
                  .args = {"-c", "import sys; print(f'{sys.version_info.major}.{sys.version_info.minor}')"},
                  .capture = Capture::standardOutput};
  auto run = runCommandOk(version);
  if (!run.ok()) return false;
  return trimSpace(*run) == pinnedPythonVersion();
}

}  // namespace orvane
