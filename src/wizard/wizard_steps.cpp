#include "wizard/wizard_steps.h"

#include "components/completion.h"
#include "desktop/autostart.h"
#include "desktop/bundle.h"
#include "desktop/configwriter.h"
#include "desktop/launch_script.h"
#include "modelservice/apiclient.h"
#include "modelservice/model_filter.h"
#include "wizard/dependency_steps.h"
#include "wizard/key_steps.h"
#include "wizard/macos_check.h"

namespace orvane {

WizardSteps wizardSteps(TerminalRunner& terminal, HttpClient& http) {
  return WizardSteps{
      .checkMacOSVersionStep = checkMacOSVersionStep,
      .ensureHomebrewStep = [&terminal](Dialogs& dialogs) { return ensureHomebrewStep(dialogs, terminal); },
      .ensurePythonStep = [&terminal](Dialogs& dialogs) { return ensurePythonStep(dialogs, terminal); },
      .ensureNodeStep = [&terminal](Dialogs& dialogs) { return ensureNodeStep(dialogs, terminal); },
      .ensurePipxStep = [&terminal](Dialogs& dialogs) { return ensurePipxStep(dialogs, terminal); },
      .installOrvaneStep =
          [&terminal](Dialogs& dialogs, const std::string& pythonPath) {
            return installOrvaneStep(dialogs, terminal, pythonPath);
          },
      .ensureDashboardAuthModule = ensureDashboardAuthModule,
      .ensureUiTuiWorkspace = ensureUiTuiWorkspace,
      .resolveBaseURLStep = [&http](Dialogs& dialogs) { return resolveBaseURLStep(dialogs, http); },
      .apiKeyStep = [&http](Dialogs& dialogs,
                            const std::string& baseURL) { return apiKeyStep(dialogs, http, baseURL); },
      .fetchModelsRaw = [&http](const std::string& baseURL,
                                const std::string& apiKey) { return fetchModelsRaw(http, baseURL, apiKey); },
      .filterAndSortModels = filterAndSortModels,
      .modelPickStep = modelPickStep,
      .writeConfig = writeConfig,
      .writeLaunchScript = writeLaunchScript,
      .createDesktopLauncher = createDesktopLauncher,
      .enableAutoStart = enableAutoStart,
  };
}

}  // namespace orvane
