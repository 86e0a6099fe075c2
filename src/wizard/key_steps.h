#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialogs.h"
#include "error.h"
#include "modelservice/http_client.h"

namespace orvane {

// The service's base URL (resolveBaseURL through `http`). When the lookup
// takes longer than about a second, a progress dialog shows the wait until
// it ends.
std::string resolveBaseURLStep(Dialogs& dialogs, HttpClient& http);

// The key as typed or pasted, ready to be sent: without the white space and
// the format characters (zero-width spaces and joiners, byte-order marks)
// that a copy from a web page leaves at either end. None when what is left is
// shorter than 10 bytes, longer than 1024, or holds anything but printable
// ASCII (a control or format character inside, any other script): such a key
// is malformed and is never sent.
std::optional<std::string> cleanApiKey(std::string_view entered);

// Starts `open <url>` (found along PATH) and returns without waiting: the
// key page in the user's browser.
Status openBrowser(const std::string& url);

// Offers the key page, asks for the key and validates it with the service
// (a model listing through `http`) until one is accepted (returned cleaned, see cleanApiKey) or the user
// cancels (the cancelled dialog's error). A malformed key gets the format
// error (for one that is too long, with a sentence on why) and the entry
// again, without a request.
Result<std::string> apiKeyStep(Dialogs& dialogs, HttpClient& http, const std::string& baseURL);

// Lets the user choose the default model from `sorted`; the first item on OK
// without a choice; "未获取到可用模型列表" without a dialog when `sorted` is
// empty.
Result<std::string> modelPickStep(Dialogs& dialogs, const std::vector<std::string>& sorted);

}  // namespace orvane
