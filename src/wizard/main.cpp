// Orvane setup wizard: no command line, no settings of its own, exit status 0
// on every path.
#include "modelservice/http_client.h"
#include "platform/dialogs.h"
#include "wizard/wizard_steps.h"

int main() {
  orvane::initHttpClient();
  auto dialogs = orvane::nativeDialogs();
  orvane::runWizard(*dialogs, orvane::wizardSteps());
  return 0;
}
