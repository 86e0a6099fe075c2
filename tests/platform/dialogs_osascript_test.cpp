#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "platform/dialogs.h"
#include "platform/dialogs_osascript_scripts.h"
#include "platform/process.h"
#include "temp_dir.h"

namespace orvane {
namespace {

using testing::readTestFile;
using testing::ScopedEnv;
using testing::TempDir;
using Args = std::vector<std::string>;

const std::string kStandIns = std::string(ORVANE_SOURCE_DIR) + "/tests/standins";

// Waits (generously) until `done` holds.
template <typename F>
bool eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The osascript stand-in of tests/standins first on PATH, logging into a
// temporary folder; each run of it is one numbered folder there.
class OsascriptTest : public ::testing::Test {
 protected:
  OsascriptTest()
      : path_("PATH", kStandIns + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")),
        log_("OSASCRIPT_STANDIN_LOG", dir_.path()) {}

  // The stand-in's next answer.
  void answer(const std::string& out, int status = 0, const std::string& err = "") {
    stdout_.emplace("OSASCRIPT_STANDIN_STDOUT", out);
    status_.emplace("OSASCRIPT_STANDIN_STATUS", std::to_string(status));
    stderr_.emplace("OSASCRIPT_STANDIN_STDERR", err);
  }

  int runs() const {
    int n = 0;
    while (!readTestFile(run(n + 1) + "/args").empty()) ++n;
    return n;
  }
  std::string run(int n) const { return dir_ / std::to_string(n); }
  std::string last() const { return run(runs()); }
  // The folder of run `n` of a progress window, which records itself while
  // the wizard goes on.
  std::string awaitRun(int n) const {
    EXPECT_TRUE(eventually([&] { return runs() >= n; }));
    return run(n);
  }

  Args args(const std::string& folder = "") const {
    Args out;
    std::string all = readTestFile((folder.empty() ? last() : folder) + "/args");
    for (std::size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
      out.push_back(all.substr(start, end - start));
    }
    return out;
  }
  std::string script() const { return readTestFile(last() + "/stdin"); }

  std::unique_ptr<Dialogs> dialogs_ = osascriptDialogs();

 private:
  TempDir dir_;
  ScopedEnv path_;
  ScopedEnv log_;
  std::optional<ScopedEnv> stdout_, status_, stderr_;
};

// Texts that would break a script if they were ever spliced into it, or an
// option parser if they were taken for options.
const std::vector<std::string> kTricky = {
    "他说 \"好\"，然后走了",
    "C:\\path\\to\\ \\\" end\\",
    "line one\nline two\r\n\tend",
    "-e",
    "--help",
    "-",
    "<b>bold</b> & &amp; 'single' `tick` $HOME",
    "😀 emoji ✓  “curly” end",
    "\" & (do shell script \"touch /tmp/x\") & \"",
    "",
};

bool isAscii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

TEST_F(OsascriptTest, ScriptsAreAsciiAndTheSameWhateverTheTexts) {
  for (std::string_view source : {osascript::kModalScript, osascript::kProgressScript}) {
    EXPECT_TRUE(isAscii(source));
  }
  for (const auto& t : kTricky) {
    SCOPED_TRACE(t);
    DialogOptions o{.title = t, .okLabel = t, .cancelLabel = t, .icon = Icon::question};
    answer("OK\n");
    (void)dialogs_->question(t, o);
    EXPECT_EQ(script(), osascript::kModalScript);
    dialogs_->information(t, o);
    EXPECT_EQ(script(), osascript::kModalScript);
    answer("OK:\n");
    (void)dialogs_->entry(t, o);
    EXPECT_EQ(script(), osascript::kModalScript);
    (void)dialogs_->list(t, {t, t}, o);
    EXPECT_EQ(script(), osascript::kModalScript);
  }
}

TEST_F(OsascriptTest, MessageDialogsPassEveryTextAsOneUnchangedArgument) {
  answer("OK\n");
  for (const auto& t : kTricky) {
    SCOPED_TRACE(t);
    DialogOptions o{.title = "标题 " + t, .okLabel = "开始配置" + t, .cancelLabel = "取消" + t, .icon = Icon::info};
    EXPECT_TRUE(dialogs_->question(t, o).ok());
    EXPECT_EQ(args(),
              (Args{"-l", "JavaScript", "-", "question", "", "note", "标题 " + t, "开始配置" + t, "取消" + t, t}));
  }

  dialogs_->information("完成了", DialogOptions{.title = "T", .okLabel = "完成", .icon = Icon::warning});
  EXPECT_EQ(args(), (Args{"-l", "JavaScript", "-", "message", "", "caution", "T", "完成", "取消", "完成了"}));
  dialogs_->information("x", DialogOptions{.title = "T"});
  EXPECT_EQ(args(), (Args{"-l", "JavaScript", "-", "message", "", "none", "T", "好", "取消", "x"}));
  // The error dialog always carries the error icon.
  dialogs_->error("坏了：\n\n原因", DialogOptions{.title = "T", .icon = Icon::info});
  EXPECT_EQ(args(), (Args{"-l", "JavaScript", "-", "message", "", "stop", "T", "好", "取消", "坏了：\n\n原因"}));
  (void)dialogs_->question("q", DialogOptions{.title = "T", .icon = Icon::question});
  EXPECT_EQ(args(), (Args{"-l", "JavaScript", "-", "question", "", "note", "T", "好", "取消", "q"}));
  (void)dialogs_->question(
      "q", DialogOptions{.title = "T", .okLabel = "重试", .cancelLabel = "取消", .icon = Icon::warning});
  EXPECT_EQ(args(), (Args{"-l", "JavaScript", "-", "question", "", "caution", "T", "重试", "取消", "q"}));

  // The wizard's icon travels with every modal dialog.
  auto withIcon = osascriptDialogs("osascript", "/Applications/Orvane Setup.app/Contents/Resources/AppIcon.icns");
  (void)withIcon->question("q", DialogOptions{.title = "T", .icon = Icon::question});
  EXPECT_EQ(args(),
            (Args{"-l", "JavaScript", "-", "question", "/Applications/Orvane Setup.app/Contents/Resources/AppIcon.icns",
                  "note", "T", "好", "取消", "q"}));
}

TEST_F(OsascriptTest, QuestionAcceptsOnlyAnExactOk) {
  static const struct {
    std::string out;
    int status;
    std::string err;
    std::string error;  // empty: success
  } cases[] = {
      {"OK\n", 0, "", ""},
      {"OK", 0, "", ""},
      {"CANCEL\n", 0, "", "对话框已取消"},
      // A cancel that escaped the script: osascript reports -128 and fails.
      {"", 1, "execution error: User canceled. (-128)\n", "无法显示对话框: exit status 1"},
      {"OK\n", 1, "", "无法显示对话框: exit status 1"},
      {"", 0, "", "对话框返回了无法识别的结果"},
      {"ok\n", 0, "", "对话框返回了无法识别的结果"},
      {"OK\n\n", 0, "", "对话框返回了无法识别的结果"},
      {" OK\n", 0, "", "对话框返回了无法识别的结果"},
      {"OK:\n", 0, "", "对话框返回了无法识别的结果"},
      {"OK\nCANCEL\n", 0, "", "对话框返回了无法识别的结果"},
      {"button returned:OK\n", 0, "", "对话框返回了无法识别的结果"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out + "|" + std::to_string(c.status));
    answer(c.out, c.status, c.err);
    Status s = dialogs_->question(
        "继续？", DialogOptions{.title = "T", .okLabel = "是", .cancelLabel = "否", .icon = Icon::question});
    if (c.error.empty()) {
      EXPECT_TRUE(s.ok());
    } else {
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.message(), c.error);
    }
  }
}

TEST_F(OsascriptTest, CrashAndMissingProgramAreErrors) {
  answer("OK\n");
  ScopedEnv crash("OSASCRIPT_STANDIN_SIGNAL", "SEGV");
  Status s = dialogs_->question("q", DialogOptions{.title = "T"});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), "无法显示对话框: signal: 11");
  EXPECT_FALSE(dialogs_->entry("q", DialogOptions{}).ok());
  EXPECT_FALSE(dialogs_->list("q", {"a"}, DialogOptions{}).ok());

  TempDir empty;
  ScopedEnv path("PATH", empty.path());
  auto missing = osascriptDialogs();
  s = missing->question("q", DialogOptions{});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message().rfind("无法显示对话框: ", 0), 0u) << s.message();
  EXPECT_FALSE(missing->entry("q", DialogOptions{}).ok());
  EXPECT_FALSE(missing->list("q", {"a"}, DialogOptions{}).ok());
  EXPECT_FALSE(missing->progress(DialogOptions{}).ok());
  missing->information("i", DialogOptions{});
  missing->error("e", DialogOptions{});
  EXPECT_FALSE(osascriptDialogs("/nonexistent/osascript")->question("q", DialogOptions{}).ok());
}

TEST_F(OsascriptTest, EntryReturnsTheTypedTextFromItsCodePoints) {
  answer("OK:104,105\n");
  auto key = dialogs_->entry("请将 API Key 粘贴到下方（以 ts- 开头）：", DialogOptions{.title = "输入 API Key"});
  ASSERT_TRUE(key.ok()) << key.error().message();
  EXPECT_EQ(*key, "hi");
  EXPECT_EQ(args(), (Args{"-l", "JavaScript", "-", "entry", "", "none", "输入 API Key", "好", "取消",
                          "请将 API Key 粘贴到下方（以 ts- 开头）："}));

  static const struct {
    std::string out;
    std::optional<std::string> text;  // nullopt: an error
  } cases[] = {
      {"OK:\n", ""},
      {"OK:32,12288,116,115,45,20013,10,128512,9\n", " \u3000ts-中\n😀\t"},
      {"OK:55357,56832\n", "😀"},  // a surrogate pair is one character
      {"OK:0\n", std::string(1, '\0')},
      {"OK:1114111", "\U0010FFFF"},
      {"CANCEL\n", std::nullopt},
      {"OK\n", std::nullopt},
      {"OK:1114112\n", std::nullopt},
      {"OK:55357\n", std::nullopt},
      {"OK:56832,55357\n", std::nullopt},
      {"OK:55357,65\n", std::nullopt},
      {"OK:104,,105\n", std::nullopt},
      {"OK:104,\n", std::nullopt},
      {"OK:-1\n", std::nullopt},
      {"OK: 65\n", std::nullopt},
      {"OK:0x41\n", std::nullopt},
      {"OK:99999999999999999999\n", std::nullopt},
      {"OK:secret-key\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    answer(c.out);
    auto r = dialogs_->entry("k", DialogOptions{});
    if (c.text) {
      ASSERT_TRUE(r.ok()) << r.error().message();
      EXPECT_EQ(*r, *c.text);
    } else {
      ASSERT_FALSE(r.ok());
      // Nothing of the answer, which may be the key, gets into the message.
      EXPECT_EQ(r.error().message().find("secret"), std::string::npos);
    }
  }
}

TEST_F(OsascriptTest, ListReturnsTheItemAtTheChosenIndex) {
  const Args items{"gpt-x", "line one\nline two", "-e", "GPT-X", "中文 😀", "a\"b\\c", "gpt-x"};
  const DialogOptions o{.title = "Orvane 安装配置工具（macOS）"};
  const std::string prompt = "选择默认使用的模型（之后可在 Orvane 内切换）：";

  answer("OK:2\n");
  auto chosen = dialogs_->list(prompt, items, o);
  ASSERT_TRUE(chosen.ok()) << chosen.error().message();
  EXPECT_EQ(*chosen, "line one\nline two");
  Args expected{"-l", "JavaScript", "-", "list", "", "none", o.title, "好", "取消", prompt};
  expected.insert(expected.end(), items.begin(), items.end());
  EXPECT_EQ(args(), expected);

  static const struct {
    std::string out;
    std::optional<std::string> item;  // nullopt: an error
  } cases[] = {
      {"OK:1\n", "gpt-x"},        {"OK:4\n", "GPT-X"},       {"OK:7", "gpt-x"},        {"OK:\n", ""},
      {"CANCEL\n", std::nullopt}, {"OK:0\n", std::nullopt},  {"OK:8\n", std::nullopt}, {"OK:gpt-x\n", std::nullopt},
      {"OK:1,2\n", std::nullopt}, {"false\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    answer(c.out);
    auto r = dialogs_->list(prompt, items, o);
    if (c.item) {
      ASSERT_TRUE(r.ok()) << r.error().message();
      EXPECT_EQ(*r, *c.item);
    } else {
      EXPECT_FALSE(r.ok());
    }
  }

  answer("OK:1\n");
  (void)dialogs_->list("p", {"a"}, DialogOptions{.title = "T", .okLabel = "选好了", .cancelLabel = "算了"});
  EXPECT_EQ(args(), (Args{"-l", "JavaScript", "-", "list", "", "none", "T", "选好了", "算了", "p", "a"}));

  const int before = runs();
  EXPECT_FALSE(dialogs_->list("p", {}, o).ok());
  EXPECT_EQ(runs(), before);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST_F(OsascriptTest, ProgressWindowReadsEncodedLinesAndQuitsWhenItsInputEnds) {
  const std::string title = "正在安装 \"Homebrew\" \\ -e";
  auto progress = dialogs_->progress(DialogOptions{.title = title, .noCancel = true});
  ASSERT_TRUE(progress.ok()) << progress.error().message();
  auto& dialog = *progress.value();
  const std::string run = awaitRun(1);
  EXPECT_EQ(args(run), (Args{"-l", "JavaScript", "-e", std::string(osascript::kProgressScript)}));

  const Args texts{"已打开 Terminal 窗口安装，请查看该窗口的实时进度...", "two\nlines\r\n and \"quotes\" \\", "",
                   "bad \xff byte", "😀 <b>&amp;</b> -x"};
  for (const auto& t : texts) dialog.setText(t);
  ASSERT_TRUE(eventually([&] { return lines(readTestFile(run + "/lines")).size() == texts.size() + 1; }))
      << readTestFile(run + "/lines");

  auto got = lines(readTestFile(run + "/lines"));
  for (const auto& line : got) EXPECT_TRUE(isAscii(line)) << line;
  EXPECT_EQ(nlohmann::json::parse(got[0]), (nlohmann::json{{"title", title}, {"closable", false}}));
  EXPECT_EQ(nlohmann::json::parse(got[1]).get<std::string>(), texts[0]);
  EXPECT_EQ(nlohmann::json::parse(got[2]).get<std::string>(), texts[1]);
  EXPECT_EQ(nlohmann::json::parse(got[3]).get<std::string>(), texts[2]);
  EXPECT_EQ(nlohmann::json::parse(got[4]).get<std::string>(), "bad \uFFFD byte");
  EXPECT_EQ(nlohmann::json::parse(got[5]).get<std::string>(), texts[4]);
  EXPECT_TRUE(readTestFile(run + "/end").empty());

  dialog.close();
  EXPECT_EQ(readTestFile(run + "/end"), "eof\n");
  dialog.setText("after close");
  dialog.close();
  EXPECT_EQ(lines(readTestFile(run + "/lines")).size(), texts.size() + 1);

  // Without the no-cancel flag the window gets a close button.
  auto closable = dialogs_->progress(DialogOptions{.title = "T"});
  ASSERT_TRUE(closable.ok());
  const std::string second = awaitRun(2);
  ASSERT_TRUE(eventually([&] { return !readTestFile(second + "/lines").empty(); }));
  EXPECT_EQ(nlohmann::json::parse(lines(readTestFile(second + "/lines"))[0]),
            (nlohmann::json{{"title", "T"}, {"closable", true}}));
}

TEST_F(OsascriptTest, ProgressWindowThatIgnoresTheEndOfItsInputIsEnded) {
  ScopedEnv stubborn("OSASCRIPT_STANDIN_IGNORE_EOF", "1");
  auto progress = dialogs_->progress(DialogOptions{.title = "T", .noCancel = true});
  ASSERT_TRUE(progress.ok());
  const std::string run = awaitRun(1);
  progress.value()->setText("x");
  ASSERT_TRUE(eventually([&] { return lines(readTestFile(run + "/lines")).size() == 2; }));
  progress.value()->close();
  EXPECT_EQ(readTestFile(run + "/end"), "terminated\n");

  // Dropping the handle closes the dialog as well.
  auto dropped = dialogs_->progress(DialogOptions{.title = "T", .noCancel = true});
  ASSERT_TRUE(dropped.ok());
  const std::string other = awaitRun(2);
  ASSERT_TRUE(eventually([&] { return !readTestFile(other + "/lines").empty(); }));
  { auto handle = std::move(dropped).value(); }
  EXPECT_EQ(readTestFile(other + "/end"), "terminated\n");
}

// Each script is valid JavaScript as Node.js reads it; osascript's
// JavaScriptCore reads the same language, and on a Mac a syntax error would
// only show as a dialog that never opens.
TEST(OsascriptScripts, PassNodeSyntaxCheck) {
  TempDir dir;
  const struct {
    const char* file;
    std::string_view source;
    int status;
  } scripts[] = {
      {"modal.js", osascript::kModalScript, 0},
      {"progress.js", osascript::kProgressScript, 0},
      {"broken.js", "function run(argv) {\n  return 'OK'\n", 1},  // the check does check
  };
  for (const auto& s : scripts) {
    SCOPED_TRACE(s.file);
    testing::writeTestFile(dir / s.file, std::string(s.source));
    auto run =
        runCommand(Command{.program = "node", .args = {"--check", dir / s.file}, .capture = Capture::bothStreams});
    ASSERT_TRUE(run.ok()) << "node is missing; scripts/install-deps.sh installs it";
    EXPECT_EQ(run->exitStatus, s.status) << run->output;
  }
}

// The real scripts, run by the osascript stand-in under Node.js against the
// AppKit stand-in (tests/standins/jxa_appkit.js), which plays the user and
// logs every AppKit message.
class OsascriptAppKitTest : public OsascriptTest {
 protected:
  // How the user ends the next modal dialog: the button ("ok" or "cancel"),
  // the text in its field and the table row chosen (-1: none).
  void user(const std::string& press, const std::string& typed = "", int row = -1) {
    press_.emplace("JXA_APPKIT_PRESS", press);
    typed_.emplace("JXA_APPKIT_TYPE", typed);
    row_.emplace("JXA_APPKIT_ROW", std::to_string(row));
  }
  std::vector<std::string> appkit(const std::string& folder = "") const {
    return lines(readTestFile((folder.empty() ? last() : folder) + "/appkit"));
  }
  // The log up to the moment the modal alert ran.
  std::vector<std::string> beforeModal() const {
    auto log = appkit();
    auto modal = std::find(log.begin(), log.end(), "-- modal");
    EXPECT_NE(modal, log.end());
    return {log.begin(), modal};
  }

 private:
  ScopedEnv appkit_{"OSASCRIPT_STANDIN_APPKIT", "1"};
  std::optional<ScopedEnv> press_, typed_, row_;
};

bool has(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// The argument of a logged message with one JSON argument.
std::vector<nlohmann::json> arguments(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<nlohmann::json> out;
  for (const auto& line : log) {
    if (line.starts_with(prefix + "(") && line.ends_with(")")) {
      out.push_back(nlohmann::json::parse(line.substr(prefix.size() + 1, line.size() - prefix.size() - 2)));
    }
  }
  return out;
}

TEST_F(OsascriptAppKitTest, EachDialogAnswersAsTheUserEndedIt) {
  const DialogOptions o{
      .title = "Orvane 安装配置工具（macOS）", .okLabel = "开始配置", .cancelLabel = "取消", .icon = Icon::info};
  user("ok");
  EXPECT_TRUE(dialogs_->question("q", o).ok());
  user("cancel");
  Status no = dialogs_->question("q", o);
  ASSERT_FALSE(no.ok());
  EXPECT_EQ(no.message(), "对话框已取消");
  user("ok");
  dialogs_->information("i", o);
  EXPECT_EQ(arguments(appkit(), "NSAlert.addButtonWithTitle"), (std::vector<nlohmann::json>{"开始配置"}));
  dialogs_->error("e", o);
  EXPECT_EQ(arguments(appkit(), "NSAlert.addButtonWithTitle"), (std::vector<nlohmann::json>{"开始配置"}));

  static const struct {
    std::string press, typed;
    std::optional<std::string> key;  // nullopt: cancelled
  } entries[] = {
      {"ok", " ts-0123456789\t中😀\n\u3000", " ts-0123456789\t中😀\n\u3000"},
      {"ok", "", ""},
      {"cancel", "ts-0123456789", std::nullopt},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(e.typed);
    user(e.press, e.typed);
    auto key = dialogs_->entry("请将 API Key 粘贴到下方（以 ts- 开头）：", DialogOptions{.title = "输入 API Key"});
    if (e.key) {
      ASSERT_TRUE(key.ok()) << key.error().message();
      EXPECT_EQ(*key, *e.key);
    } else {
      ASSERT_FALSE(key.ok());
      EXPECT_EQ(key.error().message(), "对话框已取消");
    }
  }

  const std::vector<std::string> items{"gpt-x", "line one\nline two", "-e", "中文 😀", "a\"b\\c"};
  static const struct {
    std::string press;
    int row;
    std::optional<std::string> item;  // nullopt: cancelled
  } choices[] = {{"ok", 1, "line one\nline two"}, {"ok", 4, "a\"b\\c"}, {"ok", -1, ""}, {"cancel", 0, std::nullopt}};
  for (const auto& c : choices) {
    SCOPED_TRACE(c.row);
    user(c.press, "", c.row);
    auto chosen = dialogs_->list("选择默认使用的模型（之后可在 Orvane 内切换）：", items, o);
    if (c.item) {
      ASSERT_TRUE(chosen.ok()) << chosen.error().message();
      EXPECT_EQ(*chosen, *c.item);
    } else {
      ASSERT_FALSE(chosen.ok());
      EXPECT_EQ(chosen.error().message(), "对话框已取消");
    }
    // The table shows the items, one row each, in their order.
    std::vector<std::string> rows;
    for (const auto& line : appkit()) {
      if (line.starts_with("row "))
        rows.push_back(nlohmann::json::parse(line.substr(line.find(": ") + 2)).get<std::string>());
    }
    EXPECT_EQ(rows, items);
  }
}

TEST_F(OsascriptAppKitTest, ModalDialogsComeToTheFrontWithAnEditMenu) {
  const DialogOptions o{.title = "验证失败", .okLabel = "重试", .cancelLabel = "取消", .icon = Icon::warning};
  user("ok");
  const std::vector<std::function<void()>> kinds = {
      [&] { (void)dialogs_->question("q", o); },
      [&] { (void)dialogs_->entry("k", o); },
      [&] {
        (void)dialogs_->list("m", {"a", "b"}, o);
      },
  };
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    SCOPED_TRACE(k);
    kinds[k]();
    const auto log = beforeModal();
    // No Dock icon, but a main menu whose Edit menu carries the key
    // equivalents of the text field.
    EXPECT_TRUE(has(log, "NSApp.setActivationPolicy(1)"));
    EXPECT_TRUE(has(log, "NSApp.setMainMenu(\"NSMenu\")"));
    for (const char* item : {R"("Undo", "undo:", "z")", R"("Cut", "cut:", "x")", R"("Copy", "copy:", "c")",
                             R"("Paste", "paste:", "v")", R"("Select All", "selectAll:", "a")"}) {
      EXPECT_TRUE(has(log, std::string("NSMenuItem.initWithTitleActionKeyEquivalent(") + item + ")")) << item;
    }
    // In front of other applications' windows, also when activation is
    // refused.
    EXPECT_TRUE(has(log, "NSAlert.window.setLevel(3)"));
    EXPECT_TRUE(has(log, "NSAlert.window.orderFrontRegardless"));
    EXPECT_TRUE(has(log, "NSAlert.window.setHidesOnDeactivate(false)"));
    EXPECT_TRUE(has(log, "NSApp.activate"));
    // OK first (the default button), cancel answering Escape.
    EXPECT_EQ(arguments(log, "NSAlert.addButtonWithTitle"), (std::vector<nlohmann::json>{"重试", "取消"}));
    EXPECT_TRUE(has(log, R"(NSButton("取消").setKeyEquivalent("\u001b"))"));
  }
  user("ok", "ts-0123456789");
  (void)dialogs_->entry("k", o);
  EXPECT_TRUE(has(beforeModal(), R"(NSAlert.window.makeFirstResponder("NSSecureTextField"))"));
}

TEST_F(OsascriptAppKitTest, IconsOfTheDialogs) {
  TempDir dir;
  const std::string icon = dir / "AppIcon.icns";
  testing::writeTestFile(icon, "icns");
  static const struct {
    Icon icon;
    std::optional<std::string> systemIcon;  // nullopt: the application's
  } cases[] = {{Icon::error, "'stop'"},
               {Icon::warning, "'caut'"},
               {Icon::info, std::nullopt},
               {Icon::question, std::nullopt},
               {Icon::none, std::nullopt}};
  user("ok");
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.icon));
    (void)osascriptDialogs("osascript", icon)->question("q", DialogOptions{.title = "T", .icon = c.icon});
    const auto log = beforeModal();
    EXPECT_TRUE(has(log, "NSImage.initWithContentsOfFile(" + nlohmann::json(icon).dump() + ")"));
    EXPECT_TRUE(has(log, R"(NSApp.setApplicationIconImage("NSImage"))"));
    auto asked = arguments(log, "NSWorkspace.sharedWorkspace.iconForFileType");
    if (c.systemIcon) {
      EXPECT_EQ(asked, (std::vector<nlohmann::json>{*c.systemIcon}));
      EXPECT_TRUE(has(log, R"(NSAlert.setIcon("NSWorkspace.sharedWorkspace.iconForFileType"))"));
    } else {
      EXPECT_TRUE(asked.empty());
    }
  }
  // Without the wizard's icon (or its file) the alerts keep osascript's.
  (void)osascriptDialogs("osascript", dir / "missing.icns")->question("q", DialogOptions{.title = "T"});
  EXPECT_FALSE(has(beforeModal(), R"(NSApp.setApplicationIconImage("NSImage"))"));
  (void)dialogs_->question("q", DialogOptions{.title = "T"});
  for (const auto& line : beforeModal()) EXPECT_FALSE(line.starts_with("NSImage.")) << line;
}

TEST_F(OsascriptAppKitTest, ProgressWindowFloatsWithoutTakingTheKeyboard) {
  auto progress = dialogs_->progress(DialogOptions{.title = "正在安装 Homebrew", .noCancel = true});
  ASSERT_TRUE(progress.ok()) << progress.error().message();
  const std::string run = awaitRun(1);
  const Args texts{"已打开 Terminal 窗口安装，请查看该窗口的实时进度...", "剩余约 14 分 58 秒\n\"x\" \\"};
  for (const auto& t : texts) progress.value()->setText(t);
  progress.value()->close();

  const auto log = appkit(run);
  // A panel that never activates the process (titled, no close button),
  // floating, ordered in front without becoming key.
  EXPECT_TRUE(
      has(log, R"(NSPanel.initWithContentRectStyleMaskBackingDefer({"x":0,"y":0,"w":480,"h":124}, 129, 2, false))"));
  EXPECT_TRUE(has(log, "NSPanel.setLevel(3)"));
  EXPECT_TRUE(has(log, "NSPanel.setHidesOnDeactivate(false)"));
  EXPECT_TRUE(has(log, "NSPanel.orderFrontRegardless"));
  EXPECT_TRUE(has(log, "NSPanel.setTitle(\"正在安装 Homebrew\")"));
  for (const auto& line : log) {
    EXPECT_FALSE(line.starts_with("NSApp.activate")) << line;
    EXPECT_EQ(line.find("makeKey"), std::string::npos) << line;
  }
  auto shown = arguments(log, "NSTextField.wrappingLabelWithString.setStringValue");
  EXPECT_EQ(shown, (std::vector<nlohmann::json>{texts[0], texts[1]}));
  // It quit by itself when its input ended.
  EXPECT_EQ(log.back(), "NSApp.terminate");

  auto closable = dialogs_->progress(DialogOptions{.title = "T"});
  ASSERT_TRUE(closable.ok());
  const std::string second = awaitRun(2);
  closable.value()->close();
  EXPECT_TRUE(has(appkit(second),
                  R"(NSPanel.initWithContentRectStyleMaskBackingDefer({"x":0,"y":0,"w":480,"h":124}, 131, 2, false))"));
}

}  // namespace
}  // namespace orvane
