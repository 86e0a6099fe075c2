// The wizard binary on a fresh sandbox Mac, through to the model choice:
// the toolchain is installed by the stand-ins, api.json and the model
// service are local servers on the sandbox build's ports, and every dialog
// is answered and logged by the zenity stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "model_service_standin.h"
#include "settings.h"
#include "temp_dir.h"
#include "toolchain_sandbox.h"
#include "wizard/driver.h"

namespace orvane {
namespace {

using testing::ModelServiceOptions;
using testing::ModelServiceStandIn;
using testing::readTestFile;
using testing::ToolchainSandbox;
using testing::writeTestFile;
using Lines = std::vector<std::string>;

TEST(WholeBinary, RejectedKeyThenNetworkFailureThenAcceptedKeyThenTheOrderedModels) {
  ToolchainSandbox sandbox;
  if (!sandbox.usable()) GTEST_SKIP() << "needs the sandbox build";
  sandbox.startHomebrewInstallerServer();
  sandbox.startPackageIndex({});
  sandbox.setEnv("no_proxy", "*");

  // api.json: the first location is broken, the second names the service
  // under a path of its own, so the built-in default cannot pass for it.
  // The service refuses every key but two; it is a second away, so the
  // progress stand-in has started (and logged itself) before the wizard
  // closes it.
  ModelServiceStandIn service(
      ModelServiceOptions{.port = 18082,
                          .apiJsonPort = 18081,
                          .keys = {"ts-good-key-0001=200", "ts-flaky-00001=503"},
                          .models = {"whisper-1", "Qwen-Max", "gpt-4o", "claude-3-haiku", "text-embedding-3-small",
                                     "my-model", "GPT-4", "deepseek-chat", "abc"},
                          .delaySeconds = 1,
                          .apiBaseURL = "http://127.0.0.1:18082/tessaroon",
                          .apiJsonFail = {"cdn"}});
  ASSERT_TRUE(service.running());

  const std::string answers = sandbox.root() + "/answers";
  const std::string log = sandbox.root() + "/zenity.log";
  writeTestFile(answers,
                "ok\n"          // welcome
                "ok\nok\nok\n"  // Homebrew, Python, Node.js
                "ok\n"          // key page: open it
                "text:ts-rejected-01\n"
                "text:ts-flaky-00001\n"
                "ok\n"  // retry
                "text:  ts-good-key-0001  \n"
                "item:GPT-4\n"
                "cancel\n");  // no login item
  sandbox.setEnv("ZENITY_ANSWERS", answers);
  sandbox.setEnv("ZENITY_LOG", log);
  sandbox.setEnv("ZENITY_DEFAULT", "cancel");
  auto run = runCommand(
      Command{.program = "/usr/bin/timeout", .args = {"600", ORVANE_SETUP_BINARY}, .capture = Capture::bothStreams});
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->exitStatus, 0) << run->output;

  // The dialogs from the key page on, progress texts left out.
  const std::string text = readTestFile(log);
  Lines dialogs;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("progress-")) dialogs.push_back(line);
  }
  const auto keyPage = std::find_if(dialogs.begin(), dialogs.end(),
                                    [](const std::string& d) { return d.starts_with("question|获取 API Key|"); });
  ASSERT_NE(keyPage, dialogs.end()) << text;
  const std::string entry =
      "entry|输入 API Key|请将 API Key 粘贴到下方（以 " + std::string(apiKeyPrefix) + " 开头）：|||";
  const std::string progress = "progress|正在验证 API Key||||";
  const std::string title(kWizardTitle);
  const Lines expected{
      "question|获取 API Key|需要 Tessaroon API Key 才能继续。\\n\\n请点击「打开个人主页」，在「令牌」页面新建密钥，"
      "\\n复制后回到此处继续输入。|打开个人主页|已有密钥，直接输入|dialog-information",
      entry,
      progress,
      "error|验证失败|API Key 验证失败：该 Key 无效（服务器返回 401）\\n\\n请到 " + std::string(CFG.PersonalCenterURL) +
          " 的「令牌」页面新建一个密钥，复制后重新输入。|||dialog-error",
      entry,
      progress,
      "question|验证失败|验证失败（网络问题，非密钥错误）：服务器返回 "
      "503（服务暂时不可用）\\n\\n是否重试？|重试|取消|dialog-warning",
      entry,
      progress,
      "list|" + title + "|选择默认使用的模型（之后可在 Orvane 内切换）：|||",
      "list-item|claude-3-haiku",
      "list-item|GPT-4",
      "list-item|gpt-4o",
      "list-item|deepseek-chat",
      "list-item|Qwen-Max",
      "list-item|abc",
      "list-item|my-model",
      "question|" + title +
          "|是否要在开机时自动启动 "
          "Orvane？\\n（可以随时在系统设置的登录项里关闭）|开机自启|不用，手动启动|dialog-question",
  };
  ASSERT_GE(dialogs.end() - keyPage, static_cast<long>(expected.size())) << text;
  EXPECT_EQ(Lines(keyPage, keyPage + static_cast<long>(expected.size())), expected) << text;
  EXPECT_TRUE(dialogs.back().starts_with("info|" + title + "|✓  Orvane 已安装并配置完成！")) << text;

  // Each progress dialog was closed before the next dialog opened.
  std::size_t at = text.find(progress);
  for (int i = 0; i < 3; ++i, at = text.find(progress, at + 1)) {
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.compare(text.find('\n', at) + 1, 16, "progress-closed\n"), 0) << text.substr(at, 200);
  }

  EXPECT_NE(readTestFile(sandbox.openLog()).find(std::string(CFG.PersonalCenterURL) + "\n"), std::string::npos);
  EXPECT_EQ(service.count("/cdn/api.json"), 1);
  EXPECT_EQ(service.count("/raw/api.json"), 1);
  Lines keys;
  for (const auto& r : service.serviceRequests()) keys.push_back(r.authorization());
  // Three attempts for the failing listing; the accepted key twice: the
  // validation and the wizard's second listing.
  EXPECT_EQ(keys, (Lines{"Bearer ts-rejected-01", "Bearer ts-flaky-00001", "Bearer ts-flaky-00001",
                         "Bearer ts-flaky-00001", "Bearer ts-good-key-0001", "Bearer ts-good-key-0001"}));
  const std::string config = readTestFile(sandbox.home() + "/.orvane/config.yaml");
  EXPECT_NE(config.find("ts-good-key-0001"), std::string::npos) << config;
  EXPECT_NE(config.find("GPT-4"), std::string::npos) << config;
  EXPECT_EQ(config.find("whisper-1"), std::string::npos) << config;
}

}  // namespace
}  // namespace orvane
