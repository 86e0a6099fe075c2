#include "wizard/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "fake_dialogs.h"
#include "platform/system_error.h"

namespace orvane {
namespace {

using testing::FakeDialogs;

const std::string kTitle = "Orvane 安装配置工具（macOS）";
const std::string kWelcome =
    "question|" + kTitle +
    "|本程序将自动完成 Orvane 的安装与配置：\n\n  • 自动检测/安装 Homebrew、Python、Node.js\n  • 自动安装 Orvane "
    "并配置全球主流模型\n\n准备好后点击「开始配置」。|开始配置|取消|info";
const std::string kLoginItem = "question|" + kTitle +
                               "|是否要在开机时自动启动 Orvane？\n（可以随时在系统设置的登录项里关闭）|开机自启|不用，"
                               "手动启动|question";
const std::string kFinal = "information|" + kTitle +
                           "|✓  Orvane 已安装并配置完成！\n\n双击桌面上的「Orvane」图标即可启动。\n\n首次启动约需 "
                           "10-20 秒，请耐心等待浏览器自动打开。|完成||info";
// The final message after the login item was loaded: the agent is on its way.
const std::string kFinalStarted =
    "information|" + kTitle +
    "|✓  Orvane 已安装并配置完成！\n\n双击桌面上的「Orvane」图标即可启动。\n\n首次启动约需 "
    "10-20 秒，请耐心等待浏览器自动打开。\n\n已设置开机自启：Orvane "
    "正在后台启动，浏览器稍后会自动打开，不必再双击图标。|"
    "完成||info";

std::string errorDialog(const std::string& text) { return "error|" + kTitle + "|" + text + "|||error"; }
std::string warning(const std::string& text) { return "information|" + kTitle + "|" + text + "|||warning"; }

// Steps that succeed and record the order in which they ran.
struct Recorder {
  std::vector<std::string> calls;
  std::vector<std::string> writtenModels;
  std::string writtenKey, writtenBase, writtenPrimary, pythonGiven, listedWith;
  BundleLeftovers leftovers;

  WizardSteps steps() {
    auto ok = [this](const char* name) {
      return [this, name](auto&&...) -> Status {
        calls.push_back(name);
        return {};
      };
    };
    WizardSteps s;
    s.checkMacOSVersionStep = ok("macos");
    s.ensureHomebrewStep = ok("homebrew");
    s.ensurePythonStep = [this](Dialogs&) -> Result<std::string> {
      calls.push_back("python");
      return std::string("/opt/homebrew/bin/python3.11");
    };
    s.ensureNodeStep = ok("node");
    s.ensurePipxStep = ok("pipx");
    s.installOrvaneStep = [this](Dialogs&, const std::string& python) -> Status {
      calls.push_back("orvane");
      pythonGiven = python;
      return {};
    };
    s.ensureDashboardAuthModule = ok("dashboard_auth");
    s.ensureUiTuiWorkspace = ok("ui-tui");
    s.resolveBaseURLStep = [this](Dialogs&) {
      calls.push_back("baseURL");
      return std::string("https://api.example.test");
    };
    s.apiKeyStep = [this](Dialogs&, const std::string&) -> Result<std::string> {
      calls.push_back("apiKey");
      return std::string("ts-0123456789");
    };
    s.fetchModelsRaw = [this](const std::string& base, const std::string& key) {
      calls.push_back("listing");
      listedWith = base + " " + key;
      return ModelListing(std::vector<std::string>{"whisper-1", "gpt-4o", "claude-3"});
    };
    s.filterAndSortModels = [this](const std::vector<std::string>&) {
      calls.push_back("sort");
      return std::vector<std::string>{"claude-3", "gpt-4o"};
    };
    s.modelPickStep = [this](Dialogs&, const std::vector<std::string>& sorted) -> Result<std::string> {
      calls.push_back("pick");
      return sorted.back();
    };
    s.writeConfig = [this](const std::string& base, const std::string& key, const std::vector<std::string>& models,
                           const std::string& primary) -> Status {
      calls.push_back("config");
      writtenBase = base, writtenKey = key, writtenModels = models, writtenPrimary = primary;
      return {};
    };
    s.writeLaunchScript = ok("script");
    s.createDesktopLauncher = [this]() -> Result<BundleLeftovers> {
      calls.push_back("desktop");
      return leftovers;
    };
    s.enableAutoStart = ok("autostart");
    return s;
  }
};

const std::vector<std::string> kAllSteps = {"macos",          "homebrew", "python",  "node",   "pipx",    "orvane",
                                            "dashboard_auth", "ui-tui",   "baseURL", "apiKey", "listing", "sort",
                                            "pick",           "config",   "script",  "desktop"};

TEST(Driver, FullRunPassesValuesAlongAndEndsWithTheFinalMessage) {
  Recorder rec;
  FakeDialogs dialogs;
  dialogs.ok().ok();  // welcome, login item
  runWizard(dialogs, rec.steps());

  auto expected = kAllSteps;
  expected.push_back("autostart");
  EXPECT_EQ(rec.calls, expected);
  EXPECT_EQ(dialogs.described(), (std::vector<std::string>{kWelcome, kLoginItem, kFinalStarted}));
  EXPECT_EQ(rec.pythonGiven, "/opt/homebrew/bin/python3.11");
  EXPECT_EQ(rec.listedWith, "https://api.example.test ts-0123456789");
  EXPECT_EQ(rec.writtenBase, "https://api.example.test");
  EXPECT_EQ(rec.writtenKey, "ts-0123456789");
  EXPECT_EQ(rec.writtenModels, (std::vector<std::string>{"claude-3", "gpt-4o"}));
  EXPECT_EQ(rec.writtenPrimary, "gpt-4o");
}

TEST(Driver, CancelledWelcomeRunsNothing) {
  Recorder rec;
  FakeDialogs dialogs;
  dialogs.cancel();
  runWizard(dialogs, rec.steps());
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(dialogs.described(), (std::vector<std::string>{kWelcome}));
}

// Each failing step: how its failure is put in, every dialog of the run, and
// whether the run goes on after it (a warning) or stops at that step.
TEST(Driver, EveryFailureEndsAsItsRowSays) {
  using Fail = std::function<Error()>;
  struct Case {
    std::string step;
    std::function<void(WizardSteps&, Fail)> inject;
    std::vector<std::string> dialogs;
    bool goesOn = false;
  };
  const std::string cause = "磁盘已满 \"x\"";
  const std::vector<Case> cases = {
      {"macos",
       [](WizardSteps& s, Fail fail) { s.checkMacOSVersionStep = [=](Dialogs&) -> Status { return fail(); }; },
       {kWelcome}},  // the step shows its own dialog
      {"homebrew",
       [](WizardSteps& s, Fail fail) { s.ensureHomebrewStep = [=](Dialogs&) -> Status { return fail(); }; },
       {kWelcome, errorDialog("Homebrew 准备失败：\n\n" + cause)}},
      {"python",
       [](WizardSteps& s, Fail fail) { s.ensurePythonStep = [=](Dialogs&) -> Result<std::string> { return fail(); }; },
       {kWelcome, errorDialog("Python 准备失败：\n\n" + cause)}},
      {"node",
       [](WizardSteps& s, Fail fail) { s.ensureNodeStep = [=](Dialogs&) -> Status { return fail(); }; },
       {kWelcome, errorDialog("Node.js 准备失败：\n\n" + cause)}},
      {"pipx",
       [](WizardSteps& s, Fail fail) { s.ensurePipxStep = [=](Dialogs&) -> Status { return fail(); }; },
       {kWelcome, errorDialog("pipx 准备失败：\n\n" + cause)}},
      {"orvane",
       [](WizardSteps& s, Fail fail) {
         s.installOrvaneStep = [=](Dialogs&, const std::string&) -> Status { return fail(); };
       },
       {kWelcome, errorDialog("Orvane 安装失败：\n\n" + cause)}},
      {"dashboard_auth",
       [](WizardSteps& s, Fail fail) { s.ensureDashboardAuthModule = [=]() -> Status { return fail(); }; },
       {kWelcome, errorDialog("Orvane 组件补全失败：\n\n" + cause)}},
      {"ui-tui",
       [](WizardSteps& s, Fail fail) { s.ensureUiTuiWorkspace = [=]() -> Status { return fail(); }; },
       {kWelcome, warning("部分组件补全失败（不影响继续，但对话界面可能异常）：\n\n" + cause), kLoginItem,
        kFinalStarted},
       true},
      {"apiKey",
       [](WizardSteps& s, Fail fail) {
         s.apiKeyStep = [=](Dialogs&, const std::string&) -> Result<std::string> { return fail(); };
       },
       {kWelcome}},
      // A rejected key on the second listing is shown like any other failure.
      {"listing",
       [](WizardSteps& s, Fail fail) {
         s.fetchModelsRaw = [=](const std::string&, const std::string&) {
           return ModelListing(ListingError{ListingFailure::refusedKey, fail()});
         };
       },
       {kWelcome, errorDialog("获取模型列表失败：\n\n" + cause)}},
      {"pick",
       [](WizardSteps& s, Fail fail) {
         s.modelPickStep = [=](Dialogs&, const std::vector<std::string>&) -> Result<std::string> { return fail(); };
       },
       {kWelcome}},
      {"config",
       [](WizardSteps& s, Fail fail) {
         s.writeConfig = [=](const std::string&, const std::string&, const std::vector<std::string>&,
                             const std::string&) -> Status { return fail(); };
       },
       {kWelcome, kLoginItem, errorDialog("写入配置失败：\n\n" + cause)}},
      {"script",
       [](WizardSteps& s, Fail fail) { s.writeLaunchScript = [=]() -> Status { return fail(); }; },
       {kWelcome, kLoginItem, errorDialog("生成启动脚本失败：\n\n" + cause)}},
      {"desktop",
       [](WizardSteps& s, Fail fail) { s.createDesktopLauncher = [=]() -> Result<BundleLeftovers> { return fail(); }; },
       {kWelcome, kLoginItem, errorDialog("创建桌面图标失败：\n\n" + cause)}},
      {"autostart",
       [](WizardSteps& s, Fail fail) { s.enableAutoStart = [=]() -> Status { return fail(); }; },
       {kWelcome, kLoginItem,
        warning("配置已完成，但开机自启注册失败：\n\n" + cause + "\n\n可以双击桌面的 Orvane 图标手动启动。"), kFinal},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    Recorder rec;
    WizardSteps steps = rec.steps();
    c.inject(steps, [&rec, &c, &cause]() -> Error {
      rec.calls.push_back(c.step);
      return Error(cause);
    });

    // Every question of the run is answered OK.
    FakeDialogs dialogs;
    for (const auto& d : c.dialogs) {
      if (d.starts_with("question|")) dialogs.ok();
    }
    runWizard(dialogs, steps);
    EXPECT_EQ(dialogs.described(), c.dialogs);
    EXPECT_TRUE(dialogs.scriptConsumed());

    // The run stops at the failing step, unless it only warns.
    std::vector<std::string> expectedCalls = kAllSteps;
    if (c.goesOn) {
      expectedCalls.push_back("autostart");
    } else {
      expectedCalls.erase(std::find(expectedCalls.begin(), expectedCalls.end(), c.step), expectedCalls.end());
      expectedCalls.push_back(c.step);
    }
    EXPECT_EQ(rec.calls, expectedCalls);
  }
}

// A Desktop folder that refuses the wizard gets a sentence on what to do
// after the launcher's own message; macOS's privacy protection answers
// EPERM, the folder's permissions EACCES, anything else stays as it was.
TEST(Driver, RefusedDesktopSaysWhatToDo) {
  const std::string done = "然后重新运行本程序。配置已经写好，重新运行会完成剩下的步骤。";
  const struct {
    int errnum;
    std::string added;
  } cases[] = {
      {EPERM,
       "\n\n没有权限写入「桌面」文件夹。请打开「系统设置 › 隐私与安全性 › 文件与文件夹」，在「Orvane Setup」"
       "下打开「桌面文件夹」，" +
           done},
      {EACCES, "\n\n没有权限写入「桌面」文件夹。请在访达中检查「桌面」文件夹的权限（显示简介 › 共享与权限），" + done},
      {ENOSPC, ""},
      {0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.errnum);
    Recorder rec;
    WizardSteps steps = rec.steps();
    const Error cause = withContext("创建目录 /Users/a/Desktop/.Orvane.app.new/Contents/MacOS 失败: ",
                                    c.errnum == 0 ? Error("x") : systemError("mkdir /Users/a/Desktop/x", c.errnum));
    steps.createDesktopLauncher = [&]() -> Result<BundleLeftovers> { return cause; };
    FakeDialogs dialogs;
    dialogs.ok().ok();
    runWizard(dialogs, steps);
    EXPECT_EQ(dialogs.described(),
              (std::vector<std::string>{kWelcome, kLoginItem,
                                        errorDialog("创建桌面图标失败：\n\n" + cause.message() + c.added)}));
  }
}

// An earlier Desktop app that could not be removed is no failure: the new
// one is in place. The user is told where the old one is and how to remove
// it, and the run goes on to the login item and the final message.
TEST(Driver, OldDesktopAppThatCannotGoIsReportedAndTheRunGoesOn) {
  Recorder rec;
  rec.leftovers.paths = {"/Users/a/Desktop/.Orvane.app.new", "/Users/a/Desktop/.Orvane.app.old42"};
  FakeDialogs dialogs;
  dialogs.ok().ok();
  runWizard(dialogs, rec.steps());
  EXPECT_EQ(dialogs.described(),
            (std::vector<std::string>{
                kWelcome, kLoginItem,
                warning("桌面上的 Orvane 已更新，但旧版本无法删除（里面有被锁定或属于其他用户的文件），仍留在：\n\n"
                        "/Users/a/Desktop/.Orvane.app.new\n/Users/a/Desktop/.Orvane.app.old42\n\n"
                        "它不影响使用。要删除它，请在「访达」中把它移到废纸篓（它是隐藏的，在桌面按 Command-Shift-. "
                        "可显示），或在「终端」中运行：\n\n"
                        "sudo rm -rf \"/Users/a/Desktop/.Orvane.app.new\" \"/Users/a/Desktop/.Orvane.app.old42\""),
                kFinalStarted}));
  auto expected = kAllSteps;
  expected.push_back("autostart");
  EXPECT_EQ(rec.calls, expected);
}

TEST(Driver, LoginItemIsActedOnOnlyAfterEveryWriterSucceeded) {
  for (const char* failing : {"config", "script", "desktop"}) {
    SCOPED_TRACE(failing);
    Recorder rec;
    WizardSteps steps = rec.steps();
    const std::string name = failing;
    auto failIf = [&, name](const char* step) -> Status {
      rec.calls.push_back(step);
      return name == step ? Status(Error("x")) : Status();
    };
    steps.writeConfig = [=](const std::string&, const std::string&, const std::vector<std::string>&,
                            const std::string&) { return failIf("config"); };
    steps.writeLaunchScript = [=] { return failIf("script"); };
    steps.createDesktopLauncher = [=]() -> Result<BundleLeftovers> {
      if (Status s = failIf("desktop"); !s.ok()) return s.error();
      return BundleLeftovers{};
    };
    FakeDialogs dialogs;
    dialogs.ok().ok();
    runWizard(dialogs, steps);
    EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "autostart"), 0);
  }
}

TEST(Driver, AnsweringNoSkipsTheLoginItemButShowsTheFinalMessage) {
  Recorder rec;
  FakeDialogs dialogs;
  dialogs.ok().cancel();
  runWizard(dialogs, rec.steps());
  EXPECT_EQ(rec.calls, kAllSteps);
  EXPECT_EQ(dialogs.described(), (std::vector<std::string>{kWelcome, kLoginItem, kFinal}));
}

TEST(Driver, EmptyModelListAfterFilteringIsShownAsAListingFailure) {
  Recorder rec;
  WizardSteps steps = rec.steps();
  steps.filterAndSortModels = [](const std::vector<std::string>&) { return std::vector<std::string>{}; };
  FakeDialogs dialogs;
  dialogs.ok();
  runWizard(dialogs, steps);
  EXPECT_EQ(dialogs.described(),
            (std::vector<std::string>{kWelcome, errorDialog("获取模型列表失败：\n\n未获取到可用模型列表")}));
  EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "pick"), 0);
}

}  // namespace
}  // namespace orvane
