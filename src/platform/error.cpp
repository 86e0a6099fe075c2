#include "platform/error.h"

#include <cstring>

namespace orvane {

Error wrapError(WrapFormat format, const Error& cause) {
  std::string text(format.text());
  if (auto at = text.find("%w"); at != std::string::npos) {
    text.replace(at, 2, cause.message());
  }
  return Error(std::move(text), cause.errnum());
}

Error withContext(std::string_view context, const Error& cause) {
  std::string text(context);
  text += cause.message();
  return Error(std::move(text), cause.errnum());
}

Error systemError(std::string_view what, int errnum) {
  std::string text(what);
  text += ": ";
  text += std::strerror(errnum);
  return Error(std::move(text), errnum);
}

}  // namespace orvane
