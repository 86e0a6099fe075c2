#include "modelservice/network_cause.h"

#include <curl/curl.h>

#include <string>

#include "settings.h"

namespace orvane {

TransportError transportErrorOf(int curlCode, bool throughProxy) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_COULDNT_CONNECT: return throughProxy ? TransportError::proxy : TransportError::cannotConnect;
    case CURLE_OPERATION_TIMEDOUT: return TransportError::timedOut;
    case CURLE_COULDNT_RESOLVE_HOST: return TransportError::cannotResolve;
    case CURLE_COULDNT_RESOLVE_PROXY:
#if LIBCURL_VERSION_NUM >= 0x074900
    case CURLE_PROXY:
#endif
      return TransportError::proxy;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return TransportError::insecure;
    default: return TransportError::other;
  }
}

std::string_view transportCause(TransportError kind) {
  switch (kind) {
    case TransportError::cannotConnect: return "无法连接到服务器";
    case TransportError::timedOut: return "连接超时";
    case TransportError::cannotResolve: return "找不到服务器（域名解析失败）";
    case TransportError::insecure: return "安全连接失败（证书或加密握手）";
    case TransportError::proxy: return "代理无法连接";
    case TransportError::other: break;
  }
  return {};
}

Error withTransportCause(TransportError kind, const Error& detail) {
  const std::string_view cause = transportCause(kind);
  if (cause.empty()) return detail;
  return withContext(std::string(cause) + "\n", detail);
}

Error serverStatusError(int status) {
  std::string text = "服务器返回 " + std::to_string(status);
  if (status >= 500 && status <= 599) {
    text += "（服务暂时不可用）";
  } else if (status == 402) {
    text += "（余额不足或需充值）。请到 Tessaroon 个人主页 " + std::string(CFG.PersonalCenterURL) + " 充值后重试。";
  } else if (status == 404) {
    // The address comes from api.json, which is read once per run.
    text += "（服务地址可能已变更）。请稍后重新运行本程序，它会重新获取服务地址。";
  } else if (status == 429) {
    text += "（请求过于频繁，请稍后再试）";
  }
  return Error(std::move(text));
}

}  // namespace orvane
