#include "modelservice/base_url.h"

#include <gtest/gtest.h>

#include "modelservice/http_client.h"
#include "settings.h"

namespace orvane {
namespace {

// Values as api.json may carry them (already decoded from JSON). Every
// accepted value must also be one the HTTP client can send a request to.
TEST(AcceptedBaseURL, TakesUsableURLsWithoutTrailingSlashesAndNothingElse) {
  static const struct {
    std::string value;
    std::optional<std::string> expected;  // nullopt: counts as no value
  } cases[] = {
      {"https://api.example.com", "https://api.example.com"},
      {"https://api.example.com/", "https://api.example.com"},
      {"https://api.example.com/tessaroon//", "https://api.example.com/tessaroon"},
      {"HTTPS://Api.Example.com:8080/a/b", "HTTPS://Api.Example.com:8080/a/b"},
      {"https://h.example:", "https://h.example:"},
      {"https://h.example/a@b", "https://h.example/a@b"},
      // Plain http only to this machine: the key must not travel in the clear.
      {"http://127.0.0.1:65535", "http://127.0.0.1:65535"},
      {"http://127.255.0.9/", "http://127.255.0.9"},
      {"HTTP://LocalHost:8080/a", "HTTP://LocalHost:8080/a"},
      {"http://[::1]:80/x", "http://[::1]:80/x"},
      {"http://[::1]", "http://[::1]"},
      {"http://api.example.com", std::nullopt},
      {"HTTP://Api.Example.com:8080/a/b", std::nullopt},
      {"http://localhost.example.com", std::nullopt},
      {"http://128.0.0.1", std::nullopt},
      {"http://127.0.0.256", std::nullopt},
      {"http://127.0.0.01", std::nullopt},
      {"http://127.0.1", std::nullopt},
      {"http://127.0.0.1.5", std::nullopt},
      {"http://[::2]", std::nullopt},
      {"http://[::1]x", std::nullopt},
      // No user information: it would send the key to the host after the "@".
      {"https://user:p%40ss@h.example", std::nullopt},
      {"https://api.example@evil.example", std::nullopt},
      {"https://user@h.example/x", std::nullopt},
      {"http://user@localhost", std::nullopt},
      {"https://h.example/a%20b&c=d;e'f(g)*+,$!~", "https://h.example/a%20b&c=d;e'f(g)*+,$!~"},
      // White space, control characters, quotes, backslashes, other bytes.
      {"https://api.example.com ", std::nullopt},
      {" https://api.example.com", std::nullopt},
      {"https://api.example.com/\n", std::nullopt},
      {"https://api.example.com\t", std::nullopt},
      {"https://api.example.com\x7F", std::nullopt},
      {"https://api.example.com/\"", std::nullopt},
      {"https://api.example.com\\", std::nullopt},
      {"https://api.example.com\xE3\x80\x80", std::nullopt},  // ideographic space
      {"https://例子.测试", std::nullopt},
      {std::string("https://a.test\0x", 16), std::nullopt},
      // Not an http or https URL with a host, or not a base to append to.
      {"", std::nullopt},
      {"/", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"ftp://files.example.com", std::nullopt},
      {"api.example.com", std::nullopt},
      {"https:api.example.com", std::nullopt},
      {"https:/api.example.com", std::nullopt},
      {"https://", std::nullopt},
      {"https:///path", std::nullopt},
      {"https://user@", std::nullopt},
      {"https://:443", std::nullopt},
      {"https://[]:443", std::nullopt},
      {"https://[::1", std::nullopt},
      {"https://h]", std::nullopt},
      {"https://h:65536", std::nullopt},
      {"https://h:123456", std::nullopt},
      {"https://h:8o", std::nullopt},
      {"https://h?x=1", std::nullopt},
      {"https://h/p#top", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(acceptedBaseURL(c.value), c.expected);
    if (c.expected) {
      auto request = newGetRequest(*c.expected + "/v1/models");
      EXPECT_TRUE(request.ok()) << request.error().message();
    }
  }
}

TEST(AcceptedBaseURL, BuiltInDefaultIsAccepted) { EXPECT_TRUE(acceptedBaseURL(CFG.APIBaseURLDefault)); }

}  // namespace
}  // namespace orvane
