#include "modelservice/http_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "http_server.h"
#include "temp_dir.h"

namespace orvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing::HttpAnswer;
using testing::HttpServer;
using testing::ScopedEnv;

double secondsSince(steady_clock::time_point start) {
  return std::chrono::duration<double>(steady_clock::now() - start).count();
}

HttpAnswer answer(int status, std::string body) {
  HttpAnswer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}
HttpAnswer ok(std::string body) { return answer(200, std::move(body)); }

Result<HttpResponse, HttpFailure> get(HttpClient& client, const std::string& url,
                                      const std::string& authorization = {}) {
  auto request = newGetRequest(url);
  if (!request.ok()) return HttpFailure{.error = request.error()};
  if (!authorization.empty()) {
    EXPECT_TRUE(setAuthorization(request.value(), authorization).ok());
  }
  return client.get(*request, nullptr);
}

// Requests here go straight to the local servers unless a test says otherwise.
class HttpClientTest : public ::testing::Test {
 protected:
  Result<HttpResponse, HttpFailure> get(const std::string& url, const std::string& authorization = {}) {
    return orvane::get(client_, url, authorization);
  }

  ScopedEnv noProxy_{"no_proxy", "*"};
  CurlHttpClient client_;
};

TEST_F(HttpClientTest, RequestsThatCannotBeFormed) {
  for (const char* url : {"", "/v1/models", "127.0.0.1:80/v1/models", "ftp://127.0.0.1/x", "file:///etc/passwd",
                          "http://127.0.0.1:99999/v1", "http://127.0.0.1:8o/v1", "http://127.0.0.1:1/a\nb",
                          "http://127.0.0.1:1/a\x7f", "http://127.0.0.1:1/v1 /models"}) {
    SCOPED_TRACE(url);
    auto request = newGetRequest(url);
    ASSERT_FALSE(request.ok());
    EXPECT_EQ(request.error().message().rfind("parse ", 0), 0u) << request.error().message();
  }
  for (const char* url : {"http://127.0.0.1:1/v1/models", "https://api.example.test/v1/models", "HTTP://a.test"}) {
    EXPECT_TRUE(newGetRequest(url).ok()) << url;
  }
  HttpRequest request{"http://127.0.0.1:1/", {}};
  EXPECT_FALSE(setAuthorization(request, "Bearer a\r\nX-Injected: 1").ok());
  EXPECT_FALSE(setAuthorization(request, std::string("Bearer a\0b", 10)).ok());
  EXPECT_TRUE(setAuthorization(request, "Bearer a\tb").ok());
}

// The URL error is named in libcurl's words, looked up when the wizard runs
// (the libcurl of older macOS versions has no curl_url_strerror).
TEST_F(HttpClientTest, MalformedURLIsNamedInLibcurlsWords) {
  auto request = newGetRequest("http://127.0.0.1:99999/v1");
  ASSERT_FALSE(request.ok());
  EXPECT_EQ(request.error().message(),
            std::string("parse \"http://127.0.0.1:99999/v1\": ") + curl_url_strerror(CURLUE_BAD_PORT_NUMBER));
}

TEST_F(HttpClientTest, AuthorizationFollowsRedirectsOnlyToTheSameHost) {
  HttpServer first;
  HttpServer sameHostOtherPort;
  HttpServer otherHost("127.0.0.2");
  for (HttpServer* s : {&first, &sameHostOtherPort, &otherHost}) s->on("/end", ok("done"));
  const std::string localhost = "http://localhost:" + std::to_string(first.port()) + "/end";
  const struct {
    const char* what;
    std::string target;
    HttpServer* server;
    bool carried;
  } cases[] = {
      {"same host and port", first.url("/end"), &first, true},
      {"same host, other port", sameHostOtherPort.url("/end"), &sameHostOtherPort, true},
      {"other address", otherHost.url("/end"), &otherHost, false},
      {"localhost is another host than 127.0.0.1", localhost, &first, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    first.on("/start", testing::redirectTo(c.target, 307));
    const int before = c.server->count("/end");
    auto response = get(first.url("/start"), "Bearer ts-secret-0123");
    ASSERT_TRUE(response.ok()) << response.error().message();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "done");
    ASSERT_EQ(c.server->count("/end"), before + 1);
    const auto seen = c.server->requests();
    EXPECT_EQ(seen.back().target, "/end");
    EXPECT_EQ(seen.back().hasAuthorization, c.carried);
    if (c.carried) {
      EXPECT_EQ(seen.back().authorization, "Bearer ts-secret-0123");
    }
  }
  EXPECT_EQ(first.requests().front().authorization, "Bearer ts-secret-0123");
}

TEST(MayCarryAuthorization, SameHostOrSubdomainAndNoStepDownToHttp) {
  static const struct {
    const char* first;
    const char* next;
    bool carried;
  } cases[] = {
      {"https://api.example.test/v1/models", "https://api.example.test:8443/v2/models", true},
      {"https://api.example.test/", "https://eu.api.example.test/", true},
      {"https://API.Example.TEST/", "https://api.example.test/", true},
      {"http://api.example.test/", "https://api.example.test/", true},
      {"https://api.example.test/", "http://api.example.test/", false},
      {"https://api.example.test/", "https://example.test/", false},
      {"https://api.example.test/", "https://evilapi.example.test/", false},
      {"https://api.example.test/", "https://api.example.test.evil.test/", false},
      {"http://0.0.1/", "http://10.0.0.1/", false},
      {"http://127.0.0.1:1/", "http://127.0.0.1:2/", true},
      {"http://127.0.0.1/", "http://localhost/", false},
      {"http://[::1]:1/", "http://[::1]:2/", true},
      {"http://[::1]/", "http://a.[::1]/", false},
      {"https://api.example.test/", "ftp://api.example.test/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mayCarryAuthorization(c.first, c.next), c.carried) << c.first << " -> " << c.next;
  }
}

TEST_F(HttpClientTest, TenRedirectsAreFollowedAndTheEleventhFails) {
  HttpServer server;
  for (int i = 0; i < 11; ++i) {
    server.on("/r" + std::to_string(i), testing::redirectTo(server.url("/r" + std::to_string(i + 1)), 301));
  }
  server.on("/r10", ok("ten"));
  auto ten = get(server.url("/r0"));
  ASSERT_TRUE(ten.ok()) << ten.error().message();
  EXPECT_EQ(ten->body, "ten");

  server.on("/r10", testing::redirectTo(server.url("/r11"), 302));
  server.on("/r11", ok("eleven"));
  auto eleven = get(server.url("/r0"));
  ASSERT_FALSE(eleven.ok());
  EXPECT_NE(eleven.error().message().find("stopped after 10 redirects"), std::string::npos);
  EXPECT_EQ(server.count("/r11"), 0);
}

TEST_F(HttpClientTest, RedirectsOnlyToHttpAndHttps) {
  HttpServer server;
  server.on("/x", testing::redirectTo("file:///etc/passwd"));
  auto response = get(server.url("/x"));
  ASSERT_FALSE(response.ok());
  EXPECT_NE(response.error().message().find("file:///etc/passwd"), std::string::npos);
}

TEST_F(HttpClientTest, StatusesOtherThanFollowedRedirectsComeBackAsTheyAre) {
  HttpServer server;
  server.on("/nolocation", answer(302, "moved"));
  server.on("/notmodified", testing::redirectTo("/elsewhere", 304));
  server.on("/gone", answer(503, "busy"));
  for (auto [path, status] : {std::pair{"/nolocation", 302}, {"/notmodified", 304}, {"/gone", 503}}) {
    auto response = get(server.url(path));
    ASSERT_TRUE(response.ok()) << path;
    EXPECT_EQ(response->status, status) << path;
  }
  EXPECT_EQ(server.count("/elsewhere"), 0);
}

TEST_F(HttpClientTest, ConnectionsAreKeptAliveAndNoCookiesAreStored) {
  HttpServer server;
  HttpAnswer withCookie = ok("{}");
  withCookie.headers.emplace_back("Set-Cookie", "session=abc; Path=/");
  server.on("/a", withCookie);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(get(server.url("/a")).ok());
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  for (const auto& r : seen) {
    EXPECT_EQ(r.connection, seen.front().connection);
    for (const auto& [name, value] : r.headers) EXPECT_NE(name, "cookie");
  }
}

TEST_F(HttpClientTest, ProxyComesFromTheEnvironment) {
  HttpServer proxy;
  proxy.on("http://models.example.invalid/v1/models", ok("via proxy"));
  ScopedEnv http("http_proxy", proxy.url());
  ScopedEnv none("no_proxy", std::nullopt);
  auto response = get("http://models.example.invalid/v1/models");
  ASSERT_TRUE(response.ok()) << response.error().message();
  EXPECT_EQ(response->body, "via proxy");
}

TEST_F(HttpClientTest, OneTimeLimitCoversWaitingRedirectsAndTheBody) {
  HttpServer server;
  HttpAnswer slowHeaders = ok("late");
  slowHeaders.delay = milliseconds(20000);
  server.on("/slow", slowHeaders);
  auto start = steady_clock::now();
  auto response = get(server.url("/slow"));
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().message().rfind("Get \"" + server.url("/slow") + "\": ", 0), 0u)
      << response.error().message();
  EXPECT_EQ(response.error().kind, TransportError::timedOut);
  EXPECT_GE(secondsSince(start), 7.5);
  EXPECT_LT(secondsSince(start), 15.0);

  // Three hops of 3 s each: the limit strikes during the third.
  for (int i = 0; i < 3; ++i) {
    HttpAnswer hop = testing::redirectTo(server.url("/hop" + std::to_string(i + 1)));
    hop.delay = milliseconds(3000);
    server.on("/hop" + std::to_string(i), hop);
  }
  server.on("/hop3", ok("end"));
  start = steady_clock::now();
  EXPECT_FALSE(get(server.url("/hop0")).ok());
  EXPECT_GE(secondsSince(start), 7.5);
  EXPECT_LT(secondsSince(start), 15.0);
  EXPECT_EQ(server.count("/hop3"), 0);

  // A body that stalls: the answer arrives, cut short at the time limit,
  // which the response names.
  HttpAnswer stall = ok("rest");
  stall.bodyDelay = milliseconds(20000);
  server.on("/stall", stall);
  start = steady_clock::now();
  response = get(server.url("/stall"));
  ASSERT_TRUE(response.ok()) << response.error().message();
  EXPECT_EQ(response->status, 200);
  ASSERT_TRUE(response->bodyError);
  EXPECT_FALSE(response->bodyTooLarge);
  EXPECT_EQ(response->bodyError->message().rfind("Get \"" + server.url("/stall") + "\": Operation timed out", 0), 0u)
      << response->bodyError->message();
  EXPECT_GE(secondsSince(start), 7.5);
  EXPECT_LT(secondsSince(start), 15.0);
}

TEST_F(HttpClientTest, ABodyCutShortIsReturnedAsRead) {
  HttpServer server;
  HttpAnswer cut = ok(R"({"data":[]})");
  cut.truncateBy = 50;
  server.on("/cut", cut);
  auto response = get(server.url("/cut"));
  ASSERT_TRUE(response.ok()) << response.error().message();
  ASSERT_TRUE(response->bodyError);
  EXPECT_FALSE(response->bodyTooLarge);
  EXPECT_EQ(response->body, R"({"data":[]})");
}

// What a server sends beyond the limits is never read: a body announced
// too large fails at its first byte, one without a length at the limit,
// header lines past theirs end the request.
TEST_F(HttpClientTest, AnswersPastTheLimitsAreNotRead) {
  HttpServer server;
  HttpAnswer announced = ok("x");
  announced.truncateBy = 512 * 1024 * 1024;  // says 512 MiB
  server.on("/announced", announced);
  HttpAnswer streamed = ok(std::string(kHttpMaxBodyBytes + 1024 * 1024, 'x'));
  streamed.closeDelimited = true;
  server.on("/streamed", streamed);
  HttpAnswer exact = ok(std::string(kHttpMaxBodyBytes, 'x'));
  exact.closeDelimited = true;
  server.on("/exact", exact);
  HttpAnswer headers = ok("{}");
  for (int i = 0; i < 100; ++i) headers.headers.emplace_back("X-Filler-" + std::to_string(i), std::string(4096, 'h'));
  server.on("/headers", headers);

  auto start = steady_clock::now();
  auto response = get(server.url("/announced"));
  ASSERT_TRUE(response.ok()) << response.error().message();
  EXPECT_LT(secondsSince(start), 1.0);
  EXPECT_EQ(response->status, 200);
  EXPECT_TRUE(response->bodyTooLarge);
  ASSERT_TRUE(response->bodyError);
  EXPECT_EQ(response->bodyError->message(), kHttpTooLargeMessage);
  EXPECT_TRUE(response->body.empty());

  response = get(server.url("/streamed"));
  ASSERT_TRUE(response.ok()) << response.error().message();
  EXPECT_TRUE(response->bodyTooLarge);
  EXPECT_LE(response->body.size(), kHttpMaxBodyBytes);

  response = get(server.url("/exact"));
  ASSERT_TRUE(response.ok()) << response.error().message();
  EXPECT_FALSE(response->bodyError);
  EXPECT_EQ(response->body.size(), kHttpMaxBodyBytes);

  response = get(server.url("/headers"));
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().message(), "Get \"" + server.url("/headers") + "\": " + std::string(kHttpTooLargeMessage));
}

// A request given up by its caller ends within about a second, also while
// its server has not even answered.
TEST_F(HttpClientTest, AnAbandonedRequestEndsSoon) {
  HttpServer server;
  HttpAnswer late = ok("{}");
  late.delay = milliseconds(20000);
  server.on("/late", late);
  std::atomic<bool> abandon{false};
  std::thread caller([&] {
    std::this_thread::sleep_for(milliseconds(300));
    abandon = true;
  });
  const auto start = steady_clock::now();
  auto request = newGetRequest(server.url("/late"));
  ASSERT_TRUE(request.ok());
  auto response = client_.get(*request, &abandon);
  const double seconds = secondsSince(start);
  caller.join();
  EXPECT_FALSE(response.ok());
  EXPECT_LT(seconds, 1.6);
  RecordProperty("abandoned_after_seconds", std::to_string(seconds));
}

// A request given up may end after its caller, and its client, have gone:
// it holds what it uses (ASan would see a use after free).
TEST_F(HttpClientTest, ARequestGivenUpEndsSafelyAfterItsClientHasGone) {
  HttpServer server;
  HttpAnswer late = ok("{}");
  late.delay = milliseconds(20000);
  server.on("/late", late);
  auto client = std::make_unique<CurlHttpClient>();
  auto abandon = std::make_shared<std::atomic<bool>>(false);
  std::optional<Result<HttpResponse, HttpFailure>> response;
  std::thread request([&response, abandon, http = client.get(), url = server.url("/late")] {
    auto formed = newGetRequest(url);
    if (formed.ok()) response.emplace(http->get(*formed, abandon.get()));
  });
  for (int i = 0; i < 200 && server.count("/late") == 0; ++i) std::this_thread::sleep_for(milliseconds(10));
  ASSERT_EQ(server.count("/late"), 1);
  client.reset();
  *abandon = true;
  request.join();
  ASSERT_TRUE(response);
  EXPECT_FALSE(response->ok());
}

// Requests on several threads at once through one client each get their
// own answer.
TEST_F(HttpClientTest, OneClientServesSeveralThreadsAtOnce) {
  HttpServer server;
  constexpr int kThreads = 4, kRequests = 5;
  for (int t = 0; t < kThreads; ++t) {
    HttpAnswer a = ok("thread " + std::to_string(t));
    a.delay = milliseconds(20 * t);
    server.on("/t" + std::to_string(t), a);
  }
  std::vector<std::thread> threads;
  std::vector<int> answered(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRequests; ++i) {
        auto response = get(server.url("/t" + std::to_string(t)));
        if (response.ok() && response->body == "thread " + std::to_string(t)) ++answered[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answered, std::vector<int>(kThreads, kRequests));
}

// The connections to an address can be sent to another one, the request
// itself unchanged: how tests reach the build's fixed addresses.
TEST(CurlHttpClient, ConnectToSendsConnectionsElsewhere) {
  ScopedEnv noProxy("no_proxy", "*");
  HttpServer server;
  server.on("/v1/models", ok("here"));
  const std::string fixed = "127.0.0.3:" + std::to_string(testing::closedLoopbackPort());
  CurlHttpClient client({}, {fixed + ":127.0.0.1:" + std::to_string(server.port())});
  auto response = get(client, "http://" + fixed + "/v1/models");
  ASSERT_TRUE(response.ok()) << response.error().message();
  EXPECT_EQ(response->body, "here");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].host, fixed);
  // Another address is not sent there.
  EXPECT_FALSE(get(client, "http://127.0.0.3:" + std::to_string(testing::closedLoopbackPort()) + "/v1/models").ok());
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpClientTest, NoAnswerIsAnErrorNamingTheURL) {
  const std::string url = "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort()) + "/v1/models";
  auto response = get(url);
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().message().rfind("Get \"" + url + "\": ", 0), 0u) << response.error().message();
  EXPECT_EQ(response.error().kind, TransportError::cannotConnect);

  HttpServer server;
  HttpAnswer drop;
  drop.drop = true;
  server.on("/drop", drop);
  EXPECT_FALSE(get(server.url("/drop")).ok());
}

}  // namespace
}  // namespace orvane
