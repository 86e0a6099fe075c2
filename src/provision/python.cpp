#include "provision/python.h"

#include "provision/homebrew.h"
#include "provision/lookup.h"
#include "settings.h"

namespace orvane {
namespace {

constexpr auto kPythonTimeout = std::chrono::seconds(600);

}  // namespace

std::string pinnedPythonVersion() {
  return std::to_string(CFG.PythonMinMajor) + "." + std::to_string(CFG.PythonMinMinor);
}

std::string pythonVersionRequirement() { return pinnedPythonVersion() + "+"; }

std::string pinnedPythonName() { return "python" + pinnedPythonVersion(); }

Result<std::string> ensureOrvanePython(TerminalRunner& runner, const ProgressSink& onNotice) {
  const std::string formulaBin = pinnedPythonName();
  if (std::string path = findExecutable(formulaBin); !path.empty()) return path;
  TRY(installPython(runner, onNotice));
  if (std::string path = findExecutable(formulaBin); !path.empty()) return path;
  return Error("安装完成但仍未找到 " + formulaBin);
}

Status installPython(TerminalRunner& runner, const ProgressSink& onNotice) {
  const std::string brew = findBrew();
  if (brew.empty()) return Error("未找到 brew");
  const std::string formula = "python@" + pinnedPythonVersion();
  return runner.run(formula, formulaScript(brew, {.tool = "Python", .formula = formula}), kPythonTimeout, nullptr,
                    onNotice);
}

}  // namespace orvane
