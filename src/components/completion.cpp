// Placing the carried dashboard_auth and ui-tui components into the agent's
// pipx environment.
#include "components/completion.h"

#include "components/archives.h"
#include "components/zip_extract.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "provision/agent_checks.h"
#include "text/unicode.h"

namespace orvane {
Result<std::string> orvaneSitePackages() {
  TRY_ASSIGN(const std::string venvPython, pipxVenvPython());
  // The interpreter's error output is dropped: a failure is named by its
  // exit status only.
  Command query;
  query.program = venvPython;
  query.args = {"-c", "import sysconfig; print(sysconfig.get_path('purelib'))"};
  query.capture = Capture::standardOutput;
  auto output = runCommandOk(query);
  if (!output.ok()) return wrapError("探测 site-packages 路径失败: %w", output.error());
  const std::string_view sitePackages = trimSpace(*output);
  if (sitePackages.empty()) return Error("探测 site-packages 路径失败：返回为空");
  return std::string(sitePackages);
}

Status ensureDashboardAuthModule() {
  TRY_ASSIGN(const std::string sitePackages, orvaneSitePackages());
  const std::string orvaneCliDir = joinPath({sitePackages, "orvane_cli"});
  const std::string targetPath = joinPath({orvaneCliDir, "dashboard_auth"});
  if (dirExists(targetPath)) return {};
  // The package's modules import each other as parts of orvane_cli, so
  // without that package there is nowhere sensible to put them.
  if (!dirExists(orvaneCliDir)) return Error("未找到 orvane_cli 包目录：" + orvaneCliDir);
  // An interruption waits for the whole component: a part of one would pass
  // for the whole on the next run.
  const auto writing = interruption::holdFileWrites();
  if (Status s = extractZipBytes(assets::dashboardAuthZip(), orvaneCliDir); !s.ok()) {
    return wrapError("解压 dashboard_auth.zip 失败: %w", s.error());
  }
  if (dirExists(targetPath)) return {};
  return Error("dashboard_auth 解压后仍未找到目标目录: " + targetPath);
}

Status ensureUiTuiWorkspace() {
  TRY_ASSIGN(const std::string sitePackages, orvaneSitePackages());
  const std::string uiTuiPath = joinPath({sitePackages, "ui-tui"});
  if (dirExists(uiTuiPath)) return {};
  // No check that site-packages exists: the extraction makes what is missing.
  const auto writing = interruption::holdFileWrites();
  if (Status s = extractZipBytes(assets::uiTuiZip(), sitePackages); !s.ok()) {
    return wrapError("解压 ui-tui.zip 失败: %w", s.error());
  }
  if (dirExists(uiTuiPath)) return {};
  return Error("ui-tui 解压后仍未找到目标目录: " + uiTuiPath);
}

}  // namespace orvane
