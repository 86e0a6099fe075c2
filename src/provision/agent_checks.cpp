#include "provision/agent_checks.h"

#include "platform/files.h"
#include "platform/process.h"
#include "platform/unicode.h"
#include "provision/lookup.h"
#include "settings.h"

namespace orvane {

bool checkOrvaneInstalled() { return !findExecutable("orvane").empty(); }

Result<std::string> pipxVenvPython() {
  auto home = homeDir();
  if (!home.ok()) return home.error();
  std::string path = joinPath({*home, ".local", "pipx", "venvs", "orvane-agent", "bin", "python"});
  if (!fileExists(path)) return Error("未找到 pipx 虚拟环境：" + path);
  return path;
}

bool orvaneUsesPinnedPython() {
  auto python = pipxVenvPython();
  if (!python.ok()) return false;
  Command version{*python,
                  {"-c", "import sys; print(f'{sys.version_info.major}.{sys.version_info.minor}')"},
                  std::nullopt,
                  Capture::standardOutput,
                  std::nullopt};
  auto run = runCommandOk(version);
  if (!run.ok()) return false;
  const std::string expected = std::to_string(CFG.PythonMinMajor) + "." + std::to_string(CFG.PythonMinMinor);
  return trimSpace(*run) == expected;
}

}  // namespace orvane
