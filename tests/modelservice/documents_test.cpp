#include "modelservice/documents.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using Ids = std::vector<std::string>;

std::optional<Ids> ids(std::string_view body) {
  auto response = readModelsResponse(body);
  if (!response) return std::nullopt;
  Ids out;
  for (const auto& m : response->Data) out.push_back(m.ID);
  return out;
}

TEST(ReadModelsResponse, ReadsIdsAndRefusesMalformedShapes) {
  static const struct {
    const char* body;
    std::optional<Ids> expected;  // nullopt: malformed
  } cases[] = {
      {R"({"data":[{"id":"a"},{"id":"b"}]})", Ids{"a", "b"}},
      {R"({"object":"list","data":[{"id":"a","object":"model","owned_by":{"x":[1,2,{"y":null}]}}]})", Ids{"a"}},
      {R"({"DATA":[{"ID":"a"},{"Id":"b"},{"iD":"c"}]})", Ids{"a", "b", "c"}},
      // Simple case folding: the dotted capital I is not a capital i.
      {"{\"data\":[{\"\xC4\xB0"
       "d\":\"a\"}]}",
       Ids{""}},
      {R"({})", Ids{}},
      {R"(null)", Ids{}},
      {R"( {"data":null} )", Ids{}},
      {R"({"data":[]})", Ids{}},
      {R"({"data":[{"id":"a"},{},{"id":"c"}]})", Ids{"a", "", "c"}},
      {R"({"data":[null,{"id":null},{"id":"x"},{"id":"x"}]})", Ids{"", "", "x", "x"}},
      {R"({"data":[{"id":"a"}],"data":[{"id":"b"}]})", Ids{"b"}},
      {R"({"data":[{"id":"a"}],"data":null})", Ids{}},
      {R"({"data":[{"id":"a","id":null}]})", Ids{"a"}},
      {R"({"data":[{"id":"a\"b\nc\u0001\u00e9\ud83d\ude00"}]})", Ids{"a\"b\nc\x01\xC3\xA9\xF0\x9F\x98\x80"}},
      // An escaped surrogate without its partner is U+FFFD, wherever it stands.
      {R"({"data":[{"id":"cut \ud83d"},{"id":"\ude00x"},{"id":"\ud83d\ud83d\ude00"}]})",
       Ids{"cut \xEF\xBF\xBD", "\xEF\xBF\xBDx", "\xEF\xBF\xBD\xF0\x9F\x98\x80"}},
      {R"({"description":"\udbff","\udc00":1,"data":[{"id":"\\ud83d\\"}]})", Ids{"\\ud83d\\"}},
      // Numbers are checked for their form only, whatever their size.
      {R"({"data":[{"id":"a","n":1e400,"m":-1E+400,"k":123456789012345678901234567890e999,"z":0.5e-999}]})", Ids{"a"}},
      // Not JSON, or more than one value.
      {"\xEF\xBB\xBF{\"data\":[]}", std::nullopt},  // a byte-order mark in front
      {" \xEF\xBB\xBF{\"data\":[]}", std::nullopt},
      {R"({"data":[{"id":"\ud83d\u12"}]})", std::nullopt},
      {R"({"data":[],"n":01})", std::nullopt},
      {R"({"data":[],"n":1.})", std::nullopt},
      {R"({"data":[],"n":1e})", std::nullopt},
      {R"({"data":[],"n":-})", std::nullopt},
      {R"({"data":[],"n":+1})", std::nullopt},
      {R"({"data":[],"n":.5})", std::nullopt},
      {R"({"data":[],"n":1e400e1})", std::nullopt},
      {R"({"data":[],"n":1-2})", std::nullopt},
      {R"({"data":[],"n":1e400 2})", std::nullopt},
      {"", std::nullopt},
      {"<html>502 Bad Gateway</html>", std::nullopt},
      {R"({"data":[]} {})", std::nullopt},
      {R"({"data":[]}x)", std::nullopt},
      {R"({"data":[{"id":"a"},]})", std::nullopt},
      {R"({"data":[{"id":"a"})", std::nullopt},
      {"{\"data\":[{\"id\":\"a\nb\"}]}", std::nullopt},  // raw control character in a string
      // Wrong shapes.
      {R"([])", std::nullopt},
      {R"("data")", std::nullopt},
      {R"(42)", std::nullopt},
      {R"({"data":{}})", std::nullopt},
      {R"({"data":"gpt-4"})", std::nullopt},
      {R"({"data":[1]})", std::nullopt},
      {R"({"data":["gpt-4"]})", std::nullopt},
      {R"({"data":[[]]})", std::nullopt},
      {R"({"data":[{"id":4}]})", std::nullopt},
      {R"({"data":[{"id":true}]})", std::nullopt},
      {R"({"data":[{"id":["a"]}]})", std::nullopt},
      {R"({"data":[{"id":{"a":1}}]})", std::nullopt},
      {R"({"data":[1e400]})", std::nullopt},
      {R"({"data":[{"id":-0.0e-0}]})", std::nullopt},
      {R"(1e400)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(ids(c.body), c.expected);
  }
}

TEST(ReadModelsResponse, InvalidUtf8IsReadAsReplacementCharacters) {
  EXPECT_EQ(ids("{\"data\":[{\"id\":\"gpt-\xFF\xC3\"}]}"), (Ids{"gpt-\xEF\xBF\xBD\xEF\xBF\xBD"}));
  // Outside strings it is still no JSON.
  EXPECT_EQ(ids("{\"data\":[]}\xFF"), std::nullopt);
}

TEST(ReadModelsResponse, HugeAndDeeplyNestedBodiesAreReadWithoutRecursion) {
  const std::size_t depth = 2'000'000;
  std::string deep = R"({"skip":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"data":[{"id":"a"}]})";
  EXPECT_EQ(ids(deep), (Ids{"a"}));
  std::string unclosed = R"({"data":)" + std::string(depth, '[');
  EXPECT_EQ(ids(unclosed), std::nullopt);

  std::string many = R"({"data":[)";
  for (int i = 0; i < 200000; ++i) many += (i ? "," : "") + std::string(R"({"id":"m)") + std::to_string(i) + "\"}";
  many += "]}";
  auto read = ids(many);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 200000u);
  EXPECT_EQ(read->back(), "m199999");
}

// One JSON text and nothing after it but white space (RFC 8259): a NUL
// after the value is no end of the document, and neither is any other
// byte; nor may a NUL stand inside a string. Both readers, one rule.
TEST(ReadDocuments, OnlyWhiteSpaceMayFollowTheValue) {
  const std::string config = R"({"api_base_url":"https://a.example"})";
  const std::string models = R"({"data":[{"id":"a"}]})";
  const struct {
    std::string after;
    bool valid;
  } cases[] = {
      {"", true},
      {" \t\r\n", true},
      {std::string(1, '\0'), false},
      {'\0' + std::string(R"({"api_base_url":"https://b.example","data":[]})"), false},
      {"\n" + std::string(1, '\0'), false},
      {"\f", false},
      {"\v", false},
      {"\xC2\xA0", false},  // a no-break space is no JSON white space
      {"x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.after));
    EXPECT_EQ(readAPIConfig(config + c.after).has_value(), c.valid);
    EXPECT_EQ(readModelsResponse(models + c.after).has_value(), c.valid);
  }
  EXPECT_FALSE(readAPIConfig(R"({"api_base_url":"https://a.)" + std::string(1, '\0') + R"(example"})"));
  EXPECT_FALSE(readModelsResponse(R"({"data":[{"id":"a)" + std::string(1, '\0') + R"(b"}]})"));
}

TEST(ReadAPIConfig, ReadsTheBaseURLAsItStands) {
  static const struct {
    const char* body;
    std::optional<std::string> expected;  // nullopt: malformed
  } cases[] = {
      {R"({"api_base_url":"https://api.example.test"})", "https://api.example.test"},
      {R"({"API_Base_URL":"https://a.test/ ","other":[1,{"x":2}]})", "https://a.test/ "},
      {R"({"api_base_url":" https://a.test//"})", " https://a.test//"},
      {R"({"api_base_url":""})", ""},
      {R"({"api_base_url":null})", ""},
      {R"({})", ""},
      {R"(null)", ""},
      {R"({"api_base_url":"a","api_base_url":"b"})", "b"},
      {"{\"api_ba\xC5\xBF"
       "e_url\":\"long-s\"}",
       "long-s"},  // U+017F folds to s
      {R"({"api_base_url":"a","api_base_url":null})", "a"},
      {R"({"api_base_url":"https://a.test","note":"emoji cut \ud83d","size":1e400})", "https://a.test"},
      {R"({"api_base_url":"https://a.test/\udfff"})", "https://a.test/\xEF\xBF\xBD"},
      {"\xEF\xBB\xBF{\"api_base_url\":\"https://a.test\"}", std::nullopt},
      {R"({"api_base_url":"x","API_BASE_URL":null})", "x"},  // a later null leaves the value as it was
      {R"({"api_base_url":42})", std::nullopt},
      {R"({"api_base_url":["a"]})", std::nullopt},
      {R"({"api_base_url":{"url":"a"}})", std::nullopt},
      {R"(["https://a.test"])", std::nullopt},
      {R"("https://a.test")", std::nullopt},
      {R"({"api_base_url":"a"} trailing)", std::nullopt},
      {"Not Found", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto config = readAPIConfig(c.body);
    if (!c.expected) {
      EXPECT_FALSE(config);
    } else {
      ASSERT_TRUE(config);
      EXPECT_EQ(config->APIBaseURL, *c.expected);
    }
  }
}

}  // namespace
}  // namespace orvane
