#include "modelservice/base_url.h"

namespace orvane {
namespace {

// Consumes `prefix` (lower-case ASCII) from the front of `s` in any letter case.
bool consumeFolded(std::string_view& s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  s.remove_prefix(prefix.size());
  return true;
}

// ":" and at most five digits up to 65535, or nothing.
bool isPortPart(std::string_view s) {
  if (s.empty()) return true;
  if (s[0] != ':' || s.size() > 6) return false;
  long port = 0;
  for (char c : s.substr(1)) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + (c - '0');
  }
  return port <= 65535;
}

bool isHostPort(std::string_view hostPort) {
  if (hostPort.starts_with('[')) {
    std::size_t close = hostPort.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    if (hostPort.substr(1, close - 1).find('[') != std::string_view::npos) return false;
    return isPortPart(hostPort.substr(close + 1));
  }
  std::size_t colon = hostPort.find(':');
  std::string_view host = hostPort.substr(0, colon);
  if (host.empty() || host.find_first_of("[]") != std::string_view::npos) return false;
  return colon == std::string_view::npos || isPortPart(hostPort.substr(colon));
}

// A decimal number from 0 to 255 without leading zeros.
bool isOctet(std::string_view s) {
  if (s.empty() || s.size() > 3 || (s.size() > 1 && s[0] == '0')) return false;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n <= 255;
}

// The host of `hostPort` (brackets kept) names this machine.
bool isLoopbackHost(std::string_view hostPort) {
  if (hostPort.starts_with("[::1]")) return hostPort.size() == 5 || hostPort[5] == ':';
  const std::string_view host = hostPort.substr(0, hostPort.find(':'));
  std::string_view rest = host;
  if (consumeFolded(rest, "localhost") && rest.empty()) return true;
  rest = host;
  if (!consumeFolded(rest, "127.")) return false;
  for (int part = 0; part < 3; ++part) {
    const std::size_t dot = rest.find('.');
    if ((part < 2) != (dot != std::string_view::npos)) return false;
    if (!isOctet(rest.substr(0, dot))) return false;
    rest = part < 2 ? rest.substr(dot + 1) : std::string_view();
  }
  return true;
}

}  // namespace

std::optional<std::string> acceptedBaseURL(std::string_view value) {
  while (!value.empty() && value.back() == '/') value.remove_suffix(1);
  for (unsigned char c : value) {
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\\') return std::nullopt;
  }
  std::string_view rest = value;
  const bool secure = consumeFolded(rest, "https://");
  if (!secure && !consumeFolded(rest, "http://")) return std::nullopt;
  std::size_t pathStart = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, pathStart);
  if (pathStart != std::string_view::npos && rest.find_first_of("?#", pathStart) != std::string_view::npos) {
    return std::nullopt;
  }
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  if (!isHostPort(authority)) return std::nullopt;
  if (!secure && !isLoopbackHost(authority)) return std::nullopt;
  return std::string(value);
}

}  // namespace orvane
