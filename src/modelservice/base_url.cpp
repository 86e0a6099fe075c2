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

}  // namespace

std::optional<std::string> acceptedBaseURL(std::string_view value) {
  while (!value.empty() && value.back() == '/') value.remove_suffix(1);
  for (unsigned char c : value) {
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\\') return std::nullopt;
  }
  std::string_view rest = value;
  if (!consumeFolded(rest, "https://") && !consumeFolded(rest, "http://")) return std::nullopt;
  std::size_t pathStart = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, pathStart);
  if (pathStart != std::string_view::npos && rest.find_first_of("?#", pathStart) != std::string_view::npos) {
    return std::nullopt;
  }
  // User information ends at the last "@" of the authority.
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (!isHostPort(authority)) return std::nullopt;
  return std::string(value);
}

}  // namespace orvane
