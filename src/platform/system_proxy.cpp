#include "platform/system_proxy.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace orvane {
namespace {

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool isDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A host name or an IPv4 address: letters, digits, '.', '-' and '_', not
// beginning with '.' or '-'. Anything else would change what curl, libcurl
// or pip read from the value.
bool isHostName(std::string_view s) {
  if (s.empty() || s.front() == '.' || s.front() == '-') return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return isAsciiAlnum(c) || c == '.' || c == '-' || c == '_'; });
}

bool isIPv6Literal(std::string_view s) {
  if (std::count(s.begin(), s.end(), ':') < 2) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
  });
}

// The host as it goes into a proxy URL (IPv6 in brackets), or nothing.
std::optional<std::string> proxyHost(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (isIPv6Literal(host)) {
    std::string bracketed = "[";
    bracketed += host;
    bracketed += ']';
    return bracketed;
  }
  if (isHostName(host)) return std::string(host);
  return std::nullopt;
}

std::optional<int> proxyPort(std::string_view port) {
  if (!isDigits(port) || port.size() > 5) return std::nullopt;
  const int value = std::stoi(std::string(port));
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

// "169.254/16" (macOS lets the zero octets out) as "169.254.0.0/16".
std::optional<std::string> ipv4Range(std::string_view s) {
  const auto slash = s.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view bits = s.substr(slash + 1);
  if (!isDigits(bits) || bits.size() > 2 || std::stoi(std::string(bits)) > 32) return std::nullopt;
  std::vector<std::string> octets;
  for (std::string_view rest = s.substr(0, slash);;) {
    const auto dot = rest.find('.');
    const std::string_view octet = rest.substr(0, dot);
    if (!isDigits(octet) || octet.size() > 3 || std::stoi(std::string(octet)) > 255) return std::nullopt;
    octets.emplace_back(octet);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (octets.size() > 4) return std::nullopt;
  while (octets.size() < 4) octets.emplace_back("0");
  return octets[0] + "." + octets[1] + "." + octets[2] + "." + octets[3] + "/" + std::string(bits);
}

// One entry of the system's exception list in the no_proxy form that curl,
// libcurl and pip share, or nothing when they cannot say it: "*.local"
// (the domain and every host in it) is ".local"; plain names, addresses and
// ranges stay; other wildcard patterns are left out.
std::optional<std::string> noProxyEntry(std::string_view entry) {
  entry = trim(entry);
  if (entry == "*") return std::string(entry);
  if (entry.starts_with("*.")) entry.remove_prefix(1);
  if (entry.starts_with(".") && isHostName(entry.substr(1))) return std::string(entry);
  if (auto range = ipv4Range(entry)) return range;
  if (isHostName(entry) || isIPv6Literal(entry)) return std::string(entry);
  return std::nullopt;
}

// The top level of scutil's dictionary: its plain entries, and the items of
// ExceptionsList. Nothing when the text is not one whole dictionary.
struct ScutilDictionary {
  std::map<std::string, std::string, std::less<>> values;
  std::vector<std::string> exceptions;
};

bool opensBlock(std::string_view value) { return value == "<dictionary> {" || value == "<array> {"; }

std::optional<ScutilDictionary> readDictionary(std::string_view text) {
  ScutilDictionary dict;
  int depth = 0;
  bool inExceptions = false;
  while (!text.empty()) {
    const auto eol = text.find('\n');
    const std::string_view line = trim(text.substr(0, eol));
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (depth == 0) {
      if (line.empty()) continue;
      if (line != "<dictionary> {") return std::nullopt;
      depth = 1;
      continue;
    }
    if (line == "}") {
      inExceptions = false;
      if (--depth == 0) return trim(text).empty() ? std::optional(dict) : std::nullopt;
      continue;
    }
    const auto colon = line.find(" : ");
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 3);
    if (opensBlock(value)) {
      inExceptions = depth == 1 && key == "ExceptionsList" && value == "<array> {";
      ++depth;
    } else if (depth == 1) {
      dict.values.emplace(key, value);
    } else if (depth == 2 && inExceptions) {
      dict.exceptions.emplace_back(value);
    }
  }
  // Cut short: the closing brace never came.
  return std::nullopt;
}

}  // namespace

bool proxyVariablesSet(const Environment& env) {
  for (const std::string& entry : env) {
    const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    if (std::find(std::begin(kProxyVariables), std::end(kProxyVariables), name) != std::end(kProxyVariables)) {
      return true;
    }
  }
  return false;
}

ProxySettings parseScutilProxy(std::string_view text) {
  const auto dict = readDictionary(text);
  if (!dict) return {};
  const auto value = [&](std::string_view key) -> std::string_view {
    const auto it = dict->values.find(key);
    return it == dict->values.end() ? std::string_view() : std::string_view(it->second);
  };
  if (value("ProxyAutoConfigEnable") == "1" || value("ProxyAutoDiscoveryEnable") == "1") return {};

  const auto proxy = [&](const std::string& kind, std::string_view scheme) -> std::string {
    if (value(kind + "Enable") != "1") return {};
    const auto host = proxyHost(value(kind + "Proxy"));
    const auto port = proxyPort(value(kind + "Port"));
    if (!host || !port) return {};
    return std::string(scheme) + "://" + *host + ":" + std::to_string(*port);
  };
  ProxySettings settings{proxy("HTTP", "http"), proxy("HTTPS", "http"), proxy("SOCKS", "socks5h"), {}};
  if (settings.empty()) return {};

  std::vector<std::string> entries;
  for (const std::string& exception : dict->exceptions) {
    auto entry = noProxyEntry(exception);
    if (!entry || std::find(entries.begin(), entries.end(), *entry) != entries.end()) continue;
    if (!settings.noProxy.empty()) settings.noProxy += ",";
    settings.noProxy += *entry;
    entries.push_back(std::move(*entry));
  }
  return settings;
}

ProxySettings readScutilProxy(std::chrono::milliseconds timeLimit) {
  auto started =
      ChildProcess::start(Command{.program = "scutil", .args = {"--proxy"}, .capture = Capture::standardOutput});
  if (!started.ok()) return {};
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  const CommandResult result = started.value().finish(timeLimit);
  // One ended by SIGTERM reports 128+15; the deadline also refuses one that
  // answers SIGTERM with status 0 and whatever it printed until then.
  if (result.exitStatus != 0 || std::chrono::steady_clock::now() >= deadline) return {};
  return parseScutilProxy(result.output);
}

ProxySettings systemProxy(const Environment& environment) {
  if (proxyVariablesSet(environment)) return {};
  return readScutilProxy();
}

const std::string& proxyForScheme(const ProxySettings& proxy, std::string_view scheme) {
  if (scheme == "http" && !proxy.http.empty()) return proxy.http;
  if (scheme == "https" && !proxy.https.empty()) return proxy.https;
  return proxy.socks;
}

}  // namespace orvane
