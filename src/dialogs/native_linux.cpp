#include "dialogs/dialogs.h"

namespace orvane {

std::unique_ptr<Dialogs> nativeDialogs() { return zenityDialogs(); }

}  // namespace orvane
