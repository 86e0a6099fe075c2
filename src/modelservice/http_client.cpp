#include "modelservice/http_client.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "text/quote.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

std::string asciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// "Get "<url>": <what>", the way a failed request is named to the user.
Error requestError(std::string_view url, std::string_view what) {
  return Error("Get " + quoteGo(url) + ": " + std::string(what));
}

// libcurl's text for a URL error. curl_url_strerror came with libcurl 7.80;
// macOS 11 and 12 ship an older libcurl, and a direct call, bound when the
// program starts, would keep the wizard from starting there at all. So the
// function is looked up when it is needed.
std::string urlErrorText(CURLUcode code) {
  using UrlStrerror = const char* (*)(CURLUcode);
  static const auto urlStrerror = reinterpret_cast<UrlStrerror>(dlsym(RTLD_DEFAULT, "curl_url_strerror"));
  if (urlStrerror != nullptr) return urlStrerror(code);
  return "URL error " + std::to_string(static_cast<int>(code));
}

struct UrlParts {
  std::string scheme;
  std::string host;
};

// libcurl's reading of an absolute http or https URL.
Result<UrlParts> parseURL(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle) return Error("out of memory");
  if (CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
    return Error(urlErrorText(rc));
  }
  auto part = [&](CURLUPart which) {
    char* value = nullptr;
    std::string out;
    if (curl_url_get(handle.get(), which, &value, 0) == CURLUE_OK && value) out = value;
    curl_free(value);
    return asciiLower(out);
  };
  UrlParts parts{part(CURLUPART_SCHEME), part(CURLUPART_HOST)};
  if (parts.scheme != "http" && parts.scheme != "https") {
    return Error("unsupported protocol scheme " + quoteGo(parts.scheme));
  }
  if (parts.host.empty()) return Error("no host in request URL");
  return parts;
}

bool isIPv4Literal(std::string_view host) {
  return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// Whether the Authorization header of a request to `first` may go on to
// `next` after a redirect: the same host or a subdomain of it, and no step
// down from https to plain http, where the key would travel in the clear.
bool carriesAuthorization(const UrlParts& first, const UrlParts& next) {
  if (first.scheme == "https" && next.scheme != "https") return false;
  if (next.host == first.host) return true;
  // IP addresses and IPv6 literals have no subdomains.
  if (isIPv4Literal(first.host) || first.host.find_first_of(":[%") != std::string::npos ||
      next.host.find_first_of(":[%") != std::string::npos) {
    return false;
  }
  return next.host.size() > first.host.size() && next.host.ends_with(first.host) &&
         next.host[next.host.size() - first.host.size() - 1] == '.';
}

bool isFollowedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request and its answer, without following redirects.
struct Exchange {
  CURL* easy = nullptr;
  const std::atomic<bool>* abandon = nullptr;
  CURLcode code = CURLE_OK;
  std::string detail;
  long status = 0;
  // The final header block (not a 1xx one) arrived complete.
  bool headersDone = false;
  int blockStatus = 0;
  std::string location;
  std::string body;
  std::size_t headerBytes = 0;
  // The body or the headers went past their limit; the transfer was ended.
  bool tooLarge = false;
};

// Appends what arrives up to kHttpMaxBodyBytes, and ends the transfer (a
// write error) at once when the answer announces more or sends more.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  if (ex->body.empty()) {
    curl_off_t announced = -1;
    if (curl_easy_getinfo(ex->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced > static_cast<curl_off_t>(kHttpMaxBodyBytes)) {
      ex->tooLarge = true;
      return 0;
    }
  }
  if (n > kHttpMaxBodyBytes - ex->body.size()) {
    ex->tooLarge = true;
    return 0;
  }
  ex->body.append(data, n);
  return n;
}

// Ends the transfer once the request is abandoned.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* abandon = static_cast<const std::atomic<bool>*>(user);
  return abandon != nullptr && abandon->load() ? 1 : 0;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  ex->headerBytes += size * count;
  if (ex->headerBytes > kHttpMaxHeaderBytes) {
    ex->tooLarge = true;
    return 0;
  }
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    ex->headersDone = false;
    ex->blockStatus = 0;
    if (auto sp = line.find(' '); sp != std::string_view::npos && sp + 4 <= line.size()) {
      for (char c : line.substr(sp + 1, 3)) {
        if (c < '0' || c > '9') break;
        ex->blockStatus = ex->blockStatus * 10 + (c - '0');
      }
    }
  } else if (line == "\r\n" || line == "\n") {
    if (ex->blockStatus >= 200) ex->headersDone = true;
  }
  return size * count;
}

// libcurl's global set-up, once per process and before any handle; it is
// never undone, as a request given up may still run while the process ends.
void initLibcurl() {
  static const bool done = (curl_global_init(CURL_GLOBAL_DEFAULT), true);
  (void)done;
}

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// One exchange with `url` within `timeoutMs` on `easy`, whose connection
// cache it uses and keeps. Without `proxy` libcurl takes the proxy from the
// environment; with it, `*proxy` is the proxy (empty for a direct
// connection) and `noProxy` the hosts reached directly. `connectTo` is
// CURLOPT_CONNECT_TO's list, or null.
Exchange exchange(CURL* easy, const std::string& url, const std::string& authorization, long timeoutMs,
                  const std::string* proxy, const std::string& noProxy, curl_slist* connectTo,
                  const std::atomic<bool>* abandon) {
  Exchange ex;
  ex.easy = easy;
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  if (!authorization.empty()) {
    headers.reset(curl_slist_append(nullptr, ("Authorization: " + authorization).c_str()));
  }
  // Resetting keeps the live connections and the DNS cache.
  curl_easy_reset(easy);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &ex);
  if (headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  if (connectTo) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo);
  if (abandon) {
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, abandon);
  }
  if (proxy) {
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy->c_str());
    if (!noProxy.empty()) curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
  }

  ex.code = curl_easy_perform(easy);
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &ex.status);
  char* location = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) ex.location = location;
  if (ex.code != CURLE_OK) ex.detail = errorBuffer[0] ? errorBuffer : curl_easy_strerror(ex.code);
  // The options point at locals of this call.
  curl_easy_reset(easy);
  return ex;
}

// CURLOPT_CONNECT_TO's list of `entries`; null for none (or no memory).
curl_slist* connectToList(const std::vector<std::string>& entries) {
  curl_slist* list = nullptr;
  for (const std::string& entry : entries) {
    curl_slist* longer = curl_slist_append(list, entry.c_str());
    if (longer == nullptr) {
      curl_slist_free_all(list);
      return nullptr;
    }
    list = longer;
  }
  return list;
}

}  // namespace

// What the client's requests share: its settings, fixed when it was made,
// and the handles no request uses at the moment, each with the connections
// it keeps alive. A request holds a reference for as long as it runs.
struct CurlHttpClient::Shared {
  Shared(ProxySettings proxy, const std::vector<std::string>& connectTo)
      : systemProxy(std::move(proxy)), connectTo(connectToList(connectTo), curl_slist_free_all) {}

  // One request's handle: an idle one (the last one put back, whose
  // connections are the most likely to be alive), else a new one; put back
  // when the request ends.
  class Lease {
   public:
    explicit Lease(Shared& shared) : shared_(shared), easy_(nullptr, curl_easy_cleanup) {
      std::lock_guard lock(shared_.mutex);
      if (!shared_.idle.empty()) {
        easy_ = std::move(shared_.idle.back());
        shared_.idle.pop_back();
      }
    }
    ~Lease() {
      if (!easy_) return;
      std::lock_guard lock(shared_.mutex);
      shared_.idle.push_back(std::move(easy_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    // Null when no handle could be made.
    CURL* get() {
      if (!easy_) easy_.reset(curl_easy_init());
      return easy_.get();
    }

   private:
    Shared& shared_;
    EasyHandle easy_;
  };

  const ProxySettings systemProxy;
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> connectTo;
  std::mutex mutex;
  std::vector<EasyHandle> idle;
};

CurlHttpClient::CurlHttpClient(ProxySettings systemProxy, std::vector<std::string> connectTo) {
  initLibcurl();
  shared_ = std::make_shared<Shared>(std::move(systemProxy), connectTo);
}

CurlHttpClient::~CurlHttpClient() = default;

bool mayCarryAuthorization(const std::string& first, const std::string& next) {
  auto from = parseURL(first);
  auto to = parseURL(next);
  return from.ok() && to.ok() && carriesAuthorization(*from, *to);
}

Result<HttpRequest> newGetRequest(const std::string& url) {
  if (auto parts = parseURL(url); !parts.ok()) return Error("parse " + quoteGo(url) + ": " + parts.error().message());
  return HttpRequest{url, {}};
}

Status setAuthorization(HttpRequest& request, std::string value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return Error("invalid header field value for \"Authorization\"");
  }
  request.authorization = std::move(value);
  return {};
}

Result<HttpResponse, HttpFailure> CurlHttpClient::get(const HttpRequest& request, const std::atomic<bool>* abandon) {
  // Held until the request ends, whatever becomes of the client meanwhile.
  const std::shared_ptr<Shared> shared = shared_;
  Shared::Lease lease(*shared);
  CURL* easy = lease.get();
  if (easy == nullptr) return HttpFailure{.error = requestError(request.url, "the HTTP client could not be set up")};

  auto first = parseURL(request.url);
  if (!first.ok()) return HttpFailure{.error = requestError(request.url, first.error().message())};

  // The system's proxies, chosen by the scheme of each hop. The wizard has
  // none while proxy variables are set: libcurl reads those itself.
  const ProxySettings& system = shared->systemProxy;
  const auto proxyNote = [&](const std::string& proxy) -> std::string {
    if (proxy.empty()) return {};
    return "（系统设置了网络代理 " + proxy + "；若代理软件没有在运行，请先打开它，或在系统设置中关闭该代理后重试）";
  };

  const auto deadline = Clock::now() + std::chrono::milliseconds(kHttpTimeoutMs);
  std::string url = request.url;
  std::string scheme = first->scheme;
  bool sendAuthorization = !request.authorization.empty();
  for (int redirects = 0;; ++redirects) {
    const std::string* proxy = system.empty() ? nullptr : &proxyForScheme(system, scheme);
    const long remaining =
        static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (remaining <= 0) {
      return HttpFailure{
          TransportError::timedOut,
          requestError(url, "Operation timed out after " + std::to_string(kHttpTimeoutMs) + " milliseconds")};
    }
    Exchange ex = exchange(easy, url, sendAuthorization ? request.authorization : std::string(), remaining, proxy,
                           system.noProxy, shared->connectTo.get(), abandon);
    if (ex.tooLarge && !ex.headersDone) return HttpFailure{.error = requestError(url, kHttpTooLargeMessage)};
    if (ex.status == 0 || !ex.headersDone) {
      return HttpFailure{
          ex.code != CURLE_OK ? transportErrorOf(ex.code, proxy && !proxy->empty()) : TransportError::other,
          requestError(url, (ex.code != CURLE_OK ? ex.detail : "no answer from the server") +
                                (proxy ? proxyNote(*proxy) : std::string()))};
    }
    if (isFollowedRedirect(ex.status) && !ex.location.empty()) {
      if (redirects == kHttpMaxRedirects) {
        return HttpFailure{
            .error = requestError(ex.location, "stopped after " + std::to_string(kHttpMaxRedirects) + " redirects")};
      }
      auto next = parseURL(ex.location);
      if (!next.ok()) return HttpFailure{.error = requestError(ex.location, next.error().message())};
      sendAuthorization = !request.authorization.empty() && carriesAuthorization(*first, *next);
      url = ex.location;
      scheme = next->scheme;
      continue;
    }
    HttpResponse response{static_cast<int>(ex.status), std::move(ex.body), std::nullopt, ex.tooLarge};
    if (ex.tooLarge) {
      response.bodyError = Error(std::string(kHttpTooLargeMessage));
    } else if (ex.code != CURLE_OK) {
      // The body stopped arriving (the time limit) or the connection ended early.
      response.bodyError = requestError(url, ex.detail);
    }
    return response;
  }
}

}  // namespace orvane
