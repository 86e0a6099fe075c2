#pragma once

#include "provision/terminal_runner.h"
#include "wizard/driver.h"

namespace orvane {

// The real steps of the wizard, for runWizard; the installations run
// through `terminal`, which must outlive the steps.
WizardSteps wizardSteps(TerminalRunner& terminal);

}  // namespace orvane
