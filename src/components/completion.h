#pragma once

#include <span>
#include <string>

#include "error.h"

// Completing the installed agent package with the two components the wizard
// carries: dashboard_auth (inside orvane_cli) and the ui-tui workspace
// (beside it in site-packages). Nothing here shows a dialog; the driver
// words the failures.
namespace orvane {

// The site-packages directory of the agent's pipx environment, as its own
// interpreter reports it (sysconfig's purelib), trimmed. Runs the
// interpreter afresh on every call, with the wizard's environment. Errors:
// pipxVenvPython's unchanged; "探测 site-packages 路径失败: %w" when the
// interpreter cannot start or exits non-zero (its error output is dropped);
// "探测 site-packages 路径失败：返回为空" when it prints only white space.
Result<std::string> orvaneSitePackages();

// Places dashboard_auth inside orvane_cli when it is missing. Does nothing
// when site-packages/orvane_cli/dashboard_auth is a directory already;
// fails with "未找到 orvane_cli 包目录：<dir>", writing nothing, when
// orvane_cli is not; wraps extraction failures in
// "解压 dashboard_auth.zip 失败: %w".
Status ensureDashboardAuthModule();

// Places ui-tui into site-packages when it is missing. Does nothing when
// site-packages/ui-tui is a directory already; makes site-packages when it
// does not exist; wraps extraction failures in "解压 ui-tui.zip 失败: %w".
Status ensureUiTuiWorkspace();

}  // namespace orvane
