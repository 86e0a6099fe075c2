#include "wizard/driver.h"

#include <gtest/gtest.h>

#include "fake_dialogs.h"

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

std::string errorDialog(const std::string& text) { return "error|" + kTitle + "|" + text + "|||error"; }
std::string warning(const std::string& text) { return "information|" + kTitle + "|" + text + "|||warning"; }

// Steps that succeed and record the order in which they ran.
struct Recorder {
  std::vector<std::string> calls;
  std::vector<std::string> writtenModels;
  std::string writtenKey, writtenBase, writtenPrimary, pythonGiven, listedWith;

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
    s.resolveBaseURL = [this] {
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
      return ModelListing{{"whisper-1", "gpt-4o", "claude-3"}, false, std::nullopt};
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
    s.createDesktopLauncher = ok("desktop");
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
  EXPECT_EQ(dialogs.described(), (std::vector<std::string>{kWelcome, kLoginItem, kFinal}));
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

// Each failing step, the dialog that follows and the last step that ran.
TEST(Driver, EveryFailureEndsAsItsRowSays) {
  struct Case {
    const char* step;
    std::string dialog;  // empty: the run ends with no dialog
    bool goesOn;         // a warning, then the rest of the run
  };
  const Error boom("磁盘已满 \"x\"");
  const std::vector<Case> cases = {
      {"macos", "", false},  // the step shows its own dialog
      {"homebrew", errorDialog("Homebrew 准备失败：\n\n磁盘已满 \"x\""), false},
      {"python", errorDialog("Python 准备失败：\n\n磁盘已满 \"x\""), false},
      {"node", errorDialog("Node.js 准备失败：\n\n磁盘已满 \"x\""), false},
      {"pipx", errorDialog("pipx 准备失败：\n\n磁盘已满 \"x\""), false},
      {"orvane", errorDialog("Orvane 安装失败：\n\n磁盘已满 \"x\""), false},
      {"dashboard_auth", errorDialog("Orvane 组件补全失败：\n\n磁盘已满 \"x\""), false},
      {"ui-tui", warning("部分组件补全失败（不影响继续，但对话界面可能异常）：\n\n磁盘已满 \"x\""), true},
      {"apiKey", "", false},
      {"listing", errorDialog("获取模型列表失败：\n\n磁盘已满 \"x\""), false},
      {"pick", "", false},
      {"config", errorDialog("写入配置失败：\n\n磁盘已满 \"x\""), false},
      {"script", errorDialog("生成启动脚本失败：\n\n磁盘已满 \"x\""), false},
      {"desktop", errorDialog("创建桌面图标失败：\n\n磁盘已满 \"x\""), false},
      {"autostart",
       warning("配置已完成，但开机自启注册失败：\n\n磁盘已满 \"x\"\n\n可以双击桌面的 Orvane 图标手动启动。"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    Recorder rec;
    WizardSteps steps = rec.steps();
    const std::string name = c.step;
    auto fail = [&rec, &boom, name]() -> Error {
      rec.calls.push_back(name);
      return boom;
    };
    if (name == "macos") steps.checkMacOSVersionStep = [=](Dialogs&) -> Status { return fail(); };
    if (name == "homebrew") steps.ensureHomebrewStep = [=](Dialogs&) -> Status { return fail(); };
    if (name == "python") steps.ensurePythonStep = [=](Dialogs&) -> Result<std::string> { return fail(); };
    if (name == "node") steps.ensureNodeStep = [=](Dialogs&) -> Status { return fail(); };
    if (name == "pipx") steps.ensurePipxStep = [=](Dialogs&) -> Status { return fail(); };
    if (name == "orvane") steps.installOrvaneStep = [=](Dialogs&, const std::string&) -> Status { return fail(); };
    if (name == "dashboard_auth") steps.ensureDashboardAuthModule = [=]() -> Status { return fail(); };
    if (name == "ui-tui") steps.ensureUiTuiWorkspace = [=]() -> Status { return fail(); };
    if (name == "apiKey") {
      steps.apiKeyStep = [=](Dialogs&, const std::string&) -> Result<std::string> { return fail(); };
    }
    if (name == "listing") {
      // A rejected key on the second listing is shown like any other failure.
      steps.fetchModelsRaw = [=](const std::string&, const std::string&) { return ModelListing{{}, true, fail()}; };
    }
    if (name == "pick") {
      steps.modelPickStep = [=](Dialogs&, const std::vector<std::string>&) -> Result<std::string> { return fail(); };
    }
    if (name == "config") {
      steps.writeConfig = [=](const std::string&, const std::string&, const std::vector<std::string>&,
                              const std::string&) -> Status { return fail(); };
    }
    if (name == "script") steps.writeLaunchScript = [=]() -> Status { return fail(); };
    if (name == "desktop") steps.createDesktopLauncher = [=]() -> Status { return fail(); };
    if (name == "autostart") steps.enableAutoStart = [=]() -> Status { return fail(); };

    FakeDialogs dialogs;
    dialogs.ok();  // welcome
    const bool asksLoginItem = c.goesOn || name == "config" || name == "script" || name == "desktop";
    if (asksLoginItem) dialogs.ok();
    runWizard(dialogs, steps);

    std::vector<std::string> expectedDialogs{kWelcome};
    if (name == "ui-tui") {
      expectedDialogs = {kWelcome, c.dialog, kLoginItem, kFinal};
    } else if (name == "autostart") {
      expectedDialogs = {kWelcome, kLoginItem, c.dialog, kFinal};
    } else {
      if (asksLoginItem) expectedDialogs.push_back(kLoginItem);
      if (!c.dialog.empty()) expectedDialogs.push_back(c.dialog);
    }
    EXPECT_EQ(dialogs.described(), expectedDialogs);
    EXPECT_TRUE(dialogs.scriptConsumed());

    // The run stops at the failing step, unless it only warns.
    auto stop = std::find(kAllSteps.begin(), kAllSteps.end(), name);
    std::vector<std::string> expectedCalls(kAllSteps.begin(), stop);
    expectedCalls.push_back(name);
    if (name == "ui-tui") expectedCalls = kAllSteps, expectedCalls.push_back("autostart");
    if (name == "autostart") expectedCalls = kAllSteps, expectedCalls.push_back("autostart");
    EXPECT_EQ(rec.calls, expectedCalls);
  }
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
    steps.createDesktopLauncher = [=] { return failIf("desktop"); };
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
