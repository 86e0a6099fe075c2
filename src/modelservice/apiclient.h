#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

// The Tessaroon model service: its base URL and the models a key may use.
namespace orvane {

// How long the lookup of the base URL runs before its caller is told, so
// that the wait can be shown.
inline constexpr std::chrono::milliseconds kLookupPatience{1000};

// The service's base URL from api.json (the first location's value, else
// the second's), else CFG.APIBaseURLDefault. Never fails; see
// resolveBaseURLFrom.
std::string resolveBaseURL(const std::function<void()>& onSlow = {});

// resolveBaseURL over other locations and another fallback. Every location
// is asked once, all of them at the same time (each on a thread of its own),
// whatever the status of its answer. A location's value is the
// "api_base_url" of a fully read, well-formed document that acceptedBaseURL
// (base_url.h) takes, in that form, without trailing slashes; an empty
// value, or one it refuses (white space, quotes, another scheme, no host
// ...), counts as none. The first location's value wins, then the second's
// and so on: the lookup ends as soon as every location before the first
// one with a value has answered without one, and the requests still under
// way are abandoned. With every request limited to kHttpTimeoutMs, it ends
// within about 8 s. The fallback, without trailing slashes, when no location
// has a value. `onSlow`, when given, is called once on the calling thread
// when the lookup has run for kLookupPatience without an end.
std::string resolveBaseURLFrom(std::span<const std::string_view> locations, std::string_view fallback,
                               const std::function<void()>& onSlow = {});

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
// with its cause after it where one is known (serverStatusError);
// "接口返回数据异常" and what to do for a malformed body. A body cut short that still reads as a listing counts as
// read; one that does not gives the client's description of what cut it
// (a time-out, a closed connection), and one beyond kHttpMaxBodyBytes
// kHttpTooLargeMessage. A base URL from which no request can be formed
// ("服务地址无效：" with the reason and what to do), or a key that cannot be
// sent in a header, fails at once without any request.
ModelListing fetchModelsRaw(const std::string& baseURL, const std::string& apiKey);

}  // namespace orvane
