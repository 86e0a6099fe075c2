#include "modelservice/apiclient.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "modelservice/base_url.h"
#include "modelservice/documents.h"
#include "modelservice/http_client.h"
#include "modelservice/network_cause.h"
#include "settings.h"

namespace orvane {

namespace {

// A listing answered with 200 that is no listing: often a page of a proxy or
// of a Wi-Fi sign-in put in the service's place.
constexpr std::string_view kMalformedListingMessage =
    "接口返回数据异常（服务器的回答不是模型列表，可能被网络代理或 Wi-Fi 登录页拦截）。请检查网络后重试。";

// The value of the document at `location`; empty for none.
std::string valueAt(HttpClient& http, std::string_view location, const std::atomic<bool>* abandon) {
  auto request = newGetRequest(std::string(location));
  if (!request.ok()) return {};
  auto response = http.get(*request, abandon);
  if (!response.ok() || response->bodyError) return {};
  auto document = readAPIConfig(response->body);
  if (!document) return {};
  // A value that cannot serve as a base URL counts as none.
  return acceptedBaseURL(document->APIBaseURL).value_or(std::string());
}

// The answers of the locations as they come in, shared with their threads.
struct Lookup {
  std::mutex mutex;
  std::condition_variable answered;
  // One per location, in order: empty until it has answered, then its
  // value (empty for none).
  std::vector<std::optional<std::string>> values;
  std::atomic<bool> abandon{false};

  // The value that wins, once it is known (empty when no location has one).
  std::optional<std::string> outcome() const {
    for (const auto& value : values) {
      if (!value) return std::nullopt;
      if (!value->empty()) return value;
    }
    return std::string();
  }
};

}  // namespace

std::string resolveBaseURLFrom(HttpClient& http, std::span<const std::string_view> locations, std::string_view fallback,
                               const std::function<void()>& onSlow) {
  Lookup lookup;
  lookup.values.resize(locations.size());
  std::vector<std::thread> askers;
  for (std::size_t i = 0; i < locations.size(); ++i) {
    auto ask = [&lookup, &http, location = locations[i], i] {
      std::string value = valueAt(http, location, &lookup.abandon);
      std::lock_guard lock(lookup.mutex);
      lookup.values[i] = std::move(value);
      lookup.answered.notify_all();
    };
    try {
      askers.emplace_back(ask);
    } catch (const std::system_error&) {
      ask();  // no thread to be had: asked here, one after the other
    }
  }

  std::optional<std::string> outcome;
  {
    std::unique_lock lock(lookup.mutex);
    const auto known = [&] { return (outcome = lookup.outcome()).has_value(); };
    if (!lookup.answered.wait_for(lock, kLookupPatience, known)) {
      lock.unlock();
      if (onSlow) onSlow();
      lock.lock();
      lookup.answered.wait(lock, known);
    }
  }
  // Later locations do not count any more; their requests end within a second.
  lookup.abandon = true;
  for (std::thread& asker : askers) asker.join();
  if (!outcome->empty()) return *std::move(outcome);
  return acceptedBaseURL(fallback).value_or(std::string(fallback));
}

std::string resolveBaseURL(HttpClient& http, const std::function<void()>& onSlow) {
  return resolveBaseURLFrom(http, apiCheckURLs, CFG.APIBaseURLDefault, onSlow);
}

ModelListing fetchModelsRaw(HttpClient& http, const std::string& baseURL, const std::string& apiKey) {
  std::string_view base = baseURL;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  auto request = newGetRequest(std::string(base) + "/v1/models");
  if (!request.ok()) {
    return ListingError{ListingFailure::badRequest,
                        wrapError("服务地址无效：%w\n请稍后重新运行本程序，它会重新获取服务地址；"
                                  "如果仍然出现，请将本窗口截图发给技术支持。",
                                  request.error())};
  }
  if (!setAuthorization(request.value(), "Bearer " + apiKey).ok()) {
    return ListingError{ListingFailure::badRequest, Error("API Key 中含有无法发送的控制字符")};
  }

  std::optional<ListingError> lastErr;
  for (int attempt = 0; attempt < kListingAttempts; ++attempt) {
    auto response = http.get(*request, nullptr);
    if (!response.ok()) {
      lastErr =
          ListingError{ListingFailure::network, withTransportCause(response.error().kind, response.error().error)};
    } else if (response->status == 401 || response->status == 403) {
      return ListingError{ListingFailure::refusedKey,
                          Error("该 Key 无效（服务器返回 " + std::to_string(response->status) + "）")};
    } else if (response->status == 200) {
      // A body cut short counts as it was read; one that does not read as a
      // listing is the fault of what cut it (a time-out, say), not bad data.
      // One beyond the limit is never read: the part that came is no answer.
      auto document = response->bodyTooLarge ? std::nullopt : readModelsResponse(response->body);
      if (document) {
        std::vector<std::string> ids;
        ids.reserve(document->Data.size());
        for (auto& model : document->Data) ids.push_back(std::move(model.ID));
        return ids;
      }
      lastErr = response->bodyError
                    ? ListingError{ListingFailure::network, *response->bodyError}
                    : ListingError{ListingFailure::badData, Error(std::string(kMalformedListingMessage))};
    } else {
      lastErr = ListingError{ListingFailure::network, serverStatusError(response->status)};
    }
    std::this_thread::sleep_for(kListingRetryWait);
  }
  return *std::move(lastErr);
}

}  // namespace orvane
