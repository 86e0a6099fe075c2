#include "platform/dialogs_osascript_reply.h"

#include <nlohmann/json.hpp>

#include "platform/unicode.h"

namespace orvane::osascript {
namespace {

Error unexpected() { return Error(std::string(kUnexpectedMessage)); }

// A decimal number of at most `maxDigits` digits, nothing else.
std::optional<unsigned long> parseDecimal(std::string_view s, std::size_t maxDigits) {
  if (s.empty() || s.size() > maxDigits) return std::nullopt;
  unsigned long value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value;
}

bool isHighSurrogate(unsigned long v) { return v >= 0xD800 && v <= 0xDBFF; }
bool isLowSurrogate(unsigned long v) { return v >= 0xDC00 && v <= 0xDFFF; }

std::string asciiJson(const nlohmann::json& value) {
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

Result<std::optional<std::string>> readReply(const CommandResult& run) {
  if (run.exitStatus != 0) return wrapError("无法显示对话框: %w", exitStatusError(run.exitStatus));
  std::string_view out = run.output;
  if (!out.empty() && out.back() == '\n') out.remove_suffix(1);
  if (out == "CANCEL") return Error(std::string(kDialogCancelledMessage));
  if (out == "OK") return std::optional<std::string>();
  if (out.starts_with("OK:")) return std::optional<std::string>(std::string(out.substr(3)));
  return unexpected();
}

Result<std::string> decodeCodePoints(std::string_view payload) {
  std::string text;
  if (payload.empty()) return text;
  unsigned long high = 0;  // a high surrogate waiting for its pair, or 0
  std::size_t start = 0;
  while (true) {
    std::size_t comma = payload.find(',', start);
    auto value = parseDecimal(payload.substr(start, comma == std::string_view::npos ? comma : comma - start), 7);
    if (!value || *value > 0x10FFFF) return unexpected();
    if (high) {
      if (!isLowSurrogate(*value)) return unexpected();
      appendRune(text, static_cast<char32_t>(0x10000 + ((high - 0xD800) << 10) + (*value - 0xDC00)));
      high = 0;
    } else if (isHighSurrogate(*value)) {
      high = *value;
    } else if (isLowSurrogate(*value)) {
      return unexpected();
    } else {
      appendRune(text, static_cast<char32_t>(*value));
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (high != 0) return unexpected();
  return text;
}

Result<std::size_t> decodeChoice(std::string_view payload, std::size_t count) {
  auto index = parseDecimal(payload, 9);
  if (!index || *index < 1 || *index > count) return unexpected();
  return static_cast<std::size_t>(*index - 1);
}

std::string progressHeaderLine(std::string_view title, bool closable) {
  return asciiJson({{"title", std::string(title)}, {"closable", closable}});
}

std::string progressTextLine(std::string_view text) { return asciiJson(std::string(text)); }

}  // namespace orvane::osascript
