#include "modelservice/model_filter.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "text/unicode.h"

namespace orvane {
namespace {

constexpr std::string_view kNonChatModelPattern =
    "(?i)embed|dall-e|stable.?diff|flux|midjourney|sdxl|imagen|wanx|tts|whisper|speech|video|sora|veo|kling|runway|"
    "rerank|nano_banana|moderation";
// The pattern is fixed text, byte for byte: an edit that drops or changes an
// alternative (or the hyphen or underscore in one) changes its length.
static_assert(kNonChatModelPattern.size() == 139);

// Model families in their order of preference.
constexpr std::array<std::string_view, 7> modelPriority = {"claude", "gpt",   "deepseek", "gemini",
                                                           "qwen",   "llama", "mistral"};

// Compiled once, on first use, and only read afterwards.
const RE2& nonChatModelRe() {
  static const RE2 re{re2::StringPiece(kNonChatModelPattern.data(), kNonChatModelPattern.size())};
  return re;
}

// Controls, separators and the format characters (the bidirectional
// controls among them).
bool actsOnText(char32_t r) { return isControl(r) || r == 0x2028 || r == 0x2029 || isFormat(r); }

// Whether `id` can name a model: something visible, and nothing that acts on
// the terminal or the text around it, nor takes no room (see the header).
// The listing would otherwise offer blank rows, rows that look like another
// one, or ids that change the terminal when printed.
bool isUsableModelId(std::string_view id) {
  bool visible = false;
  for (std::size_t i = 0; i < id.size();) {
    const DecodedRune d = decodeRune(id, i);
    if (actsOnText(d.rune)) return false;
    if (!isSpace(d.rune)) visible = true;
    i += d.size;
  }
  return visible;
}

bool isNonChatModel(std::string_view id) {
  // Bytes that are not valid UTF-8 count as U+FFFD, so that "stable\xffdiff"
  // matches `stable.?diff` as well.
  return RE2::PartialMatch(re2::StringPiece(toValidUtf8(id)), nonChatModelRe());
}

// The family index of an already lower-cased id, or -1.
int priorityIndex(std::string_view lowered) {
  for (std::size_t i = 0; i < modelPriority.size(); ++i) {
    if (lowered.starts_with(modelPriority[i])) return static_cast<int>(i);
  }
  return -1;
}

struct SortKey {
  int family;
  std::string lowered;
  const std::string* id;
};

// Whether a goes before b: families in order, ids without a family last,
// ascending by the lower-cased id within a group.
bool goesBefore(const SortKey& a, const SortKey& b) {
  if (a.family == b.family) return a.lowered < b.lowered;
  if (a.family == -1) return false;
  if (b.family == -1) return true;
  return a.family < b.family;
}

}  // namespace

std::vector<std::string> filterAndSortModels(const std::vector<std::string>& ids) {
  std::vector<SortKey> keys;
  keys.reserve(ids.size());
  for (const auto& id : ids) {
    if (!isUsableModelId(id) || isNonChatModel(id)) continue;
    std::string lowered = toLowerUtf8(id);
    const int family = priorityIndex(lowered);
    keys.push_back(SortKey{family, std::move(lowered), &id});
  }
  std::stable_sort(keys.begin(), keys.end(), goesBefore);

  std::vector<std::string> result;
  result.reserve(keys.size());
  for (const auto& key : keys) result.push_back(*key.id);
  return result;
}

}  // namespace orvane
