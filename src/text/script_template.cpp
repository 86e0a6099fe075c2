#include "text/script_template.h"

#include <algorithm>
#include <vector>

#include "text/quote.h"

namespace orvane {
namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";

bool isNameStart(char c) { return c >= 'a' && c <= 'z'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '_'; }

std::string slotText(std::string_view name) { return std::string(kOpen) + std::string(name) + std::string(kClose); }

// The delimiter of the here-document of `name`.
std::string delimiterOf(std::string_view name) {
  std::string delimiter = "ORVANE_";
  for (char c : name) delimiter += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return delimiter;
}

Result<std::string> hereDocument(const ScriptSlot& slot) {
  const std::string delimiter = delimiterOf(slot.name);
  std::string text(slot.value);
  if (!text.empty() && !text.ends_with('\n')) text += '\n';
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (std::string_view(text).substr(at, end - at) == delimiter) {
      return Error("script template: the value of " + slotText(slot.name) + " holds the line " + delimiter);
    }
    at = end + 1;
  }
  return "<<'" + delimiter + "'\n" + text + delimiter;
}

Result<std::string> quoted(const ScriptSlot& slot) {
  switch (slot.quoting) {
    case SlotQuoting::hereDocument: return hereDocument(slot);
    case SlotQuoting::word: return quoteShell(slot.value);
    case SlotQuoting::inDoubleQuotes: return escapeDoubleQuoted(slot.value);
    case SlotQuoting::program: return quoteSingle(slot.value);
    case SlotQuoting::expressions: {
      std::string words;
      std::string_view rest = slot.value;
      while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (!words.empty()) words += ' ';
        words += "-e " + quoteSingle(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      }
      return words;
    }
  }
  return std::string();
}

}  // namespace

Result<std::string> fillScriptTemplate(std::string_view templ, std::initializer_list<ScriptSlot> slots) {
  std::vector<bool> used(slots.size(), false);
  for (auto a = slots.begin(); a != slots.end(); ++a) {
    for (auto b = a + 1; b != slots.end(); ++b) {
      if (a->name == b->name) return Error("script template: two values for " + slotText(a->name));
    }
  }
  std::string out;
  out.reserve(templ.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t open = templ.find(kOpen, at);
    out.append(templ.substr(at, open == std::string_view::npos ? std::string_view::npos : open - at));
    if (open == std::string_view::npos) break;
    std::size_t end = open + kOpen.size();
    if (end < templ.size() && isNameStart(templ[end])) {
      while (end < templ.size() && isNameChar(templ[end])) ++end;
    }
    const std::string_view name = templ.substr(open + kOpen.size(), end - open - kOpen.size());
    if (name.empty() || templ.substr(end, kClose.size()) != kClose) {
      return Error("script template: \"" + std::string(templ.substr(open, 24)) + "\" at byte " + std::to_string(open) +
                   " is not a slot");
    }
    const auto slot = std::find_if(slots.begin(), slots.end(), [&](const ScriptSlot& s) { return s.name == name; });
    if (slot == slots.end()) return Error("script template: no value for " + slotText(name));
    used[static_cast<std::size_t>(slot - slots.begin())] = true;
    TRY_ASSIGN(const std::string value, quoted(*slot));
    out += value;
    at = end + kClose.size();
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!used[i]) return Error("script template: " + slotText(slots.begin()[i].name) + " is not in the template");
  }
  return out;
}

}  // namespace orvane
