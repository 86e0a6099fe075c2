#include "wizard/key_steps.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "fake_dialogs.h"
#include "fake_terminal_runner.h"
#include "http_server.h"
#include "model_service_standin.h"
#include "modelservice/http_client.h"
#include "modelservice/model_filter.h"
#include "settings.h"
#include "temp_dir.h"
#include "wizard/driver.h"
#include "wizard/wizard_steps.h"

namespace orvane {
namespace {

using std::chrono::steady_clock;
using testing::FakeDialogs;
using testing::ModelServiceOptions;
using testing::ModelServiceStandIn;
using testing::readTestFile;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeTestFile;
using Lines = std::vector<std::string>;

const std::string kKeyPage =
    "question|获取 API Key|需要 Tessaroon API Key 才能继续。\n\n请点击「打开个人主页」，在「令牌」页面新建密钥，\n"
    "复制后回到此处继续输入。|打开个人主页|已有密钥，直接输入|info";
const std::string kEntry =
    "entry|输入 API Key|请将 API Key 粘贴到下方（以 " + std::string(apiKeyPrefix) + " 开头）：|||";
const std::string kFormatError = "error|输入错误|API Key 格式不正确，请重新输入。|||error";
const std::string kProgress = "progress|正在验证 API Key|||||closed";
std::string rejected(int status) {
  return "error|验证失败|API Key 验证失败：该 Key 无效（服务器返回 " + std::to_string(status) + "）\n\n请到 " +
         std::string(CFG.PersonalCenterURL) + " 的「令牌」页面新建一个密钥，复制后重新输入。|||error";
}
std::string retryQuestion(const std::string& message) {
  return "question|验证失败|验证失败（网络问题，非密钥错误）：" + message + "\n\n是否重试？|重试|取消|warning";
}

// The model service as the key steps meet it: one good key, one it rejects,
// one whose listing fails on the server's side; anything else is refused.
class KeyStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running());
    writeTestFile(bin_ / "open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >>" + bin_ / "open.log" + "\n", 0755);
  }

  std::vector<std::string> keysSent() const {
    std::vector<std::string> keys;
    for (const auto& r : server_.serviceRequests()) keys.push_back(r.authorization());
    return keys;
  }

  ScopedEnv noProxy_{"no_proxy", "*"};
  TempDir bin_;
  ScopedEnv path_{"PATH", bin_.path() + ":/usr/bin:/bin"};
  ModelServiceStandIn server_{ModelServiceOptions{
      .keys = {"ts-good-key-0001=200", "ts-rejected-01=401", "ts-flaky-00001=503"},
      .otherKeys = "403",
      .models = {"whisper-1", "gpt-4o", "Claude-3-Opus", "text-embedding-3", "my-model", "deepseek-chat"}}};
  CurlHttpClient http_;
  FakeDialogs dialogs_;
};

TEST_F(KeyStepsTest, RejectedThenNetworkFailureThenAcceptedKey) {
  dialogs_
      .cancel()                                       // key page: I already have a key
      .text(" \t ts-rejected-01\n")                   // rejected by the service
      .text("ts-flaky-00001")                         // 503 three times
      .ok()                                           // retry
      .text("\xE3\x80\x80ts-good-key-0001\xC2\xA0");  // ideographic and no-break spaces around
  const auto start = steady_clock::now();
  auto key = apiKeyStep(dialogs_, http_, server_.url());
  ASSERT_TRUE(key.ok()) << key.error().message();
  EXPECT_EQ(*key, "ts-good-key-0001");
  EXPECT_EQ(dialogs_.described(), (Lines{kKeyPage, kEntry, kProgress, rejected(401), kEntry, kProgress,
                                         retryQuestion("服务器返回 503（服务暂时不可用）"), kEntry, kProgress}));
  EXPECT_EQ(keysSent(), (Lines{"Bearer ts-rejected-01", "Bearer ts-flaky-00001", "Bearer ts-flaky-00001",
                               "Bearer ts-flaky-00001", "Bearer ts-good-key-0001"}));
  EXPECT_GE(std::chrono::duration<double>(steady_clock::now() - start).count(), 4.45);
  EXPECT_EQ(readTestFile(bin_ / "open.log"), "") << "no browser after the cancel";

  for (const auto& r : dialogs_.records()) {
    if (r.kind != "progress") continue;
    EXPECT_EQ(r.options.maxValue, 0);
    EXPECT_TRUE(r.options.noCancel);
    EXPECT_TRUE(r.progressTexts.empty());
  }
}

TEST_F(KeyStepsTest, KeysShorterThanTenBytesAreRefusedUnasked) {
  const struct {
    const char* entered;
    bool sent;
  } cases[] = {
      {"123456789", false},
      {"1234567890", true},  // no key prefix: still sent
      {"  12345678  ", false},
      {" \t\n\xE3\x80\x80 ", false},
      {"\xE5\xAF\x86\xE9\x92\xA5\xE5\xAF\x86", false},              // 3 characters, 9 bytes
      {"\xE5\xAF\x86\xE9\x92\xA5\xE5\xAF\x86\xE9\x92\xA5", false},  // 12 bytes, not ASCII
      {"\xE2\x80\x8Bts-unknown-01\xEF\xBB\xBF", true},              // zero-width space, BOM
      {"ts-rej\x1B[2Jected", false},                                // a control character inside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entered);
    FakeDialogs dialogs;
    dialogs.cancel().text(c.entered).cancel();
    const auto before = server_.serviceRequests().size();
    auto key = apiKeyStep(dialogs, http_, server_.url());
    EXPECT_FALSE(key.ok());
    EXPECT_EQ(dialogs.described(), c.sent ? (Lines{kKeyPage, kEntry, kProgress, rejected(403), kEntry})
                                          : (Lines{kKeyPage, kEntry, kFormatError, kEntry}));
    EXPECT_EQ(server_.serviceRequests().size() - before, c.sent ? 1u : 0u);
  }
}

// A paste far longer than any key (a whole page, a file) is no key: it is
// refused unasked, with a word on why, instead of failing in the request
// as a network problem.
TEST_F(KeyStepsTest, KeysLongerThanAnyKeyAreRefusedUnasked) {
  const std::string tooLong =
      "error|输入错误|API Key 格式不正确，请重新输入。\n\n粘贴的内容太长（超过 1024 "
      "个字符），请只复制密钥本身。|||error";
  const struct {
    const char* what;
    std::string entered;
    bool sent;
  } cases[] = {
      {"1024 bytes", "ts-" + std::string(1021, 'a'), true},
      {"1024 bytes and blanks around", "  ts-" + std::string(1021, 'a') + " \n", true},
      {"1025 bytes", "ts-" + std::string(1022, 'a'), false},
      {"1 MiB", "ts-" + std::string(1 << 20, 'a'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDialogs dialogs;
    dialogs.cancel().text(c.entered).cancel();
    const auto before = server_.serviceRequests().size();
    EXPECT_FALSE(apiKeyStep(dialogs, http_, server_.url()).ok());
    EXPECT_EQ(dialogs.described(), c.sent ? (Lines{kKeyPage, kEntry, kProgress, rejected(403), kEntry})
                                          : (Lines{kKeyPage, kEntry, tooLong, kEntry}));
    EXPECT_EQ(server_.serviceRequests().size() - before, c.sent ? 1u : 0u);
  }
}

TEST(CleanApiKey, TrimsInvisibleEndsAndRefusesWhatNoKeyHolds) {
  const struct {
    const char* what;
    std::string entered;
    std::optional<std::string> cleaned;  // nullopt: the format error
  } cases[] = {
      {"as typed", "ts-abcdef0123", "ts-abcdef0123"},
      {"blanks, tabs, line breaks", " \t\r\nts-abcdef0123\n", "ts-abcdef0123"},
      {"no-break and ideographic spaces", "\xC2\xA0ts-abcdef0123\xE3\x80\x80", "ts-abcdef0123"},
      {"zero-width space and word joiner", "\xE2\x80\x8Bts-abcdef0123\xE2\x81\xA0", "ts-abcdef0123"},
      {"byte-order mark first", "\xEF\xBB\xBFts-abcdef0123", "ts-abcdef0123"},
      {"zero-width (non-)joiners mixed with blanks", "\xE2\x80\x8C ts-abcdef0123 \xE2\x80\x8D\n", "ts-abcdef0123"},
      {"an inner space is printable ASCII", "ts-abc def0123", "ts-abc def0123"},
      {"exactly 10 bytes after trimming",
       "\xE2\x80\x8B"
       "1234567890",
       "1234567890"},
      {"9 bytes once the invisible ends are gone",
       "\xEF\xBB\xBF"
       "123456789\xE2\x80\x8B",
       std::nullopt},
      {"only invisible characters", "\xE2\x80\x8B\xE2\x81\xA0\xEF\xBB\xBF \xE2\x80\x8C\xE2\x80\x8D", std::nullopt},
      {"zero-width space inside",
       "ts-abc\xE2\x80\x8B"
       "def0123",
       std::nullopt},
      {"right-to-left override inside",
       "ts-abc\xE2\x80\xAE"
       "def0123",
       std::nullopt},
      {"escape inside", "ts-abc\x1B[0mdef0123", std::nullopt},
      {"NUL inside", std::string("ts-abc\0def0123", 14), std::nullopt},
      {"tab inside", "ts-abc\tdef0123", std::nullopt},
      {"DEL inside",
       "ts-abc\x7F"
       "def0123",
       std::nullopt},
      {"a C1 control inside",
       "ts-abc\xC2\x85"
       "def0123",
       std::nullopt},
      {"full-width letters",
       "ts-\xEF\xBD\x81\xEF\xBD\x82\xEF\xBD\x83"
       "0123",
       std::nullopt},
      {"Chinese text", "\xE5\xAF\x86\xE9\x92\xA5\xE5\xAF\x86\xE9\x92\xA5", std::nullopt},
      {"bytes that are not UTF-8",
       "ts-abc\xFF\xFE"
       "def0123",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cleanApiKey(c.entered), c.cleaned);
  }
}

TEST_F(KeyStepsTest, KeyPageOpensTheBrowserWithoutWaitingForIt) {
  // An `open` that outlives the step by far.
  writeTestFile(bin_ / "open",
                "#!/bin/sh\necho $$ >" + bin_ / "open.pid" + "\nprintf '%s\\n' \"$@\" >>" + bin_ / "open.log" +
                    "\nexec sleep 60\n",
                0755);
  dialogs_.ok().cancel();
  const auto start = steady_clock::now();
  auto key = apiKeyStep(dialogs_, http_, server_.url());
  EXPECT_LT(std::chrono::duration<double>(steady_clock::now() - start).count(), 20.0);
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error().message(), "cancelled");
  EXPECT_EQ(dialogs_.described(), (Lines{kKeyPage, kEntry}));

  for (int i = 0; i < 100 && readTestFile(bin_ / "open.pid").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(readTestFile(bin_ / "open.log"), std::string(CFG.PersonalCenterURL) + "\n");
  if (int pid = std::atoi(readTestFile(bin_ / "open.pid").c_str()); pid > 0) kill(pid, SIGTERM);
}

TEST_F(KeyStepsTest, WithoutAnOpenCommandTheEntryFollowsSilently) {
  ScopedEnv path("PATH", bin_ / "nothing-here");
  EXPECT_FALSE(openBrowser("http://127.0.0.1:1/").ok());
  dialogs_.ok().text("ts-good-key-0001");
  auto key = apiKeyStep(dialogs_, http_, server_.url());
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(dialogs_.described(), (Lines{kKeyPage, kEntry, kProgress}));
}

TEST_F(KeyStepsTest, CancellingTheRetryEndsTheStepWithItsError) {
  const std::string base = "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort());
  dialogs_.cancel().text("ts-good-key-0001").cancel();
  auto key = apiKeyStep(dialogs_, http_, base);
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error().message(), "cancelled");
  const auto& records = dialogs_.described();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[2], kProgress);
  // The message is the HTTP client's description of the failure.
  EXPECT_TRUE(records[3].starts_with("question|验证失败|验证失败（网络问题，非密钥错误）：无法连接到服务器\nGet \"" +
                                     base + "/v1/models\": "))
      << records[3];
  EXPECT_TRUE(records[3].ends_with("\n\n是否重试？|重试|取消|warning")) << records[3];
}

TEST_F(KeyStepsTest, CancellingTheEntryAfterFailedRoundsEndsAtOnce) {
  dialogs_.cancel().text("short").text("ts-rejected-01").cancel();
  auto key = apiKeyStep(dialogs_, http_, server_.url());
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(dialogs_.described(), (Lines{kKeyPage, kEntry, kFormatError, kEntry, kProgress, rejected(401), kEntry}));
}

TEST_F(KeyStepsTest, WithoutAProgressDialogTheKeyIsStillValidated) {
  dialogs_.failProgress = true;
  dialogs_.cancel().text("ts-good-key-0001");
  auto key = apiKeyStep(dialogs_, http_, server_.url());
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(*key, "ts-good-key-0001");
  EXPECT_EQ(keysSent(), Lines{"Bearer ts-good-key-0001"});
}

TEST(ModelPickStep, ShowsTheListAndReturnsTheChoice) {
  const std::string prompt = "list|" + std::string(kWizardTitle) + "|选择默认使用的模型（之后可在 Orvane 内切换）：|||";
  const struct {
    const char* what;
    Lines sorted;
    std::optional<std::string> answer;  // nullopt: cancel
    std::optional<std::string> expected;
  } cases[] = {
      {"a choice", {"claude-3", "gpt-4o"}, "gpt-4o", "gpt-4o"},
      {"OK without a choice takes the first", {"claude-3", "gpt-4o"}, "", "claude-3"},
      {"one item is still shown", {"only-one"}, "", "only-one"},
      {"an id with a line feed comes back whole", {"a\nb", "c"}, "a\nb", "a\nb"},
      {"cancel", {"claude-3"}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDialogs dialogs;
    c.answer ? (void)dialogs.text(*c.answer) : (void)dialogs.cancel();
    auto chosen = modelPickStep(dialogs, c.sorted);
    std::string expectedLine = prompt;
    for (const auto& item : c.sorted) expectedLine += "|item:" + item;
    EXPECT_EQ(dialogs.described(), Lines{expectedLine});
    EXPECT_EQ(chosen.ok(), c.expected.has_value());
    if (c.expected && chosen.ok()) {
      EXPECT_EQ(*chosen, *c.expected);
    }
  }

  FakeDialogs dialogs;
  auto none = modelPickStep(dialogs, {});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "未获取到可用模型列表");
  EXPECT_TRUE(dialogs.records().empty());
}

// The key and model part of the wizard's run with the real steps and the
// real client against the local service; the steps around it succeed.
TEST_F(KeyStepsTest, WizardListsAgainWithTheAcceptedKeyAndOffersTheOrderedModels) {
  std::vector<std::string> written;
  testing::FakeTerminalRunner terminal;
  WizardSteps steps = wizardSteps(terminal, http_);
  auto pass = [](auto&&...) -> Status { return {}; };
  steps.checkMacOSVersionStep = pass;
  steps.ensureHomebrewStep = pass;
  steps.ensurePythonStep = [](Dialogs&) -> Result<std::string> { return std::string("/usr/bin/python3.11"); };
  steps.ensureNodeStep = pass;
  steps.ensurePipxStep = pass;
  steps.installOrvaneStep = pass;
  steps.ensureDashboardAuthModule = pass;
  steps.ensureUiTuiWorkspace = pass;
  steps.resolveBaseURLStep = [this](Dialogs&) { return server_.url() + "/"; };
  steps.writeConfig = [&](const std::string& base, const std::string& key, const std::vector<std::string>& models,
                          const std::string& primary) -> Status {
    written = models;
    written.insert(written.begin(), {base, key, primary});
    return {};
  };
  steps.writeLaunchScript = pass;
  steps.createDesktopLauncher = [] { return Result<BundleLeftovers>(BundleLeftovers{}); };
  steps.enableAutoStart = pass;

  dialogs_
      .ok()  // welcome
      .cancel()
      .text("ts-rejected-01")
      .text("ts-flaky-00001")
      .ok()
      .text("  ts-good-key-0001  ")
      .text("")   // the list: OK without a choice
      .cancel();  // no login item
  runWizard(dialogs_, steps);

  const Lines sorted{"Claude-3-Opus", "gpt-4o", "deepseek-chat", "my-model"};
  std::string list = "list|" + std::string(kWizardTitle) + "|选择默认使用的模型（之后可在 Orvane 内切换）：|||";
  for (const auto& id : sorted) list += "|item:" + id;
  const auto dialogs = dialogs_.described();
  ASSERT_EQ(dialogs.size(), 13u);
  EXPECT_EQ(Lines(dialogs.begin() + 1, dialogs.begin() + 11),
            (Lines{kKeyPage, kEntry, kProgress, rejected(401), kEntry, kProgress,
                   retryQuestion("服务器返回 503（服务暂时不可用）"), kEntry, kProgress, list}));
  Lines expectedConfig{server_.url() + "/", "ts-good-key-0001", "Claude-3-Opus"};
  expectedConfig.insert(expectedConfig.end(), sorted.begin(), sorted.end());
  EXPECT_EQ(written, expectedConfig);
  // Validation and the driver's own second listing.
  const Lines keys = keysSent();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "Bearer ts-good-key-0001"), 2);
}

// The base URL from the build's two api.json locations, behind a progress
// dialog only when the lookup is slow; the first location's value wins also
// when it comes last.
TEST(ResolveBaseURLStep, ShowsTheWaitOnlyWhenTheLookupIsSlow) {
  if (!std::string_view(apiCheckURLs[0]).starts_with("http://127.0.0.1:18081/")) {
    GTEST_SKIP() << "not a sandbox build";
  }
  ScopedEnv noProxy("no_proxy", "*");
  ModelServiceStandIn documents(ModelServiceOptions{.documentsFromFiles = true});
  ASSERT_TRUE(documents.running());
  CurlHttpClient http({}, documents.connectTo());
  auto document = [](const std::string& value) { return R"({"api_base_url":")" + value + "\"}"; };
  documents.serveDocument("cdn", 200, document("https://first.example"));
  documents.serveDocument("raw", 200, document("https://second.example"));
  FakeDialogs fast;
  EXPECT_EQ(resolveBaseURLStep(fast, http), "https://first.example");
  EXPECT_TRUE(fast.records().empty());

  documents.serveDocument("cdn", 200, document("https://first.example"), 2.5);
  FakeDialogs slow;
  const auto start = steady_clock::now();
  EXPECT_EQ(resolveBaseURLStep(slow, http), "https://first.example");
  const double seconds = std::chrono::duration<double>(steady_clock::now() - start).count();
  EXPECT_GE(seconds, 2.4);
  EXPECT_LT(seconds, 5.0);
  EXPECT_EQ(slow.described(), Lines{"progress|正在连接 Tessaroon 服务||||"
                                    "|text:正在获取服务地址，网络较慢时最多约需 8 秒，请稍候…|closed"});
  EXPECT_TRUE(slow.records()[0].options.noCancel);

  // Without a progress dialog the lookup goes on all the same.
  FakeDialogs none;
  none.failProgress = true;
  EXPECT_EQ(resolveBaseURLStep(none, http), "https://first.example");
}

}  // namespace
}  // namespace orvane
