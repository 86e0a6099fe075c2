#include "modelservice/network_cause.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "settings.h"

namespace orvane {
namespace {

// The failures users meet on slow or filtered networks, each with the cause
// shown before libcurl's own words; everything else gets none.
TEST(NetworkCause, TransportFailuresInTheUsersWords) {
  static const struct {
    const char* what;
    CURLcode code;
    bool throughProxy;
    const char* cause;
  } cases[] = {
      {"connection refused", CURLE_COULDNT_CONNECT, false, "无法连接到服务器"},
      {"connection refused by the system proxy", CURLE_COULDNT_CONNECT, true, "代理无法连接"},
      {"time limit", CURLE_OPERATION_TIMEDOUT, false, "连接超时"},
      {"time limit through a proxy", CURLE_OPERATION_TIMEDOUT, true, "连接超时"},
      {"unknown host", CURLE_COULDNT_RESOLVE_HOST, false, "找不到服务器（域名解析失败）"},
      {"unknown proxy host", CURLE_COULDNT_RESOLVE_PROXY, false, "代理无法连接"},
      {"proxy handshake", CURLE_PROXY, true, "代理无法连接"},
      {"TLS handshake", CURLE_SSL_CONNECT_ERROR, false, "安全连接失败（证书或加密握手）"},
      {"certificate not trusted", CURLE_PEER_FAILED_VERIFICATION, false, "安全连接失败（证书或加密握手）"},
      {"no usable cipher", CURLE_SSL_CIPHER, false, "安全连接失败（证书或加密握手）"},
      {"CA file unreadable", CURLE_SSL_CACERT_BADFILE, false, "安全连接失败（证书或加密握手）"},
      {"certificate status", CURLE_SSL_INVALIDCERTSTATUS, false, "安全连接失败（证书或加密握手）"},
      {"connection reset while receiving", CURLE_RECV_ERROR, false, ""},
      {"empty reply", CURLE_GOT_NOTHING, false, ""},
      {"too many redirects", CURLE_TOO_MANY_REDIRECTS, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TransportError kind = transportErrorOf(c.code, c.throughProxy);
    EXPECT_EQ(transportCause(kind), c.cause);
    const Error detail("Get \"http://127.0.0.1:9/v1/models\": " + std::string(curl_easy_strerror(c.code)));
    const std::string expected = *c.cause ? std::string(c.cause) + "\n" + detail.message() : detail.message();
    EXPECT_EQ(withTransportCause(kind, detail).message(), expected);
  }
}

TEST(NetworkCause, ServerStatusSaysItsCauseWhereOneIsKnown) {
  static const struct {
    int status;
    std::string message;
  } cases[] = {
      {500, "服务器返回 500（服务暂时不可用）"},
      {502, "服务器返回 502（服务暂时不可用）"},
      {503, "服务器返回 503（服务暂时不可用）"},
      {599, "服务器返回 599（服务暂时不可用）"},
      {429, "服务器返回 429（请求过于频繁，请稍后再试）"},
      {404, "服务器返回 404（服务地址可能已变更）。请稍后重新运行本程序，它会重新获取服务地址。"},
      {402, "服务器返回 402（余额不足或需充值）。请到 Tessaroon 个人主页 " + std::string(CFG.PersonalCenterURL) +
                " 充值后重试。"},
      {400, "服务器返回 400"},
      {204, "服务器返回 204"},
      {600, "服务器返回 600"},
  };
  for (const auto& c : cases) EXPECT_EQ(serverStatusError(c.status).message(), c.message) << c.status;
}

}  // namespace
}  // namespace orvane
