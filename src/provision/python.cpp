#include "provision/python.h"

#include <cstdio>

#include "provision/homebrew.h"
#include "provision/lookup.h"
#include "settings.h"

namespace orvane {
namespace {

constexpr auto kPythonTimeout = std::chrono::seconds(600);

std::string majorMinor(const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, CFG.PythonMinMajor, CFG.PythonMinMinor);
  return text;
}

}  // namespace

std::string pythonVersionRequirement() { return majorMinor("%d.%d+"); }

std::string pinnedPythonName() { return majorMinor("python%d.%d"); }

Result<std::string> ensureOrvanePython() {
  const std::string formulaBin = pinnedPythonName();
  if (std::string path = findExecutable(formulaBin); !path.empty()) return path;
  if (Status s = installPython(); !s.ok()) return s.error();
  if (std::string path = findExecutable(formulaBin); !path.empty()) return path;
  return Error("安装完成但仍未找到 " + formulaBin);
}

Status installPython() {
  const std::string brew = findBrew();
  if (brew.empty()) return Error("未找到 brew");
  const std::string formula = majorMinor("python@%d.%d");
  return runInteractiveTerminalScript(formulaScript(brew, {.tool = "Python", .formula = formula}), kPythonTimeout,
                                      nullptr);
}

}  // namespace orvane
