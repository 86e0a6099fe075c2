#include "text/unicode.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(Unicode, TrimSpaceRemovesEveryKindOfWhiteSpaceAtBothEnds) {
  static const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"  key \t", "key"},
      {"\n\r\v\fkey\n", "key"},
      {"\u3000\u00a0key\u2003\u0085", "key"},
      {"in ner", "in ner"},
      {" \t\u3000 ", ""},
      {"\xff key \xff", "\xff key \xff"},  // invalid bytes are not white space
      {"\u200bkey", "\u200bkey"},          // zero-width space is not white space
  };
  for (const auto& c : cases) EXPECT_EQ(trimSpace(c.in), c.out) << c.in;
}

TEST(Unicode, LowerCasesEveryScriptAndKeepsOtherText) {
  EXPECT_EQ(toLowerUtf8("GPT-4o"), "gpt-4o");
  EXPECT_EQ(toLowerUtf8("ÄÖÜ ΣΑΣ Кирилл"), "äöü σασ кирилл");
  EXPECT_EQ(toLowerUtf8("\u0130"), "i");
  EXPECT_EQ(toLowerUtf8("通义千问"), "通义千问");
  EXPECT_EQ(toLowerUtf8("a\xffz"), "a\uFFFDz");
}

}  // namespace
}  // namespace orvane
