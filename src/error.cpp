#include "error.h"

#include <string_view>

namespace orvane {

Error wrapError(WrapFormat format, const Error& cause) {
  std::string text(format.text());
  if (auto at = text.find("%w"); at != std::string::npos) {
    text.replace(at, 2, cause.message());
  }
  return Error(std::move(text), cause.kind());
}

Error withContext(std::string_view context, const Error& cause) {
  std::string text(context);
  text += cause.message();
  return Error(std::move(text), cause.kind());
}

}  // namespace orvane
