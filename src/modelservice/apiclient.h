#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "modelservice/http_client.h"

// The Tessaroon model service: its base URL and the models a key may use.
namespace orvane {

// How long the lookup of the base URL runs before its caller is told, so
// that the wait can be shown.
inline constexpr std::chrono::milliseconds kLookupPatience{1000};

// The service's base URL from api.json (the first location's value, else
// the second's), else CFG.APIBaseURLDefault. Never fails; see
// resolveBaseURLFrom.
std::string resolveBaseURL(HttpClient& http, const std::function<void()>& onSlow = {});

// resolveBaseURL over other locations and another fallback, asked through
// `http`. Every location is asked once, all of them at the same time (each
// on a thread of its own), whatever the status of its answer. A location's
// value is the "api_base_url" of a fully read, well-formed document that
// acceptedBaseURL (base_url.h) takes, in that form, without trailing
// slashes; an empty value, or one it refuses (white space, quotes, another
// scheme, no host ...), counts as none. The first location's value wins,
// then the second's and so on: the lookup ends as soon as every location
// before the first one with a value has answered without one, and the
// requests still under way are abandoned; they have ended when it returns.
// With every request limited to kHttpTimeoutMs, it ends within about 8 s.
// The fallback, without trailing slashes, when no location has a value.
// `onSlow`, when given, is called once on the calling thread when the
// lookup has run for kLookupPatience without an end.
std::string resolveBaseURLFrom(HttpClient& http, std::span<const std::string_view> locations, std::string_view fallback,
                               const std::function<void()>& onSlow = {});

// Why a model listing failed.
enum class ListingFailure {
  refusedKey,  // the service refused the key (401 or 403)
  network,     // no answer, or none that is a listing: a transport failure,
               // another status, a body cut short or beyond kHttpMaxBodyBytes
  badData,     // a 200 answer whose body is no model listing
  badRequest,  // no request could be formed (a base URL that is no URL, a
               // key that a header cannot carry): nothing was sent
};

// A failed model listing: its kind, and the message the user is shown.
struct ListingError {
  ListingFailure kind = ListingFailure::network;
  Error error;

  const std::string& message() const { return error.message(); }
};

// The ids of a model listing, or why there are none.
using ModelListing = Result<std::vector<std::string>, ListingError>;

// The wait after every failed attempt of fetchModelsRaw, the last included.
inline constexpr std::chrono::milliseconds kListingRetryWait{1500};
inline constexpr int kListingAttempts = 3;

// GET <baseURL without trailing slashes>/v1/models through `http` with the
// header "Authorization: Bearer <apiKey>"; at most 3 attempts, 1.5 s after
// each failed one. The ids of every element of "data" in document order
// (empty ids and duplicates kept) on status 200 with a well-formed body. 401
// and 403 end at once: refusedKey, "该 Key 无效（服务器返回 %d）". After three
// failures the last one: for a transport failure (network) the client's
// description, with a short Chinese cause on a line before it where the
// kind of failure is known (withTransportCause); for another status
// (network) "服务器返回 %d", with its cause after it where one is known
// (serverStatusError); for a malformed body (badData) "接口返回数据异常" and
// what to do. A body cut short that still reads as a listing counts as read;
// one that does not (network) gives the client's description of what cut it
// (a time-out, a closed connection), and one beyond kHttpMaxBodyBytes
// kHttpTooLargeMessage. A base URL from which no request can be formed
// ("服务地址无效：" with the reason and what to do), or a key that cannot be
// sent in a header, fails at once without any request (badRequest).
ModelListing fetchModelsRaw(HttpClient& http, const std::string& baseURL, const std::string& apiKey);

}  // namespace orvane
