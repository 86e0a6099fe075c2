#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/bundle.h"
#include "dialogs/dialogs.h"
#include "error.h"
#include "modelservice/apiclient.h"

// The wizard's whole run: the welcome question, every step in order, and the
// one dialog that ends the run.
namespace orvane {

// The wizard title, the title of most dialogs.
inline constexpr std::string_view kWizardTitle = "Orvane 安装配置工具（macOS）";

// Every step the driver calls, in the order of the run. The wizard uses
// wizardSteps (wizard_steps.h); tests replace single entries.
struct WizardSteps {
  // Right after the welcome question; on an error it has shown its own
  // dialog and the run ends without another.
  std::function<Status(Dialogs&)> checkMacOSVersionStep;
  std::function<Status(Dialogs&)> ensureHomebrewStep;
  std::function<Result<std::string>(Dialogs&)> ensurePythonStep;
  std::function<Status(Dialogs&)> ensureNodeStep;
  std::function<Status(Dialogs&)> ensurePipxStep;
  std::function<Status(Dialogs&, const std::string& pythonPath)> installOrvaneStep;
  std::function<Status()> ensureDashboardAuthModule;
  std::function<Status()> ensureUiTuiWorkspace;
  std::function<std::string(Dialogs&)> resolveBaseURLStep;
  std::function<Result<std::string>(Dialogs&, const std::string& baseURL)> apiKeyStep;
  std::function<ModelListing(const std::string& baseURL, const std::string& apiKey)> fetchModelsRaw;
  std::function<std::vector<std::string>(const std::vector<std::string>& ids)> filterAndSortModels;
  std::function<Result<std::string>(Dialogs&, const std::vector<std::string>& sorted)> modelPickStep;
  std::function<Status(const std::string& baseURL, const std::string& apiKey, const std::vector<std::string>& models,
                       const std::string& primaryModel)>
      writeConfig;
  std::function<Status()> writeLaunchScript;
  // Succeeds with what it could not clear away beside the bundle.
  std::function<Result<BundleLeftovers>()> createDesktopLauncher;
  std::function<Status()> enableAutoStart;
};

// Shows one error dialog: the wizard title, the error icon, and the text
// `prefix`, "：\n\n" and the error's message. Returns when dismissed.
void fatal(Dialogs& dialogs, std::string_view prefix, const Error& err);

// Runs the wizard once, from the welcome question to the final message or
// the first dialog that ends the run.
void runWizard(Dialogs& dialogs, const WizardSteps& steps);

}  // namespace orvane
