#pragma once

#include <string>

#include "error.h"
#include "provision/terminal_runner.h"

// The pinned Python.
namespace orvane {

// "3.11": the pinned major and minor version, as the interpreter's version
// one-liner prints it and as the formula and command names carry it.
std::string pinnedPythonVersion();

// "3.11+": the requirement as the dialogs show it.
std::string pythonVersionRequirement();

// "python3.11": the command name of the pinned interpreter.
std::string pinnedPythonName();

// The path of python3.11 (any one findExecutable finds, also outside
// Homebrew). When it is missing, installs the formula and looks again:
// installPython's error unchanged, or "安装完成但仍未找到 python3.11".
Result<std::string> ensureOrvanePython(TerminalRunner& runner, const ProgressSink& onNotice = {});

// Installs the formula python@3.11 through `runner` (kind "python@3.11",
// 600 s, no countdown; the runner's notices go to `onNotice`). "未找到 brew"
// without brew; runner errors unchanged.
Status installPython(TerminalRunner& runner, const ProgressSink& onNotice = {});

}  // namespace orvane
