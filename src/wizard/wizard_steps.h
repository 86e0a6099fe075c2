#pragma once

#include "modelservice/http_client.h"
#include "provision/terminal_runner.h"
#include "wizard/driver.h"

namespace orvane {

// The real steps of the wizard, for runWizard; the installations run
// through `terminal`, the requests to the service through `http`; both must
// outlive the steps.
WizardSteps wizardSteps(TerminalRunner& terminal, HttpClient& http);

}  // namespace orvane
