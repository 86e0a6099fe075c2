// parseSemverMajorMinor on arbitrary text: no crash or undefined behaviour,
// and the relations its rules promise: a parsed version reads back from its
// own numbers, white space at the ends and one leading "v" change nothing,
// and whatever follows a second dot is ignored.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "provision/nodejs.h"
#include "text/unicode.h"

using namespace orvane;

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "oracle: %s\n", what);
  std::abort();
}

bool same(const SemverMajorMinor& a, const SemverMajorMinor& b) {
  return a.ok == b.ok && a.major == b.major && a.minor == b.minor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const SemverMajorMinor parsed = parseSemverMajorMinor(text);
  if (!parsed.ok && (parsed.major != 0 || parsed.minor != 0)) fail("a failed parse carries numbers");

  if (!same(parseSemverMajorMinor(" \t" + text + "\n"), parsed)) fail("white space at the ends changed the result");
  const std::string trimmed(trimSpace(text));
  if (!trimmed.empty() && trimmed.front() != 'v' && !same(parseSemverMajorMinor("v" + trimmed), parsed)) {
    fail("a leading v changed the result");
  }
  if (parsed.ok) {
    const std::string again = std::to_string(parsed.major) + "." + std::to_string(parsed.minor);
    if (!same(parseSemverMajorMinor(again), parsed)) fail("the numbers do not read back");
    if (!same(parseSemverMajorMinor(trimmed + ".x.y"), parsed)) fail("a third piece changed the result");
  }
  return 0;
}
