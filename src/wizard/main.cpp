// Orvane setup wizard: no command line, no settings of its own, exit status 0
// on every path.
#include "dialogs/dialogs.h"
#include "modelservice/http_client.h"
#include "platform/instance_lock.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "platform/system_proxy.h"
#include "platform/user_environment.h"
#include "provision/terminal.h"
#include "wizard/driver.h"
#include "wizard/start_checks.h"
#include "wizard/wizard_steps.h"

namespace {

constexpr std::string_view kAlreadyRunning =
    "Orvane 安装配置工具已在运行中，请在已打开的窗口中继续操作；如需重新开始，请先关闭正在运行的那一个。";

}  // namespace

int main() {
  // TMPDIR is settled while no other thread can read the environment: the
  // lock, the step folders and every child see the same absolute folder.
  orvane::useAbsoluteTempDir();
  // Before any thread starts: SIGINT, SIGTERM and SIGHUP end the run cleanly
  // from here on.
  orvane::endCleanlyOnInterruption();
  auto dialogs = orvane::nativeDialogs();
  // Without a home folder nothing the wizard writes has a place: one error,
  // before the lock or anything else is made.
  if (orvane::Status home = orvane::checkHomeFolder(); !home.ok()) {
    dialogs->error(home.message(),
                   orvane::DialogOptions{.title = std::string(orvane::kWizardTitle), .icon = orvane::Icon::error});
    return 0;
  }
  // One wizard at a time: a second one (a double double-click) would run
  // the same installations twice. A lock that cannot be taken at all does
  // not stop the run.
  if (auto locked = orvane::holdInstanceLock(orvane::instanceLockPath()); locked.ok() && !*locked) {
    dialogs->information(kAlreadyRunning,
                         orvane::DialogOptions{.title = std::string(orvane::kWizardTitle), .icon = orvane::Icon::info});
    return 0;
  }
  // Read once for the whole run: the key check (the HTTP client) and every
  // Terminal step use the same proxy.
  const orvane::ProxySettings proxy = orvane::systemProxy(orvane::currentEnvironment());
  orvane::CurlHttpClient http(proxy);
  orvane::TerminalWindowRunner terminal(proxy);
  orvane::runWizard(*dialogs, orvane::wizardSteps(terminal, http));
  return 0;
}
