#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "dialogs/dialogs.h"
#include "temp_dir.h"

namespace orvane {
namespace {

using testing::readTestFile;
using testing::TempDir;
using testing::writeTestFile;

// A zenity that records its arguments (NUL-separated) and its input, and
// answers with the exit status and output named by the environment. Once
// its arguments are recorded, SIGTERM ends it, noted as "terminated" in
// `end`, once it has recorded the rest of its input (which the wizard
// closes first); ZENITY_LINGER keeps it running that long after its input
// ended, as a window still starting up does.
class ZenityStandIn {
 public:
  ZenityStandIn() {
    writeTestFile(program(),
                  "#!/bin/bash\n"
                  "trap 'cat >> \"$ZENITY_DIR/input\"; echo terminated > \"$ZENITY_DIR/end\"; exit 143' TERM\n"
                  "printf '%s\\0' \"$@\" > \"$ZENITY_DIR/args.new\"\n"
                  "mv \"$ZENITY_DIR/args.new\" \"$ZENITY_DIR/args\"\n"
                  "cat > \"$ZENITY_DIR/input\"\n"
                  "if [ -n \"${ZENITY_LINGER:-}\" ]; then sleep \"$ZENITY_LINGER\" & wait $!; fi\n"
                  "printf '%s' \"$ZENITY_ANSWER\"\n"
                  "exit \"${ZENITY_EXIT:-0}\"\n",
                  0755);
    setenv("ZENITY_DIR", dir_.path().c_str(), 1);
    answer("", 0);
  }
  ~ZenityStandIn() {
    unsetenv("ZENITY_DIR");
    unsetenv("ZENITY_ANSWER");
    unsetenv("ZENITY_EXIT");
    unsetenv("ZENITY_LINGER");
  }
  std::string program() const { return dir_ / "zenity"; }
  void answer(const std::string& out, int status) {
    setenv("ZENITY_ANSWER", out.c_str(), 1);
    setenv("ZENITY_EXIT", std::to_string(status).c_str(), 1);
  }
  std::vector<std::string> args() const {
    std::vector<std::string> out;
    std::string all = readTestFile(dir_ / "args");
    for (std::size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
      out.push_back(all.substr(start, end - start));
    }
    return out;
  }
  std::string input() const { return readTestFile(dir_ / "input"); }
  std::string end() const { return readTestFile(dir_ / "end"); }
  // Forgets the last run's records.
  void reset() const {
    for (const char* f : {"args", "input", "end"}) std::remove((dir_ / f).c_str());
  }
  // Waits until a started dialog has recorded its arguments.
  bool awaitStart() const {
    for (int i = 0; i < 1000 && readTestFile(dir_ / "args").empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !readTestFile(dir_ / "args").empty();
  }

 private:
  TempDir dir_;
};

const std::string kTricky = "-x \"q\" \\ <b>&amp; 中文 😀\n第二行 _u_";

TEST(ZenityDialogs, MessageKindsPassTextsVerbatimWithoutMarkup) {
  ZenityStandIn z;
  auto dialogs = zenityDialogs(z.program());
  DialogOptions o{.title = "标题 <t>", .okLabel = "开始配置", .cancelLabel = "取消", .icon = Icon::info};
  EXPECT_TRUE(dialogs->question(kTricky, o).ok());
  EXPECT_EQ(z.args(), (std::vector<std::string>{"--question", "--no-markup", "--text=" + kTricky,
                                                "--icon-name=dialog-information", "--title=标题 <t>",
                                                "--ok-label=开始配置", "--cancel-label=取消"}));
  z.answer("", 1);
  EXPECT_FALSE(dialogs->question(kTricky, o).ok());

  dialogs->information("done", DialogOptions{.title = "T", .okLabel = "完成", .icon = Icon::warning});
  EXPECT_EQ(z.args(), (std::vector<std::string>{"--warning", "--no-markup", "--text=done", "--icon-name=dialog-warning",
                                                "--title=T", "--ok-label=完成"}));
  dialogs->error("bad", DialogOptions{.title = "T"});
  EXPECT_EQ(z.args(), (std::vector<std::string>{"--error", "--no-markup", "--text=bad", "--icon-name=dialog-error",
                                                "--title=T"}));
}

TEST(ZenityDialogs, EntryEscapesMarkupAndReturnsTheTypedText) {
  ZenityStandIn z;
  auto dialogs = zenityDialogs(z.program());
  z.answer("  ts-key with spaces \n", 0);
  auto key = dialogs->entry("以 ts-_ <开头>&", DialogOptions{.title = "输入 API Key"});
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(*key, "  ts-key with spaces ");
  EXPECT_EQ(z.args(), (std::vector<std::string>{"--entry", "--hide-text", "--text=以 ts-__ &lt;开头&gt;&amp;",
                                                "--title=输入 API Key"}));
  z.answer("", 1);
  EXPECT_FALSE(dialogs->entry("x", {}).ok());
}

TEST(ZenityDialogs, ListAnswersWithTheExactItemEvenWhenItCannotBeShownAsItIs) {
  ZenityStandIn z;
  auto dialogs = zenityDialogs(z.program());
  const std::vector<std::string> items = {"gpt-4o", "two\nlines", "-dash & <x>"};
  z.answer("1\n", 0);
  auto chosen = dialogs->list("选择 <模型>", items, DialogOptions{.title = "T"});
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(*chosen, "two\nlines");
  EXPECT_EQ(z.input(), "0\ngpt-4o\n1\ntwo\xE2\x90\x8Alines\n2\n-dash & <x>\n");
  EXPECT_EQ(z.args()[1], "--text=选择 &lt;模型&gt;");

  z.answer("\n", 0);
  EXPECT_EQ(dialogs->list("x", items, {}).value(), "");
  z.answer("", 1);
  EXPECT_FALSE(dialogs->list("x", items, {}).ok());
}

TEST(ZenityDialogs, MissingOrCrashingProgramIsACancelNotACrash) {
  auto missing = zenityDialogs("/nonexistent/zenity");
  EXPECT_FALSE(missing->question("x", {}).ok());
  EXPECT_FALSE(missing->entry("x", {}).ok());
  EXPECT_FALSE(missing->list("x", {"a"}, {}).ok());
  EXPECT_FALSE(missing->progress({}).ok());
  missing->information("x", {});
  missing->error("x", {});

  ZenityStandIn z;
  z.answer("", 139);
  EXPECT_FALSE(zenityDialogs(z.program())->question("x", {}).ok());
}

TEST(ZenityDialogs, ProgressIsIndeterminateAndTakesTextLines) {
  ZenityStandIn z;
  // A window that would take a second to go after its input ends: closing
  // it does not wait for that, it ends the window at once.
  setenv("ZENITY_LINGER", "1", 1);
  auto dialogs = zenityDialogs(z.program());
  auto progress = dialogs->progress(DialogOptions{.title = "正在安装 Homebrew", .noCancel = true});
  ASSERT_TRUE(progress.ok());
  ASSERT_TRUE(z.awaitStart());
  progress.value()->setText("请查看 <Terminal> & 窗口");
  progress.value()->setText("two\nlines");
  progress.value()->close();
  EXPECT_EQ(z.end(), "terminated\n");
  progress.value()->close();
  progress.value()->setText("ignored after close");
  EXPECT_EQ(z.input(), "#请查看 &lt;Terminal&gt; &amp; 窗口\n#two lines\n");
  EXPECT_EQ(z.args(), (std::vector<std::string>{"--progress", "--pulsate", "--auto-close", "--text=", "--width=480",
                                                "--no-cancel", "--title=正在安装 Homebrew"}));
}

// Never narrower than the wizard's longest progress line needs, and wider
// when a long title needs it: a Chinese character takes about twice the
// room of an ASCII one.
TEST(ZenityDialogs, ProgressWindowIsWideEnoughForItsTitle) {
  ZenityStandIn z;
  auto dialogs = zenityDialogs(z.program());
  auto widthFor = [&](const std::string& title) {
    z.reset();
    auto progress = dialogs->progress(DialogOptions{.title = title, .noCancel = true});
    EXPECT_TRUE(z.awaitStart());
    if (progress.ok()) progress.value()->close();
    for (const auto& a : z.args()) {
      if (a.starts_with("--width=")) return std::stoi(a.substr(8));
    }
    return 0;
  };
  EXPECT_EQ(widthFor(""), 480);
  EXPECT_EQ(widthFor("正在验证 API Key"), 480);
  std::string chinese;
  for (int i = 0; i < 40; ++i) chinese += "安";
  EXPECT_GE(widthFor(chinese), 40 * 15);
  EXPECT_GE(widthFor(std::string(80, 'x')), 80 * 7);
}

}  // namespace
}  // namespace orvane
