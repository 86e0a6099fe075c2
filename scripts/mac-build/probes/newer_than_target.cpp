// expect: compile error: unavailable
// flags: -mmacosx-version-min=11.0
//
// std::to_chars for floating point is in the libc++ of macOS 13.3 and later:
// under Xcode a call to it does not compile for an older macOS. The probe
// names macOS 11 itself, so that it keeps probing when the app's oldest
// macOS moves.
#include <charconv>

int probeNewerThanTarget(char* buffer, int size) {
  return static_cast<int>(std::to_chars(buffer, buffer + size, 1.5).ptr - buffer);
}
