#include "platform/quote.h"

#include <gtest/gtest.h>

#include "platform/process.h"

namespace orvane {
namespace {

TEST(Quote, GoQuotingTable) {
  static const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", "\"\""},
      {"gpt-4o", "\"gpt-4o\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"模型 名称", "\"模型 名称\""},
      {"emoji 😀", "\"emoji 😀\""},
      {"\n\t\r\a\b\f\v", "\"\\n\\t\\r\\a\\b\\f\\v\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"\x1b[0m\x7f", "\"\\x1b[0m\\x7f\""},
      {"bad \xff\xfe utf8 \xe4\xb8", "\"bad \\xff\\xfe utf8 \\xe4\\xb8\""},
      {"\xc0\xaf", "\"\\xc0\\xaf\""},           // overlong form
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},  // surrogate
      {"nbsp\u00a0ideo\u3000", "\"nbsp\\u00a0ideo\\u3000\""},
      {"zw\u200b bidi\u202e", "\"zw\\u200b bidi\\u202e\""},
      {"\u0085", "\"\\u0085\""},
      {"unassigned \U000E0001 \U0010FFFF", "\"unassigned \\U000e0001 \\U0010ffff\""},
      {"$HOME `id` !x", "\"$HOME `id` !x\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoteGo(c.in), c.out) << "input: " << c.in;
  }
}

TEST(Quote, ShellQuotingEqualsGoQuotingForOrdinaryText) {
  for (std::string s : {"/Users/小明/.orvane/config.yaml", "orvane-agent[messaging,cli]", "a \"quoted\" \\ path", ""}) {
    EXPECT_EQ(quoteShell(s), quoteGo(s)) << s;
  }
}

// bash must read every quoted word back as the exact original bytes.
TEST(Quote, BashReadsShellQuotingBackLiterally) {
  const std::vector<std::string> values = {
      "plain",
      "$HOME $(id) `id` ${x} \\$",
      "history !! !$ !-1",
      "line1\nline2\ttab\rcr",
      std::string("ctl\x01\x1b\x7f", 6),
      "quote ' and \" and \\",
      "bad \xff\xfe utf8",
      "中文 😀 \u00a0\u3000",
      "-n",
      "*?[a]~",
  };
  std::string script;
  for (const auto& v : values) script += "printf '%s\\0' " + quoteShell(v) + "\n";
  auto out = runCommandOk(Command{.program = "bash", .args = {"-c", script}, .capture = Capture::standardOutput});
  ASSERT_TRUE(out.ok()) << out.error().message();
  std::string expected;
  for (const auto& v : values) expected += v + std::string(1, '\0');
  EXPECT_EQ(*out, expected);
}

}  // namespace
}  // namespace orvane
