#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/process.h"

// The system proxy of macOS. A wizard started from Finder gets no proxy
// variables, and libcurl does not read the proxies that System Settings (or
// a proxy tool acting as "system proxy") set. So when none of the proxy
// variables is set, the wizard reads the manual proxies from
// `scutil --proxy` once per run and hands them to its HTTP client and to the
// scripts of its Terminal steps.
namespace orvane {

// The manual proxies of the system as proxy URLs, each empty when that kind
// is not in use.
struct ProxySettings {
  // For http URLs: "http://host:port".
  std::string http;
  // For https URLs: "http://host:port", an HTTP proxy asked for a tunnel
  // (CONNECT); the name says which traffic it carries, not how it is reached.
  std::string https;
  // For URLs that neither of the above covers: "socks5h://host:port" (the
  // proxy resolves the host names).
  std::string socks;
  // The hosts reached directly, in no_proxy form ("a.test,.local,10.0.0.0/8").
  std::string noProxy;

  // No proxy at all (a list of exceptions alone is nothing).
  bool empty() const { return http.empty() && https.empty() && socks.empty(); }
  bool operator==(const ProxySettings&) const = default;
};

// The proxy variables of libcurl, curl, Homebrew and pip, in both cases.
inline constexpr std::string_view kProxyVariables[] = {"http_proxy", "https_proxy", "all_proxy", "no_proxy",
                                                       "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"};

// Whether `env` holds one of kProxyVariables, even with an empty value: a
// variable that is set, whatever it says, is the user's choice.
bool proxyVariablesSet(const Environment& env);

// The manual proxies in the text that `scutil --proxy` prints: the top-level
// HTTP, HTTPS and SOCKS entries whose Enable is 1 and whose host and port
// are usable, and the ExceptionsList translated for no_proxy ("*.local"
// becomes ".local", "169.254/16" becomes "169.254.0.0/16"; patterns that
// no_proxy cannot say are left out). Nothing when automatic configuration
// (a PAC address, or automatic discovery) is on, since the system then
// decides per address by rules the wizard cannot run, and nothing for text
// that is not one whole dictionary. Per-interface entries (__SCOPED__) are
// not read.
ProxySettings parseScutilProxy(std::string_view text);

// scutil answers at once; the limit only keeps a stuck one from holding up
// the wizard.
inline constexpr std::chrono::milliseconds kScutilTimeLimit{3000};

// Runs `scutil --proxy`, found along the wizard's own PATH, and parses its
// output. Nothing when scutil is missing (as on Linux), cannot be started,
// ends with a non-zero status, or has not ended within `timeLimit` (it is
// then ended with SIGTERM).
ProxySettings readScutilProxy(std::chrono::milliseconds timeLimit = kScutilTimeLimit);

// The system proxy for a wizard whose environment is `environment`: nothing
// while it holds a proxy variable (libcurl and the tools read the variables
// themselves); otherwise readScutilProxy(). The wizard reads it once, at
// start, and hands it to its HTTP client and its Terminal runner.
ProxySettings systemProxy(const Environment& environment);

// The proxy for a URL of `scheme` ("http" or "https"): the proxy of that
// scheme, else the SOCKS proxy, else the empty text (a direct connection).
const std::string& proxyForScheme(const ProxySettings& proxy, std::string_view scheme);

}  // namespace orvane
