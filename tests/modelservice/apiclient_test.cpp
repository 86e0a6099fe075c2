#include "modelservice/apiclient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>

#include "http_server.h"
#include "model_service_standin.h"
#include "modelservice/http_client.h"
#include "settings.h"
#include "temp_dir.h"

namespace orvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing::HttpAnswer;
using testing::HttpServer;
using testing::ScopedEnv;
using Ids = std::vector<std::string>;

// A 200 answer that is no model listing.
const std::string kMalformed =
    "接口返回数据异常（服务器的回答不是模型列表，可能被网络代理或 Wi-Fi 登录页拦截）。请检查网络后重试。";

double secondsSince(steady_clock::time_point start) {
  return std::chrono::duration<double>(steady_clock::now() - start).count();
}

double secondsBetween(const testing::HttpRequestSeen& a, const testing::HttpRequestSeen& b) {
  return std::chrono::duration<double>(b.at - a.at).count();
}

// The ids of a listing; none for a failed one.
Ids idsOf(const ModelListing& listing) { return listing.ok() ? *listing : Ids{}; }

HttpAnswer json(std::string body, int status = 200) {
  HttpAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

class ModelServiceTest : public ::testing::Test {
 protected:
  ScopedEnv noProxy_{"no_proxy", "*"};
  HttpServer server_;
  CurlHttpClient client_;
};

// --- resolveBaseURL ---------------------------------------------------------

class ResolveBaseURLTest : public ModelServiceTest {
 protected:
  std::string resolve() {
    const std::string cdn = server_.url("/cdn/api.json"), raw = server_.url("/raw/api.json");
    const std::array<std::string_view, 2> locations{cdn, raw};
    return resolveBaseURLFrom(client_, locations, "https://fallback.example.test");
  }
};

TEST_F(ResolveBaseURLTest, FirstUsableDocumentWins) {
  HttpAnswer truncated = json(R"({"api_base_url":"https://cut.test"})");
  truncated.truncateBy = 20;
  HttpAnswer tooLarge = json(R"({"api_base_url":"https://big.test"})");
  tooLarge.truncateBy = 64 * 1024 * 1024;
  const struct {
    const char* what;
    HttpAnswer cdn;
    HttpAnswer raw;
    const char* expected;
  } cases[] = {
      {"status is not examined", json(R"({"api_base_url":"https://a.test"})", 404),
       json(R"({"api_base_url":"https://b.test"})"), "https://a.test"},
      {"trailing slashes removed", json(R"({"Api_Base_Url":"https://a.test/p//"})"), json("{}"), "https://a.test/p"},
      {"empty value: the second", json(R"({"api_base_url":""})"), json(R"({"api_base_url":"https://b.test"})"),
       "https://b.test"},
      {"malformed: the second", json(R"({"api_base_url":7})"), json(R"({"api_base_url":"https://b.test"})"),
       "https://b.test"},
      {"not JSON: the second", json("<html>rate limited</html>", 429), json(R"({"api_base_url":"https://b.test"})"),
       "https://b.test"},
      {"body cut short: the second", truncated, json(R"({"api_base_url":"https://b.test"})"), "https://b.test"},
      {"body too large: the second", tooLarge, json(R"({"api_base_url":"https://b.test"})"), "https://b.test"},
      {"null document and null member: the default", json("null"), json(R"({"api_base_url":null})"),
       "https://fallback.example.test"},
      {"no member anywhere: the default", json(R"({"base":"x"})"), json("[]", 500), "https://fallback.example.test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_.on("/cdn/api.json", c.cdn);
    server_.on("/raw/api.json", c.raw);
    EXPECT_EQ(resolve(), c.expected);
  }
  for (const auto& r : server_.requests()) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_FALSE(r.hasAuthorization);
  }
}

// A value the agent could not use counts as none: the next location, then
// the default.
TEST_F(ResolveBaseURLTest, UnusableValuesCountAsMissing) {
  const struct {
    const char* cdn;
    const char* raw;
    const char* expected;
  } cases[] = {
      {R"({"api_base_url":"https://a.test "})", R"({"api_base_url":"https://b.test/"})", "https://b.test"},
      {R"J({"api_base_url":"javascript:alert(1)"})J", R"({"api_base_url":"https://b.test"})", "https://b.test"},
      {R"({"api_base_url":"https://a.test/\"x"})", R"({"api_base_url":"https://b.test"})", "https://b.test"},
      {R"({"api_base_url":"https://a.test\n"})", R"({"api_base_url":"https://b.test"})", "https://b.test"},
      {R"({"api_base_url":"/"})", R"({"api_base_url":"a.test"})", "https://fallback.example.test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cdn);
    server_.on("/cdn/api.json", json(c.cdn));
    server_.on("/raw/api.json", json(c.raw));
    EXPECT_EQ(resolve(), c.expected);
  }
  const std::array<std::string_view, 0> none{};
  EXPECT_EQ(resolveBaseURLFrom(client_, none, "https://fallback.example.test//"), "https://fallback.example.test");
}

TEST_F(ResolveBaseURLTest, FollowsRedirectsToTheDocument) {
  HttpServer mirror("127.0.0.2");
  mirror.on("/api.json", json(R"({"api_base_url":"https://mirror.test"})"));
  server_.on("/cdn/api.json", testing::redirectTo(mirror.url("/api.json")));
  EXPECT_EQ(resolve(), "https://mirror.test");
}

TEST_F(ResolveBaseURLTest, UnreachableOrSlowLocationsFallThrough) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort()) + "/api.json";
  auto start = steady_clock::now();
  const std::array<std::string_view, 2> unreachable{closed, "not a url"};
  EXPECT_EQ(resolveBaseURLFrom(client_, unreachable, "https://fallback.example.test"), "https://fallback.example.test");
  EXPECT_LT(secondsSince(start), 5.0);
}

// Both locations are asked at once; the first one's value wins when it
// comes in time, whenever the second answers, and the lookup never takes
// much longer than one request's 8 s.
TEST_F(ResolveBaseURLTest, LocationsAreAskedAtOnceInTheirOrderOfPreference) {
  const auto answer = [](const char* value, int delayMs) {
    HttpAnswer a = json(std::string(R"({"api_base_url":")") + value + "\"}");
    a.delay = milliseconds(delayMs);
    return a;
  };
  const struct {
    const char* what;
    HttpAnswer cdn, raw;
    const char* expected;
    double atLeast, below;
    bool slow;  // onSlow called
  } cases[] = {
      {"the first at once", answer("https://a.test", 0), answer("https://b.test", 0), "https://a.test", 0, 2, false},
      {"the first after the second", answer("https://a.test", 2000), answer("https://b.test", 0), "https://a.test", 1.9,
       4, true},
      {"the second stalls: not waited for", answer("https://a.test", 0), answer("https://b.test", 20000),
       "https://a.test", 0, 2.5, false},
      {"the first stalls: the second", answer("https://a.test", 20000), answer("https://b.test", 0), "https://b.test",
       7.5, 12, true},
      // One after the other this would take 16 s.
      {"both stall: the fallback", answer("https://a.test", 20000), answer("https://b.test", 20000),
       "https://fallback.example.test", 7.5, 12, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_.on("/cdn/api.json", c.cdn);
    server_.on("/raw/api.json", c.raw);
    const std::string cdn = server_.url("/cdn/api.json"), raw = server_.url("/raw/api.json");
    const std::array<std::string_view, 2> locations{cdn, raw};
    const std::size_t before = server_.requests().size();
    int slowCalls = 0;
    double slowAt = 0;
    const auto start = steady_clock::now();
    EXPECT_EQ(resolveBaseURLFrom(client_, locations, "https://fallback.example.test",
                                 [&] {
                                   ++slowCalls;
                                   slowAt = secondsSince(start);
                                 }),
              c.expected);
    const double took = secondsSince(start);
    EXPECT_GE(took, c.atLeast);
    EXPECT_LT(took, c.below);
    EXPECT_EQ(slowCalls, c.slow ? 1 : 0);
    if (c.slow) {
      EXPECT_GE(slowAt, 0.95);
      EXPECT_LT(slowAt, 2.5);
    }
    // Both locations are asked at once. Where the first answered at once,
    // the second may have been given up before its request went out (its
    // thread started late on a busy machine); where the lookup waited, the
    // second was asked too, and the server notes it a moment later at most.
    auto seen = server_.requests();
    for (int i = 0; i < 40 && c.slow && seen.size() - before < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      seen = server_.requests();
    }
    ASSERT_GE(seen.size() - before, c.slow ? 2u : 1u);
    ASSERT_LE(seen.size() - before, 2u);
    if (seen.size() - before == 2) {
      EXPECT_LT(std::abs(secondsBetween(seen[before], seen[before + 1])), 0.5);
    }
  }
}

// Lookups on several threads at once through one client, the first
// location answering before, with or after the second, with or without a
// value, the second sometimes stalling: each lookup gets the value that
// wins, and gives up what it no longer needs within about a second.
TEST_F(ResolveBaseURLTest, ManyLookupsAtOnceThroughOneClient) {
  constexpr int kThreads = 4, kRounds = 6;
  const auto document = [](const std::string& value, int delayMs) {
    HttpAnswer a = json(value.empty() ? "{}" : R"({"api_base_url":")" + value + "\"}");
    a.delay = milliseconds(delayMs);
    return a;
  };
  struct Round {
    std::string cdn, raw, expected;
  };
  std::vector<std::vector<Round>> plans(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    for (int r = 0; r < kRounds; ++r) {
      const std::string name = std::to_string(t) + "-" + std::to_string(r);
      const bool cdnHasValue = (t + r) % 3 != 0;
      const bool rawStalls = cdnHasValue && r % 4 == 1;
      const std::string cdnValue = cdnHasValue ? "https://cdn-" + name + ".test" : "";
      const std::string rawValue = "https://raw-" + name + ".test";
      server_.on("/" + name + "/cdn", document(cdnValue, (t * 37 + r * 53) % 300));
      server_.on("/" + name + "/raw", document(rawValue, rawStalls ? 20000 : (r * 71 + t * 13) % 300));
      plans[t].push_back(
          {server_.url("/" + name + "/cdn"), server_.url("/" + name + "/raw"), cdnHasValue ? cdnValue : rawValue});
    }
  }
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<double> longest(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (const Round& round : plans[t]) {
        const std::array<std::string_view, 2> locations{round.cdn, round.raw};
        const auto start = steady_clock::now();
        got[t].push_back(resolveBaseURLFrom(client_, locations, "https://fallback.example.test"));
        longest[t] = std::max(longest[t], secondsSince(start));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    std::vector<std::string> expected;
    for (const Round& round : plans[t]) expected.push_back(round.expected);
    EXPECT_EQ(got[t], expected) << "thread " << t;
    EXPECT_LT(longest[t], 2.5) << "thread " << t;
  }
}

// The build's own locations, their connections sent to a server of the
// test's own.
TEST(ResolveBaseURL, SandboxBuildAsksTheBuiltInLocations) {
  if (!std::string_view(apiCheckURLs[0]).starts_with("http://127.0.0.1:18081/")) {
    GTEST_SKIP() << "not a sandbox build";
  }
  ScopedEnv noProxy("no_proxy", "*");
  HttpServer documents;
  CurlHttpClient client({}, {testing::connectToEntry(apiCheckURLs[0], documents.port())});
  EXPECT_EQ(resolveBaseURL(client), CFG.APIBaseURLDefault);
  EXPECT_EQ(documents.count("/cdn/api.json"), 1);
  EXPECT_EQ(documents.count("/raw/api.json"), 1);
  documents.on("/raw/api.json", json(R"({"api_base_url":"http://127.0.0.1:18082/api"})"));
  EXPECT_EQ(resolveBaseURL(client), "http://127.0.0.1:18082/api");
}

// --- fetchModelsRaw ---------------------------------------------------------

TEST_F(ModelServiceTest, SuccessListsIdsInDocumentOrder) {
  const struct {
    const char* body;
    Ids expected;
  } cases[] = {
      {R"({"data":[{"id":"gpt-4o"},{"object":"model"},{"id":"whisper-1"},{"id":"gpt-4o"}]})",
       {"gpt-4o", "", "whisper-1", "gpt-4o"}},
      {R"({"object":"list"})", {}},
      {R"({"data":[]})", {}},
      {R"({"data":[{"id":"line\nbreak"},{"id":"quote\"d"},{"id":"bell\u0007"}]})",
       {"line\nbreak", "quote\"d", "bell\x07"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    server_.on("/v1/models", json(c.body));
    ModelListing listing = fetchModelsRaw(client_, server_.url(), "ts-0123456789");
    EXPECT_TRUE(listing.ok()) << listing.error().message();
    EXPECT_EQ(idsOf(listing), c.expected);
  }
}

TEST_F(ModelServiceTest, RequestGoesToTheBaseWithoutTrailingSlashesWithOneBearerHeader) {
  server_.on("/v1/models", json(R"({"data":[]})"));
  server_.on("/prefix/v1/models", json(R"({"data":[]})"));
  for (const std::string& base :
       std::vector<std::string>{server_.url(), server_.url("/"), server_.url("//"), server_.url("/prefix///")}) {
    SCOPED_TRACE(base);
    EXPECT_TRUE(fetchModelsRaw(client_, base, "ts-key with spaces").ok());
    const auto seen = server_.requests().back();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.target, base.find("prefix") == std::string::npos ? "/v1/models" : "/prefix/v1/models");
    EXPECT_EQ(seen.authorization, "Bearer ts-key with spaces");
    EXPECT_EQ(std::count_if(seen.headers.begin(), seen.headers.end(),
                            [](const auto& h) { return h.first == "authorization"; }),
              1);
  }
}

TEST_F(ModelServiceTest, RejectedKeyEndsAtOnce) {
  for (int status : {401, 403}) {
    SCOPED_TRACE(status);
    server_.on("/v1/models", json(R"({"error":"invalid key"})", status));
    const int before = server_.count("/v1/models");
    const auto start = steady_clock::now();
    ModelListing listing = fetchModelsRaw(client_, server_.url(), "ts-0123456789");
    EXPECT_LT(secondsSince(start), 1.4);
    EXPECT_EQ(server_.count("/v1/models") - before, 1);
    ASSERT_FALSE(listing.ok());
    EXPECT_EQ(listing.error().kind, ListingFailure::refusedKey);
    EXPECT_EQ(listing.error().message(), "该 Key 无效（服务器返回 " + std::to_string(status) + "）");
  }
}

TEST_F(ModelServiceTest, TransientFailuresAreRetriedWithFixedWaits) {
  server_.on("/v1/models",
             std::vector<HttpAnswer>{json("oops", 500), json("", 502), json(R"({"data":[{"id":"claude-3"}]})")});
  ModelListing listing = fetchModelsRaw(client_, server_.url(), "ts-0123456789");
  EXPECT_TRUE(listing.ok());
  EXPECT_EQ(idsOf(listing), Ids{"claude-3"});
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 3u);
  for (int i = 1; i < 3; ++i) {
    EXPECT_GE(secondsBetween(seen[i - 1], seen[i]), 1.45);
    EXPECT_LT(secondsBetween(seen[i - 1], seen[i]), 3.0);
    EXPECT_EQ(seen[i].authorization, seen[0].authorization);
  }
}

TEST_F(ModelServiceTest, ThreeFailuresReturnTheLastAfterThreeWaits) {
  HttpAnswer badJsonCut = json(R"({"data":[{"id":"a"}]})");
  badJsonCut.truncateBy = 1;  // cut short, but complete as JSON: counts as read
  const struct {
    const char* what;
    std::vector<HttpAnswer> answers;
    std::string message;
    ListingFailure kind;
  } cases[] = {
      {"not JSON", {json("<html>ok</html>")}, kMalformed, ListingFailure::badData},
      {"wrong shape", {json(R"({"data":{"id":"a"}})")}, kMalformed, ListingFailure::badData},
      {"429 like any other status, with its cause",
       {json("", 429)},
       "服务器返回 429（请求过于频繁，请稍后再试）",
       ListingFailure::network},
      {"the last failure counts",
       {json("", 503), json("", 500), json("not json")},
       kMalformed,
       ListingFailure::badData},
      {"a 5xx status says the service is unavailable for now",
       {json("", 502)},
       "服务器返回 502（服务暂时不可用）",
       ListingFailure::network},
      {"a redirect without Location is not followed", {json("", 302)}, "服务器返回 302", ListingFailure::network},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_.on("/v1/models", c.answers);
    const int before = server_.count("/v1/models");
    const auto start = steady_clock::now();
    ModelListing listing = fetchModelsRaw(client_, server_.url(), "ts-0123456789");
    const double took = secondsSince(start);
    EXPECT_EQ(server_.count("/v1/models") - before, 3);
    EXPECT_GE(took, 4.45);  // the third failure is followed by its wait too
    EXPECT_LT(took, 8.0);
    ASSERT_FALSE(listing.ok());
    EXPECT_EQ(listing.error().kind, c.kind);
    EXPECT_EQ(listing.error().message(), c.message);
  }

  server_.on("/v1/models", badJsonCut);
  EXPECT_EQ(idsOf(fetchModelsRaw(client_, server_.url(), "ts-0123456789")), Ids{"a"});
}

TEST_F(ModelServiceTest, TransportFailuresCarryTheClientsDescription) {
  const std::string base = "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort());
  const auto start = steady_clock::now();
  ModelListing listing = fetchModelsRaw(client_, base + "/", "ts-0123456789");
  EXPECT_GE(secondsSince(start), 4.45);
  ASSERT_FALSE(listing.ok());
  EXPECT_EQ(listing.error().kind, ListingFailure::network);
  // The cause in the user's words first, then the client's own words.
  EXPECT_EQ(listing.error().message().rfind("无法连接到服务器\nGet \"" + base + "/v1/models\": ", 0), 0u)
      << listing.error().message();
}

// A listing that stops arriving is a time-out, one beyond the limit too
// large: neither is taken for bad data.
TEST_F(ModelServiceTest, BodiesThatStallOrOverflowAreNotBadData) {
  HttpAnswer stalls = json(R"({"data":[{"id":"gpt-4o"},)");
  stalls.truncateBy = 100;
  stalls.bodyDelay = milliseconds(20000);
  HttpAnswer huge = json(R"({"data":[]})");
  huge.truncateBy = 512 * 1024 * 1024;
  server_.on("/stalls/v1/models", std::vector<HttpAnswer>{json("", 500), json("", 500), stalls});
  server_.on("/huge/v1/models", huge);

  ModelListing listing = fetchModelsRaw(client_, server_.url("/stalls"), "ts-0123456789");
  ASSERT_FALSE(listing.ok());
  EXPECT_EQ(listing.error().kind, ListingFailure::network);
  EXPECT_NE(listing.error().message().find("Operation timed out"), std::string::npos) << listing.error().message();

  const auto start = steady_clock::now();
  listing = fetchModelsRaw(client_, server_.url("/huge"), "ts-0123456789");
  EXPECT_LT(secondsSince(start), 6.0);  // three quick refusals and their waits
  ASSERT_FALSE(listing.ok());
  EXPECT_EQ(listing.error().kind, ListingFailure::network);
  EXPECT_EQ(listing.error().message(), kHttpTooLargeMessage);
}

TEST_F(ModelServiceTest, TimeOutThenSuccess) {
  HttpAnswer slow = json(R"({"data":[{"id":"late"}]})");
  slow.delay = milliseconds(20000);
  server_.on("/v1/models", std::vector<HttpAnswer>{slow, json(R"({"data":[{"id":"gpt-4o"}]})")});
  const auto start = steady_clock::now();
  ModelListing listing = fetchModelsRaw(client_, server_.url(), "ts-0123456789");
  EXPECT_GE(secondsSince(start), 9.4);  // 8 s limit, then 1.5 s
  EXPECT_LT(secondsSince(start), 16.0);
  EXPECT_TRUE(listing.ok());
  EXPECT_EQ(idsOf(listing), Ids{"gpt-4o"});
}

TEST_F(ModelServiceTest, NoRequestWhenNoneCanBeFormed) {
  const std::string port = ":" + std::to_string(server_.port());
  for (const std::string& base :
       std::vector<std::string>{"", "127.0.0.1" + port, "http://127.0.0.1:99999", "http://127.0.0.1" + port + "\x01",
                                "http://127.0.0.1" + port + " ", "ftp://127.0.0.1" + port, "file:///etc"}) {
    SCOPED_TRACE(base);
    const auto start = steady_clock::now();
    ModelListing listing = fetchModelsRaw(client_, base, "ts-0123456789");
    EXPECT_LT(secondsSince(start), 1.0);
    ASSERT_FALSE(listing.ok());
    EXPECT_EQ(listing.error().kind, ListingFailure::badRequest);
    EXPECT_EQ(listing.error().message().rfind("服务地址无效：", 0), 0u) << listing.error().message();
    EXPECT_TRUE(listing.error().message().ends_with(
        "\n请稍后重新运行本程序，它会重新获取服务地址；如果仍然出现，请将本窗口截图发给技术支持。"))
        << listing.error().message();
  }
  // A key that would break the header is not sent either.
  ModelListing listing = fetchModelsRaw(client_, server_.url(), "ts-0123\r\nX-Evil: 1");
  ASSERT_FALSE(listing.ok());
  EXPECT_EQ(listing.error().kind, ListingFailure::badRequest);
  EXPECT_EQ(listing.error().message(), "API Key 中含有无法发送的控制字符");
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ModelServiceTest, BearerDoesNotFollowARedirectToAnotherHost) {
  HttpServer elsewhere("127.0.0.2");
  elsewhere.on("/v1/models", [](const testing::HttpRequestSeen& r) {
    return r.hasAuthorization ? json(R"({"data":[{"id":"leaked"}]})") : json("{}", 401);
  });
  server_.on("/v1/models", testing::redirectTo(elsewhere.url("/v1/models"), 308));
  ModelListing listing = fetchModelsRaw(client_, server_.url(), "ts-0123456789");
  ASSERT_FALSE(listing.ok());
  EXPECT_EQ(listing.error().kind, ListingFailure::refusedKey);
  ASSERT_EQ(elsewhere.requests().size(), 1u);
  EXPECT_FALSE(elsewhere.requests()[0].hasAuthorization);
}

}  // namespace
}  // namespace orvane
