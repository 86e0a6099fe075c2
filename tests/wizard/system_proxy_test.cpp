// The system proxy on the wizard's two roads to the network: the key check
// (the wizard's own HTTP client) and the Terminal steps (curl, Homebrew and
// pip in the window's script), each handed the proxy as the wizard reads it
// at start. A forwarding proxy on 127.0.0.1 logs what passed through it.
#include "platform/system_proxy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "fake_dialogs.h"
#include "http_server.h"
#include "modelservice/apiclient.h"
#include "modelservice/http_client.h"
#include "platform/process.h"
#include "provision/terminal.h"
#include "temp_dir.h"
#include "toolchain_sandbox.h"
#include "wizard/key_steps.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::FakeDialogs;
using testing::HttpAnswer;
using testing::HttpServer;
using testing::readTestFile;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeTestFile;
using Lines = std::vector<std::string>;

// tests/standins/http/forward_proxy.py on a free port of 127.0.0.1, ended
// when the object goes.
class ForwardProxy {
 public:
  ForwardProxy() {
    auto started =
        ChildProcess::start(Command{.program = "python3",
                                    .args = {ORVANE_SOURCE_DIR "/tests/standins/http/forward_proxy.py", "--port-file",
                                             dir_ / "port", "--log", dir_ / "log", "--max-seconds", "300"}});
    if (!started.ok()) throw std::runtime_error(started.error().message());
    process_.emplace(std::move(started).value());
    if (!testing::waitForFile(dir_ / "port", 30)) throw std::runtime_error("the forwarding proxy did not start");
    port_ = std::stoi(readTestFile(dir_ / "port"));
  }
  ~ForwardProxy() { process_->terminate(); }
  ForwardProxy(const ForwardProxy&) = delete;
  ForwardProxy& operator=(const ForwardProxy&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Every request line so far, one a line.
  std::string log() const { return readTestFile(dir_ / "log"); }

 private:
  TempDir dir_;
  std::optional<ChildProcess> process_;
  int port_ = 0;
};

// The system's HTTP and HTTPS proxies at 127.0.0.1:`port`, with localhost
// among the exceptions, as systemProxy reads them from scutil.
ProxySettings manualProxyAt(int port) {
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  return ProxySettings{.http = url, .https = url, .socks = "", .noProxy = ".local,localhost"};
}

// What scutil prints for that proxy.
std::string scutilSaysProxyAt(int port) {
  const std::string p = std::to_string(port);
  return "<dictionary> {\n  ExceptionsList : <array> {\n    0 : *.local\n    1 : localhost\n  }\n"
         "  HTTPEnable : 1\n  HTTPPort : " +
         p + "\n  HTTPProxy : 127.0.0.1\n  HTTPSEnable : 1\n  HTTPSPort : " + p +
         "\n  HTTPSProxy : 127.0.0.1\n  ProxyAutoConfigEnable : 0\n  SOCKSEnable : 0\n}\n";
}

HttpAnswer answer(int status, std::string body) {
  HttpAnswer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

// A Mac whose PATH holds the scutil and open stand-ins, with none of the
// proxy variables set (as for a wizard that Finder started), and the model
// service on 127.0.0.1.
class SystemProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::string tool : {"scutil", "open"}) {
      ASSERT_EQ(symlink((ORVANE_SOURCE_DIR "/tests/standins/" + tool).c_str(), (bin_ / tool).c_str()), 0);
    }
    for (std::string_view name : kProxyVariables) {
      unset_.push_back(std::make_unique<ScopedEnv>(std::string(name), std::nullopt));
    }
    service_.on("/v1/models", [](const testing::HttpRequestSeen& r) {
      if (r.authorization != "Bearer ts-good-key-0001") return answer(401, "");
      return answer(200, R"({"data":[{"id":"gpt-4o"},{"id":"claude-3-haiku"}]})");
    });
    service_.on("/from-terminal", answer(200, "terminal"));
    service_.on("/direct", answer(200, "direct"));
  }

  void systemSays(const std::string& dictionary) { writeTestFile(dir_ / "scutil.txt", dictionary); }
  std::string serviceAt(const std::string& host) const {
    return "http://" + host + ":" + std::to_string(service_.port());
  }
  // The run.sh of the one step directory that the Terminal runner made.
  std::string stepRunScript() const {
    std::vector<std::string> dirs;
    for (const auto& e : std::filesystem::directory_iterator(steps_.path())) {
      if (e.path().filename().string().starts_with("orvane-setup-step")) dirs.push_back(e.path());
    }
    EXPECT_EQ(dirs.size(), 1u);
    return dirs.empty() ? "" : readTestFile(dirs.front() + "/run.sh");
  }

  TempDir bin_;
  TempDir dir_;
  ScopedEnv path_{"PATH", bin_.path() + ":/usr/bin:/bin"};
  ScopedEnv scutilFile_{"SCUTIL_PROXY_FILE", dir_ / "scutil.txt"};
  ScopedEnv scutilLog_{"SCUTIL_LOG", dir_ / "scutil.log"};
  ScopedEnv terminalOutput_{"OPEN_TERMINAL_OUTPUT", dir_ / "terminal.log"};
  TempDir steps_;
  ScopedEnv tmp_{"TMPDIR", steps_.path()};
  std::vector<std::unique_ptr<ScopedEnv>> unset_;
  HttpServer service_;
};

TEST_F(SystemProxy, KeyCheckAndTerminalStepsGoThroughIt) {
  ForwardProxy proxy;
  const ProxySettings system = manualProxyAt(proxy.port());
  CurlHttpClient client(system);
  const std::string service = serviceAt("127.0.0.1");

  // The key check: an http address goes to the HTTP proxy as an absolute URI.
  ModelListing listing = fetchModelsRaw(client, service, "ts-good-key-0001");
  ASSERT_TRUE(listing.ok()) << listing.error().message();
  EXPECT_EQ(*listing, (Lines{"gpt-4o", "claude-3-haiku"}));
  ASSERT_EQ(service_.count("/v1/models"), 1);
  EXPECT_EQ(service_.requests().front().authorization, "Bearer ts-good-key-0001");

  // An excepted host is reached directly.
  auto direct = client.get(*newGetRequest(serviceAt("localhost") + "/direct"), nullptr);
  ASSERT_TRUE(direct.ok()) << direct.error().message();
  EXPECT_EQ(direct->body, "direct");

  // An https address asks the HTTPS proxy for a tunnel. Nothing listens
  // behind it, so the proxy answers 502, and the failure names the proxy.
  const int closed = testing::closedLoopbackPort();
  auto tunnel = client.get(*newGetRequest("https://127.0.0.1:" + std::to_string(closed) + "/v1/models"), nullptr);
  ASSERT_FALSE(tunnel.ok());
  EXPECT_NE(tunnel.error().message().find("（系统设置了网络代理 " + proxy.url() +
                                          "；若代理软件没有在运行，请先打开它，或在系统设置中关闭该代理后重试）"),
            std::string::npos)
      << tunnel.error().message();

  // A Terminal step: curl in the window's script uses the proxy too.
  Status step = TerminalWindowRunner(system).run(
      "test", "curl -sS -o /dev/null " + service + "/from-terminal\nprintf 'https_proxy=%s\\n' \"$https_proxy\"", 30s,
      nullptr, nullptr);
  ASSERT_TRUE(step.ok()) << step.message();
  EXPECT_EQ(service_.count("/from-terminal"), 1);
  EXPECT_NE(readTestFile(dir_ / "terminal.log").find("https_proxy=" + proxy.url() + "\n"), std::string::npos);

  EXPECT_EQ(proxy.log(), "GET " + service + "/v1/models\nCONNECT 127.0.0.1:" + std::to_string(closed) + "\nGET " +
                             service + "/from-terminal\n");
}

// The wizard's proxy variables win: the system proxy it reads at start is
// none, scutil is not even asked, libcurl follows the variable, and the
// Terminal steps export nothing of their own.
TEST_F(SystemProxy, SetVariablesWinAndScutilIsNotAsked) {
  ForwardProxy proxy;
  // Followed, the system's proxy would fail every request.
  systemSays(scutilSaysProxyAt(testing::closedLoopbackPort()));
  ScopedEnv variable("http_proxy", proxy.url());
  const ProxySettings system = systemProxy(currentEnvironment());
  EXPECT_EQ(system, ProxySettings{});
  EXPECT_EQ(readTestFile(dir_ / "scutil.log"), "") << "scutil is not run while a proxy variable is set";
  CurlHttpClient client(system);
  const std::string service = serviceAt("127.0.0.1");

  ModelListing listing = fetchModelsRaw(client, service, "ts-good-key-0001");
  ASSERT_TRUE(listing.ok()) << listing.error().message();
  EXPECT_EQ(proxy.log(), "GET " + service + "/v1/models\n");

  ASSERT_TRUE(TerminalWindowRunner(system).run("test", "true", 30s, nullptr, nullptr).ok());
  EXPECT_EQ(stepRunScript().find("proxy"), std::string::npos) << stepRunScript();
}

TEST_F(SystemProxy, RefusingProxyGivesTheNetworkQuestion) {
  const int closed = testing::closedLoopbackPort();
  const std::string proxy = "http://127.0.0.1:" + std::to_string(closed);
  CurlHttpClient client(manualProxyAt(closed));
  FakeDialogs dialogs;
  dialogs
      .cancel()                  // key page: I already have a key
      .text("ts-good-key-0001")  // a good key, but the proxy refuses
      .cancel();                 // no retry
  auto key = apiKeyStep(dialogs, client, serviceAt("127.0.0.1"));
  ASSERT_FALSE(key.ok());

  const Lines seen = dialogs.described();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2], "progress|正在验证 API Key|||||closed");
  const std::string question = seen[3];
  EXPECT_TRUE(question.starts_with("question|验证失败|验证失败（网络问题，非密钥错误）：代理无法连接\nGet \"" +
                                   serviceAt("127.0.0.1") + "/v1/models\": "))
      << question;
  EXPECT_NE(question.find("（系统设置了网络代理 " + proxy + "；"), std::string::npos) << question;
  EXPECT_TRUE(question.ends_with("\n\n是否重试？|重试|取消|warning")) << question;
  EXPECT_EQ(service_.count("/v1/models"), 0);
}

}  // namespace
}  // namespace orvane
