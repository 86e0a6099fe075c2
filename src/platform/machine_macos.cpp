#include <sys/sysctl.h>

#include "platform/machine.h"

namespace orvane {

bool onAppleSilicon() {
  // 1 on Apple silicon, for native and translated processes alike; the name
  // does not exist on an Intel Mac.
  int arm64 = 0;
  size_t size = sizeof arm64;
  return sysctlbyname("hw.optional.arm64", &arm64, &size, nullptr, 0) == 0 && arm64 == 1;
}

}  // namespace orvane
