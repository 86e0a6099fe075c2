#pragma once

#include "wizard/driver.h"

namespace orvane {

// The real steps of the wizard, for runWizard.
WizardSteps wizardSteps();

}  // namespace orvane
