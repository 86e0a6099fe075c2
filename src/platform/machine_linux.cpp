#include "platform/machine.h"
#include "settings.h"

namespace orvane {

bool onAppleSilicon() { return assumeAppleSilicon; }

}  // namespace orvane
