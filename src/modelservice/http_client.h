#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "modelservice/network_cause.h"
#include "platform/system_proxy.h"

// The HTTP client of the model service client: an interface, handed to
// the code that sends requests, and the wizard's libcurl client, made once
// in main with the run's system proxy.
namespace orvane {

// Time limit of one request, from its start to the last byte of the body,
// redirects included.
inline constexpr long kHttpTimeoutMs = 8000;
// Redirects followed before a request fails.
inline constexpr int kHttpMaxRedirects = 10;
// The most that one answer's body may hold (a model listing is a few hundred
// KiB at most), and its header lines together (below the 300 KB of newer
// libcurl versions, so that every version ends the same way): what the
// server sends beyond them is never read, so memory stays bounded whatever
// it sends.
inline constexpr std::size_t kHttpMaxBodyBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kHttpMaxHeaderBytes = 256 * 1024;
// The message of an answer that went past those limits.
inline constexpr std::string_view kHttpTooLargeMessage = "服务器返回的数据过大（超过 4 MiB），请稍后重试";

// A GET request, formed once and sent as often as needed.
struct HttpRequest {
  std::string url;
  // Value of the Authorization header; empty for none. It is sent on after
  // a redirect only to the first request's host or one of its subdomains,
  // and never from an https request to an http one.
  std::string authorization;
};

// Forms a GET of `url`. An error, and no request, when `url` is not an
// absolute http or https URL that can be sent as it stands (no scheme or
// host, another scheme, a bad port, control characters or spaces).
Result<HttpRequest> newGetRequest(const std::string& url);

// Whether a request to `first` that carries an Authorization header may
// carry it on to `next` after a redirect: `next` names the same host (any
// port) or a subdomain of it, and does not step down from https to plain
// http. False when either is not an http or https URL.
bool mayCarryAuthorization(const std::string& first, const std::string& next);

// Sets the Authorization header of `request`. An error when `value` holds a
// character that a header value cannot carry (a control character other
// than tab), which would otherwise end the header early.
Status setAuthorization(HttpRequest& request, std::string value);

struct HttpResponse {
  int status = 0;
  std::string body;
  // Why the body was not read to its end, when it was not: the time limit
  // struck or the connection ended first (libcurl's description, named as
  // HttpClient::get's failures are, e.g. `Get "…": Operation timed out
  // after 8000 milliseconds with 5 out of 20 bytes received`), or it went
  // past kHttpMaxBodyBytes (kHttpTooLargeMessage, and `bodyTooLarge`).
  // `body` then holds what was read.
  std::optional<Error> bodyError;
  bool bodyTooLarge = false;
};

// A request that got no answer: what kind of failure it was, and its
// description.
struct HttpFailure {
  TransportError kind = TransportError::other;
  Error error;

  const std::string& message() const { return error.message(); }
};

// What requests are sent through. The wizard's is CurlHttpClient, made once
// in main; tests give one pointed at their own servers.
class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Sends `request` and reads the whole answer, within kHttpTimeoutMs from
  // the start to the last byte of the body, redirects included. Redirects
  // (301, 302, 303, 307, 308 with a Location) are followed, at most
  // kHttpMaxRedirects of them; any other status is returned as it stands. A
  // failure when no answer's headers arrived: the connection failed, the
  // time limit struck first, or there were too many redirects. Its kind says
  // which (transportErrorOf; a connection that failed while a system proxy
  // was set counts as the proxy's); its message is the client's
  // description, as in `Get "https://x/v1/models": Could not resolve host:
  // x`; when a system proxy was set for the request, a note follows that
  // names it and tells the user what to do if the proxy tool is not
  // running. Header lines beyond kHttpMaxHeaderBytes end the request with
  // kHttpTooLargeMessage.
  //
  // May be called on several threads at once. When `abandon` is given and
  // becomes true, the request ends within about a second with an error.
  virtual Result<HttpResponse, HttpFailure> get(const HttpRequest& request, const std::atomic<bool>* abandon) = 0;
};

// The wizard's client, on libcurl: proxies from the environment
// (http_proxy, https_proxy, all_proxy, no_proxy, as libcurl reads them), or
// `systemProxy` when it is not empty (proxyForScheme for each hop, its
// exceptions reached directly); connections kept alive and reused; no
// cookie store.
//
// `connectTo` sends connections elsewhere without changing what is asked
// for: entries "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT", as libcurl's
// CURLOPT_CONNECT_TO takes them, the URL and its Host header unchanged.
// Tests point the build's fixed addresses at servers of their own with it;
// the wizard gives none.
//
// Every request holds what it uses (the settings, its handle and that
// handle's connections) for as long as it runs, so one that was given up
// may still end after the client has gone.
class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(ProxySettings systemProxy = {}, std::vector<std::string> connectTo = {});
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  Result<HttpResponse, HttpFailure> get(const HttpRequest& request, const std::atomic<bool>* abandon) override;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace orvane
