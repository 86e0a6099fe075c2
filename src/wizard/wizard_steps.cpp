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

WizardSteps wizardSteps() {
  return WizardSteps{
      .checkMacOSVersionStep = checkMacOSVersionStep,
      .ensureHomebrewStep = ensureHomebrewStep,
      .ensurePythonStep = ensurePythonStep,
      .ensureNodeStep = ensureNodeStep,
      .ensurePipxStep = ensurePipxStep,
      .installOrvaneStep = installOrvaneStep,
      .ensureDashboardAuthModule = ensureDashboardAuthModule,
      .ensureUiTuiWorkspace = ensureUiTuiWorkspace,
      .resolveBaseURLStep = resolveBaseURLStep,
      .apiKeyStep = apiKeyStep,
      .fetchModelsRaw = fetchModelsRaw,
      .filterAndSortModels = filterAndSortModels,
      .modelPickStep = modelPickStep,
      .writeConfig = writeConfig,
      .writeLaunchScript = writeLaunchScript,
      .createDesktopLauncher = createDesktopLauncher,
      .enableAutoStart = enableAutoStart,
  };
}

}  // namespace orvane
