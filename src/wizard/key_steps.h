#pragma once

#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/error.h"

namespace orvane {

// The service's base URL (resolveBaseURL). When the lookup takes longer than
// about a second, a progress dialog shows the wait until it ends.
std::string resolveBaseURLStep(Dialogs& dialogs);

// Offers the key page, asks for the key and validates it with the service
// until one is accepted (returned trimmed) or the user cancels (the cancelled
// dialog's error).
Result<std::string> apiKeyStep(Dialogs& dialogs, const std::string& baseURL);

// Lets the user choose the default model from `sorted`; the first item on OK
// without a choice; "未获取到可用模型列表" without a dialog when `sorted` is
// empty.
Result<std::string> modelPickStep(Dialogs& dialogs, const std::vector<std::string>& sorted);

}  // namespace orvane
