#pragma once

#include <string>

#include "error.h"

// The checks of the installed agent: its command, its pipx environment and
// the interpreter that environment runs on.
namespace orvane {

// True when the `orvane` command is found.
bool checkOrvaneInstalled();

// True when the agent's own interpreter, run with the wizard's environment,
// prints exactly the pinned version (3.11) for the version one-liner; false
// on any failure.
bool orvaneUsesPinnedPython();

// ~/.local/pipx/venvs/orvane-agent/bin/python when it exists (links
// followed); else the home directory's error, or "未找到 pipx 虚拟环境：<path>".
Result<std::string> pipxVenvPython();

}  // namespace orvane
