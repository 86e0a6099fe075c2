#include "wizard/utils.h"

#include "platform/process.h"

namespace orvane {

Status openBrowser(const std::string& url) {
  // The browser is never waited for or watched.
  return startDetached(Command{.program = "open", .args = {url}});
}

}  // namespace orvane
