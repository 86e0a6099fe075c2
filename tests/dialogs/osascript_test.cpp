#include "dialogs/osascript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "dialogs/dialogs.h"
#include "dialogs/osascript_reply.h"
#include "dialogs/osascript_scripts.h"
#include "platform/process.h"
#include "temp_dir.h"

namespace orvane {
namespace {

using testing::readTestFile;
using testing::ScopedEnv;
using testing::TempDir;
using Args = std::vector<std::string>;
using nlohmann::json;

const std::string kStandIns = std::string(ORVANE_SOURCE_DIR) + "/tests/standins";
const std::string kWizardTitle = "Orvane 安装配置工具（macOS）";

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

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The osascript stand-in of tests/standins first on PATH, logging into a
// temporary folder; each run of it is one numbered folder there. The
// facility under test records, instead of ending the process, when nothing
// can be shown.
class OsascriptTest : public ::testing::Test {
 protected:
  OsascriptTest()
      : path_("PATH", kStandIns + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")),
        log_("OSASCRIPT_STANDIN_LOG", dir_.path()) {}

  std::unique_ptr<Dialogs> facility(std::string appIcon = "", std::string program = "osascript") {
    return osascript::makeDialogs(std::move(program), std::move(appIcon),
                                  [this](const Error& e) { unshowable_.push_back(e.message()); });
  }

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
  // The dialog argument of a modal run, which must be the only argument
  // after the script.
  json dialog(const std::string& folder = "") const {
    Args a = args(folder);
    EXPECT_EQ(a.size(), 5u);
    if (a.size() != 5) return json::object();
    EXPECT_EQ(Args(a.begin(), a.begin() + 3), (Args{"-l", "JavaScript", "-e"}));
    EXPECT_EQ(a.at(3), osascript::modalScript());
    EXPECT_TRUE(isAscii(a.at(4))) << a.at(4);
    return json::parse(a.at(4));
  }
  // What a run read on its standard input.
  std::string input(const std::string& folder = "") const {
    return readTestFile((folder.empty() ? last() : folder) + "/lines");
  }

  std::unique_ptr<Dialogs> dialogs_ = facility();
  std::vector<std::string> unshowable_;

 private:
  TempDir dir_;
  ScopedEnv path_;
  ScopedEnv log_;
  std::optional<ScopedEnv> stdout_, status_, stderr_;
};

// Texts that would break a script if they were ever spliced into it, an
// option parser if they were taken for options, or a locale's decoding if
// they reached osascript as raw bytes.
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
    "bad \xff byte",
    "",
};

std::string fileText(const std::string& relative) {
  return readTestFile(std::string(ORVANE_SOURCE_DIR) + "/" + relative);
}

TEST_F(OsascriptTest, ScriptsAreTheShippedFilesAndTextsReachThemAsOneAsciiArgument) {
  // What node --check and an editor read is what the wizard runs.
  EXPECT_EQ(osascript::modalScript(), fileText("src/dialogs/osascript_modal.js"));
  EXPECT_EQ(osascript::progressScript(), fileText("src/dialogs/osascript_progress.js"));

  for (const auto& t : kTricky) {
    SCOPED_TRACE(t);
    const DialogOptions o{.title = t, .okLabel = "开始配置" + t, .cancelLabel = "取消" + t, .icon = Icon::question};
    // Invalid UTF-8 is shown as U+FFFD; everything else arrives unchanged.
    const auto shown = [](const std::string& s) {
      return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
    };
    const auto expect = [&](const char* kind, const std::string& text) {
      json d = dialog();
      EXPECT_EQ(d["kind"], kind);
      EXPECT_EQ(d["title"].dump(), shown(t));
      EXPECT_EQ(d["okLabel"].dump(), shown(o.okLabel));
      EXPECT_EQ(d["cancelLabel"].dump(), shown(o.cancelLabel));
      const auto texts = osascript::alertTexts(text);
      EXPECT_EQ(d["message"].dump(), shown(texts.message));
      EXPECT_EQ(d["informative"].dump(), shown(texts.informative));
    };
    answer("OK\n");
    EXPECT_TRUE(dialogs_->question(t, o).ok());
    expect("question", t);
    dialogs_->information("前言\n\n" + t, o);
    expect("message", "前言\n\n" + t);
    answer("OK:\n");
    EXPECT_TRUE(dialogs_->entry(t, o).ok());
    expect("entry", t);
    EXPECT_TRUE(dialogs_->list(t, {t, t}, o).ok());
    expect("list", t);
    EXPECT_EQ(json::parse(input()), json::parse(osascript::listInput({t, t})));
  }
  EXPECT_TRUE(unshowable_.empty());
}

TEST_F(OsascriptTest, KindIconAndLabelsOfEachDialog) {
  static const struct {
    std::function<void(Dialogs&)> show;
    const char* kind;
    const char* icon;
    const char* ok;
    const char* cancel;
  } cases[] = {
      {[](Dialogs& d) { d.information("i", {.title = "T", .okLabel = "完成", .icon = Icon::warning}); }, "message",
       "caution", "完成", "取消"},
      {[](Dialogs& d) { d.information("i", {.title = "T"}); }, "message", "none", "好", "取消"},
      // The error dialog always carries the error icon.
      {[](Dialogs& d) { d.error("e", {.title = "T", .icon = Icon::info}); }, "message", "stop", "好", "取消"},
      {[](Dialogs& d) { (void)d.question("q", {.title = "T", .icon = Icon::question}); }, "question", "note", "好",
       "取消"},
      {[](Dialogs& d) { (void)d.question("q", {.title = "T", .okLabel = "重试", .icon = Icon::warning}); }, "question",
       "caution", "重试", "取消"},
      {[](Dialogs& d) { (void)d.question("q", {.title = "T", .icon = Icon::info}); }, "question", "note", "好", "取消"},
      {[](Dialogs& d) { (void)d.entry("k", {.title = "T", .icon = Icon::error}); }, "entry", "none", "好", "取消"},
      {[](Dialogs& d) { (void)d.list("m", {"a"}, {.title = "T", .okLabel = "选好了", .cancelLabel = "算了"}); }, "list",
       "none", "选好了", "算了"},
  };
  answer("CANCEL\n");
  const std::string icon = "/Applications/Orvane Setup.app/Contents/Resources/AppIcon.icns";
  auto withIcon = facility(icon);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const int before = runs();
    c.show(*withIcon);
    EXPECT_EQ(runs(), before + 1);
    json d = dialog();
    EXPECT_EQ(d["kind"], c.kind);
    EXPECT_EQ(d["icon"], c.icon);
    EXPECT_EQ(d["okLabel"], c.ok);
    EXPECT_EQ(d["cancelLabel"], c.cancel);
    // The wizard's icon travels with every modal dialog.
    EXPECT_EQ(d["appIcon"], icon);
  }
}

TEST(OsascriptReply, AlertTextsSplitAtTheFirstBlankLine) {
  static const struct {
    std::string text, message, informative;
  } cases[] = {
      {"Homebrew 准备失败：\n\n用户取消", "Homebrew 准备失败：", "用户取消"},
      {"本程序将自动完成 Orvane 的安装与配置：\n\n  • 自动检测/安装 Homebrew、Python、Node.js\n  • 自动安装 Orvane "
       "并配置全球主流模型\n\n准备好后点击「开始配置」。",
       "本程序将自动完成 Orvane 的安装与配置：",
       "  • 自动检测/安装 Homebrew、Python、Node.js\n  • 自动安装 Orvane "
       "并配置全球主流模型\n\n准备好后点击「开始配置」。"},
      {"是否要在开机时自动启动 Orvane？\n（可以随时在系统设置的登录项里关闭）",
       "是否要在开机时自动启动 Orvane？\n（可以随时在系统设置的登录项里关闭）", ""},
      {"API Key 格式不正确，请重新输入。", "API Key 格式不正确，请重新输入。", ""},
      {"a\n\n\n\nb\n\nc", "a", "b\n\nc"},
      {"\n\na\n\nb", "a", "b"},
      {"a\n\n", "a", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(osascript::alertTexts(c.text), (osascript::AlertTexts{c.message, c.informative}));
  }
}

TEST(OsascriptReply, LastErrorLineOfOsascript) {
  const std::string longLine = "execution error: Error: " + std::string(290, 'x') + "中文 (-2700)";
  static const struct {
    std::string errors, line;
  } cases[] = {
      {"", ""},
      {"\n \n\t\n", ""},
      {"execution error: Error: boom (-2700)\n", "execution error: Error: boom (-2700)"},
      {"stack line 1\nstack line 2\nexecution error: TypeError: x is not a function (-2700)\n\n",
       "execution error: TypeError: x is not a function (-2700)"},
      {"2025-01-01 osascript[1:2] note\r\nlast\r\n", "last"},
      {"no line break", "no line break"},
      // Bounded, cut before the character that would cross the bound.
      {longLine, "execution error: Error: " + std::string(276, 'x') + "…"},
      {std::string(296, 'x') + "中文", std::string(296, 'x') + "中…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errors);
    EXPECT_EQ(osascript::lastErrorLine(c.errors), c.line);
  }
}

TEST_F(OsascriptTest, QuestionAcceptsOnlyAnExactOkAndSaysEveryFailure) {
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
    const int before = runs();
    Status s = dialogs_->question(
        "继续？", DialogOptions{.title = "T", .okLabel = "是", .cancelLabel = "否", .icon = Icon::question});
    if (c.error.empty()) {
      EXPECT_TRUE(s.ok());
    } else {
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.message(), c.error);
    }
    // A failure, and only a failure, is followed by the error dialog that
    // says it (which the same answer makes fail in turn).
    const bool failed = !c.error.empty() && c.error != "对话框已取消";
    EXPECT_EQ(runs() - before, failed ? 2 : 1);
    if (failed) {
      EXPECT_EQ(dialog(run(before + 2))["icon"], "stop");
    }
  }
}

TEST_F(OsascriptTest, FailedDialogIsSaidWithOsascriptsErrorLine) {
  const std::string errorLine =
      "execution error: TypeError: -[NSNull setTableView:]: unrecognized selector sent to instance (-2700)";
  ScopedEnv fail("OSASCRIPT_STANDIN_FAIL_RUNS", "1");
  ScopedEnv err("OSASCRIPT_STANDIN_FAIL_STDERR", "at askChoice (modal.js:190)\n" + errorLine + "\n\n");
  answer("OK\n");
  auto chosen = dialogs_->list("选择默认使用的模型（之后可在 Orvane 内切换）：", {"a", "b"}, {.title = kWizardTitle});
  ASSERT_FALSE(chosen.ok());
  EXPECT_EQ(chosen.error().message(), "无法显示对话框: exit status 1");
  ASSERT_EQ(runs(), 2);
  json said = dialog(run(2));
  EXPECT_EQ(said["kind"], "message");
  EXPECT_EQ(said["icon"], "stop");
  EXPECT_EQ(said["title"], kWizardTitle);
  EXPECT_EQ(said["message"], "对话框「Orvane 安装配置工具（macOS）」未能显示。");
  EXPECT_EQ(said["informative"], "无法显示对话框: exit status 1\n" + errorLine +
                                     "\n\n请重新打开安装配置工具再试；如果仍然出现，请将本窗口截图发给技术支持。");
  EXPECT_TRUE(unshowable_.empty());

  // An entry whose answer is garbled is a failure as well; with no title
  // the error dialog names none.
  answer("OK:not-code-points\n");
  auto key = dialogs_->entry("k", {});
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(runs(), 4);
  EXPECT_EQ(dialog(run(4))["message"], "对话框未能显示。");
  EXPECT_EQ(dialog(run(4))["informative"],
            "对话框返回了无法识别的结果\n\n请重新打开安装配置工具再试；如果仍然出现，请将本窗口截图发给技术支持。");
  EXPECT_TRUE(unshowable_.empty());

  // When the error dialog fails too, nothing is left to show it with.
  ScopedEnv both("OSASCRIPT_STANDIN_FAIL_RUNS", "6");
  dialogs_->information("i", {.title = "T"});
  EXPECT_EQ(runs(), 6);
  EXPECT_EQ(unshowable_, (std::vector<std::string>{"无法显示对话框: exit status 1"}));
}

TEST_F(OsascriptTest, CrashAndMissingProgramAreErrors) {
  answer("OK\n");
  ScopedEnv crash("OSASCRIPT_STANDIN_SIGNAL", "SEGV");
  Status s = dialogs_->question("q", DialogOptions{.title = "T"});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), "无法显示对话框: signal: 11");
  EXPECT_FALSE(dialogs_->entry("q", DialogOptions{}).ok());
  EXPECT_FALSE(dialogs_->list("q", {"a"}, DialogOptions{}).ok());
  EXPECT_EQ(unshowable_.size(), 3u);

  unshowable_.clear();
  TempDir empty;
  ScopedEnv path("PATH", empty.path());
  auto missing = facility();
  s = missing->question("q", DialogOptions{});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message().rfind("无法显示对话框: ", 0), 0u) << s.message();
  EXPECT_FALSE(missing->entry("q", DialogOptions{}).ok());
  EXPECT_FALSE(missing->list("q", {"a"}, DialogOptions{}).ok());
  EXPECT_FALSE(missing->progress(DialogOptions{}).ok());
  missing->information("i", DialogOptions{});
  missing->error("e", DialogOptions{});
  EXPECT_FALSE(facility("", "/nonexistent/osascript")->question("q", DialogOptions{}).ok());
  EXPECT_EQ(unshowable_.size(), 6u);
  for (const auto& e : unshowable_) EXPECT_EQ(e.rfind("无法显示对话框: start ", 0), 0u) << e;
}

// A wizard that can show nothing at all ends, with a status that says so.
TEST(OsascriptDialogs, EndsTheProcessWhenNothingCanBeShown) {
  EXPECT_EXIT((void)osascriptDialogs("/nonexistent/osascript")->question("q", DialogOptions{}),
              ::testing::ExitedWithCode(osascript::kUnshowableExitStatus), "");
}

TEST_F(OsascriptTest, EntryReturnsTheTypedTextFromItsCodePoints) {
  answer("OK:104,105\n");
  auto key = dialogs_->entry("请将 API Key 粘贴到下方（以 ts- 开头）：", DialogOptions{.title = "输入 API Key"});
  ASSERT_TRUE(key.ok()) << key.error().message();
  EXPECT_EQ(*key, "hi");
  EXPECT_EQ(dialog()["message"], "请将 API Key 粘贴到下方（以 ts- 开头）：");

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
  // Nor into the error dialogs.
  for (int n = 1; n <= runs(); ++n) EXPECT_EQ(readTestFile(run(n) + "/args").find("secret"), std::string::npos);
}

TEST_F(OsascriptTest, ListReturnsTheItemAtTheChosenIndex) {
  const Args items{"gpt-x", "line one\nline two", "-e", "GPT-X", "中文 😀", "a\"b\\c", "gpt-x"};
  const DialogOptions o{.title = kWizardTitle};
  const std::string prompt = "选择默认使用的模型（之后可在 Orvane 内切换）：";

  answer("OK:2\n");
  auto chosen = dialogs_->list(prompt, items, o);
  ASSERT_TRUE(chosen.ok()) << chosen.error().message();
  EXPECT_EQ(*chosen, "line one\nline two");
  EXPECT_EQ(dialog()["message"], prompt);
  // The items come on standard input, as one ASCII line of JSON.
  const std::string in = input();
  EXPECT_TRUE(isAscii(in));
  EXPECT_EQ(lines(in).size(), 1u);
  EXPECT_EQ(json::parse(in), json(items));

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

  const int before = runs();
  EXPECT_FALSE(dialogs_->list("p", {}, o).ok());
  EXPECT_EQ(runs(), before);
}

// Tens of thousands of ids are no more arguments than three: macOS allows
// about 1 MiB of arguments in all.
TEST_F(OsascriptTest, LongListStaysOffTheArgumentList) {
  std::vector<std::string> many;
  for (int i = 0; i < 25000; ++i) many.push_back("vendor-" + std::to_string(i) + "/model-with-a-long-name-2025-01-01");
  answer("OK:25000\n");
  auto chosen = dialogs_->list("m", many, {.title = "T"});
  ASSERT_TRUE(chosen.ok()) << chosen.error().message() << readTestFile(last() + "/lines").substr(0, 200);
  EXPECT_EQ(*chosen, many.back());
  const Args longArgs = args();
  EXPECT_EQ(json::parse(input()).size(), 25000u);
  answer("OK:1\n");
  EXPECT_TRUE(dialogs_->list("m", {"a", "b", "c"}, {.title = "T"}).ok());
  EXPECT_EQ(args(), longArgs);
}

TEST_F(OsascriptTest, ProgressWindowReadsEncodedLinesAndIsEndedAtOnceWhenClosed) {
  // A window that would quit by itself a second after its input ends, as
  // one still starting up does: closing it does not wait for that.
  ScopedEnv slow("OSASCRIPT_STANDIN_LINGER", "1");
  const std::string title = "正在安装 \"Homebrew\" \\ -e";
  auto progress = dialogs_->progress(DialogOptions{.title = title, .noCancel = true});
  ASSERT_TRUE(progress.ok()) << progress.error().message();
  auto& dialog = *progress.value();
  const std::string run = awaitRun(1);
  EXPECT_EQ(args(run), (Args{"-l", "JavaScript", "-e", std::string(osascript::progressScript())}));

  const Args texts{"已打开 Terminal 窗口安装，请查看该窗口的实时进度...", "two\nlines\r\n and \"quotes\" \\", "",
                   "bad \xff byte", "😀 <b>&amp;</b> -x"};
  for (const auto& t : texts) dialog.setText(t);
  ASSERT_TRUE(eventually([&] { return lines(readTestFile(run + "/lines")).size() == texts.size() + 1; }))
      << readTestFile(run + "/lines");

  auto got = lines(readTestFile(run + "/lines"));
  for (const auto& line : got) EXPECT_TRUE(isAscii(line)) << line;
  EXPECT_EQ(json::parse(got[0]), (json{{"title", title}, {"closable", false}}));
  EXPECT_EQ(json::parse(got[1]).get<std::string>(), texts[0]);
  EXPECT_EQ(json::parse(got[2]).get<std::string>(), texts[1]);
  EXPECT_EQ(json::parse(got[3]).get<std::string>(), texts[2]);
  EXPECT_EQ(json::parse(got[4]).get<std::string>(), "bad \uFFFD byte");
  EXPECT_EQ(json::parse(got[5]).get<std::string>(), texts[4]);
  EXPECT_TRUE(readTestFile(run + "/end").empty());

  dialog.close();
  const std::string end = readTestFile(run + "/end");
  EXPECT_TRUE(end == "terminated\n" || end == "eof\nterminated\n") << end;
  dialog.setText("after close");
  dialog.close();
  EXPECT_EQ(lines(readTestFile(run + "/lines")).size(), texts.size() + 1);

  // Without the no-cancel flag the window gets a close button.
  auto closable = dialogs_->progress(DialogOptions{.title = "T"});
  ASSERT_TRUE(closable.ok());
  const std::string second = awaitRun(2);
  ASSERT_TRUE(eventually([&] { return !readTestFile(second + "/lines").empty(); }));
  EXPECT_EQ(json::parse(lines(readTestFile(second + "/lines"))[0]), (json{{"title", "T"}, {"closable", true}}));
}

TEST_F(OsascriptTest, ProgressWindowThatIgnoresTheEndOfItsInputIsEnded) {
  ScopedEnv stubborn("OSASCRIPT_STANDIN_IGNORE_EOF", "1");
  auto progress = dialogs_->progress(DialogOptions{.title = "T", .noCancel = true});
  ASSERT_TRUE(progress.ok());
  const std::string run = awaitRun(1);
  progress.value()->setText("x");
  ASSERT_TRUE(eventually([&] { return lines(readTestFile(run + "/lines")).size() == 2; }));
  progress.value()->close();
  EXPECT_EQ(lines(readTestFile(run + "/end")).back(), "terminated");

  // Dropping the handle closes the dialog as well.
  auto dropped = dialogs_->progress(DialogOptions{.title = "T", .noCancel = true});
  ASSERT_TRUE(dropped.ok());
  const std::string other = awaitRun(2);
  ASSERT_TRUE(eventually([&] { return !readTestFile(other + "/lines").empty(); }));
  { auto handle = std::move(dropped).value(); }
  EXPECT_EQ(lines(readTestFile(other + "/end")).back(), "terminated");
}

// Each script is valid JavaScript as Node.js reads it; osascript's
// JavaScriptCore reads the same language, and on a Mac a syntax error would
// only show as a dialog that never opens.
TEST(OsascriptScripts, PassNodeSyntaxCheck) {
  TempDir dir;
  testing::writeTestFile(dir / "broken.js", "function run(argv) {\n  return 'OK'\n");
  const struct {
    std::string file;
    int status;
  } scripts[] = {
      {std::string(ORVANE_SOURCE_DIR) + "/src/dialogs/osascript_modal.js", 0},
      {std::string(ORVANE_SOURCE_DIR) + "/src/dialogs/osascript_progress.js", 0},
      {dir / "broken.js", 1},  // the check does check
  };
  for (const auto& s : scripts) {
    SCOPED_TRACE(s.file);
    auto run = runCommand(Command{.program = "node", .args = {"--check", s.file}, .capture = Capture::bothStreams});
    ASSERT_TRUE(run.ok()) << "node is missing; scripts/install-deps.sh installs it";
    EXPECT_EQ(run->exitStatus, s.status) << run->output;
  }
}

// The real scripts, run by the osascript stand-in under Node.js against the
// AppKit stand-in (tests/standins/jxa_appkit.js), which plays the bridge as
// strictly as osascript's, AppKit, the window server and the user, and logs
// every AppKit message. Each test runs with both window servers of macOS 14
// and 15 as they are told of: one where activateIgnoringOtherApps still
// takes the keyboard, as others have measured, and one that refuses it, as
// Apple documents; there the user clicks the alert when it says to.
class OsascriptAppKitTest : public OsascriptTest, public ::testing::WithParamInterface<const char*> {
 protected:
  bool refused() const { return std::string_view(GetParam()) == "refused"; }
  // The informative text of an alert made of `text`, as the user sees it.
  std::string informative(const std::string& text) const {
    if (!refused()) return text;
    return text.empty() ? std::string(osascript::kClickFirstText)
                        : text + "\n\n" + std::string(osascript::kClickFirstText);
  }

  void TearDown() override { EXPECT_TRUE(unshowable_.empty()); }

  // How the user ends the next modal dialog: "ok" (Return), "cancel"
  // (Escape) or "double-click" (on `row`), after typing `typed` and
  // clicking `row` (-1: none).
  void user(const std::string& press, const std::string& typed = "", int row = -1) {
    press_.emplace("JXA_APPKIT_PRESS", press);
    typed_.emplace("JXA_APPKIT_TYPE", typed);
    row_.emplace("JXA_APPKIT_ROW", std::to_string(row));
  }
  std::vector<std::string> appkit(const std::string& folder = "") const {
    return lines(readTestFile((folder.empty() ? last() : folder) + "/appkit"));
  }
  // The log up to the moment the modal alert ran, and the line that says how.
  std::vector<std::string> beforeModal(std::string* modal = nullptr) const {
    auto log = appkit();
    auto at = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("-- modal"); });
    EXPECT_NE(at, log.end());
    if (modal && at != log.end()) *modal = *at;
    return {log.begin(), at};
  }

 private:
  ScopedEnv appkit_{"OSASCRIPT_STANDIN_APPKIT", "1"};
  ScopedEnv activation_{"JXA_APPKIT_ACTIVATION", GetParam()};
  ScopedEnv clickWhenTold_{"JXA_APPKIT_CLICK_WHEN_TOLD", std::string(osascript::kClickFirstText)};
  std::optional<ScopedEnv> press_, typed_, row_;
};

INSTANTIATE_TEST_SUITE_P(Activation, OsascriptAppKitTest, ::testing::Values("ignoring-other-apps", "refused"));

bool has(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// The arguments of the logged messages `prefix`, each with one JSON argument.
std::vector<json> arguments(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<json> out;
  for (const auto& line : log) {
    if (line.starts_with(prefix + "(") && line.ends_with(")")) {
      out.push_back(json::parse(line.substr(prefix.size() + 1, line.size() - prefix.size() - 2)));
    }
  }
  return out;
}

std::vector<std::string> rows(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const auto& line : log) {
    if (line.starts_with("row ")) out.push_back(json::parse(line.substr(line.find(": ") + 2)).get<std::string>());
  }
  return out;
}

TEST_P(OsascriptAppKitTest, EachDialogAnswersAsTheUserEndedIt) {
  const DialogOptions o{.title = kWizardTitle, .okLabel = "开始配置", .cancelLabel = "取消", .icon = Icon::info};
  user("ok");
  EXPECT_TRUE(dialogs_->question("q", o).ok());
  user("cancel");
  Status no = dialogs_->question("q", o);
  ASSERT_FALSE(no.ok());
  EXPECT_EQ(no.message(), "对话框已取消");
  user("ok");
  dialogs_->information("i", o);
  EXPECT_EQ(arguments(appkit(), "NSAlert.addButtonWithTitle"), (std::vector<json>{"开始配置"}));
  dialogs_->error("e", o);
  EXPECT_EQ(arguments(appkit(), "NSAlert.addButtonWithTitle"), (std::vector<json>{"开始配置"}));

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
  } choices[] = {
      {"ok", 1, "line one\nline two"},
      {"ok", 4, "a\"b\\c"},
      // The first row is selected when the list opens.
      {"ok", -1, "gpt-x"},
      // A double click chooses the row and presses OK.
      {"double-click", 3, "中文 😀"},
      {"cancel", 0, std::nullopt},
  };
  for (const auto& c : choices) {
    SCOPED_TRACE(c.press + " " + std::to_string(c.row));
    user(c.press, "", c.row);
    auto chosen = dialogs_->list("选择默认使用的模型（之后可在 Orvane 内切换）：", items, o);
    if (c.item) {
      ASSERT_TRUE(chosen.ok()) << chosen.error().message() << readTestFile(last() + "/appkit");
      EXPECT_EQ(*chosen, *c.item);
    } else {
      ASSERT_FALSE(chosen.ok());
      EXPECT_EQ(chosen.error().message(), "对话框已取消");
    }
    // The table shows the items, one row each, in their order.
    EXPECT_EQ(rows(appkit()), items);
  }
}

TEST_P(OsascriptAppKitTest, ModalDialogsTakeTheKeyboardInFrontWithAnEditMenu) {
  const DialogOptions o{.title = "验证失败", .okLabel = "重试", .cancelLabel = "取消", .icon = Icon::warning};
  user("ok", "ts-0123456789");
  const std::vector<std::function<void()>> kinds = {
      [&] { (void)dialogs_->question("q", o); },
      [&] { dialogs_->information("i", o); },
      [&] { (void)dialogs_->entry("k", o); },
      [&] {
        (void)dialogs_->list("m", {"a", "b"}, o);
      },
  };
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    SCOPED_TRACE(k);
    kinds[k]();
    std::string modal;
    const auto log = beforeModal(&modal);
    EXPECT_TRUE(has(log, "NSApp.activateIgnoringOtherApps(true)"));
    EXPECT_TRUE(has(log, "NSAlert.window.makeKeyAndOrderFront(null)"));
    // Whether that worked is looked at once AppKit has handled the window
    // server's answer, with a mask that leaves the user's keys to the alert.
    EXPECT_TRUE(has(log,
                    "NSApp.nextEventMatchingMaskUntilDateInModeDequeue(8192, \"NSDate(now + 0.3 s)\", "
                    "\"kCFRunLoopDefaultMode\", true)"));
    const auto clickFirst =
        std::find(log.begin(), log.end(), "NSAlert.setInformativeText(" + json(informative("")).dump() + ")");
    if (!refused()) {
      // The active application, with the alert as its key window: Return,
      // Escape and Command-V reach the alert, not Finder or the browser,
      // and the alert says nothing about clicking it.
      EXPECT_EQ(modal, "-- modal (active application: yes, key window: the alert)");
      EXPECT_TRUE(has(log, "NSApp.sendEvent(\"NSEvent(application activated)\")"));
      EXPECT_TRUE(arguments(log, "NSAlert.setInformativeText").empty());
    } else {
      // Refused: the alert says to click it first, laid out again, before
      // it runs; the user's click gives it the keyboard.
      EXPECT_EQ(modal, "-- modal (active application: no, key window: the alert)");
      ASSERT_NE(clickFirst, log.end());
      EXPECT_EQ(*(clickFirst + 1), "NSAlert.layout");
      EXPECT_EQ(appkit().at(log.size() + 1), "-- the user clicks the alert, as it asks");
    }
    // No Dock icon, but a main menu whose Edit menu carries the key
    // equivalents of the text field.
    EXPECT_TRUE(has(log, "NSApp.setActivationPolicy(1)"));
    EXPECT_TRUE(has(log, "NSApp.setMainMenu(\"NSMenu\")"));
    for (const char* item : {R"("Undo", "undo:", "z")", R"("Cut", "cut:", "x")", R"("Copy", "copy:", "c")",
                             R"("Paste", "paste:", "v")", R"("Select All", "selectAll:", "a")"}) {
      EXPECT_TRUE(has(log, std::string("NSMenuItem.initWithTitleActionKeyEquivalent(") + item + ")")) << item;
    }
    // In front of other applications' windows.
    EXPECT_TRUE(has(log, "NSAlert.window.setLevel(3)"));
    EXPECT_TRUE(has(log, "NSAlert.window.orderFrontRegardless"));
    EXPECT_TRUE(has(log, "NSAlert.window.setHidesOnDeactivate(false)"));
    // OK first (the default button), cancel answering Escape.
    EXPECT_EQ(arguments(log, "NSAlert.addButtonWithTitle")[0], "重试");
  }
  // The key field has the keyboard, the list its table.
  (void)dialogs_->entry("k", o);
  EXPECT_TRUE(has(beforeModal(), R"(NSAlert.window.makeFirstResponder("NSSecureTextField"))"));
  EXPECT_TRUE(has(beforeModal(), R"(NSButton("取消").setKeyEquivalent("\u001b"))"));
  (void)dialogs_->list("m", {"a", "b"}, o);
  EXPECT_TRUE(has(beforeModal(), R"(NSAlert.window.makeFirstResponder("NSTableView"))"));
}

TEST_P(OsascriptAppKitTest, AlertSaysItsFirstParagraphInBold) {
  user("ok");
  dialogs_->error("Homebrew 准备失败：\n\n用户取消", {.title = kWizardTitle, .icon = Icon::error});
  auto log = beforeModal();
  EXPECT_EQ(arguments(log, "NSAlert.setMessageText"), (std::vector<json>{"Homebrew 准备失败："}));
  // Where activation is refused, the line that says to click first follows.
  EXPECT_EQ(arguments(log, "NSAlert.setInformativeText").back(), informative("用户取消"));
  EXPECT_EQ(arguments(log, "NSAlert.setInformativeText").front(), "用户取消");
  EXPECT_EQ(arguments(log, "NSAlert.window.setTitle"), (std::vector<json>{kWizardTitle}));

  (void)dialogs_->entry("请将 API Key 粘贴到下方（以 ts- 开头）：", {.title = "输入 API Key"});
  log = beforeModal();
  EXPECT_EQ(arguments(log, "NSAlert.setMessageText"), (std::vector<json>{"请将 API Key 粘贴到下方（以 ts- 开头）："}));
  if (refused()) {
    EXPECT_EQ(arguments(log, "NSAlert.setInformativeText"), (std::vector<json>{informative("")}));
  } else {
    EXPECT_TRUE(arguments(log, "NSAlert.setInformativeText").empty());
  }
}

TEST_P(OsascriptAppKitTest, IconsOfTheDialogs) {
  TempDir dir;
  const std::string icon = dir / "AppIcon.icns";
  testing::writeTestFile(icon, "icns");
  // AppKit's named images: the caution sign, and the system's stop-sign
  // symbol at the size of an alert's icon, in red.
  static const struct {
    Icon icon;
    std::optional<std::string> systemIcon;  // nullopt: the application's
  } cases[] = {
      {Icon::error, R"x(NSImage(xmark.octagon.fill, {"pointSize":48,"weight":0,"hierarchicalColor":"systemRed"}))x"},
      {Icon::warning, "NSImage(NSCaution)"},
      {Icon::info, std::nullopt},
      {Icon::question, std::nullopt},
      {Icon::none, std::nullopt}};
  user("ok");
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.icon));
    (void)facility(icon)->question("q", DialogOptions{.title = "T", .icon = c.icon});
    const auto log = beforeModal();
    EXPECT_TRUE(has(log, "NSImage.initWithContentsOfFile(" + json(icon).dump() + ")"));
    EXPECT_TRUE(has(log, R"(NSApp.setApplicationIconImage("NSImage"))"));
    const auto set = arguments(log, "NSAlert.setIcon");
    if (c.systemIcon) {
      EXPECT_EQ(set, (std::vector<json>{*c.systemIcon}));
    } else {
      EXPECT_TRUE(set.empty());
    }
  }
  // Without the wizard's icon (or its file) the alerts keep osascript's.
  (void)facility(dir / "missing.icns")->question("q", DialogOptions{.title = "T"});
  EXPECT_FALSE(has(beforeModal(), R"(NSApp.setApplicationIconImage("NSImage"))"));
  (void)dialogs_->question("q", DialogOptions{.title = "T"});
  for (const auto& line : beforeModal()) EXPECT_FALSE(line.starts_with("NSImage.")) << line;
}

TEST_P(OsascriptAppKitTest, ModelListsOfThreeAndOfTwentyFiveThousandIds) {
  std::vector<std::string> many;
  for (int i = 0; i < 25000; ++i) many.push_back("vendor-" + std::to_string(i) + "/model-with-a-long-name-2025-01-01");
  user("ok", "", 24999);
  auto chosen = dialogs_->list("m", many, {.title = kWizardTitle});
  ASSERT_TRUE(chosen.ok()) << chosen.error().message();
  EXPECT_EQ(*chosen, many.back());
  EXPECT_EQ(rows(appkit()), many);

  user("ok");
  chosen = dialogs_->list("m", {"claude-x", "gpt-x", "deepseek-x"}, {.title = kWizardTitle});
  ASSERT_TRUE(chosen.ok()) << chosen.error().message();
  EXPECT_EQ(*chosen, "claude-x");
  EXPECT_EQ(rows(appkit()), (std::vector<std::string>{"claude-x", "gpt-x", "deepseek-x"}));
}

TEST_P(OsascriptAppKitTest, ProgressWindowFloatsWithoutTakingTheKeyboard) {
  auto progress = dialogs_->progress(DialogOptions{.title = "正在安装 Homebrew", .noCancel = true});
  ASSERT_TRUE(progress.ok()) << progress.error().message();
  const std::string run = awaitRun(1);
  const Args texts{"已打开 Terminal 窗口安装，请查看该窗口的实时进度...", "剩余约 14 分 58 秒\n\"x\" \\"};
  for (const auto& t : texts) progress.value()->setText(t);
  const std::string shown = "NSTextField.wrappingLabelWithString.setStringValue";
  ASSERT_TRUE(eventually([&] { return arguments(appkit(run), shown).size() == texts.size(); }))
      << readTestFile(run + "/appkit");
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
  EXPECT_EQ(arguments(log, shown), (std::vector<json>{texts[0], texts[1]}));

  // Left alone, it quits by itself when its input ends.
  Command command{.program = "osascript",
                  .args = {"-l", "JavaScript", "-e", std::string(osascript::progressScript())},
                  .capture = Capture::separateStreams,
                  .input = osascript::progressHeaderLine("T", true)};
  auto quit = runCommand(command);
  ASSERT_TRUE(quit.ok());
  EXPECT_EQ(quit->exitStatus, 0) << quit->errors;
  const auto own = appkit();
  EXPECT_TRUE(
      has(own, R"(NSPanel.initWithContentRectStyleMaskBackingDefer({"x":0,"y":0,"w":480,"h":124}, 131, 2, false))"));
  EXPECT_EQ(own.back(), "NSApp.terminate(null)");
}

// Each fault the scripts once had, put back one at a time, makes the strict
// stand-in fail the dialog, while the script as it ships passes.
TEST_P(OsascriptAppKitTest, StandInCatchesEachFaultPutBackIntoTheScripts) {
  const std::string listArg = osascript::dialogArgument("list", "", "none", "T", "m", "好", "取消");
  const std::string questionArg = osascript::dialogArgument("question", "", "note", "T", "q", "好", "取消");
  const std::string items = osascript::listInput({"a", "b", "c"});
  const std::string progressInput = osascript::progressHeaderLine("T", false) + osascript::progressTextLine("x");
  static const struct {
    const char* fault;
    bool progress;
    std::string find, replace;
    const char* press;
    int row;
    bool failingRegistration;
    const char* icon = nullptr;  // a question with this icon instead of the list
    const char* mode = nullptr;  // the one activation mode that shows it; nullptr: both
  } cases[] = {
      {"null for nil: the header view gets an NSNull", false, "table.setHeaderView($());", "table.setHeaderView(null);",
       "ok", -1, false},
      {"activation left to activate, refused from macOS 14 on", false, "  app.activateIgnoringOtherApps(true);\n", "",
       "ok", -1, false, nullptr, "ignoring-other-apps"},
      {"the keyboard taken for granted where activation is refused", false, "  if (!awaitKeyboard(app, window)) {",
       "  if (false) {", "ok", -1, false, nullptr, "refused"},
      {"a mask that takes the user's keys", false, "(kAppKitDefinedMask, until,", "(kAppKitDefinedMask | 1024, until,",
       "ok", -1, false},
      {"isActive called", false, "return app.isActive && window.isKeyWindow;",
       "return app.isActive() && window.isKeyWindow;", "ok", -1, false},
      {"null for the symbol's missing description", false, "('xmark.octagon.fill', $())",
       "('xmark.octagon.fill', null)", "ok", -1, false, "stop"},
      {"the caution icon by its file type code", false,
       "if (name === 'caution') return $.NSImage.imageNamed($.NSImageNameCaution);",
       "if (name === 'caution') return $.NSWorkspace.sharedWorkspace.iconForFileType(\"'caut'\");", "ok", -1, false,
       "caution"},
      {"an editable column: a double click edits the row", false, "  column.setEditable(false);\n", "", "double-click",
       1, false},
      {"'int' for NSInteger", false, "types: ['long', ['id']]", "types: ['int', ['id']]", "ok", -1, false},
      {"'int' for the row", false, "['id', ['id', 'id', 'long']]", "['id', ['id', 'id', 'int']]", "ok", -1, false},
      {"the data source held by a local variable only", false,
       "  listSource = $.OrvaneListSource.alloc.init;\n  table.setDataSource(listSource);",
       "  var source = $.OrvaneListSource.alloc.init;\n  table.setDataSource(source);", "ok", -1, false},
      {"the observer held by a local variable only", true, "  reader = $.OrvaneProgressInput.alloc.init;",
       "  var reader = $.OrvaneProgressInput.alloc.init;", "", -1, false},
      {"the subclass registered for every dialog", false, "function run(argv) {",
       "registerListSource();\nfunction run(argv) {", "ok", -1, true},
      {"a message without arguments called", false, "  alert.layout;", "  alert.layout();", "ok", -1, false},
      {"a message with a wrong number of arguments", false, "column.setWidth(360);", "column.setWidth(360, 20);", "ok",
       -1, false},
      {"a selector that does not exist", false, "setHidesOnDeactivate(false)", "setHideOnDeactivate(false)", "ok", -1,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    if (c.mode != nullptr && std::string_view(c.mode) != GetParam()) continue;
    const std::string shipped(c.progress ? osascript::progressScript() : osascript::modalScript());
    ASSERT_NE(shipped.find(c.find), std::string::npos) << "the script changed: " << c.find;
    std::string faulty = shipped;
    faulty.replace(faulty.find(c.find), c.find.size(), c.replace);
    user(c.press, "", c.row);
    std::optional<ScopedEnv> registration;
    if (c.failingRegistration) registration.emplace("JXA_APPKIT_REGISTER_FAILS", "1");
    const bool list = !c.progress && !c.failingRegistration && c.icon == nullptr;
    const std::string question =
        c.icon == nullptr ? questionArg : osascript::dialogArgument("question", "", c.icon, "T", "q", "好", "取消");
    const std::string* scripts[] = {&shipped, &faulty};
    for (const std::string* script : scripts) {
      Command command{
          .program = "osascript", .args = {"-l", "JavaScript", "-e", *script}, .capture = Capture::separateStreams};
      if (c.progress) {
        command.input = progressInput;
      } else {
        command.args.push_back(list ? listArg : question);
        if (list) command.input = items;
      }
      auto run = runCommand(command);
      ASSERT_TRUE(run.ok());
      const bool answered =
          run->exitStatus == 0 && run->output == (c.progress ? ""
                                                  : list     ? "OK:" + std::to_string(c.row < 0 ? 1 : c.row + 1) + "\n"
                                                             : "OK\n");
      // Where activation works, the user never has to click an alert first.
      const bool clicked = has(appkit(), "-- the user clicks the alert, as it asks");
      const bool passed = answered && !(clicked && !refused());
      if (script == &shipped) {
        EXPECT_TRUE(passed) << run->output << run->errors;
      } else {
        EXPECT_FALSE(passed) << run->output;
        if (!answered) {
          EXPECT_NE(osascript::lastErrorLine(run->errors), "") << run->errors;
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvane
