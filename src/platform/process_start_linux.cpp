#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/process_start.h"

namespace orvane {
namespace {

// The boot time in whole seconds since the epoch ("btime" of /proc/stat).
std::optional<long long> bootTime() {
  std::ifstream in("/proc/stat");
  std::string key;
  long long value = 0;
  while (in >> key) {
    if (key == "btime" && in >> value) return value;
    in.ignore(1 << 20, '\n');
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> processStartTime(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The command name (field 2) is in parentheses and may hold anything, so
  // the fields are counted from its closing parenthesis: the state is
  // field 3, the start time in clock ticks after boot field 22.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string state;
  if (!(fields >> state) || state == "Z" || state == "X") return std::nullopt;
  std::string skipped;
  for (int field = 4; field < 22; ++field) fields >> skipped;
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) return std::nullopt;
  const auto boot = bootTime();
  const long perSecond = sysconf(_SC_CLK_TCK);
  if (!boot || perSecond <= 0) return std::nullopt;
  const auto sinceBoot = std::chrono::milliseconds(static_cast<long long>(ticks * 1000 / perSecond));
  return std::chrono::system_clock::time_point(std::chrono::seconds(*boot)) + sinceBoot;
}

}  // namespace orvane
