#include "modelservice/apiclient.h"

#include <thread>

#include "modelservice/base_url.h"
#include "modelservice/documents.h"
#include "modelservice/http_client.h"
#include "modelservice/network_cause.h"
#include "settings.h"

namespace orvane {

std::string resolveBaseURLFrom(std::span<const std::string_view> locations, std::string_view fallback) {
  for (std::string_view location : locations) {
    auto request = newGetRequest(std::string(location));
    if (!request.ok()) continue;
    auto response = httpGet(*request);
    if (!response.ok() || !response->bodyComplete) continue;
    auto document = readAPIConfig(response->body);
    if (!document) continue;
    // A value that cannot serve as a base URL counts as none.
    if (auto accepted = acceptedBaseURL(document->APIBaseURL)) return *std::move(accepted);
  }
  return acceptedBaseURL(fallback).value_or(std::string(fallback));
}

std::string resolveBaseURL() { return resolveBaseURLFrom(apiCheckURLs, CFG.APIBaseURLDefault); }

ModelListing fetchModelsRaw(const std::string& baseURL, const std::string& apiKey) {
  std::string_view base = baseURL;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  auto request = newGetRequest(std::string(base) + "/v1/models");
  if (!request.ok()) return ModelListing{{}, false, wrapError("服务地址无效：%w", request.error())};
  if (!setAuthorization(request.value(), "Bearer " + apiKey).ok()) {
    return ModelListing{{}, false, Error("API Key 中含有无法发送的控制字符")};
  }

  std::optional<Error> lastErr;
  for (int attempt = 0; attempt < kListingAttempts; ++attempt) {
    auto response = httpGet(*request);
    if (!response.ok()) {
      lastErr = withTransportCause(response.error().kind, response.error().error);
    } else if (response->status == 401 || response->status == 403) {
      return ModelListing{{}, true, Error("该 Key 无效（服务器返回 " + std::to_string(response->status) + "）")};
    } else if (response->status == 200) {
      // A body cut short counts as it was read.
      if (auto document = readModelsResponse(response->body)) {
        std::vector<std::string> ids;
        ids.reserve(document->Data.size());
        for (auto& model : document->Data) ids.push_back(std::move(model.ID));
        return ModelListing{std::move(ids), false, std::nullopt};
      }
      lastErr = Error("接口返回数据异常");
    } else {
      lastErr = serverStatusError(response->status);
    }
    std::this_thread::sleep_for(kListingRetryWait);
  }
  return ModelListing{{}, false, std::move(lastErr)};
}

}  // namespace orvane
