#include "text/quote.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "locale_environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "temp_dir.h"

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

TEST(Quote, ShellQuotingTable) {
  static const struct {
    std::string in;
    std::string out;
  } cases[] = {
      // Ordinary ASCII text: the same as quoteGo.
      {"/Users/u/.orvane/config.yaml", "\"/Users/u/.orvane/config.yaml\""},
      {"orvane-agent[messaging,cli]", "\"orvane-agent[messaging,cli]\""},
      {"a \"quoted\" \\ path", "\"a \\\"quoted\\\" \\\\ path\""},
      {"", "\"\""},
      {"$HOME `id`", "\"\\$HOME \\`id\\`\""},
      // ASCII with control characters or `!`: $'...'.
      {"a\nb!'\\", "$'a\\x0ab\\x21\\'\\\\'"},
      // Any non-ASCII byte: single quotes, controls between them.
      {"/Users/小明/.orvane", "'/Users/小明/.orvane'"},
      {"€$(echo INJECTED)", "'€$(echo INJECTED)'"},
      {"it's 中\\", "'it'\\''s 中\\'"},
      {"中\n\t文\x7f", "'中'$'\\x0a\\x09''文'$'\\x7f'"},
      {"\xff", "'\xff'"},
      // A digit after a non-ASCII byte is set apart (GB18030).
      {"\xfc"
       "6'",
       "'\xfc''6'\\'''"},
      // NUL cannot be carried and is left out.
      {std::string("a\0b", 3), "\"ab\""},
      {std::string("\0中", 4), "'中'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoteShell(c.in), c.out) << "input: " << quoteGo(c.in);
  }
}

TEST(Quote, DoubleQuotedEscapingTable) {
  static const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"https://mirror.test/bottles", "https://mirror.test/bottles"},
      {"a\"b\\c$d`e", "a\\\"b\\\\c\\$d\\`e"},
      // An escape never comes first, where it would follow the caller's text.
      {"$x", "\"\"\\$x"},
      {"\\", "\"\"\\\\"},
      {"6`x", "\"\"6\\`x"},
      {"镜像 $x 'q'", "\"'镜像 $x '\\''q'\\'''\""},
      {std::string("a\0b", 3), "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapeDoubleQuoted(c.in), c.out) << "input: " << quoteGo(c.in);
  }
}

// The locales bash is checked under: C.UTF-8 from the system, and the
// double-byte ones, built with localedef into the build tree once (GB18030
// takes a while). A locale that cannot be built is left out.
struct TestLocale {
  std::string name;
  std::string charmap;
  std::string locpath;  // empty: the system's own
};

std::vector<TestLocale> testLocales() {
  std::vector<TestLocale> locales = {{"C.UTF-8", "UTF-8", ""}};
  const std::string dir = std::string(ORVANE_BINARY_DIR) + "/test-locales";
  const struct {
    const char* source;
    const char* charmap;
  } wanted[] = {{"zh_CN", "GBK"}, {"zh_CN", "GB18030"}, {"zh_TW", "BIG5"}, {"ja_JP", "SHIFT_JIS"}};
  for (const auto& w : wanted) {
    const std::string name = std::string(w.source) + "." + w.charmap;
    const std::string path = dir + "/" + name;
    if (!fileExists(path + "/LC_CTYPE")) {
      // Built beside its place and renamed, so that a run stopped halfway
      // leaves no broken locale behind.
      const std::string partial = path + ".partial" + std::to_string(getpid());
      (void)makeDirs(dir, 0755);
      // -c: Shift-JIS is not ASCII-compatible, which localedef only warns
      // about, with a non-zero status.
      (void)runCommand(Command{.program = "localedef",
                               .args = {"-c", "-f", w.charmap, "-i", w.source, partial},
                               .capture = Capture::bothStreams});
      if (!fileExists(partial + "/LC_CTYPE") || std::rename(partial.c_str(), path.c_str()) != 0) {
        (void)runCommand(Command{.program = "rm", .args = {"-rf", partial}});
        if (!fileExists(path + "/LC_CTYPE")) continue;
      }
    }
    locales.push_back({name, w.charmap, dir});
  }
  return locales;
}

// The output of `script`, run from a file by bash under `locale`.
std::string runBash(const TestLocale& locale, const std::string& script) {
  testing::TempDir tmp;
  testing::writeTestFile(tmp / "script.sh", script);
  auto out = runCommandOk(Command{.program = "bash",
                                  .args = {tmp / "script.sh"},
                                  .environment = testing::localeEnvironment(locale.name, locale.locpath),
                                  .capture = Capture::standardOutput});
  EXPECT_TRUE(out.ok()) << out.error().message();
  return out.ok() ? *out : std::string();
}

TEST(Quote, SingleQuotingTable) {
  static const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", "''"},
      {"print(\"$HOME\") if a != b else `x`", "'print(\"$HOME\") if a != b else `x`'"},
      {"q == \"'\"\n", "'q == \"'\\''\"\n'"},
      {"中\\ 文6", "'中\\ 文''6'"},
      {std::string("a\0b", 3), "'ab'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoteSingle(c.in), c.out) << "input: " << c.in;
  }
}

// bash must read every quoted word back as the exact original bytes, in
// every locale, and the double-quoted escaping must hold after any text.
// The values put a backslash, quote or backtick right after bytes that
// begin a character in GBK, GB18030, Big5 or Shift-JIS (0x81, 0xA4, 0xE0,
// 0xFC, and the last bytes of "€" and "："), or after such a byte and a
// digit (GB18030), where a quoting that ignores double-byte characters
// lets the command run.
TEST(Quote, BashReadsQuotingBackLiterallyInEveryLocale) {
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
      "€$(echo INJECTED)",
      "€\\`echo INJECTED`",
      "：\"$(echo INJECTED)\"",
      "\x81\\\"; echo INJECTED; \"",
      "\xa4'$(echo INJECTED)'",
      "\xe0`echo INJECTED`\xfc\\",
      "\xfc\n\x81\x01\x7f",
      "\xfc"
      "6'$(echo INJECTED)'",
      "中6`echo INJECTED`6",
      "6\\`echo INJECTED`",
  };
  const std::vector<std::string> before = {"", "尝试镜像安装 Node.js：", "\x81", "\xa4", "\xe0", "\xfc"};
  std::string script;
  std::string expected;
  for (const auto& v : values) {
    script += "printf '%s\\0' " + quoteShell(v) + "\n";
    expected += v + std::string(1, '\0');
    script += "printf '%s\\0' " + quoteSingle(v) + "\n";
    expected += v + std::string(1, '\0');
    for (const auto& b : before) {
      script += "printf '%s\\0' \"" + b + escapeDoubleQuoted(v) + "...\"\n";
      expected += b + v + "..." + std::string(1, '\0');
    }
  }

  for (const TestLocale& locale : testLocales()) {
    SCOPED_TRACE(locale.name);
    // The locale is really in force, or the read-back proves nothing.
    EXPECT_EQ(runBash(locale, "locale charmap\n"), locale.charmap + "\n");
    EXPECT_EQ(runBash(locale, script), expected);
  }
}

}  // namespace
}  // namespace orvane
