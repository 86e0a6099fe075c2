#include "dialogs/osascript_reply.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "text/unicode.h"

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
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

bool isBlank(std::string_view line) { return line.find_first_not_of(" \t\r\f\v") == std::string_view::npos; }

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

AlertTexts alertTexts(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of('\n'), text.size()));
  const std::size_t blank = text.find("\n\n");
  if (blank == std::string_view::npos) return {std::string(text), ""};
  std::string_view rest = text.substr(blank);
  rest.remove_prefix(std::min(rest.find_first_not_of('\n'), rest.size()));
  return {std::string(text.substr(0, blank)), std::string(rest)};
}

std::string dialogArgument(std::string_view kind, std::string_view appIcon, std::string_view icon,
                           std::string_view title, std::string_view text, std::string_view okLabel,
                           std::string_view cancelLabel) {
  AlertTexts texts = alertTexts(text);
  return asciiJson({{"kind", std::string(kind)},
                    {"appIcon", std::string(appIcon)},
                    {"icon", std::string(icon)},
                    {"title", std::string(title)},
                    {"message", std::move(texts.message)},
                    {"informative", std::move(texts.informative)},
                    {"okLabel", std::string(okLabel)},
                    {"cancelLabel", std::string(cancelLabel)},
                    {"clickFirst", std::string(kClickFirstText)}});
}

std::string listInput(const std::vector<std::string>& items) { return asciiJson(items); }

std::string lastErrorLine(std::string_view errors) {
  std::string_view line;
  for (std::size_t end = errors.size(); end > 0;) {
    std::size_t start = errors.rfind('\n', end - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    if (std::string_view candidate = errors.substr(start, end - start); !isBlank(candidate)) {
      line = candidate;
      break;
    }
    if (start == 0) break;
    end = start - 1;
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() <= kErrorLineBytes) return std::string(line);
  std::size_t cut = kErrorLineBytes;
  // Back to the first byte of a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return std::string(line.substr(0, cut)) + "…";
}

std::string progressHeaderLine(std::string_view title, bool closable) {
  return asciiJson({{"title", std::string(title)}, {"closable", closable}}) + "\n";
}

std::string progressTextLine(std::string_view text) { return asciiJson(std::string(text)) + "\n"; }

}  // namespace orvane::osascript
