#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

// The Tessaroon model service: its base URL and the models a key may use.
namespace orvane {

// The service's base URL from api.json (first location, then the second),
// else CFG.APIBaseURLDefault. Never fails.
std::string resolveBaseURL();

// resolveBaseURL over other locations and another fallback: each location is
// asked once, in order, whatever the status of its answer; the first
// "api_base_url" of a fully read, well-formed document that acceptedBaseURL
// (base_url.h) takes is returned in its form, without trailing slashes. An
// empty value, or one it refuses (white space, quotes, another scheme, no
// host ...), counts as missing. The fallback loses its trailing slashes too.
std::string resolveBaseURLFrom(std::span<const std::string_view> locations, std::string_view fallback);

// The outcome of one model listing; exactly one of: ids and no error;
// authFail and an error (key rejected); an error alone (any other failure).
struct ModelListing {
  std::vector<std::string> ids;
  bool authFail = false;
  std::optional<Error> err;
};

// The wait after every failed attempt of fetchModelsRaw, the last included.
inline constexpr std::chrono::milliseconds kListingRetryWait{1500};
inline constexpr int kListingAttempts = 3;

// GET <baseURL without trailing slashes>/v1/models with the header
// "Authorization: Bearer <apiKey>"; at most 3 attempts, 1.5 s after each
// failed one. The ids of every element of "data" in document order (empty
// ids and duplicates kept) on status 200 with a well-formed body. 401 and
// 403 end at once with authFail and "该 Key 无效（服务器返回 %d）". After
// three failures the last one: the client's description of a transport
// failure, with a short Chinese cause on a line before it where the kind of
// failure is known (withTransportCause); "服务器返回 %d" for another status,
// with "（服务暂时不可用）" after it for a 5xx one; "接口返回数据异常" for a
// malformed body. A base URL from which no request can be formed, or a key
// that cannot be sent in a header, fails at once without any request.
ModelListing fetchModelsRaw(const std::string& baseURL, const std::string& apiKey);

}  // namespace orvane
