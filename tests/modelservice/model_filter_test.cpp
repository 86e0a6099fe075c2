#include "modelservice/model_filter.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using Ids = std::vector<std::string>;

TEST(FilterAndSortModels, DropsNonChatModelsAndOrdersByFamily) {
  static const struct {
    const char* what;
    Ids input;
    Ids expected;
  } cases[] = {
      {"mixed listing",
       {"whisper-1", "Qwen-Max", "gpt-4o", "claude-3-haiku", "text-embedding-3-small", "my-model", "GPT-4",
        "deepseek-chat", "abc"},
       {"claude-3-haiku", "GPT-4", "gpt-4o", "deepseek-chat", "Qwen-Max", "abc", "my-model"}},
      {"a family prefix does not save a non-chat id", {"gpt-4o-mini-tts", "gpt-4o"}, {"gpt-4o"}},
      {"letter case does not matter to the filter", {"TTS-1-HD", "Whisper-1", "FLUX.1-dev", "x"}, {"x"}},
      {"stable.?diff takes at most one character between",
       {"stable-diffusion-xl", "StableDiffusion", "stable--diffusion"},
       {"stable--diffusion"}},
      {"the underscore of nano_banana is literal", {"nano_banana", "nano-banana"}, {"nano-banana"}},
      {"the hyphen of dall-e is literal", {"dall-e-3", "dalle-3"}, {"dalle-3"}},
      {"every alternative",
       {"embed", "dall-e", "stablediff", "flux",        "midjourney", "sdxl", "imagen",
        "wanx",  "tts",    "whisper",    "speech",      "video",      "sora", "veo",
        "kling", "runway", "rerank",     "nano_banana", "moderation", "chat"},
       {"chat"}},
      {"anywhere in the id", {"my-EMBEDDING-v2", "omni-moderation-latest", "text-Rerank"}, {}},
      {"Unicode case folding: long s and Kelvin sign", {"\xC5\xBFora", "\xE2\x84\xAAling", "kling-chat"}, {}},
      {"families in their order, then the rest",
       {"zeta", "mistral-large", "llama-3", "qwen2", "gemini-pro", "deepseek-v3", "gpt-5", "claude-4"},
       {"claude-4", "gpt-5", "deepseek-v3", "gemini-pro", "qwen2", "llama-3", "mistral-large", "zeta"}},
      {"capitalised family", {"gpt-4", "Claude-3-Opus"}, {"Claude-3-Opus", "gpt-4"}},
      {"a family is decided by the start of the id only",
       {"chatgpt-4o-latest", "o1-mini", "gpt-4o"},
       {"gpt-4o", "chatgpt-4o-latest", "o1-mini"}},
      {"ties keep their input order",
       {"deepseek-chat", "DeepSeek-Chat", "deepseek-chat"},
       {"deepseek-chat", "DeepSeek-Chat", "deepseek-chat"}},
      {"ties keep their input order, reversed input",
       {"DeepSeek-Chat", "deepseek-chat"},
       {"DeepSeek-Chat", "deepseek-chat"}},
      {"a proper prefix sorts before the longer id", {"gpt-4o", "gpt-4"}, {"gpt-4", "gpt-4o"}},
      {"byte order of the lower-cased UTF-8",
       {"\xC3\xA9t\xC3\xA9", "Zulu", "\xC3\x89T\xC3\x89", "zulu"},
       {"Zulu", "zulu", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"}},
      {"capitals of other scripts are lowered too",
       {"\xCE\x91", "\xCE\xB1", "\xCE\x92"},
       {"\xCE\x91", "\xCE\xB1", "\xCE\x92"}},
      {"quotes and backslashes stay as they are", {"a\"b", "c\\d"}, {"a\"b", "c\\d"}},
      {"a byte that is not UTF-8 counts as one character for stable.?diff",
       {"stable\xFF"
        "diff",
        "stable\xFF\xFE"
        "diff"},
       {"stable\xFF\xFE"
        "diff"}},
      {"every id dropped", {"tts-1", "whisper-1"}, {}},
      {"empty input", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Ids input = c.input;
    EXPECT_EQ(filterAndSortModels(input), c.expected);
    EXPECT_EQ(input, c.input);
  }
}

// Ids that cannot name a model are dropped before anything else; the rest
// of the listing is kept and ordered as usual.
TEST(FilterAndSortModels, DropsIdsThatCannotNameAModel) {
  static const struct {
    const char* what;
    std::string id;
    bool kept;
  } cases[] = {
      {"empty", "", false},
      {"blanks and tabs only", " \t ", false},
      {"ideographic and no-break spaces only", "\xE3\x80\x80\xC2\xA0", false},
      {"zero-width space only", "\xE2\x80\x8B", false},
      {"byte-order mark and blank", "\xEF\xBB\xBF ", false},
      {"escape sequence", "gpt-4o\x1B[2J", false},
      {"title-setting sequence", "\x1B]0;owned\x07gpt-4o", false},
      {"NUL", std::string("gpt\0-4o", 7), false},
      {"carriage return", "gpt-4o\rclaude-3", false},
      {"line feed", "gpt-4o\nclaude-3", false},
      {"tab inside", "gpt\t4o", false},
      {"DEL", "gpt-4o\x7F", false},
      {"C1 control (NEL)", "gpt-4o\xC2\x85", false},
      {"C1 control (CSI)",
       "gpt-4o\xC2\x9B"
       "2J",
       false},
      {"line separator", "gpt-4o\xE2\x80\xA8", false},
      {"paragraph separator", "gpt-4o\xE2\x80\xA9", false},
      {"left-to-right embedding", "\xE2\x80\xAAgpt-4o", false},
      {"right-to-left override", "gpt-\xE2\x80\xAEo4", false},
      {"pop directional formatting", "gpt-4o\xE2\x80\xAC", false},
      {"left-to-right isolate", "\xE2\x81\xA6gpt-4o", false},
      {"first strong isolate", "\xE2\x81\xA8gpt-4o", false},
      {"pop directional isolate", "gpt-4o\xE2\x81\xA9", false},
      {"a plain id", "gpt-4o", true},
      {"blanks around a name", " gpt-4o ", true},
      {"Chinese text", "\xE9\x80\x9A\xE4\xB9\x89\xE5\x8D\x83\xE9\x97\xAE", true},
      {"a quote and a backslash", "a\"b\\c", true},
      // Format characters take no room: two rows would look the same.
      {"a zero-width joiner between visible characters", "gpt\xE2\x80\x8D-4o", false},
      {"a zero-width space inside", "gpt-4o\xE2\x80\x8B", false},
      {"a left-to-right mark", "gpt-4o\xE2\x80\x8E", false},
      {"a right-to-left mark", "\xE2\x80\x8Fgpt-4o", false},
      {"an Arabic letter mark", "gpt-4o\xD8\x9C", false},
      {"a soft hyphen", "gpt\xC2\xAD-4o", false},
      {"a byte-order mark inside",
       "gpt-\xEF\xBB\xBF"
       "4o",
       false},
      {"a word joiner", "gpt-4o\xE2\x81\xA0", false},
      {"U+202F, a no-break space that is no control",
       "gpt\xE2\x80\xAF"
       "4o",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The family id sorts first whatever the other one is.
    const Ids expected = c.kept ? Ids{"claude-3", c.id} : Ids{"claude-3"};
    EXPECT_EQ(filterAndSortModels({c.id, "claude-3"}), expected);
  }
}

}  // namespace
}  // namespace orvane
