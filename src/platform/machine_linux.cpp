#include "orvane/build_settings.h"
#include "platform/machine.h"

namespace orvane {

bool onAppleSilicon() { return build::assumeAppleSilicon; }

}  // namespace orvane
