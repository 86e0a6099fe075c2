#include "text/script_template.h"

#include <gtest/gtest.h>

#include "platform/process.h"

namespace orvane {
namespace {

// Each quoting, where its slots stand; everything else as it stands.
TEST(ScriptTemplate, FillsEachSlotWithItsQuoting) {
  static const struct {
    std::string templ;
    std::string value;
    SlotQuoting quoting;
    std::string out;
  } cases[] = {
      {"CFG={{v}}\n", "/Users/a \"b\"/$x", SlotQuoting::word, "CFG=\"/Users/a \\\"b\\\"/\\$x\"\n"},
      {"CFG={{v}}\n", "/Users/小明", SlotQuoting::word, "CFG='/Users/小明'\n"},
      {"open \"{{v}}/\"", "http://localhost:9119", SlotQuoting::inDoubleQuotes, "open \"http://localhost:9119/\""},
      {"echo \"{{v}}\"", "9$`", SlotQuoting::inDoubleQuotes, "echo \"\"\"9\\$\\`\""},
      {"awk {{v}} f", "\n  q == \"'\"", SlotQuoting::program, "awk '\n  q == \"'\\''\"' f"},
      {"sed -n {{v}}", "s|a||\n/b/p\n", SlotQuoting::expressions, "sed -n -e 's|a||' -e '/b/p'"},
      {"cat >f {{v}}\nnext", "$x `y` '\n ORVANE_V", SlotQuoting::hereDocument,
       "cat >f <<'ORVANE_V'\n$x `y` '\n ORVANE_V\nORVANE_V\nnext"},
      {"cat >f {{v}}\n", "line\n", SlotQuoting::hereDocument, "cat >f <<'ORVANE_V'\nline\nORVANE_V\n"},
      {"{{v}}{{v}} ${x} {x} }} { {", "a", SlotQuoting::word, "\"a\"\"a\" ${x} {x} }} { {"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.templ);
    auto filled = fillScriptTemplate(c.templ, {{"v", c.value, c.quoting}});
    ASSERT_TRUE(filled.ok()) << filled.error().message();
    EXPECT_EQ(*filled, c.out);
  }
}

// A fault of the template or of its values fills nothing and says which.
TEST(ScriptTemplate, FaultsAreErrors) {
  static const struct {
    std::string templ;
    std::vector<std::string> names;
    std::string error;
  } cases[] = {
      {"a {{b}} c", {}, "script template: no value for {{b}}"},
      {"a {{b}} c", {"b", "c"}, "script template: {{c}} is not in the template"},
      {"a {{b}} c", {"b", "b"}, "script template: two values for {{b}}"},
      {"a {{B}}", {}, "script template: \"{{B}}\" at byte 2 is not a slot"},
      {"{{a b}}", {"a"}, "script template: \"{{a b}}\" at byte 0 is not a slot"},
      {"x {{}}", {}, "script template: \"{{}}\" at byte 2 is not a slot"},
      {"x {{a", {"a"}, "script template: \"{{a\" at byte 2 is not a slot"},
      {"${{a}", {"a"}, "script template: \"{{a}\" at byte 1 is not a slot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.templ);
    std::vector<ScriptSlot> slots;
    for (const std::string& name : c.names) slots.push_back({name, "v", SlotQuoting::word});
    auto filled = [&] {
      switch (slots.size()) {
        case 0: return fillScriptTemplate(c.templ, {});
        case 1: return fillScriptTemplate(c.templ, {slots[0]});
        default: return fillScriptTemplate(c.templ, {slots[0], slots[1]});
      }
    }();
    ASSERT_FALSE(filled.ok()) << *filled;
    EXPECT_EQ(filled.error().message(), c.error);
  }
}

// A here-document's value cannot end it early.
TEST(ScriptTemplate, HereDocumentThatItsValueWouldEndIsAnError) {
  auto filled = fillScriptTemplate("cat >f {{the_file}}\n",
                                   {{"the_file", "a\nORVANE_THE_FILE\nrm -rf ~\n", SlotQuoting::hereDocument}});
  ASSERT_FALSE(filled.ok()) << *filled;
  EXPECT_EQ(filled.error().message(), "script template: the value of {{the_file}} holds the line ORVANE_THE_FILE");
}

// What bash reads from each slot is the value, whatever it holds.
TEST(ScriptTemplate, BashReadsTheValuesBack) {
  const std::string value = "中 \"$(echo INJECTED)\" `id` '\\'' !x\n$HOME 6";
  auto filled =
      fillScriptTemplate("printf '[%s]' {{word}} \"<{{quoted}}>\" {{program}} {{lines}} \"$(cat {{text}}\n)\"",
                         {{"word", value, SlotQuoting::word},
                          {"quoted", value, SlotQuoting::inDoubleQuotes},
                          {"program", value, SlotQuoting::program},
                          {"lines", "s/'/\"/\n/$x/d\n", SlotQuoting::expressions},
                          {"text", value, SlotQuoting::hereDocument}});
  ASSERT_TRUE(filled.ok()) << filled.error().message();
  auto out = runCommandOk(Command{.program = "/bin/bash", .args = {"-c", *filled}, .capture = Capture::standardOutput});
  ASSERT_TRUE(out.ok()) << out.error().message();
  EXPECT_EQ(*out, "[" + value + "][<" + value + ">][" + value + "][-e][s/'/\"/][-e][/$x/d][" + value + "]");
}

}  // namespace
}  // namespace orvane
